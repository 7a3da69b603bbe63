/*
 * Tests searching notes and editing a found one. A search window takes up to three words, lists
 * the notes whose title contains them, newest first, and shows the current row in detail fields;
 * the edit window opens on that same row. Two layers are kept apart: the rows the result holds in
 * memory, seen through the windows, and the stored notes, read back by query. Typing in the edit
 * window changes the first, a save changes the second and appends another end mark. The edit
 * window is modal, so visitEditor installs a callback before pressing the opener and acts from
 * inside it.
 */
#include "ModalDriver.h"
#include "NotesFixture.h"

#include "connection/ClientDataSet.h"
#include "app/Session.h"
#include "desktop/Help.h"
#include "notes/NoteDataSource.h"
#include "notes/TMemoForm.h"
#include "notes/TMemoSearchForm.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTableView>
#include <QLabel>
#include <QTest>

#include <functional>

namespace {

// The end mark. Registration stores one after title and text, and a save in the edit window adds
// one more, so the number of marks tells how often a note was saved from newly read data.
const QString M = QStringLiteral("\u3000");
const QString kUpdated = QStringLiteral("データを更新しました");

// A search window as the main window sets it up, shown without blocking.
struct SearchWindow
{
    explicit SearchWindow(LoggedOnApp &app)
        : form(app.session(), app.main.get())
    {
        // A form built directly has not been given connection parameters; without this loop its
        // data sets would not know the test database. The form uses the session and main window,
        // so app must outlive the SearchWindow.
        for (ClientDataSet *dataSet : form.dataSets())
            app.session().setDatasetConnectionParams(*dataSet);
    }
    QLineEdit *edit(const char *name) { return form.findChild<QLineEdit *>(QString::fromLatin1(name)); }
    QPushButton *button(const char *name) { return form.findChild<QPushButton *>(QString::fromLatin1(name)); }
    QPlainTextEdit *memo() { return form.findChild<QPlainTextEdit *>(QStringLiteral("DBMemo1")); }
    QTableView *grid() { return form.findChild<QTableView *>(QStringLiteral("DBCtrlGrid1")); }

    // The defaults matter: words left in the second and third field by an earlier search are
    // cleared, so they cannot narrow this one.
    void search(const QString &t1, const QString &t2 = {}, const QString &t3 = {})
    {
        edit("title1")->setText(t1);
        edit("title2")->setText(t2);
        edit("title3")->setText(t3);
        button("titleSearchButton")->click();
    }
    // What the result list shows, line by line.
    QStringList listed(const char *column)
    {
        QStringList out;
        const auto *dataSet = qobject_cast<const ClientDataSet *>(grid()->model());
        if (!dataSet)
            return out;
        const int section = dataSet->columnIndex(QString::fromLatin1(column));
        // A column that does not exist or is hidden gives a marker text, not an empty list. A test
        // expecting no lines therefore fails if the column itself is gone.
        if (section < 0 || grid()->isColumnHidden(section))
            return {QStringLiteral("<column not shown>")};
        for (int row = 0; row < dataSet->rowCount(); ++row)
            out.append(dataSet->index(row, section).data().toString());
        return out;
    }
    bool anyDataSetOpen()
    {
        for (ClientDataSet *dataSet : form.dataSets()) {
            if (dataSet->isActive())
                return true;
        }
        return false;
    }

    TMemoSearchForm form;
};

// What an act inside the edit window saw.
struct EditorVisit
{
    bool opened = false;
    QString inputno;
    QString title;
    QString memo;
    QFont titleFont;
    // Visibility right after the act and before visitEditor closes the window itself: false means
    // the act closed it (or no edit window opened), true that it was left open or that no act was
    // given.
    bool openAfterAct = false;
};

template <class T>
T *child(QWidget *window, const char *name)
{
    return window->findChild<T *>(QString::fromLatin1(name));
}

// Presses the opener, acts inside the modal edit window, closes it if the act
// left it open.
EditorVisit visitEditor(const std::function<void()> &opener, const std::function<void(TMemoForm &)> &act = {})
{
    // The callback is installed first because the opener blocks while the edit window is up. The
    // callback fills visit by reference during that time, so the result is complete when the
    // opener returns.
    EditorVisit visit;
    whenModalShown([&](QWidget *window) {
        auto *form = qobject_cast<TMemoForm *>(window);
        if (form) {
            visit.opened = true;
            // Activated as a user's click would do it; the platform's own
            // activation of a new modal window may still be on its way.
            showActive(form);
            // Read before the act, so these values show what the window opened with, whatever the
            // act changes afterwards.
            visit.inputno = child<QLineEdit>(form, "Inputno")->text();
            visit.title = child<QPlainTextEdit>(form, "Title")->toPlainText();
            visit.memo = child<QPlainTextEdit>(form, "Memo")->toPlainText();
            visit.titleFont = child<QPlainTextEdit>(form, "Title")->font();
            if (act)
                act(*form);
            // The act may have closed the form already; this read needs the object to outlive its
            // closing until the callback returns.
            visit.openAfterAct = form->isVisible();
        }
        // Applies to a window of another type as well, since the opener would otherwise not
        // return.
        if (window)
            window->close();
    });
    opener();
    return visit;
}

// For openers that must not open anything: a window that does appear is
// closed and reported, so the test cannot hang.
bool opensAModal(const std::function<void()> &opener)
{
    bool opened = false;
    whenModalShown(
        [&](QWidget *window) {
            if (window) {
                opened = true;
                window->close();
            }
        },
        0);
    opener();
    // Keeps the event loop running for 50 ms, so that a window or callback arriving late still
    // counts, and arrives while opened, which the callback captures by reference, exists.
    QTest::qWait(50);
    return opened;
}

void save(TMemoForm &form)
{
    child<QPushButton>(&form, "ReserveButton")->click();
}

} // namespace

class TestMemoSearch : public QObject
{
    Q_OBJECT

private slots:
    void opensFromMainWindowAndEnterInFirstWordCloses();
    void oneWordListsMatchesNewestFirst();
    void wordFieldCases_data();
    void wordFieldCases();
    void nothingFoundShowsEmptyListAndDataShowDoesNothing();
    void clickOnLineMakesNoteCurrent();
    void clearEmptiesResultFieldsAndEditorCannotSave();
    void saveTwiceThenFindAgainAndSave();
    void editorTextChanges_data();
    void editorTextChanges();
    void editorTypingStaysInMemoryWhenClosed();
    void enterInTextFieldMovesFocus();
    void closeButtonClosesDataSets();
    void fontsCarryOverToEditor();
    void clipboardCommands();
    void helpEntries();
    void andLabelsFitBetweenWordFields();
};

void TestMemoSearch::andLabelsFitBetweenWordFields()
{
    LoggedOnApp app;
    TMemoSearchForm form(app.main->session(), app.main.get());
    const QList<QPair<const char *, QPair<const char *, const char *>>> places = {
        {"Label1", {"title1", "title2"}}, {"Label3", {"title2", "title3"}}};
    for (const auto &[name, fields] : places) {
        auto *label = child<QLabel>(&form, name);
        auto *left = child<QLineEdit>(&form, fields.first);
        auto *right = child<QLineEdit>(&form, fields.second);
        QCOMPARE(label->text(), QStringLiteral("And"));
        QVERIFY2(QFontMetrics(label->font()).horizontalAdvance(label->text()) <= label->width(), name);
        // No overlap: a left field at x 10 with width 100 needs its label at 110 or further right,
        // and the label must end at or before the start of the right field. x() is relative to the
        // parent, so the comparison presumes that the three widgets share one.
        QVERIFY2(label->x() >= left->x() + left->width() && label->x() + label->width() <= right->x(), name);
    }
    QVERIFY(child<QLineEdit>(&form, "title1")->y() >= 0);
}

void TestMemoSearch::opensFromMainWindowAndEnterInFirstWordCloses()
{
    LoggedOnApp app;
    app.addNote(QStringLiteral("note"));
    QPointer<QWidget> seen;
    bool isSearchForm = false;
    bool modal = false;
    QString caption;
    QStringList params;
    bool listedBeforeEnter = false;
    // Like the flags above, this starts with the value that fails, so a callback that never ran or
    // met another window cannot pass the checks.
    bool visibleAfterEnter = true;
    whenModalShown([&](QWidget *window) {
        seen = window;
        auto *form = qobject_cast<TMemoSearchForm *>(window);
        isSearchForm = form != nullptr;
        if (form) {
            modal = form->isModal();
            caption = form->windowTitle();
            for (ClientDataSet *dataSet : form->dataSets()) {
                const ConnectionParams &p = dataSet->connectionParams();
                // One line per data set, in the form path|driver|user. Comparing with three equal
                // lines later proves both that the form has three data sets and that each got the
                // same parameters when opened from the main window.
                params.append(QStringList{p.value(QStringLiteral("Database")), p.value(QStringLiteral("drivername")),
                                          p.value(QStringLiteral("User_Name"))}
                                  .join(QLatin1Char('|')));
            }
            auto *title1 = child<QLineEdit>(form, "title1");
            title1->setText(QStringLiteral("note"));
            child<QPushButton>(form, "titleSearchButton")->click();
            listedBeforeEnter = form->DataSource1()->dataSet()->recordCount() == 1;
            title1->setFocus();
            QTest::keyClick(title1, Qt::Key_Return);
            visibleAfterEnter = form->isVisible();
        }
        // Only needed if Enter did not close the window; without it the click on the main window's
        // button would not return.
        if (window && window->isVisible())
            window->close();
    });
    app.main->findChild<QPushButton *>(QStringLiteral("MemoSearchButton"))->click();

    QVERIFY(isSearchForm);
    QVERIFY(modal);
    QCOMPARE(caption, QStringLiteral("情報検索"));
    const QString expected = app.db.path() + QStringLiteral("|Firebird|SYSDBA");
    QCOMPARE(params, (QStringList{expected, expected, expected}));
    QVERIFY(listedBeforeEnter);
    QVERIFY2(!visibleAfterEnter, "Enter in title1 presses \"&Close\"");
    QVERIFY2(seen.isNull(), "the window is freed when it closes");
    QVERIFY(app.desktop.messages.isEmpty());
    QVERIFY(app.desktop.errors.isEmpty());
}

void TestMemoSearch::oneWordListsMatchesNewestFirst()
{
    LoggedOnApp app;
    // The word stands at the start, at the end and in the middle of the three matching titles,
    // which shows that matching is by part of the title; "beta" must stay out.
    const int a = app.addNote(QStringLiteral("alpha report"), QStringLiteral("first body"));
    app.addNote(QStringLiteral("beta"));
    const int c = app.addNote(QStringLiteral("the alpha"), QStringLiteral("third body"));
    const int d = app.addNote(QStringLiteral("xalphax"), QStringLiteral("line 1\nline 2"));
    SearchWindow w(app);
    QVERIFY(showActive(&w.form));
    w.search(QStringLiteral("alpha"));

    QCOMPARE(w.listed("INPUTNO"), (QStringList{QString::number(d), QString::number(c), QString::number(a)}));
    QCOMPARE(w.listed("TITLE"), (QStringList{"xalphax" + M, "the alpha" + M, "alpha report" + M}));
    QCOMPARE(w.edit("DBEdit4")->text(), QString::number(d));
    QCOMPARE(w.edit("DBEdit3")->text(), "xalphax" + M);
    QCOMPARE(w.memo()->toPlainText(), "line 1\nline 2" + M);
    QVERIFY(app.desktop.messages.isEmpty());
}

void TestMemoSearch::wordFieldCases_data()
{
    QTest::addColumn<QString>("t1");
    QTest::addColumn<QString>("t2");
    QTest::addColumn<QString>("t3");
    QTest::addColumn<QStringList>("titles"); // without the end mark, newest first

    const QString e;
    const QStringList all{"東京都の報告", "とうきょう", "red green blue", "red blue", "red"};
    QTest::newRow("no word") << e << e << e << QStringList();
    // Words count only if the fields are filled from the left without a gap. Here the empty second
    // field stops the search altogether, although "red" alone would find three notes.
    QTest::newRow("first and third, gap") << "red" << e << "blue" << QStringList();
    QTest::newRow("second only") << e << "red" << e << QStringList();
    QTest::newRow("second and third") << e << "red" << "blue" << QStringList();
    QTest::newRow("third only") << e << e << "red" << QStringList();
    QTest::newRow("two words") << "red" << "blue" << e << QStringList{"red green blue", "red blue"};
    // Each word must occur, in whatever order: "blue", "red", "green" finds "red green blue",
    // while "red blue" drops out for lack of "green".
    QTest::newRow("three words") << "blue" << "red" << "green" << QStringList{"red green blue"};
    // The stored end mark belongs to the title as far as the search goes, and since each title
    // here carries one, the list is complete.
    QTest::newRow("end mark matches every note") << M << e << e << all;
    QTest::newRow("kanji part") << "京都" << e << e << QStringList{"東京都の報告"};
    QTest::newRow("kana part") << "きょう" << e << e << QStringList{"とうきょう"};
    QTest::newRow("kanji and kana") << "都の" << e << e << QStringList{"東京都の報告"};
    // An ordinary blank is searched for as it is and does not match the full-width end mark: the
    // titles with a blank inside are found, but not "red".
    QTest::newRow("blank is a word") << " " << e << e << QStringList{"red green blue", "red blue"};
}

void TestMemoSearch::wordFieldCases()
{
    QFETCH(QString, t1);
    QFETCH(QString, t2);
    QFETCH(QString, t3);
    QFETCH(QStringList, titles);
    LoggedOnApp app;
    for (const char *title : {"red", "red blue", "red green blue", "とうきょう", "東京都の報告"})
        app.addNote(QString::fromUtf8(title));
    SearchWindow w(app);
    QVERIFY(showActive(&w.form));
    w.search(QStringLiteral("red")); // a list that the next search replaces
    QCOMPARE(w.listed("TITLE").size(), 3);

    w.search(t1, t2, t3);
    QStringList expected;
    for (const QString &title : titles)
        expected.append(title + M);
    QCOMPARE(w.listed("TITLE"), expected);
    // An empty titles column stands for "no search ran", with the data sets closed. A search that
    // runs and finds nothing leaves its result open, so such a case would fail here and belongs in
    // nothingFoundShowsEmptyListAndDataShowDoesNothing.
    if (titles.isEmpty()) {
        QVERIFY2(!w.anyDataSetOpen(), "no search ran");
        QVERIFY(w.edit("DBEdit3")->text().isEmpty());
    }
    QVERIFY(app.desktop.messages.isEmpty());
    QVERIFY(app.desktop.errors.isEmpty());
}

void TestMemoSearch::nothingFoundShowsEmptyListAndDataShowDoesNothing()
{
    LoggedOnApp app;
    app.addNote(QStringLiteral("something"));
    SearchWindow w(app);
    QVERIFY(showActive(&w.form));
    w.search(QStringLiteral("nowhere"));
    QVERIFY(w.form.DataSource1()->dataSet()->isActive());
    QVERIFY(w.listed("TITLE").isEmpty());
    QVERIFY(w.edit("DBEdit3")->text().isEmpty());
    QVERIFY(!opensAModal([&] { w.button("ShowDataButton")->click(); }));
    QVERIFY(!opensAModal([&] { QTest::mouseDClick(w.memo()->viewport(), Qt::LeftButton); }));
    QVERIFY(app.desktop.messages.isEmpty());

    // Before any search the result is closed: nothing opens either.
    SearchWindow fresh(app);
    QVERIFY(!opensAModal([&] { fresh.button("ShowDataButton")->click(); }));

    // Found, the same commands open the edit window.
    w.search(QStringLiteral("some"));
    // The counter-check: with a row present the same two inputs do open the window, so the
    // refusals above are not due to inputs that never arrived.
    QVERIFY(visitEditor([&] { w.button("ShowDataButton")->click(); }).opened);
    QVERIFY(visitEditor([&] { QTest::mouseDClick(w.memo()->viewport(), Qt::LeftButton); }).opened);
}

void TestMemoSearch::clickOnLineMakesNoteCurrent()
{
    LoggedOnApp app;
    QList<int> numbers;
    // Prepending keeps numbers in list order, newest first: index 0 is "note 9" and index 2 is
    // "note 7".
    for (int i = 0; i < 10; ++i)
        numbers.prepend(app.addNote(QStringLiteral("note %1").arg(i), QStringLiteral("body %1").arg(i)));
    SearchWindow w(app);
    QVERIFY(showActive(&w.form));
    w.search(QStringLiteral("note"));
    QTableView *grid = w.grid();
    // Eight lines in view.
    QCOMPARE(grid->rowAt(0), 0);
    // The lowest pixel of the viewport still belongs to row 7, so rows 0 to 7 are in view and two
    // of the ten notes are not.
    QCOMPARE(grid->rowAt(grid->viewport()->height() - 1), 7);

    const QModelIndex third = grid->model()->index(2, 0);
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(third).center());
    QCOMPARE(w.form.DataSource1()->dataSet()->currentRow(), 2);
    QCOMPARE(w.edit("DBEdit4")->text(), QString::number(numbers.at(2)));
    QCOMPARE(w.edit("DBEdit3")->text(), QStringLiteral("note 7") + M);
    QCOMPARE(w.memo()->toPlainText(), QStringLiteral("body 7") + M);
    // The edit window opens on the note made current.
    QCOMPARE(visitEditor([&] { w.button("ShowDataButton")->click(); }).inputno, QString::number(numbers.at(2)));
}

void TestMemoSearch::clearEmptiesResultFieldsAndEditorCannotSave()
{
    LoggedOnApp app;
    const int id = app.addNote(QStringLiteral("kept"), QStringLiteral("body"));
    SearchWindow w(app);
    QVERIFY(showActive(&w.form));
    w.search(QStringLiteral("kept"), QStringLiteral("e"));
    QCOMPARE(w.listed("TITLE").size(), 1);
    w.button("KeyWordClearButton")->click();

    for (const char *name : {"title1", "title2", "title3", "DBEdit3", "DBEdit4"})
        QVERIFY2(w.edit(name)->text().isEmpty(), name);
    QVERIFY(w.memo()->toPlainText().isEmpty());
    // The lines vanish from the list although the data set keeps its row, so an empty list here
    // does not mean a closed result.
    QVERIFY(w.listed("TITLE").isEmpty());
    QVERIFY2(w.form.DataSource1()->dataSet()->isActive(), "the result stays open");

    // The result still holds a row, so the edit window opens, empty; its
    // save cannot read a number, stores nothing and stays open.
    const EditorVisit visit = visitEditor([&] { w.button("ShowDataButton")->click(); }, save);
    QVERIFY(visit.opened);
    QVERIFY(visit.inputno.isEmpty());
    QVERIFY(visit.title.isEmpty());
    QCOMPARE(app.desktop.errors.size(), 1);
    QVERIFY(app.desktop.messages.isEmpty());
    QVERIFY2(visit.openAfterAct, "the edit window stays open");
    QCOMPARE(app.note(id).title, QStringLiteral("kept") + M);
    QCOMPARE(app.note(id).memo, QStringLiteral("body") + M);

    // The next search shows data again.
    w.search(QStringLiteral("kept"));
    QCOMPARE(w.edit("DBEdit3")->text(), QStringLiteral("kept") + M);
}

void TestMemoSearch::saveTwiceThenFindAgainAndSave()
{
    LoggedOnApp app;
    const int id = app.addNote(QStringLiteral("abc"), QStringLiteral("body"));
    app.addNote(QStringLiteral("other"), QStringLiteral("other body"));
    SearchWindow w(app);
    QVERIFY(showActive(&w.form));
    w.search(QStringLiteral("abc"));
    const auto openEditor = [&] { w.button("ShowDataButton")->click(); };

    // The edit window shows "abc" with the stored mark, and the save adds its own mark to that
    // text without removing the old one: one mark becomes two.
    EditorVisit visit = visitEditor(openEditor, save);
    QCOMPARE(visit.inputno, QString::number(id));
    QCOMPARE(visit.title, QStringLiteral("abc") + M);
    QCOMPARE(visit.memo, QStringLiteral("body") + M);
    QVERIFY2(!visit.openAfterAct, "a save closes the edit window");
    QCOMPARE(app.desktop.messages, QStringList{kUpdated});
    QCOMPARE(app.note(id).title, QStringLiteral("abc") + M + M);
    QCOMPARE(app.note(id).memo, QStringLiteral("body") + M + M);

    // Again without a new search: the row in memory still has one mark.
    visit = visitEditor(openEditor, save);
    QCOMPARE(visit.title, QStringLiteral("abc") + M);
    // Still two marks: the second save started again from one mark in memory and wrote the same
    // text over the first.
    QCOMPARE(app.note(id).title, QStringLiteral("abc") + M + M);
    QCOMPARE(app.note(id).memo, QStringLiteral("body") + M + M);

    // Found again and saved again: three.
    w.button("titleSearchButton")->click();
    // The new search has read the two marks from the database, so this save starts from two and
    // writes three.
    visit = visitEditor(openEditor, save);
    QCOMPARE(visit.title, QStringLiteral("abc") + M + M);
    QCOMPARE(app.note(id).title, QStringLiteral("abc") + M + M + M);
    QCOMPARE(app.note(id).memo, QStringLiteral("body") + M + M + M);
    QCOMPARE(app.desktop.messages, (QStringList{kUpdated, kUpdated, kUpdated}));
    // The second note still has its single mark, which shows that the three saves went to the
    // other note alone.
    QCOMPARE(app.db.scalar(QStringLiteral("select title from memo where title starting with 'other'")).toString(),
             QStringLiteral("other") + M);
}

void TestMemoSearch::editorTextChanges_data()
{
    QTest::addColumn<QString>("edit"); // what is done in the title field
    QTest::addColumn<QString>("stored");
    // Registration refuses an empty title, the edit window does not: "" is saved as the mark
    // alone.
    QTest::newRow("title emptied") << "empty" << M;
    // The old mark stays where it was, so the typed text comes after it: "abc", mark, line break,
    // "2行目", new mark.
    QTest::newRow("line break typed") << "newline" << QStringLiteral("abc") + M + QStringLiteral("\n2行目") + M;
    QTest::newRow("machine-dependent character") << "bad" << QStringLiteral("abc") + M + QStringLiteral("？") + M;
}

void TestMemoSearch::editorTextChanges()
{
    QFETCH(QString, edit);
    QFETCH(QString, stored);
    LoggedOnApp app;
    const int id = app.addNote(QStringLiteral("abc"), QStringLiteral("body"));
    SearchWindow w(app);
    QVERIFY(showActive(&w.form));
    w.search(QStringLiteral("abc"));
    QString shownAfterLeaving;
    visitEditor([&] { w.button("ShowDataButton")->click(); },
                [&](TMemoForm &form) {
                    auto *title = child<QPlainTextEdit>(&form, "Title");
                    title->setFocus();
                    QTest::keyClick(title, Qt::Key_End, Qt::ControlModifier);
                    if (edit == QLatin1String("empty")) {
                        title->selectAll();
                        QTest::keyClick(title, Qt::Key_Delete);
                    } else if (edit == QLatin1String("newline")) {
                        typeText(title, QStringLiteral("\n2行目"));
                    } else {
                        typeText(title, QStringLiteral("\u2161"));
                    }
                    // Leaving the field is what replaces the character, so the shown text is read
                    // after Tab and before the save closes the window.
                    QTest::keyClick(title, Qt::Key_Tab);
                    shownAfterLeaving = title->toPlainText();
                    save(form);
                });
    // A save stores exactly the shown text plus one mark; for the emptied title that is "" plus
    // the mark.
    QCOMPARE(shownAfterLeaving + M, stored);
    QCOMPARE(app.note(id).title, stored);
    // The text was not edited, yet it gains a second mark, since a save writes both fields.
    QCOMPARE(app.note(id).memo, QStringLiteral("body") + M + M);
    QCOMPARE(app.desktop.messages, QStringList{kUpdated});
}

void TestMemoSearch::editorTypingStaysInMemoryWhenClosed()
{
    LoggedOnApp app;
    const int id = app.addNote(QStringLiteral("abc"), QStringLiteral("body"));
    SearchWindow w(app);
    QVERIFY(showActive(&w.form));
    w.search(QStringLiteral("abc"));
    visitEditor([&] { w.button("ShowDataButton")->click(); },
                [&](TMemoForm &form) {
                    auto *memo = child<QPlainTextEdit>(&form, "Memo");
                    memo->setFocus();
                    QTest::keyClick(memo, Qt::Key_End, Qt::ControlModifier);
                    typeText(memo, QStringLiteral(" more"));
                    // Closes without saving, which neither discards the typed text nor stores it.
                    child<QPushButton>(&form, "CloseButton")->click();
                });
    QVERIFY(app.desktop.messages.isEmpty());
    // The database still has the old text while the search window already shows the new one,
    // because both windows work on the same row in memory.
    QCOMPARE(app.note(id).memo, QStringLiteral("body") + M);
    QCOMPARE(w.memo()->toPlainText(), QStringLiteral("body") + M + QStringLiteral(" more"));
    // Saving later starts from that row in memory.
    visitEditor([&] { w.button("ShowDataButton")->click(); }, save);
    // The mark read from the database now stands in the middle: "body", mark, " more", new mark.
    QCOMPARE(app.note(id).memo, QStringLiteral("body") + M + QStringLiteral(" more") + M);
}

void TestMemoSearch::enterInTextFieldMovesFocus()
{
    LoggedOnApp app;
    app.addNote(QStringLiteral("abc"), QStringLiteral("body"));
    SearchWindow w(app);
    QVERIFY(showActive(&w.form));
    QVERIFY2(w.edit("title1")->hasFocus(), "activation puts the focus on title1");
    w.search(QStringLiteral("abc"));
    w.memo()->setFocus();
    // Enter here neither breaks the line nor closes the window, as it does in title1; it only
    // hands on the focus.
    QTest::keyClick(w.memo(), Qt::Key_Return);
    QCOMPARE(w.memo()->toPlainText(), QStringLiteral("body") + M);
    QVERIFY(!w.memo()->hasFocus());
    QVERIFY(w.form.isVisible());
}

void TestMemoSearch::closeButtonClosesDataSets()
{
    LoggedOnApp app;
    app.addNote(QStringLiteral("abc"));
    SearchWindow w(app);
    QVERIFY(showActive(&w.form));
    w.search(QStringLiteral("abc"));
    QVERIFY(w.anyDataSetOpen());
    w.button("CloseButton")->click();
    QVERIFY(!w.anyDataSetOpen());
    QVERIFY(!w.form.isVisible());
}

void TestMemoSearch::fontsCarryOverToEditor()
{
    LoggedOnApp app;
    app.addNote(QStringLiteral("abc"));
    SearchWindow w(app);
    QVERIFY(showActive(&w.form));
    QFont chosen(QStringLiteral("Noto Sans CJK JP"));
    chosen.setPixelSize(19);
    app.desktop.fontAnswers.enqueue(chosen);
    w.form.findChild<QAction *>(QStringLiteral("N2"))->trigger();
    for (const char *name : {"title1", "title2", "title3", "DBEdit3", "DBEdit4"})
        QCOMPARE(w.edit(name)->font(), chosen);
    QCOMPARE(w.memo()->font(), chosen);
    QCOMPARE(w.grid()->font(), chosen);

    w.search(QStringLiteral("abc"));
    QFont editorChoice = chosen;
    editorChoice.setPixelSize(25);
    QFont titleAfter;
    const EditorVisit visit = visitEditor([&] { w.button("ShowDataButton")->click(); },
                                          [&](TMemoForm &form) {
                                              // Queued only now, so that the dialog of the edit
                                              // window takes this answer. The resulting font has
                                              // to be read inside the callback too, as the window
                                              // is closed after the visit.
                                              app.desktop.fontAnswers.enqueue(editorChoice);
                                              form.findChild<QAction *>(QStringLiteral("N2"))->trigger();
                                              titleAfter = child<QPlainTextEdit>(&form, "Title")->font();
                                          });
    // titleFont was read before the act and so shows the 19 pixel font taken over from the search
    // window. The 25 pixel choice stays in the edit window and does not come back to title1.
    QCOMPARE(visit.titleFont, chosen);
    QCOMPARE(titleAfter, editorChoice);
    QCOMPARE(w.edit("title1")->font(), chosen);
}

void TestMemoSearch::clipboardCommands()
{
    LoggedOnApp app;
    const int id = app.addNote(QStringLiteral("abc"));
    SearchWindow w(app);
    QVERIFY(showActive(&w.form));
    w.search(QStringLiteral("abc"));
    QClipboard *clipboard = QApplication::clipboard();

    w.edit("DBEdit3")->setFocus();
    w.edit("DBEdit3")->selectAll();
    w.form.findChild<QAction *>(QStringLiteral("C1"))->trigger();
    QCOMPARE(clipboard->text(), QStringLiteral("abc") + M);
    w.edit("title2")->setFocus();
    w.form.findChild<QAction *>(QStringLiteral("P1"))->trigger();
    QCOMPARE(w.edit("title2")->text(), QStringLiteral("abc") + M);
    w.edit("title2")->selectAll();
    clipboard->clear();
    w.form.findChild<QAction *>(QStringLiteral("T1"))->trigger();
    QVERIFY(w.edit("title2")->text().isEmpty());
    QCOMPARE(clipboard->text(), QStringLiteral("abc") + M);

    // The read-only number of the edit window is copied, never changed.
    QString numberAfter;
    visitEditor([&] { w.button("ShowDataButton")->click(); },
                [&](TMemoForm &form) {
                    auto *number = child<QLineEdit>(&form, "Inputno");
                    number->setFocus();
                    number->selectAll();
                    // 999 makes both effects visible: the cut must replace it with the number, and
                    // the paste that follows must leave the field alone.
                    clipboard->setText(QStringLiteral("999"));
                    form.findChild<QAction *>(QStringLiteral("T1"))->trigger();
                    form.findChild<QAction *>(QStringLiteral("P1"))->trigger();
                    numberAfter = number->text();
                });
    QCOMPARE(numberAfter, QString::number(id));
    QCOMPARE(clipboard->text(), QString::number(id));
}

void TestMemoSearch::helpEntries()
{
    LoggedOnApp app;
    app.addNote(QStringLiteral("abc"));
    SearchWindow w(app);
    QVERIFY(showActive(&w.form));
    w.form.findChild<QAction *>(QStringLiteral("Contents1"))->trigger();
    w.form.findChild<QAction *>(QStringLiteral("SearchforHelpOn1"))->trigger();
    // F1 is pressed once in each window and adds nothing; the four expected requests come from the
    // menu items alone, first this window's two, then the edit window's.
    QTest::keyClick(w.edit("title1"), Qt::Key_F1);
    w.search(QStringLiteral("abc"));
    bool openAfterVersionItem = false;
    visitEditor([&] { w.button("ShowDataButton")->click(); },
                [&](TMemoForm &form) {
                    form.findChild<QAction *>(QStringLiteral("N4"))->trigger();
                    form.findChild<QAction *>(QStringLiteral("S1"))->trigger();
                    auto *version = form.findChild<QAction *>(QStringLiteral("A1"));
                    version->trigger();
                    QTest::keyClick(child<QPlainTextEdit>(&form, "Memo"), Qt::Key_F1);
                    // The version item shows no message and does not close the window. The state
                    // is recorded here because visitEditor closes the window afterwards.
                    openAfterVersionItem = form.isVisible() && version->text() == QStringLiteral("バージョン情報(&A)");
                });
    const HelpRequest contents{Help::applicationHelpFile(), HelpRequest::Command::Contents, QString()};
    const HelpRequest index{Help::applicationHelpFile(), HelpRequest::Command::Index, QString()};
    QCOMPARE(app.desktop.helpRequests, (QList<HelpRequest>{contents, index, contents, index}));
    QVERIFY(openAfterVersionItem);
    QVERIFY(app.desktop.messages.isEmpty());
}

QTEST_MAIN(TestMemoSearch)

#include "TestMemoSearch.moc"
