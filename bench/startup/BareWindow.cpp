// The start-up reference: a Qt Widgets program that shows a window of the
// main window's size with one line of Japanese text in the program's font
// (the family ApplicationLook sets, the main window's pixel size), so the
// first Japanese text (font configuration, a CJK font) is paid on both
// sides. With --empty it shows the same window without the label: printed
// as information, what Qt alone costs.
#include <QApplication>
#include <QFont>
#include <QLabel>
#include <QMainWindow>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QMainWindow window;
    window.resize(496, 340); // TMainForm.ui
    if (!app.arguments().contains(QStringLiteral("--empty"))) {
        QFont font = QApplication::font();
        font.setFamilies({QStringLiteral("Noto Sans CJK JP")});
        font.setPixelSize(12);
        QApplication::setFont(font);
        window.setCentralWidget(new QLabel(QStringLiteral("文書管理システム")));
    }
    window.show();
    return app.exec();
}
