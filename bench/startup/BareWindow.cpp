// The start-up baseline: a Qt Widgets program that shows an empty main
// window and nothing else. With --japanese-label it shows one line of
// Japanese text instead: the bench's reference for what the first Japanese
// text costs (font configuration, a CJK font) before any window of the
// program's own.
#include <QApplication>
#include <QLabel>
#include <QMainWindow>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QMainWindow window;
    if (app.arguments().contains(QStringLiteral("--japanese-label")))
        window.setCentralWidget(new QLabel(QStringLiteral("文書管理システム")));
    window.show();
    return app.exec();
}
