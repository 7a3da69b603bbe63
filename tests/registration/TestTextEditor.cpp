/*
 * Checks how the text editor, opened from a registration window, stores its text and hands it
 * back. Each test opens the editor with openEditor, changes MemoText or ID, presses
 * TextTourokuButton or closes, and then compares the text_file column with the memo of the opener.
 * Storing goes by the number in the editor, and a successful store closes the editor and shows the
 * opener again. processDeletes has to run before a test can tell whether the editor object is
 * gone.
 */
#include "RegistrationFixture.h"

#include "app/TMainForm.h"
#include "connection/ClientDataSet.h"
#include "registration/RegistrationWindows.h"
#include "registration/TInputTextForm.h"
#include "registration/TRegistrationForm.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

// "テキストデータ編集": the only writer of a document's text block.
class TestTextEditor : public QObject
{
    Q_OBJECT

private slots:
    void storesText_data();
    void storesText();
    void emptyTextStoresNothingAndCloses();
    void otherNumberStoresThere();
    void registrationMemoIsNeverStored();
    void closingStoresNothing_data();
    void closingStoresNothing();
    void showsOpenerClosedMeanwhile();
    void nonIntegerNumberKeepsEditorOpen();
    void lastOfTwoEditorsWins();

private:
    static QString storedText(LoggedOnApp &app, int id);
    static TRegistrationForm *openOn(LoggedOnApp &app, int id);
};

// Turns the column into text that can be compared, with a marker for NULL so that "no text yet"
// differs from an empty text. The bytes are read as UTF-8.
QString TestTextEditor::storedText(LoggedOnApp &app, int id)
{
    const QVariant value = app.value(QStringLiteral("select text_file from documents where id = %1").arg(id));
    return value.isNull() ? QStringLiteral("<null>") : QString::fromUtf8(value.toByteArray());
}

// Opens a stored document as the search does. The file name passed is the same for each document,
// as these tests go by the number.
TRegistrationForm *TestTextEditor::openOn(LoggedOnApp &app, int id)
{
    return openRegistrationWindow(app.main->session(), app.main.get(), id, RegistrationMode::FromSearch,
                                  QStringLiteral("document.txt"));
}

void TestTextEditor::storesText_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("lines") << QStringLiteral("議事録\n二行目の本文");
    // Blanks count as text: they are stored as they are, neither trimmed nor treated as empty.
    QTest::newRow("blanks only") << QStringLiteral("   ");
    QTest::newRow("line breaks only") << QStringLiteral("\n\n");
    QTest::newRow("ideographic space") << QStringLiteral("　");
    // Unlike keywords and file names, the text is stored without any replacement.
    QTest::newRow("machine-dependent characters kept") << QStringLiteral("Ⅰ章 ㈱");
}

void TestTextEditor::storesText()
{
    QFETCH(QString, text);
    LoggedOnApp app;
    TRegistrationForm *form = app.intake(app.writeFile(QStringLiteral("t.txt"), "t"));
    QVERIFY(form);
    const int id = child<QLineEdit>(form, "ParamID")->text().toInt();
    app.desktop.clear();

    // A QPointer, because the editor destroys itself after storing and the test has to notice
    // that.
    QPointer<TInputTextForm> editor = openEditor(form);
    QVERIFY(editor && editor->isVisible());
    QCOMPARE(editor->windowTitle(), QStringLiteral("テキストデータ編集"));
    QCOMPARE(editor->parentWidget(), form);
    QCOMPARE(child<QLineEdit>(editor, "ID")->text(), QString::number(id));
    QCOMPARE(child<QLineEdit>(editor, "FileName")->text(), child<QLineEdit>(form, "ParamFileName")->text());
    QCOMPARE(child<QPlainTextEdit>(editor, "MemoText")->toPlainText(), QString()); // the memo was empty

    child<QPlainTextEdit>(editor, "MemoText")->setPlainText(text);
    click(editor, "TextTourokuButton");
    processDeletes();

    QCOMPARE(storedText(app, id), text);
    QCOMPARE(app.desktop.messages, QStringList{QStringLiteral("テキストデータを登録しました。")});
    // The opener shows the new text at once, without being opened again.
    QCOMPARE(child<QPlainTextEdit>(form, "DBMemo1")->toPlainText(), text);
    QVERIFY(editor.isNull());
    QVERIFY(form->isVisible());

    // With the memo showing text, the next editor starts from the stored text.
    editor = openEditor(form);
    QVERIFY(editor);
    QCOMPARE(child<QPlainTextEdit>(editor, "MemoText")->toPlainText(), text);
}

void TestTextEditor::emptyTextStoresNothingAndCloses()
{
    LoggedOnApp app;
    // The text stored here must outlive an attempt to register an empty one.
    const int id = app.addDocument(QStringLiteral("d.txt"), "d", QStringLiteral("前の本文"));
    TRegistrationForm *form = openOn(app, id);
    QPointer<TInputTextForm> editor = openEditor(form);
    QVERIFY(editor);
    QCOMPARE(child<QPlainTextEdit>(editor, "MemoText")->toPlainText(), QStringLiteral("前の本文"));

    // An empty text is not a way to erase the stored one: the button then closes the editor
    // without a message and leaves the database alone.
    child<QPlainTextEdit>(editor, "MemoText")->clear();
    click(editor, "TextTourokuButton");
    processDeletes();
    QVERIFY(editor.isNull());
    QVERIFY(app.desktop.messages.isEmpty());
    QVERIFY(app.desktop.errors.isEmpty());
    QCOMPARE(storedText(app, id), QStringLiteral("前の本文"));
}

void TestTextEditor::otherNumberStoresThere()
{
    LoggedOnApp app;
    const int other = app.addDocument(QStringLiteral("other.txt"), "o");
    const int own = app.addDocument(QStringLiteral("own.txt"), "w", QStringLiteral("自分の本文"));
    TRegistrationForm *form = openOn(app, own);
    TInputTextForm *editor = openEditor(form);
    QVERIFY(editor);

    // Sends the text to another document than the one the editor was opened for.
    child<QLineEdit>(editor, "ID")->setText(QString::number(other));
    child<QPlainTextEdit>(editor, "MemoText")->setPlainText(QStringLiteral("よその本文"));
    click(editor, "TextTourokuButton");

    QCOMPARE(storedText(app, other), QStringLiteral("よその本文"));
    QCOMPARE(storedText(app, own), QStringLiteral("自分の本文"));
    // The memo belongs to the window's own document, so a text stored elsewhere must not appear in
    // it.
    QCOMPARE(child<QPlainTextEdit>(form, "DBMemo1")->toPlainText(), QStringLiteral("自分の本文"));
}

// Text typed into the memo reaches the row in memory but not the database. The test checks both,
// the second after the editor and the window have been closed.
void TestTextEditor::registrationMemoIsNeverStored()
{
    LoggedOnApp app;
    TRegistrationForm *form = app.intake(app.writeFile(QStringLiteral("m.txt"), "m"));
    QVERIFY(form && activate(form));
    const int id = child<QLineEdit>(form, "ParamID")->text().toInt();
    auto *memo = child<QPlainTextEdit>(form, "DBMemo1");

    memo->setFocus();
    typeText(memo, QStringLiteral("メモ欄に打った文"));
    child<QLineEdit>(form, "KeywordEdit")->setFocus(); // the row in memory takes it
    QCOMPARE(form->documentRowView()->fieldValue(QStringLiteral("TEXT_FILE")).toString(),
             QStringLiteral("メモ欄に打った文"));

    // The memo is not empty, so the editor asks the database: nothing there.
    TInputTextForm *editor = openEditor(form);
    QVERIFY(editor);
    QCOMPARE(child<QPlainTextEdit>(editor, "MemoText")->toPlainText(), QString());
    click(editor, "Button1");
    click(form, "EndRegistrationButton");
    processDeletes();
    // Still NULL, so neither opening and closing the editor nor ending the registration wrote the
    // row back.
    QCOMPARE(storedText(app, id), QStringLiteral("<null>"));
}

void TestTextEditor::closingStoresNothing_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("終了") << "Button1";
    QTest::newRow("終了(&X)") << "Exit1";
    QTest::newRow("close box") << "";
}

// Each of the three ways out drops the typed text without a message and destroys the editor.
void TestTextEditor::closingStoresNothing()
{
    QFETCH(QString, how);
    LoggedOnApp app;
    const int id = app.addDocument(QStringLiteral("d.txt"), "d");
    TRegistrationForm *form = openOn(app, id);
    QPointer<TInputTextForm> editor = openEditor(form);
    QVERIFY(editor);
    child<QPlainTextEdit>(editor, "MemoText")->setPlainText(QStringLiteral("捨てる文"));

    if (how.isEmpty())
        editor->close();
    else if (how == QLatin1String("Exit1"))
        trigger(editor, "Exit1");
    else
        click(editor, "Button1");
    processDeletes();
    QVERIFY(editor.isNull());
    QCOMPARE(storedText(app, id), QStringLiteral("<null>"));
    QVERIFY(app.desktop.messages.isEmpty());
}

void TestTextEditor::showsOpenerClosedMeanwhile()
{
    LoggedOnApp app;
    const int id = app.addDocument(QStringLiteral("d.txt"), "d");
    TRegistrationForm *form = openOn(app, id);
    // The editor has to be opened first, as it must outlive the closing of the window that owns
    // it.
    TInputTextForm *editor = openEditor(form);
    QVERIFY(editor);
    // Closing only hides the opener. The object stays alive, and so does the editor, which is its
    // child.
    form->close();
    QVERIFY(!form->isVisible());

    child<QPlainTextEdit>(editor, "MemoText")->setPlainText(QStringLiteral("戻る"));
    click(editor, "TextTourokuButton");
    // Storing brings the hidden window back with the new text in its memo.
    QVERIFY(form->isVisible());
    QCOMPARE(child<QPlainTextEdit>(form, "DBMemo1")->toPlainText(), QStringLiteral("戻る"));
}

void TestTextEditor::nonIntegerNumberKeepsEditorOpen()
{
    LoggedOnApp app;
    const int id = app.addDocument(QStringLiteral("d.txt"), "d");
    TRegistrationForm *form = openOn(app, id);
    QPointer<TInputTextForm> editor = openEditor(form);
    QVERIFY(editor);
    // Means twelve in kanji, but is no integer for the program, just like letters.
    child<QLineEdit>(editor, "ID")->setText(QStringLiteral("十二"));
    child<QPlainTextEdit>(editor, "MemoText")->setPlainText(QStringLiteral("残る文"));

    click(editor, "TextTourokuButton");
    // Would complete a deletion that is already pending, so the editor is really staying when the
    // next checks find it.
    processDeletes();
    QCOMPARE(app.desktop.errors.size(), 1);
    QVERIFY(app.desktop.messages.isEmpty());
    // The editor stays open with its text, so the user can correct the number and try again.
    QVERIFY(editor && editor->isVisible());
    QCOMPARE(child<QPlainTextEdit>(editor, "MemoText")->toPlainText(), QStringLiteral("残る文"));
    QCOMPARE(storedText(app, id), QStringLiteral("<null>"));
}

// Two editors can be open on the same document, and neither knows of the other's changes. The
// later click decides, not the later opening.
void TestTextEditor::lastOfTwoEditorsWins()
{
    LoggedOnApp app;
    const int id = app.addDocument(QStringLiteral("d.txt"), "d");
    TRegistrationForm *form = openOn(app, id);
    TInputTextForm *first = openEditor(form);
    TInputTextForm *second = openEditor(form);
    QVERIFY(first && second && first != second);
    child<QPlainTextEdit>(first, "MemoText")->setPlainText(QStringLiteral("一つ目"));
    child<QPlainTextEdit>(second, "MemoText")->setPlainText(QStringLiteral("二つ目"));
    // Stored in the reverse order of opening, so that the order of the clicks can be told apart
    // from the order of the windows.
    click(second, "TextTourokuButton");
    click(first, "TextTourokuButton");
    QCOMPARE(storedText(app, id), QStringLiteral("一つ目"));
    // The memo follows the last store too and agrees with the database.
    QCOMPARE(child<QPlainTextEdit>(form, "DBMemo1")->toPlainText(), QStringLiteral("一つ目"));
}

// Runs the test slots in the order of their declaration, with a QApplication for the widgets.
QTEST_MAIN(TestTextEditor)

#include "TestTextEditor.moc"
