/*
 * Drives the registration window as a user would and checks the result in the widgets, in the
 * database through SQL, and in what app.desktop recorded. Each test builds its own LoggedOnApp,
 * then gets a window from app.intake for a file it has written or from openRegistrationWindow for
 * a document already stored. Widgets are found by object name with child and worked through click,
 * trigger and typeText. Where the set-up may leave records behind, app.desktop.clear() or a fresh
 * QSignalSpy comes just before the step under test, so the later counts belong to that step alone.
 */
#include "RegistrationFixture.h"

#include "app/TMainForm.h"
#include "connection/ClientDataSet.h"
#include "app/Session.h"
#include "desktop/Help.h"
#include "core/Paths.h"
#include "registration/RegistrationWindows.h"
#include "app/ApplicationLook.h"
#include "registration/TInputTextForm.h"
#include "registration/TRegistrationForm.h"

#include <QApplication>
#include <QClipboard>
#include <QDate>
#include <QDir>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include "CheckQuery.h"
#include <QTableView>
#include <QLabel>
#include <QScrollBar>
#include <QHeaderView>
#include <QScopeGuard>
#include <QTest>

// The registration window: keywords, the document number field, the end
// buttons, help, font and clipboard.
class TestRegistrationWindow : public QObject
{
    Q_OBJECT

private slots:
    void addKeyword_data();
    void addKeyword();
    void keywordSanitizedOnLeavingField();
    void deleteKeyword();
    void deleteWithEmptyListReportsError();
    void editedNumberAttachesKeywordThere();
    void nonIntegerNumberStoresNothing_data();
    void nonIntegerNumberStoresNothing();
    void openedFromSearch();
    void endButtons_data();
    void endButtons();
    void helpEntries();
    void fontDialog();
    void clipboardActsOnFocusedField();
    void labelsAndGridFit();

private:
    // Gives the stored keywords of one document in keyword_no order, duplicates included. A
    // document without rows gives an empty list.
    static QStringList keywordsOf(LoggedOnApp &app, int id);
    // Registers the keywords one by one through the field and its button, so the window's own
    // handlers do the storing.
    static void addKeywords(TRegistrationForm *form, const QStringList &keywords);
};

// "ファイルID：" keeps its colon beside its field, the keyword grid shows its
// four columns without a scroll inside its panel, the editor's text area
// ends inside its window.
void TestRegistrationWindow::labelsAndGridFit()
{
    // In the program's own font, whose Latin letters are wider.
    const QFont before = QApplication::font();
    ApplicationLook::apply(*qApp);
    // Puts the old font back even when a failed QVERIFY returns early; otherwise the tests that
    // run later would measure and draw in this one. The captured font is declared first and so
    // outlives the guard.
    const auto restore = qScopeGuard([&] { QApplication::setFont(before); });
    LoggedOnApp app;
    TRegistrationForm *form = app.intake(app.writeFile(QStringLiteral("fit.txt"), "fit"));
    QVERIFY(form);
    addKeywords(form, {QStringLiteral("会議"), QStringLiteral("予算")});
    TInputTextForm *editor = openEditor(form);
    QVERIFY(editor);
    // Each entry names a window, a label in it and the field that the label stands beside. Both
    // windows have a Label5 and a Label1, so the window must be part of the entry.
    const QList<QPair<QWidget *, QPair<const char *, const char *>>> pairs = {
        {form, {"Label5", "ParamID"}}, {form, {"Label1", "ParamFileName"}},
        {editor, {"Label5", "ID"}}, {editor, {"Label1", "FileName"}}};
    for (const auto &[window, names] : pairs) {
        auto *label = child<QLabel>(window, names.first);
        auto *field = child<QWidget>(window, names.second);
        // A label narrower than its text would cut the text off. The text is measured in the
        // label's own font.
        QVERIFY2(label->width() >= QFontMetrics(label->font()).horizontalAdvance(label->text()), names.first);
        // The label may touch its field but not overlap it: a label at x 10 with width 60 passes
        // beside a field at 70 and fails beside one at 69. x() is relative to the parent widget,
        // so this needs label and field to share a parent.
        QVERIFY2(label->x() >= 0 && label->x() + label->width() <= field->x(), names.first);
    }

    auto *grid = child<QTableView>(form, "DBGrid1");
    // Lets pending layout and resize events arrive before the scroll range and column widths are
    // read.
    QCoreApplication::processEvents();
    // A scroll range that ends at 0 means that the columns fit in the visible width.
    QCOMPARE(grid->horizontalScrollBar()->maximum(), 0);
    int shown = 0;
    for (int column = 0; column < grid->model()->columnCount(); ++column) {
        // The model may carry columns that the grid hides; they count neither for the title widths
        // nor for the total of four.
        if (grid->isColumnHidden(column))
            continue;
        ++shown;
        const QString title = grid->model()->headerData(column, Qt::Horizontal).toString();
        // Strictly wider, so at least one pixel is left over beside the title.
        QVERIFY2(grid->columnWidth(column) > QFontMetrics(grid->horizontalHeader()->font()).horizontalAdvance(title),
                 qPrintable(title));
    }
    QCOMPARE(shown, 4);
    // bottom() is the last pixel row inside the grid, that is top plus height minus one. In a
    // panel 200 pixels high, 199 still fits and 200 does not.
    QVERIFY(grid->geometry().bottom() < grid->parentWidget()->height());

    auto *text = child<QWidget>(editor, "MemoText");
    QVERIFY(text->geometry().bottom() < text->parentWidget()->height());
}

QStringList TestRegistrationWindow::keywordsOf(LoggedOnApp &app, int id)
{
    // Reads the table itself and not the window's keywordList, so a test can tell what was stored
    // from what is merely shown.
    CheckQuery query(app.db.check());
    // Without the order by clause the database is free to return the rows in another order, and
    // the list comparisons in the tests would be unreliable.
    query.exec(QStringLiteral("select key_word from key_words where id = %1 order by keyword_no").arg(id));
    QStringList words;
    while (query.next())
        words.append(query.value(0).toString());
    return words;
}

void TestRegistrationWindow::addKeywords(TRegistrationForm *form, const QStringList &keywords)
{
    auto *edit = child<QLineEdit>(form, "KeywordEdit");
    auto *button = child<QPushButton>(form, "KRegistrationButton");
    for (const QString &keyword : keywords) {
        edit->setFocus();
        typeText(edit, keyword);
        QTest::mouseClick(button, Qt::LeftButton);
    }
}

// "typed" holds one entry per click of the registration button, "stored" the rows expected
// afterwards, in the same order.
void TestRegistrationWindow::addKeyword_data()
{
    QTest::addColumn<QStringList>("typed");
    QTest::addColumn<QStringList>("stored");
    // One click with an empty field: no row, no error and no message.
    QTest::newRow("empty does nothing") << QStringList{QString()} << QStringList();
    // Duplicates are not merged, so two clicks give two rows with the same text.
    QTest::newRow("same keyword twice") << QStringList{"契約", "契約"} << QStringList{"契約", "契約"};
    // Ⅲ and ㈱ are each replaced by one full-width question mark, while 期 between them stays.
    QTest::newRow("machine-dependent characters") << QStringList{"Ⅲ期㈱"} << QStringList{"？期？"};
    // Besides being left unreplaced, the apostrophe would end a literal in SQL text, so this row
    // also shows that such a keyword reaches the table whole.
    QTest::newRow("ascii look-alikes kept") << QStringList{"I'\""} << QStringList{"I'\""};
}

void TestRegistrationWindow::addKeyword()
{
    QFETCH(QStringList, typed);
    QFETCH(QStringList, stored);
    LoggedOnApp app;
    TRegistrationForm *form = app.intake(app.writeFile(QStringLiteral("k.txt"), "k"));
    // Qt gives keyboard focus only inside the active window, so tests that depend on focus
    // activate the form first.
    QVERIFY(form && activate(form));
    const int id = child<QLineEdit>(form, "ParamID")->text().toInt();
    app.desktop.clear();

    addKeywords(form, typed);
    QVERIFY(app.desktop.errors.isEmpty());
    QVERIFY(app.desktop.messages.isEmpty());
    QCOMPARE(keywordsOf(app, id), stored);
    // Counts the whole table, so a row stored under a wrong document number would show up here.
    QCOMPARE(app.count(QStringLiteral("select count(*) from key_words")), stored.size());
    // Each row must also carry the logged-on user and today's date in the yyyy-MM-dd form.
    QCOMPARE(app.count(QStringLiteral("select count(*) from key_words where user_name = '%1' and ts = '%2'")
                           .arg(app.user, QDate::currentDate().toString(Qt::ISODate))),
             stored.size());
    // The field is emptied after a registration, ready for the next keyword.
    QVERIFY(child<QLineEdit>(form, "KeywordEdit")->text().isEmpty());
    QCOMPARE(form->keywordList()->recordCount(), stored.size());
    QCOMPARE(child<QTableView>(form, "DBGrid1")->model()->rowCount(), stored.size());
    // The window's list has to follow the order of typing as well, not just the number of rows.
    for (int row = 0; row < stored.size(); ++row)
        QCOMPARE(form->keywordList()->value(row, QStringLiteral("KEY_WORD")).toString(), stored.at(row));
}

// The replacement of machine-dependent characters happens when the field loses focus. The test
// checks the text before and after that moment.
void TestRegistrationWindow::keywordSanitizedOnLeavingField()
{
    LoggedOnApp app;
    TRegistrationForm *form = app.intake(app.writeFile(QStringLiteral("k.txt"), "k"));
    QVERIFY(form && activate(form));
    auto *edit = child<QLineEdit>(form, "KeywordEdit");
    edit->setFocus();
    typeText(edit, QStringLiteral("ⅰ2ⅰ"));
    // While the focus stays in the field, the typed characters are still there unchanged.
    QCOMPARE(edit->text(), QStringLiteral("ⅰ2ⅰ"));
    // Moving the focus to another widget is the step that triggers the replacement: both ⅰ become
    // ？ and the 2 between them is kept.
    child<QPlainTextEdit>(form, "DBMemo1")->setFocus();
    QCOMPARE(edit->text(), QStringLiteral("？2？"));
    // Leaving the field only changes its text; storing still takes the button.
    QCOMPARE(app.count(QStringLiteral("select count(*) from key_words")), 0);

    // Ordinary text is left as it is.
    edit->setFocus();
    edit->setText(QStringLiteral("普通の語"));
    child<QPlainTextEdit>(form, "DBMemo1")->setFocus();
    QCOMPARE(edit->text(), QStringLiteral("普通の語"));
}

// Deletes the middle one of three keywords, so that removing the first or the last row by mistake
// would be noticed.
void TestRegistrationWindow::deleteKeyword()
{
    LoggedOnApp app;
    TRegistrationForm *form = app.intake(app.writeFile(QStringLiteral("k.txt"), "k"));
    QVERIFY(form && activate(form));
    const int id = child<QLineEdit>(form, "ParamID")->text().toInt();
    addKeywords(form, {QStringLiteral("一"), QStringLiteral("二"), QStringLiteral("三")});
    QCOMPARE(form->keywordList()->recordCount(), 3);
    app.desktop.clear();
    // Created after the three registrations, so that it counts only signals from the deletion.
    QSignalSpy changed(&app.main->session(), &Session::documentKeywordsChanged);

    auto *grid = child<QTableView>(form, "DBGrid1");
    // Row 1 is the second keyword, as rows count from 0. Choosing a cell in the grid must also
    // move the current row of keywordList, which the next check confirms before anything is
    // deleted.
    grid->setCurrentIndex(grid->model()->index(1, form->keywordList()->columnIndex(QStringLiteral("KEY_WORD"))));
    QCOMPARE(form->keywordList()->fieldValue(QStringLiteral("KEY_WORD")).toString(), QStringLiteral("二"));
    click(form, "DeleteButton");

    QVERIFY(app.desktop.errors.isEmpty());
    QVERIFY(app.desktop.messages.isEmpty());
    QCOMPARE(keywordsOf(app, id), QStringList({QStringLiteral("一"), QStringLiteral("三")}));
    QCOMPARE(form->keywordList()->recordCount(), 2);
    // With row 1 of three deleted, the current row is 0, so a keyword is still selected.
    QCOMPARE(form->keywordList()->currentRow(), 0);
    // One deletion, one notification.
    QCOMPARE(changed.size(), 1);
}

void TestRegistrationWindow::deleteWithEmptyListReportsError()
{
    LoggedOnApp app;
    const int other = app.addDocument(QStringLiteral("other.txt"), "o");
    // A keyword of another document, which the failing deletion must leave alone.
    app.db.exec(QStringLiteral("insert into key_words (id, key_word) values (%1, 'keep')").arg(other));
    TRegistrationForm *form = app.intake(app.writeFile(QStringLiteral("k.txt"), "k"));
    QVERIFY(form);
    app.desktop.clear();
    QSignalSpy changed(&app.main->session(), &Session::documentKeywordsChanged);

    // The window's own document has no keywords, so there is no current row to delete.
    click(form, "DeleteButton");
    QCOMPARE(app.desktop.errors.size(), 1);
    QCOMPARE(app.count(QStringLiteral("select count(*) from key_words")), 1);
    // A refused deletion changes nothing and so announces nothing.
    QCOMPARE(changed.size(), 0);
}

// The number field decides where a new keyword goes, while the list and the document row stay with
// the document that the window was opened on.
void TestRegistrationWindow::editedNumberAttachesKeywordThere()
{
    LoggedOnApp app;
    const int other = app.addDocument(QStringLiteral("other.txt"), "o");
    TRegistrationForm *form = app.intake(app.writeFile(QStringLiteral("k.txt"), "k"));
    QVERIFY(form && activate(form));
    const int own = child<QLineEdit>(form, "ParamID")->text().toInt();
    addKeywords(form, {QStringLiteral("自分")});

    // The blanks around the number are part of the test: " 5 " must be read as 5.
    child<QLineEdit>(form, "ParamID")->setText(QStringLiteral(" %1 ").arg(other));
    addKeywords(form, {QStringLiteral("よその")});

    // Each document ends up with just the keyword that was registered while its number stood in
    // the field.
    QCOMPARE(keywordsOf(app, other), QStringList({QStringLiteral("よその")}));
    QCOMPARE(keywordsOf(app, own), QStringList({QStringLiteral("自分")}));
    // The list stays on the document the window was opened on.
    QCOMPARE(form->keywordList()->recordCount(), 1);
    QCOMPARE(form->keywordList()->fieldValue(QStringLiteral("ID")).toInt(), own);
    QCOMPARE(form->documentRowView()->fieldValue(QStringLiteral("ID")).toInt(), own);
}

// Pairs a button that uses the number with a text that is no valid number for it.
void TestRegistrationWindow::nonIntegerNumberStoresNothing_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("number");
    QTest::newRow("登録") << "KRegistrationButton" << "abc";
    // A fraction is refused, not rounded or cut to 1.
    QTest::newRow("ファイル内容確認") << "FileOpenButton2" << "1.5";
    QTest::newRow("テキスト編集") << "ButtonTextFileRegister" << "";
    // Digits only, but larger than 2147483647, the greatest 32-bit int.
    QTest::newRow("登録, out of range") << "KRegistrationButton" << "99999999999";
}

void TestRegistrationWindow::nonIntegerNumberStoresNothing()
{
    QFETCH(QString, button);
    QFETCH(QString, number);
    LoggedOnApp app;
    // The document has both content and text, so each of the three buttons would have something to
    // work on if the number were accepted.
    const int id = app.addDocument(QStringLiteral("d.txt"), "data", QStringLiteral("保存済みの本文"));
    TRegistrationForm *form = openRegistrationWindow(app.main->session(), app.main.get(), id,
                                                     RegistrationMode::FromSearch, QStringLiteral("d.txt"));
    // With an empty memo the editor has no need to ask the database, so the text row of the table
    // relies on the memo being filled.
    QVERIFY(!child<QPlainTextEdit>(form, "DBMemo1")->toPlainText().isEmpty());
    child<QLineEdit>(form, "KeywordEdit")->setText(QStringLiteral("語"));
    child<QLineEdit>(form, "ParamID")->setText(number);

    // The temporary byte array lives until the end of the full expression, so the pointer stays
    // valid during the click.
    click(form, button.toLatin1().constData());
    QCOMPARE(app.desktop.errors.size(), 1);
    QCOMPARE(app.count(QStringLiteral("select count(*) from key_words")), 0);
    QVERIFY(app.desktop.openedFiles.isEmpty());
    // No copy; the background extraction may hold its own work folder there.
    QVERIFY(QDir(Paths::tempFolder()).entryList(QDir::Files | QDir::Hidden).isEmpty());
    // An editor has the registration window as its parent, so one opened in spite of the error
    // would be found here.
    QVERIFY(form->findChildren<TInputTextForm *>().isEmpty());
    // The typed keyword is kept, so the user can correct the number and press the button again.
    QCOMPARE(child<QLineEdit>(form, "KeywordEdit")->text(), QStringLiteral("語"));
}

void TestRegistrationWindow::openedFromSearch()
{
    LoggedOnApp app;
    const int id = app.addDocument(QStringLiteral("found.pdf"), "pdf", QStringLiteral("本文"));
    app.db.exec(QStringLiteral("insert into key_words (id, key_word) values (%1, 'b')").arg(id));
    app.db.exec(QStringLiteral("insert into key_words (id, key_word) values (%1, 'a')").arg(id));
    // Belongs to the next number, so a list that is not limited to this document would show three
    // rows instead of two.
    app.db.exec(QStringLiteral("insert into key_words (id, key_word) values (%1, 'x')").arg(id + 1));
    // A separate owner can be deleted on its own, without taking the main form along.
    auto *owner = new QWidget(app.main.get(), Qt::Window);
    TRegistrationForm *form = openRegistrationWindow(app.main->session(), owner, id,
                                                     RegistrationMode::FromSearch, QStringLiteral("found.pdf"));
    QVERIFY(app.desktop.errors.isEmpty());
    QCOMPARE(form->parentWidget(), owner);
    QVERIFY(form->isVisible());
    // For a document opened from the search the end of a registration is not on offer; CloseButton
    // is the button that ends the window.
    QVERIFY(!child<QPushButton>(form, "EndRegistrationButton")->isEnabled());
    QVERIFY(child<QPushButton>(form, "CloseButton")->isEnabled());
    QCOMPARE(child<QLineEdit>(form, "ParamID")->text(), QString::number(id));
    QCOMPARE(child<QLineEdit>(form, "ParamFileName")->text(), QStringLiteral("found.pdf"));
    QCOMPARE(child<QPlainTextEdit>(form, "DBMemo1")->toPlainText(), QStringLiteral("本文"));
    QCOMPARE(form->keywordList()->recordCount(), 2);
    QCOMPARE(form->keywordList()->currentRow(), 0);

    // The window goes with its owner.
    QPointer<TRegistrationForm> guard(form);
    delete owner;
    QVERIFY(guard.isNull());
}

// "discarded" tells whether the window object is destroyed or merely hidden, and "notified" how
// often documentKeywordsChanged is sent. Only CloseButton does both; the menu entry and the close
// box do neither.
void TestRegistrationWindow::endButtons_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("discarded");
    QTest::addColumn<int>("notified");
    QTest::newRow("登録終了") << "EndRegistrationButton" << true << 0;
    QTest::newRow("終了") << "CloseButton" << true << 1;
    QTest::newRow("終了(&X)") << "Exit1" << false << 0;
    QTest::newRow("close box") << "" << false << 0;
}

void TestRegistrationWindow::endButtons()
{
    QFETCH(QString, how);
    QFETCH(bool, discarded);
    QFETCH(int, notified);
    LoggedOnApp app;
    const int id = app.addDocument(QStringLiteral("d.txt"), "data");
    TRegistrationForm *form = openRegistrationWindow(app.main->session(), app.main.get(), id,
                                                     RegistrationMode::FromSearch, QString());
    child<QPushButton>(form, "EndRegistrationButton")->setEnabled(true); // both ends reachable here
    QSignalSpy changed(&app.main->session(), &Session::documentKeywordsChanged);
    QPointer<TRegistrationForm> guard(form);

    if (how.isEmpty())
        form->close();
    else if (how == QLatin1String("Exit1"))
        trigger(form, "Exit1");
    else
        click(form, how.toLatin1().constData());
    // An object released with deleteLater lives until the event loop handles it, so the guard is
    // read only after this.
    processDeletes();

    QCOMPARE(guard.isNull(), discarded);
    // A window that was not discarded still exists and can be shown again, but must be out of
    // sight.
    if (guard)
        QVERIFY(!guard->isVisible());
    QCOMPARE(changed.size(), notified);
    QVERIFY(app.desktop.errors.isEmpty());
}

void TestRegistrationWindow::helpEntries()
{
    LoggedOnApp app;
    TRegistrationForm *form = app.intake(app.writeFile(QStringLiteral("h.txt"), "h"));
    QVERIFY(form && activate(form));
    const QString file = Help::applicationHelpFile();

    trigger(form, "Contents1");
    trigger(form, "SearchforHelpOn1");
    child<QLineEdit>(form, "KeywordEdit")->setFocus();
    // F1 in a field asks for the same page as the Contents1 entry, which is why the expected list
    // ends with a second Contents request.
    QTest::keyClick(child<QLineEdit>(form, "KeywordEdit"), Qt::Key_F1);
    QCOMPARE(app.desktop.helpRequests,
             QList<HelpRequest>({{file, HelpRequest::Command::Contents, QString()},
                                 {file, HelpRequest::Command::Index, QString()},
                                 {file, HelpRequest::Command::Contents, QString()}}));

    // The editor's requests are compared as a complete list, so those of the registration window
    // have to go first.
    app.desktop.clear();
    TInputTextForm *editor = openEditor(form);
    QVERIFY(editor && activate(editor));
    trigger(editor, "Contents1");
    trigger(editor, "SearchforHelpOn1");
    // The editor adds no request for F1: the expected list holds just the two from its menu.
    QTest::keyClick(child<QPlainTextEdit>(editor, "MemoText"), Qt::Key_F1);
    QCOMPARE(app.desktop.helpRequests,
             QList<HelpRequest>({{Help::sampleHelpFile(), HelpRequest::Command::Contents, QString()},
                                 {Help::sampleHelpFile(), HelpRequest::Command::Index, QString()}}));
}

void TestRegistrationWindow::fontDialog()
{
    LoggedOnApp app;
    TRegistrationForm *form = app.intake(app.writeFile(QStringLiteral("f.txt"), "f"));
    QVERIFY(form);
    const QStringList fontFields{"ParamID", "ParamFileName", "DBMemo1", "KeywordEdit", "DBGrid1"};

    trigger(form, "F1"); // cancelled: nothing changes
    // Shows that 23 is not already in use, so finding it later proves that the chosen font
    // arrived.
    for (const QString &name : fontFields)
        QVERIFY(form->findChild<QWidget *>(name)->font().pixelSize() != 23);

    QFont chosen(QStringLiteral("Noto Sans CJK JP"));
    chosen.setPixelSize(23);
    // Each dialog takes its answer from this queue, so the editor's dialog further down gets an
    // entry of its own.
    app.desktop.fontAnswers.enqueue(chosen);
    trigger(form, "F1");
    for (const QString &name : fontFields)
        QCOMPARE(form->findChild<QWidget *>(name)->font().pixelSize(), 23);
    // The chosen font is for the fields; labels keep theirs. pixelSize() is -1 for a font sized in
    // points, which also counts as unchanged.
    QVERIFY(child<QWidget>(form, "Label3")->font().pixelSize() != 23);

    TInputTextForm *editor = openEditor(form);
    QVERIFY(editor);
    app.desktop.fontAnswers.enqueue(chosen);
    trigger(editor, "F1");
    QCOMPARE(child<QWidget>(editor, "MemoText")->font().pixelSize(), 23);
    // In the editor the font reaches the text area but not the number field.
    QVERIFY(child<QWidget>(editor, "ID")->font().pixelSize() != 23);
}

// The menu entries work on the widget that has the focus. One text is carried from the keyword
// field to the memo, and the number field must refuse it.
void TestRegistrationWindow::clipboardActsOnFocusedField()
{
    LoggedOnApp app;
    TRegistrationForm *form = app.intake(app.writeFile(QStringLiteral("c.txt"), "c"));
    QVERIFY(form && activate(form));
    auto *keyword = child<QLineEdit>(form, "KeywordEdit");
    auto *memo = child<QPlainTextEdit>(form, "DBMemo1");
    auto *number = child<QLineEdit>(form, "ParamID");

    keyword->setFocus();
    keyword->setText(QStringLiteral("切り取る語"));
    keyword->selectAll();
    trigger(form, "Cut1");
    QCOMPARE(keyword->text(), QString());
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("切り取る語"));

    memo->setFocus();
    trigger(form, "Paste1");
    // The memo of a new document starts empty, so the pasted text is all it contains.
    QCOMPARE(memo->toPlainText(), QStringLiteral("切り取る語"));

    const QString before = number->text();
    number->setFocus();
    trigger(form, "Paste1");
    // The number stays as it was, although the field has the focus and the clipboard holds text.
    QCOMPARE(number->text(), before);

    memo->selectAll();
    // The clipboard still holds the same text from the cut, so without this the check after Copy1
    // would pass even if nothing were copied.
    QApplication::clipboard()->clear();
    memo->setFocus();
    trigger(form, "Copy1");
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("切り取る語"));
}

// Supplies a main with a QApplication, which widgets need. The class is declared in a source file,
// so its moc output has to be included below.
QTEST_MAIN(TestRegistrationWindow)

#include "TestRegistrationWindow.moc"
