/*
 * Exercises the WindowFrame helpers on a small real dialog, covering clipboard commands, centring,
 * font choice and the F1 key. A test builds its own Window, calls the helper under test and reads
 * the outcome back from the widgets, the geometry, the clipboard or a counter. The slots ending in
 * _data fill tables whose rows are run one by one through the slot of the matching name. The font
 * and F1 tests create a ScriptedDesktop before the window, and the clipboard test has to wait for
 * an active window before it can set the focus.
 */
#include "dbwidgets/WindowFrame.h"

#include "ScriptedDesktop.h"

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QtTest>

using WindowFrame::Clipboard;

// A window with a line field, a text field and a button, as the windows
// hand their fields to the frame.
struct Window
{
    // Declared first because the children below take its address as their parent. The dialog owns
    // them, so nothing here deletes them.
    QDialog dialog;
    QLineEdit *line = new QLineEdit(&dialog);
    QPlainTextEdit *text = new QPlainTextEdit(&dialog);
    QPushButton *button = new QPushButton(&dialog);

    Window()
    {
        dialog.resize(300, 200);
        text->move(0, 40);
        button->move(0, 150);
    }
    QWidget *field(const QString &name) const
    {
        // Any name other than "line" or "text" falls through to the button. The casts give the
        // three pointers the common type that the conditional operator needs.
        return name == QLatin1String("line") ? static_cast<QWidget *>(line)
               : name == QLatin1String("text") ? static_cast<QWidget *>(text)
                                               : static_cast<QWidget *>(button);
    }
    QString contents(const QString &name) const
    {
        // The button has no contents to read, so clipboard() turns "button" into a field name
        // before calling this.
        return name == QLatin1String("line") ? line->text() : text->toPlainText();
    }
};

class TestWindowFrame : public QObject
{
    Q_OBJECT

private slots:
    void clipboard_data();
    void clipboard();
    void centreOnScreen();
    void centreOnWindow_data();
    void centreOnWindow();
    void chooseFont();
    void f1Key_data();
    void f1Key();
};

void TestWindowFrame::clipboard_data()
{
    QTest::addColumn<QString>("focus");
    QTest::addColumn<bool>("readOnly");
    QTest::addColumn<int>("command");
    QTest::addColumn<QString>("contentsAfter");
    QTest::addColumn<QString>("clipboardAfter");
    // The commands travel through the table as int, which needs no meta-type for the enum;
    // clipboard() casts them back.
    const int cut = int(Clipboard::Cut), copy = int(Clipboard::Copy), paste = int(Clipboard::Paste);
    // The field holds "field" all selected; the clipboard holds "board".
    QTest::newRow("cut line") << "line" << false << cut << "" << "field";
    QTest::newRow("cut text") << "text" << false << cut << "" << "field";
    QTest::newRow("copy line") << "line" << false << copy << "field" << "field";
    // Paste replaces the selection, so the result is "board" and not "fieldboard".
    QTest::newRow("paste text") << "text" << false << paste << "board" << "board";
    // A read-only field is never changed: cut only copies, paste does nothing.
    QTest::newRow("cut read-only line") << "line" << true << cut << "field" << "field";
    QTest::newRow("cut read-only text") << "text" << true << cut << "field" << "field";
    QTest::newRow("paste read-only line") << "line" << true << paste << "field" << "board";
    QTest::newRow("paste read-only text") << "text" << true << paste << "field" << "board";
    // The focus outside the given fields: nothing happens.
    QTest::newRow("cut, focus on the button") << "button" << false << cut << "field" << "board";
}

void TestWindowFrame::clipboard()
{
    QFETCH(QString, focus);
    QFETCH(bool, readOnly);
    QFETCH(int, command);
    QFETCH(QString, contentsAfter);
    QFETCH(QString, clipboardAfter);

    Window w;
    w.line->setText(QStringLiteral("field"));
    w.line->selectAll();
    w.text->setPlainText(QStringLiteral("field"));
    w.text->selectAll();
    w.line->setReadOnly(readOnly);
    w.text->setReadOnly(readOnly);
    // Different from the fields' text, so a cut or copy shows as "field" and a command that leaves
    // the clipboard alone shows as "board".
    QApplication::clipboard()->setText(QStringLiteral("board"));
    w.dialog.show();
    QVERIFY(QTest::qWaitForWindowActive(&w.dialog));
    w.field(focus)->setFocus();
    // Settles that the focus is where the row wants it, so a failure further down belongs to the
    // command.
    QCOMPARE(w.dialog.focusWidget(), w.field(focus));

    WindowFrame::clipboard(&w.dialog, {w.line, w.text}, Clipboard(command));
    // With the focus on the button, the line field is the one inspected: it must still hold
    // "field".
    const QString checked = focus == QLatin1String("button") ? QStringLiteral("line") : focus;
    QCOMPARE(w.contents(checked), contentsAfter);
    QCOMPARE(QApplication::clipboard()->text(), clipboardAfter);
}

void TestWindowFrame::centreOnScreen()
{
    Window w;
    w.dialog.move(0, 0);
    WindowFrame::centreOnScreen(&w.dialog);
    // The available area leaves out panels and docks. Centres are whole pixels: a dialog 300 wide
    // at x 0 spans 0 to 299 and has its centre at 149, so a total offset of one pixel is accepted.
    const QPoint offset = w.dialog.geometry().center() - w.dialog.screen()->availableGeometry().center();
    QVERIFY2(offset.manhattanLength() <= 1, qPrintable(QStringLiteral("%1,%2").arg(offset.x()).arg(offset.y())));
}

void TestWindowFrame::centreOnWindow_data()
{
    QTest::addColumn<bool>("atCorner");
    QTest::newRow("reference in the middle") << false;
    QTest::newRow("reference at the lower right corner") << true;
}

void TestWindowFrame::centreOnWindow()
{
    QFETCH(bool, atCorner);
    QWidget reference;
    reference.resize(120, 80);
    const QRect area = reference.screen()->availableGeometry();
    // At the corner, the 120 by 80 reference starts 60 left of and 40 above the last pixel, so a
    // 300 by 200 dialog centred on it would stick out on two sides. In the other row its centre
    // lies 141 left of and 61 above the screen's, so a dialog merely centred on the screen would
    // fail.
    reference.move(atCorner ? area.bottomRight() - QPoint(60, 40) : area.center() - QPoint(200, 100));
    Window w;
    WindowFrame::centreOnWindow(&w.dialog, &reference);
    if (atCorner) {
        // Kept whole inside the screen's available area.
        QVERIFY(area.contains(w.dialog.geometry()));
        // The check above accepts any place inside; this one demands that the dialog is moved back
        // no further than needed.
        QCOMPARE(w.dialog.geometry().bottomRight(), area.bottomRight());
    } else {
        const QPoint offset = w.dialog.geometry().center() - reference.frameGeometry().center();
        QVERIFY2(offset.manhattanLength() <= 2, qPrintable(QStringLiteral("%1,%2").arg(offset.x()).arg(offset.y())));
    }
}

void TestWindowFrame::chooseFont()
{
    ScriptedDesktop desktop;
    Window w;
    QFont dialogFont(QStringLiteral("Tahoma"));
    dialogFont.setPixelSize(16);
    const QFont before = w.line->font();

    // No answer is queued in fontAnswers yet, and that counts as cancelling: neither the fields
    // nor dialogFont may change.
    WindowFrame::chooseFont(&w.dialog, dialogFont, {w.line, w.text}); // cancelled
    QCOMPARE(w.line->font(), before);
    QCOMPARE(dialogFont.pixelSize(), 16);

    // Family and size both differ from the 16 pixel Tahoma, so the comparisons below cannot pass
    // on the old font.
    QFont chosen(QStringLiteral("Noto Sans CJK JP"));
    chosen.setPixelSize(23);
    desktop.fontAnswers.enqueue(chosen);
    WindowFrame::chooseFont(&w.dialog, dialogFont, {w.line, w.text});
    QCOMPARE(w.line->font(), chosen);
    QCOMPARE(w.text->font(), chosen);
    // The button was not in the list of fields, so it keeps its own font.
    QVERIFY(w.button->font() != chosen);
    QCOMPARE(dialogFont, chosen); // the next dialog opens on it
}

void TestWindowFrame::f1Key_data()
{
    QTest::addColumn<QString>("focus");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("runs");
    QTest::newRow("F1 in a line field") << "line" << int(Qt::Key_F1) << 1;
    QTest::newRow("F1 in a text field") << "text" << int(Qt::Key_F1) << 1;
    QTest::newRow("F1 on a button") << "button" << int(Qt::Key_F1) << 1;
    QTest::newRow("F2") << "line" << int(Qt::Key_F2) << 0;
}

void TestWindowFrame::f1Key()
{
    QFETCH(QString, focus);
    QFETCH(int, key);
    QFETCH(int, runs);
    ScriptedDesktop desktop;
    Window w;
    int ran = 0;
    WindowFrame::onF1(&w.dialog, [&ran] { ++ran; });
    // The key is sent to the child, not to the dialog, yet the handler was set on the dialog. The
    // count must match exactly, so running the handler twice for one key press fails too.
    QTest::keyClick(w.field(focus), Qt::Key(key));
    QCOMPARE(ran, runs);
}

QTEST_MAIN(TestWindowFrame)

#include "TestWindowFrame.moc"
