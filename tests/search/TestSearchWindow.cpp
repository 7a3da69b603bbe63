/*
 * Runs the search window through its own widgets on a test database and checks what it lists,
 * enables, reports and keeps. Most tests build a fresh SearchWindowSetup, type and click by object
 * name, then compare the two datasets, the fields bound to the current row and the messages or
 * errors recorded by the scripted desktop. The expected document numbers rest on the rows the
 * fixture inserts, so a change there shifts results in many tests at once. Slots ending in _data
 * supply rows for the slot of the same name, which runs once per row. One test goes through the
 * main window instead, to check how the search window is opened and freed.
 */
#include "ModalDriver.h"
#include "SearchFixture.h"

#include "app/ApplicationLook.h"
#include "app/TMainForm.h"
#include "connection/ClientDataSet.h"
#include "app/Session.h"
#include "dbwidgets/DBNavigator.h"
#include "desktop/Help.h"
#include "search/TSearchForm.h"
#include "store/DateFormat.h"

#include <QAction>
#include <QClipboard>
#include <QDateEdit>
#include <QGroupBox>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableView>
#include <QScrollBar>
#include <QScopeGuard>
#include <QTest>
#include <QToolButton>

using Ids = QList<int>;

namespace {
// Compared letter for letter with the recorded message; keyword, attribute and number searches
// share this one wording.
const QString kNothingFound = QStringLiteral("該当するデータがありません");
// The order counts: enabledResultButtons() returns names in this order, and the tests compare its
// answer with whole lists.
const QStringList kResultButtons = {"RestoreButton", "FileOpenButton", "NaiyouHensyuuButton"};

// Returns the names that are enabled instead of a single flag, so that a mixed state can be
// compared too. All three on gives a list equal to kResultButtons, all off gives an empty one, and
// a rejected keyword search gives the last two.
QStringList enabledResultButtons(const SearchWindowSetup &s)
{
    QStringList names;
    for (const QString &name : kResultButtons)
        if (s.find<QPushButton>(qPrintable(name))->isEnabled())
            names.append(name);
    return names;
}
} // namespace

// Qt Test calls these private slots in the order declared and finds a _data slot by the name of
// its test, so the two must be renamed together. Tests keep no state in the class; what they need
// is local to the slot.
class TestSearchWindow : public QObject
{
    Q_OBJECT

private slots:
    void opensModallyFromMainWindowAndIsFreed();
    void controlsAsDesigned();
    void keywordSearchShowsCurrentRow();
    void keywordRejections_data();
    void keywordRejections();
    void rejectedSearchDisablesGridUntilAcceptedKeywordSearch();
    void threeKeywordsNothingFoundOneMessage();
    void japaneseKeywordsRoundTrip();
    void attributeSearchWithUntouchedPickers();
    void attributeSearchNothingFound_data();
    void attributeSearchNothingFound();
    void numberSearch_data();
    void numberSearch();
    void numberConversionErrorKeepsPreviousResult();
    void numberFieldFilter_data();
    void numberFieldFilter();
    void clears_data();
    void clears();
    void keywordListRereadWhenKeywordsChange();
    void clipboardCommands_data();
    void clipboardCommands();
    void fontCommand();
    void helpEntries_data();
    void helpEntries();
    void closeCommands_data();
    void closeCommands();
    void resultGridsFitInProgramFont();
    void menuAndButtonStripSpanWindow();
    void emptyPanesSayWhatComes();
};

// Found documents and their keywords show without a sideways scroll, in the
// program's own font, whose Latin letters are wider.
void TestSearchWindow::menuAndButtonStripSpanWindow()
{
    SearchWindowSetup s;
    auto *bar = s.find<QMenuBar>("MainMenu1");
    auto *strip = s.find<QFrame>("Panel1");
    auto *preview = s.find<QWidget>("PreviewPanel");
    // The first pass keeps the size the window already has, the second enlarges it. A bar or strip
    // of fixed width could pass the first and would fail the second.
    for (const QSize size : {s.form->size(), QSize(1200, 760)}) {
        s.form->resize(size);
        // Lets pending layout events run, so that the geometries read below belong to the new
        // size.
        QCoreApplication::processEvents();
        QCOMPARE(bar->geometry().left(), 0);
        QCOMPARE(bar->width(), s.form->width());
        QCOMPARE(strip->width(), s.form->width());
        // Nothing left empty above the preview: the strip ends where it begins.
        QVERIFY(strip->geometry().bottom() < preview->y());
        // QRect::bottom() is the last row inside the rectangle. A strip at y 30 with height 40
        // ends at 69, so a preview touching it starts at 70 and the difference is 1; a limit of 8
        // leaves at most 7 empty rows.
        QVERIFY(preview->y() - strip->geometry().bottom() <= 8);
        // Together with the next check this bounds the margin from both sides: in a window 1200
        // wide the last column of the preview may lie from 1190 to 1199.
        QVERIFY(preview->geometry().right() < s.form->width());
        QVERIFY(s.form->width() - preview->geometry().right() <= 10);
        QVERIFY(s.form->height() - preview->geometry().bottom() <= 10);
    }
}

void TestSearchWindow::emptyPanesSayWhatComes()
{
    SearchWindowSetup s;
    auto *keywordGrid = s.find<QTableView>("DBKeyWordGrid");
    // Looked up below the keyword grid and not in the whole form, so that a label of the same name
    // elsewhere cannot be taken for it.
    auto *gridText = keywordGrid->findChild<QLabel *>(QStringLiteral("EmptyGridText"));
    // A failed QVERIFY leaves the test function, so a null label is not dereferenced below.
    QVERIFY(gridText);
    QVERIFY(gridText->isVisible());
    QCOMPARE(gridText->text(), QStringLiteral("選んだ文書のキーワードがここに表示されます"));
    auto *previewText = s.find<QPlainTextEdit>("PreviewText");
    QVERIFY(previewText->isVisible());
    QVERIFY(previewText->toPlainText().isEmpty());
    // Only the beginning of the hint is fixed here; the wording after it may change without
    // breaking the test.
    QVERIFY2(previewText->placeholderText().startsWith(QStringLiteral("文書を選ぶと、ここにその中身")),
             qPrintable(previewText->placeholderText()));

    // Rows to show: the text goes; a cleared search brings it back.
    s.type("EditKeyWord1", "ab");
    s.click("SearchByKeyWordButton");
    // Without keywords in the list the label would rightly stay, and the next check would fail for
    // a misleading reason.
    QVERIFY(s.keywordList().recordCount() > 0);
    QVERIFY(!gridText->isVisible());
    s.click("KeyWordClearButton");
    QVERIFY(gridText->isVisible());
}

void TestSearchWindow::resultGridsFitInProgramFont()
{
    // The font belongs to the one QApplication that all the tests share. The scope guard puts it
    // back even when a failed check returns early, so later tests do not measure with it.
    const QFont before = QApplication::font();
    // Has to come before the window is built, so that the grids are set up with this font.
    ApplicationLook::apply(*qApp);
    const auto restore = qScopeGuard([&] { QApplication::setFont(before); });
    SearchWindowSetup s;
    s.form->show();
    s.type("EditFileNumberFirst", "1");
    s.type("EditFileNumberEnd", "10");
    s.click("SearchByIDButton");
    // Makes sure that there are real rows to lay out; an empty grid would say little about widths.
    QVERIFY(s.result().recordCount() > 5);
    QCoreApplication::processEvents();
    for (const char *name : {"GridResult", "DBKeyWordGrid"}) {
        auto *grid = s.find<QTableView>(name);
        QVERIFY2(grid->model()->rowCount() > 0, name);
        // The scroll range is what the columns need beyond the visible width, so a maximum of 0
        // means that they all fit.
        QCOMPARE(grid->horizontalScrollBar()->maximum(), 0);
        for (int column = 0; column < grid->model()->columnCount(); ++column) {
            if (grid->isColumnHidden(column))
                continue;
            const QString title = grid->model()->headerData(column, Qt::Horizontal).toString();
            // Strictly wider than the text, measured in the header's own font. Hidden columns were
            // skipped above, since their width is of no use here.
            QVERIFY2(grid->columnWidth(column) > grid->horizontalHeader()->fontMetrics().horizontalAdvance(title),
                     qPrintable(title));
        }
    }
}

// Clicking SearchButton is expected to return only after the modal window has closed. The checks
// on the open window are therefore handed to whenModalShown() before the click, and what must hold
// after closing is checked behind it.
void TestSearchWindow::opensModallyFromMainWindowAndIsFreed()
{
    TestDatabase db;
    ScriptedDesktop desktop;
    // The settings and the documents have to be in place before the main window is built and told
    // to connect.
    db.writeConnectionSettings();
    SearchFixture::insertDocuments(db);
    // Puts the format back first, so that isYearMonthDay() inside the window cannot pass on a
    // setting left by an earlier test.
    DateFormat::resetToSystem();
    TMainForm main;
    main.findChild<QPushButton *>("ConnectButton")->click();
    // Stages a log-on without its window: a user row marked as logged in, then the session's
    // notice. After that SearchButton has to be enabled.
    db.exec("insert into user_registry (user_name, user_log_in) values ('yamada', 1)");
    main.session().notifyLoggedOn("yamada");
    QVERIFY(main.findChild<QPushButton *>("SearchButton")->isEnabled());

    // A QPointer turns null when its object is destroyed, so the test can see that the window was
    // freed without touching it.
    QPointer<QWidget> seen;
    // Set as the last step of the inner checks. It stays false if one of them fails, if the window
    // is of another class or if no window comes up, and the check after the click reports it.
    bool checked = false;
    whenModalShown([&](QWidget *modal) {
        auto *form = qobject_cast<TSearchForm *>(modal);
        seen = form;
        if (!form)
            return;
        // A failed check returns from the function around it. Inside this inner lambda it skips
        // only the remaining checks, and the click on CloseButton below still runs; otherwise the
        // modal window would stay open and the test would hang.
        [&] {
            QCOMPARE(form->windowTitle(), QStringLiteral("文書検索"));
            // Typing starts at the first keyword.
            QCOMPARE(form->focusWidget(), form->findChild<QLineEdit *>("EditKeyWord1"));
            QVERIFY(form->isModal());
            QCOMPARE(form->parentWidget(), &main);
            QCOMPARE(main.session().searchForm(), form);
            QVERIFY(DateFormat::isYearMonthDay());
            for (const char *name : {"RestoreButton", "FileOpenButton", "NaiyouHensyuuButton"})
                QVERIFY2(!form->findChild<QPushButton *>(name)->isEnabled(), name);
            // Both datasets have to point at this test's own database, and the result must still
            // be closed: opening the window does not search.
            QCOMPARE(form->QDynamic().connectionParams().value("Database"), db.path());
            QCOMPARE(form->QShowKeyWords().connectionParams().value("Database"), db.path());
            QVERIFY(!form->QDynamic().isActive());
            // The datasets reach the database over their own connections.
            form->findChild<QLineEdit *>("EditKeyWord1")->setText("ab");
            form->findChild<QPushButton *>("SearchByKeyWordButton")->click();
            QCOMPARE(SearchFixture::ids(form->QDynamic()), (Ids{1, 2}));
            QVERIFY(desktop.errors.isEmpty());
            checked = true;
        }();
        form->findChild<QPushButton *>("CloseButton")->click();
    });
    main.findChild<QPushButton *>("SearchButton")->click();
    QVERIFY(checked);
    QVERIFY(seen.isNull()); // freed when closed
    // The session must drop its pointer as well, or searchForm() would hand out a deleted window.
    QVERIFY(main.session().searchForm() == nullptr);

    // A new window each time, with empty fields and no result.
    checked = false;
    whenModalShown([&](QWidget *modal) {
        auto *form = qobject_cast<TSearchForm *>(modal);
        if (!form)
            return;
        [&] {
            QVERIFY(form->findChild<QLineEdit *>("EditKeyWord1")->text().isEmpty());
            QVERIFY(!form->QDynamic().isActive());
            checked = true;
        }();
        // Closes through the menu, where the first window used the button, so that both ways are
        // seen to end the modal call.
        form->findChild<QAction *>("Exit1")->trigger();
    });
    main.findChild<QPushButton *>("SearchButton")->click();
    QVERIFY(checked);
}

void TestSearchWindow::controlsAsDesigned()
{
    SearchWindowSetup s;
    auto *pages = s.find<QTabWidget>("PageControl1");
    QCOMPARE(pages->currentWidget()->objectName(), QStringLiteral("keywordpage"));
    QCOMPARE(pages->tabText(0), QStringLiteral("キーワードで検索"));
    QCOMPARE(pages->widget(1)->objectName(), QStringLiteral("TabSheet1"));
    QCOMPARE(pages->tabText(1), QStringLiteral("文書属性で検索"));
    QCOMPARE(pages->widget(2)->objectName(), QStringLiteral("TabSheet3"));
    QCOMPARE(pages->tabText(2), QStringLiteral("文書番号で検索"));
    QVERIFY(s.find<QRadioButton>("RadioGroup1Or")->isChecked());
    QCOMPARE(s.find<QGroupBox>("RadioGroup1")->title(), QStringLiteral("条件選択"));
    QCOMPARE(s.find<QDateEdit>("DateTimePickerFrom")->date(), QDate(2002, 1, 1));
    // The attribute tests that leave the pickers alone depend on these two dates: the period
    // covers the whole of 2002.
    QCOMPARE(s.find<QDateEdit>("DateTimePickerTill")->date(), QDate(2002, 12, 31));
    // Checks the display format apart from the value, since the same date could be shown in the
    // system's own order.
    QCOMPARE(s.find<QDateEdit>("DateTimePickerFrom")->text(), QStringLiteral("2002/01/01"));
    QCOMPARE(s.find<QPushButton>("NaiyouHensyuuButton")->text(), QStringLiteral("登録内容編集"));
    QVERIFY(s.find<QPlainTextEdit>("DBTextMemo")->isReadOnly());

    // Before the first search the grid shows its headings over no rows.
    auto *emptyGrid = s.find<QTableView>("GridResult");
    QStringList emptyTitles;
    for (int column = 0; column < emptyGrid->model()->columnCount(); ++column)
        emptyTitles << emptyGrid->model()->headerData(column, Qt::Horizontal).toString();
    QCOMPARE(emptyTitles, (QStringList{"ID", "ファイル名", "登録日", "ユーザー名"}));
    QCOMPARE(emptyGrid->model()->rowCount(), 0);

    s.click("SearchByIDButton"); // nothing typed
    s.type("EditFileNumberFirst", "1");
    s.type("EditFileNumberEnd", "10");
    s.click("SearchByIDButton");
    auto *grid = s.find<QTableView>("GridResult");
    QStringList titles;
    QList<int> widths;
    for (int visual = 0; visual < grid->model()->columnCount(); ++visual) {
        // Reads the columns in the order seen on the screen. If logical column 3 stood first,
        // logicalIndex(0) would give 3, and its title would have to be the first in the list.
        // Hidden columns are left out of both lists, so titles and widths share one index.
        const int logical = grid->horizontalHeader()->logicalIndex(visual);
        if (grid->isColumnHidden(logical))
            continue;
        titles << grid->model()->headerData(logical, Qt::Horizontal).toString();
        widths << grid->columnWidth(logical);
    }
    QCOMPARE(titles, (QStringList{"ID", "ファイル名", "登録日", "ユーザー名"}));
    // 36, 180, 80, 65 as designed, each title whole; the file name gives
    // up what the others need more (see resultGridsFitInProgramFont).
    QCOMPARE(widths.size(), 4);
    QVERIFY(widths[1] <= 180);
    for (int i = 0; i < 4; ++i)
        QVERIFY2(grid->horizontalHeader()->fontMetrics().horizontalAdvance(titles[i]) < widths[i],
                 qPrintable(titles[i]));
    QVERIFY(widths[0] >= 36 && widths[2] >= 80 && widths[3] >= 65);
    // The dataset's column index is used as the model's column, so the two must keep the same
    // order.
    const int date = s.result().columnIndex("REGISTERED_DATE");
    QCOMPARE(grid->model()->index(0, date).data().toString(), QStringLiteral("2002/01/01"));
    auto *keywordGrid = s.find<QTableView>("DBKeyWordGrid");
    QCOMPARE(keywordGrid->model()->headerData(s.keywordList().columnIndex("KEY_WORD"), Qt::Horizontal).toString(),
             QStringLiteral("キーワード"));
    // An exact width, unlike the limits for the result grid above.
    QCOMPARE(keywordGrid->columnWidth(s.keywordList().columnIndex("KEY_WORD")), 145);
}

// Checks that the ID, the file name, the text and the keyword list all follow the current row of
// the result, whether the search, the navigator or the grid has set that row.
void TestSearchWindow::keywordSearchShowsCurrentRow()
{
    SearchWindowSetup s;
    auto *field = s.find<QLineEdit>("EditKeyWord1");
    // Or is preset, so a document needs only one keyword containing one of the texts: 1 has abc, 2
    // has ab and 7 has bcd, which gives 1, 2 and 7.
    s.type("EditKeyWord1", "ab");
    s.type("EditKeyWord2", "bc");
    field->setFocus();
    s.click("SearchByKeyWordButton");
    QCOMPARE(SearchFixture::ids(s.result()), (Ids{1, 2, 7}));
    QCOMPARE(enabledResultButtons(s), kResultButtons);
    QVERIFY(s.desktop.messages.isEmpty());
    QCOMPARE(s.form->focusWidget(), field); // no search moves the focus
    QCOMPARE(s.find<QLineEdit>("ID")->text(), QStringLiteral("1"));
    QCOMPARE(s.find<QLineEdit>("DBFILE_NAME")->text(), QStringLiteral("report.doc"));
    QCOMPARE(s.find<QPlainTextEdit>("DBTextMemo")->toPlainText(), QStringLiteral("first text"));
    QCOMPARE(SearchFixture::keywords(s.keywordList()), QStringList{"abc"});
    QCOMPARE(s.find<QTableView>("GridResult")->currentIndex().row(), 0);

    // Here the dataset is moved and the other controls have to follow; further down it is the grid
    // that moves the dataset.
    s.find<DBNavigator>("DBNavigator1")->nextButton()->click();
    QCOMPARE(s.find<QLineEdit>("ID")->text(), QStringLiteral("2"));
    QCOMPARE(s.find<QPlainTextEdit>("DBTextMemo")->toPlainText(), QStringLiteral("memo text"));
    QCOMPARE(SearchFixture::keywords(s.keywordList()), (QStringList{"ab", "xyz"}));

    auto *grid = s.find<QTableView>("GridResult");
    // Row 2 counts from zero, so this is the third document found, number 7. Its keywords come
    // back sorted, not necessarily in the order they were inserted.
    grid->setCurrentIndex(grid->model()->index(2, 0));
    QCOMPARE(s.find<QLineEdit>("ID")->text(), QStringLiteral("7"));
    QCOMPARE(SearchFixture::keywords(s.keywordList()), (QStringList{"annual report", "bcd"}));

    // And with the same texts: abc alone holds both.
    s.find<QRadioButton>("RadioGroup1And")->click();
    s.click("SearchByKeyWordButton");
    QCOMPARE(SearchFixture::ids(s.result()), (Ids{1}));
}

// The fields must be filled from the first on without a gap, and the first gap decides the
// message: a, empty, c asks for keyword 2, while empty, b, c asks for keyword 1. Or and And give
// the same answer.
void TestSearchWindow::keywordRejections_data()
{
    QTest::addColumn<QString>("k1");
    QTest::addColumn<QString>("k2");
    QTest::addColumn<QString>("k3");
    QTest::addColumn<bool>("useAnd");
    QTest::addColumn<QString>("message");
    // The digits in these messages are full-width characters; typed as plain 1 and 2 they would
    // not compare equal.
    const QString first = QStringLiteral("キーワード１に入力してください");
    const QString second = QStringLiteral("キーワード２に入力してください");
    QTest::newRow("none") << "" << "" << "" << false << first;
    QTest::newRow("1 empty, 2 and 3 filled, Or") << "" << "b" << "c" << false << first;
    QTest::newRow("1 empty, 2 and 3 filled, And") << "" << "b" << "c" << true << first;
    QTest::newRow("1 and 3 filled, 2 empty") << "a" << "" << "c" << false << second;
    QTest::newRow("1 and 3 filled, 2 empty, And") << "a" << "" << "c" << true << second;
}

void TestSearchWindow::keywordRejections()
{
    QFETCH(QString, k1);
    QFETCH(QString, k2);
    QFETCH(QString, k3);
    QFETCH(bool, useAnd);
    QFETCH(QString, message);
    SearchWindowSetup s;
    // An accepted search comes first, so that there is a result, a current row and a set of
    // enabled buttons for the rejection to keep or take away.
    s.type("EditKeyWord1", "ab");
    s.click("SearchByKeyWordButton");
    QCOMPARE(SearchFixture::ids(s.result()), (Ids{1, 2}));

    s.type("EditKeyWord1", k1);
    s.type("EditKeyWord2", k2);
    s.type("EditKeyWord3", k3);
    s.find<QRadioButton>(useAnd ? "RadioGroup1And" : "RadioGroup1Or")->click();
    s.click("SearchByKeyWordButton");
    QCOMPARE(s.desktop.messages, QStringList{message});
    // The rejection turns off only RestoreButton of the three; the other two remain on along with
    // the result they belong to.
    QCOMPARE(enabledResultButtons(s), (QStringList{"FileOpenButton", "NaiyouHensyuuButton"}));
    QVERIFY(!s.find<QTableView>("GridResult")->isEnabled());
    QCOMPARE(s.keywordList().recordCount(), 0);
    // Checked besides the count because an open query without rows would also give 0; here the
    // list has to be closed.
    QVERIFY(!s.keywordList().isActive());
    // The previous result stays.
    QCOMPARE(SearchFixture::ids(s.result()), (Ids{1, 2}));
    QCOMPARE(s.find<QLineEdit>("ID")->text(), QStringLiteral("1"));
    QCOMPARE(s.find<QPlainTextEdit>("DBTextMemo")->toPlainText(), QStringLiteral("first text"));
}

// The grid's enabled state outlives the search that set it. A rejected keyword search turns the
// grid off, and neither an attribute search, a number search nor a clear turns it on again; only a
// keyword search that passes its tests does.
void TestSearchWindow::rejectedSearchDisablesGridUntilAcceptedKeywordSearch()
{
    SearchWindowSetup s;
    auto *grid = s.find<QTableView>("GridResult");
    // Nothing has been typed, so the search is rejected for lack of keyword 1.
    s.click("SearchByKeyWordButton");
    QVERIFY(!grid->isEnabled());

    s.click("SearchByZokuseiButton");
    QCOMPARE(SearchFixture::ids(s.result()), (Ids{1, 2, 3, 6, 7, 8, 9, 10}));
    QVERIFY(!grid->isEnabled()); // lists its rows while disabled
    QCOMPARE(grid->model()->rowCount(), 8);
    // The navigator still moves through the rows while the grid is disabled. The last of the eight
    // is document 10, since 4 and 5 are not among them.
    s.find<DBNavigator>("DBNavigator1")->lastButton()->click();
    QCOMPARE(s.find<QLineEdit>("ID")->text(), QStringLiteral("10"));

    s.type("EditFileNumberFirst", "3");
    s.click("SearchByIDButton");
    s.click("IDClearButton");
    QVERIFY(!grid->isEnabled());

    s.type("EditKeyWord1", "zzz");
    s.click("SearchByKeyWordButton");
    QVERIFY(grid->isEnabled()); // passed its tests, even though nothing is found
    // Only the last message is compared, because the list still holds the one from the rejected
    // search at the start.
    QCOMPARE(s.desktop.messages.last(), kNothingFound);
}

void TestSearchWindow::threeKeywordsNothingFoundOneMessage()
{
    SearchWindowSetup s;
    s.type("EditKeyWord1", "zz");
    s.type("EditKeyWord2", "yy");
    s.type("EditKeyWord3", "xx");
    s.click("SearchByKeyWordButton");
    // Comparing the whole list shows that the three keywords lead to one message and not to one
    // each.
    QCOMPARE(s.desktop.messages, QStringList{kNothingFound});
    QVERIFY(enabledResultButtons(s).isEmpty());
    // A search that finds nothing leaves the dataset open and empty, whereas a clear closes it, as
    // clears() checks.
    QVERIFY(s.result().isActive());
    QVERIFY(s.result().isEmpty());
    QVERIFY(s.find<QPlainTextEdit>("DBTextMemo")->toPlainText().isEmpty());
    QVERIFY(s.find<QLineEdit>("ID")->text().isEmpty());
    QCOMPARE(s.keywordList().recordCount(), 0);
}

void TestSearchWindow::japaneseKeywordsRoundTrip()
{
    SearchWindowSetup s;
    // Twenty characters from position 100 of a longer keyword. They do not start the keyword, so
    // the search has to match inside it, and the text has to reach the database unchanged to find
    // document 6.
    s.type("EditKeyWord1", SearchFixture::badCharacters().mid(100, 20));
    s.click("SearchByKeyWordButton");
    QCOMPARE(SearchFixture::ids(s.result()), (Ids{6}));
    QCOMPARE(s.find<QLineEdit>("DBFILE_NAME")->text(), QStringLiteral("議事録.doc"));
    QCOMPARE(s.find<QPlainTextEdit>("DBTextMemo")->toPlainText(), QStringLiteral("会議の記録"));
    // The stored keyword has to come back whole, not just the part that was searched for.
    QCOMPARE(SearchFixture::keywords(s.keywordList()),
             (QStringList{SearchFixture::badCharacters(), QStringLiteral("会議議事録")}));
}

void TestSearchWindow::attributeSearchWithUntouchedPickers()
{
    SearchWindowSetup s;
    s.find<QTabWidget>("PageControl1")->setCurrentIndex(1);
    s.click("SearchByZokuseiButton");
    // Only 2002: document 4 (2001-12-31) and 5 (2003-01-01) stay out.
    QCOMPARE(SearchFixture::ids(s.result()), (Ids{1, 2, 3, 6, 7, 8, 9, 10}));
    QCOMPARE(s.result().currentRow(), 0);
    QCOMPARE(s.find<QLineEdit>("ID")->text(), QStringLiteral("1"));
    QCOMPARE(enabledResultButtons(s), kResultButtons);
    QCOMPARE(SearchFixture::keywords(s.keywordList()), QStringList{"abc"});

    // The conditions add up, and the fields keep their text between searches: yamada alone gives 1
    // and 2, and with memo in the file name as well only 2 remains.
    s.type("UserEdit", "yamada");
    s.click("SearchByZokuseiButton");
    QCOMPARE(SearchFixture::ids(s.result()), (Ids{1, 2}));
    s.type("FileNameEdit", "memo");
    s.click("SearchByZokuseiButton");
    QCOMPARE(SearchFixture::ids(s.result()), (Ids{2}));
    QVERIFY(s.desktop.messages.isEmpty());

    s.find<QDateEdit>("DateTimePickerTill")->setDate(QDate(2002, 6, 15)); // the end date itself
    s.click("SearchByZokuseiButton");
    // Document 2 is still found, so the last day of the period counts as inside it.
    QCOMPARE(SearchFixture::ids(s.result()), (Ids{2}));
}

void TestSearchWindow::attributeSearchNothingFound_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QDate>("from");
    QTest::addColumn<QDate>("till");
    // A reversed period is not turned round but finds nothing, unlike reversed numbers in
    // numberSearch_data().
    QTest::newRow("reversed period") << "" << "" << QDate(2002, 12, 31) << QDate(2002, 1, 1);
    // The user name has to match as a whole: yamada finds documents in
    // attributeSearchWithUntouchedPickers(), but its beginning does not.
    QTest::newRow("partial user") << "" << "yama" << QDate(2002, 1, 1) << QDate(2002, 12, 31);
    QTest::newRow("name outside the period") << "plan" << "" << QDate(2002, 1, 1) << QDate(2002, 12, 31);
}

void TestSearchWindow::attributeSearchNothingFound()
{
    QFETCH(QString, fileName);
    QFETCH(QString, user);
    QFETCH(QDate, from);
    QFETCH(QDate, till);
    SearchWindowSetup s;
    // A search with the preset values comes first, so that there are rows and enabled buttons for
    // the empty result to take away. It gives no message, which is why exactly one is expected
    // below.
    s.click("SearchByZokuseiButton");
    QCOMPARE(enabledResultButtons(s), kResultButtons);
    s.type("FileNameEdit", fileName);
    s.type("UserEdit", user);
    s.find<QDateEdit>("DateTimePickerFrom")->setDate(from);
    s.find<QDateEdit>("DateTimePickerTill")->setDate(till);
    s.click("SearchByZokuseiButton");
    QCOMPARE(s.desktop.messages, QStringList{kNothingFound});
    QVERIFY(enabledResultButtons(s).isEmpty());
    QVERIFY(s.result().isEmpty());
    QCOMPARE(s.keywordList().recordCount(), 0);
}

void TestSearchWindow::numberSearch_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("last");
    QTest::addColumn<QString>("firstAfter");
    QTest::addColumn<QString>("lastAfter");
    QTest::addColumn<Ids>("found");
    QTest::addColumn<QString>("message");
    // An empty last number is filled with a copy of the first, so 5 and nothing searches from 5 to
    // 5.
    QTest::newRow("only the first") << "5" << "" << "5" << "5" << Ids{5} << QString();
    // Reversed numbers are exchanged in the fields too: 9 and 3 become 3 and 9, and both ends are
    // included, which gives seven documents.
    QTest::newRow("reversed") << "9" << "3" << "3" << "9" << Ids{3, 4, 5, 6, 7, 8, 9} << QString();
    // The copy takes the text as typed, zeros included, while the search itself uses the number 7.
    QTest::newRow("leading zeros") << "007" << "" << "007" << "007" << Ids{7} << QString();
    QTest::newRow("nothing there") << "11" << "20" << "11" << "20" << Ids{} << kNothingFound;
    // Without a first number there is no search up to 7. The fields stay as they are, and the
    // earlier result of 1 and 2 remains with its buttons on.
    QTest::newRow("no first number") << "" << "7" << "" << "7" << Ids{1, 2} << QStringLiteral("文書番号自が空欄です");
}

void TestSearchWindow::numberSearch()
{
    QFETCH(QString, first);
    QFETCH(QString, last);
    QFETCH(Ids, found);
    QFETCH(QString, message);
    SearchWindowSetup s;
    // Gives each row an earlier result of 1 and 2, which a found range must replace and a refused
    // search must leave.
    s.type("EditFileNumberFirst", "1");
    s.type("EditFileNumberEnd", "2");
    s.click("SearchByIDButton");
    QCOMPARE(SearchFixture::ids(s.result()), (Ids{1, 2}));
    QVERIFY(s.result().columnIndex("TS") >= 0);

    s.type("EditFileNumberFirst", first);
    s.type("EditFileNumberEnd", last);
    s.click("SearchByIDButton");
    // QTEST compares directly with the named data column, so firstAfter and lastAfter are not
    // fetched above.
    QTEST(s.find<QLineEdit>("EditFileNumberFirst")->text(), "firstAfter");
    QTEST(s.find<QLineEdit>("EditFileNumberEnd")->text(), "lastAfter");
    QCOMPARE(SearchFixture::ids(s.result()), found);
    QCOMPARE(s.desktop.messages, message.isEmpty() ? QStringList() : QStringList{message});
    // All three buttons go with the rows on show. That includes the refused row, which keeps its
    // earlier result and, unlike a rejected keyword search, RestoreButton as well.
    QCOMPARE(enabledResultButtons(s), found.isEmpty() ? QStringList() : kResultButtons);
    QVERIFY(s.desktop.errors.isEmpty());
}

void TestSearchWindow::numberConversionErrorKeepsPreviousResult()
{
    SearchWindowSetup s;
    s.type("EditFileNumberFirst", "6");
    s.type("EditFileNumberEnd", "7");
    s.click("SearchByIDButton");
    // Moves to document 7, so that the check below also shows that the position is kept; on the
    // first row a result fetched again would look the same.
    s.result().next();
    // One more than 2147483647, the largest signed 32-bit number. It consists of digits alone, so
    // it passes the key filter and fails only when it is converted.
    s.type("EditFileNumberFirst", "2147483648");
    s.type("EditFileNumberEnd", "");
    s.click("SearchByIDButton");
    // The failure is reported as an error and not as a message, so the two lists are checked
    // apart.
    QCOMPARE(s.desktop.errors.size(), 1);
    QVERIFY2(s.desktop.errors.first().contains("2147483648"), qPrintable(s.desktop.errors.first()));
    QVERIFY(s.desktop.messages.isEmpty());
    QCOMPARE(s.find<QLineEdit>("EditFileNumberEnd")->text(), QStringLiteral("2147483648")); // copied, stays
    QCOMPARE(SearchFixture::ids(s.result()), (Ids{6, 7}));
    QCOMPARE(s.find<QLineEdit>("ID")->text(), QStringLiteral("7"));
    QCOMPARE(enabledResultButtons(s), kResultButtons);

    // Text that is not a number reaches the field only by its own paste.
    s.find<QLineEdit>("EditFileNumberFirst")->setText("1x");
    s.click("SearchByIDButton");
    // The last field still holds 2147483648, so neither text can be used now, yet the search adds
    // one error and not two.
    QCOMPARE(s.desktop.errors.size(), 2);
    QCOMPARE(SearchFixture::ids(s.result()), (Ids{6, 7}));
}

void TestSearchWindow::numberFieldFilter_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    for (const char *field : {"EditFileNumberFirst", "EditFileNumberEnd"}) {
        QTest::addRow("%s letters", field) << field << "1a2b" << "12";
        // The minus sign is dropped as well, so a negative number cannot be typed.
        QTest::addRow("%s minus", field) << field << "-5" << "5";
        QTest::addRow("%s blank and dot", field) << field << " 3.4" << "34";
        // Only the digits 0 to 9 pass. A filter built on QChar::isDigit() would let the full-width
        // digit through, as Unicode counts it as a digit.
        QTest::addRow("%s full-width digit", field) << field << QStringLiteral("１2") << "2";
    }
}

void TestSearchWindow::numberFieldFilter()
{
    QFETCH(QString, field);
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    SearchWindowSetup s;
    auto *edit = s.find<QLineEdit>(qPrintable(field));
    edit->setFocus();
    for (QChar c : typed) {
        // The text form of QTest::keyClick() takes a plain char. A character outside ASCII is
        // therefore sent as a key press that carries it as its text.
        if (c.unicode() < 0x80) {
            QTest::keyClick(edit, c.toLatin1());
        } else {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
            QApplication::sendEvent(edit, &press);
        }
    }
    QCOMPARE(edit->text(), shown);
    // Editing keys must get past the filter. With 12 shown, Backspace leaves 1, and Home followed
    // by 9 gives 91; with only 2 shown the field becomes empty and then 9.
    QTest::keyClick(edit, Qt::Key_Backspace);
    QCOMPARE(edit->text(), shown.chopped(1));
    QTest::keyClick(edit, Qt::Key_Home);
    QTest::keyClick(edit, '9');
    QCOMPARE(edit->text(), QStringLiteral("9") + shown.chopped(1));
}

void TestSearchWindow::clears_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QStringList>("emptied");
    const QStringList keywords = {"EditKeyWord1", "EditKeyWord2", "EditKeyWord3"};
    const QStringList attributes = {"FileNameEdit", "UserEdit"};
    const QStringList numbers = {"EditFileNumberFirst", "EditFileNumberEnd"};
    QTest::newRow("keyword page") << "KeyWordClearButton" << keywords;
    QTest::newRow("attribute page") << "ZokuseiClearButton" << attributes;
    // The clear button on the number page empties the keyword fields too, but not the file name
    // and the user.
    QTest::newRow("number page") << "IDClearButton" << numbers + keywords;
}

void TestSearchWindow::clears()
{
    QFETCH(QString, button);
    QFETCH(QStringList, emptied);
    SearchWindowSetup s;
    // Keyword 2 without keyword 1 is rejected, which turns the grid off before the real steps
    // begin. The last check of this test shows that clearing does not turn it on.
    s.type("EditKeyWord2", "b");
    s.click("SearchByKeyWordButton"); // rejected: the grid goes off
    const QStringList fields = {"EditKeyWord1", "EditKeyWord2", "EditKeyWord3", "FileNameEdit",
                                "UserEdit", "EditFileNumberFirst", "EditFileNumberEnd"};
    for (const QString &field : fields)
        s.type(qPrintable(field), "1");
    s.find<QRadioButton>("RadioGroup1And")->click();
    // This date and the And button differ from the preset values, so a clear that reset them would
    // be noticed.
    s.find<QDateEdit>("DateTimePickerFrom")->setDate(QDate(1999, 3, 4));
    // Replaces the 1 typed in the loop, so the search runs from 1 to 10 and finds documents.
    s.type("EditFileNumberEnd", "10");
    s.click("SearchByIDButton");
    QCOMPARE(enabledResultButtons(s), kResultButtons);
    QVERIFY(!s.find<QPlainTextEdit>("DBTextMemo")->toPlainText().isEmpty());

    s.click(qPrintable(button));
    // The result came from a number search, yet the clear button of any of the three pages has to
    // close it.
    QVERIFY(!s.result().isActive());
    QCOMPARE(s.find<QTableView>("GridResult")->model()->rowCount(), 0);
    QCOMPARE(s.keywordList().recordCount(), 0);
    QVERIFY(enabledResultButtons(s).isEmpty());
    QVERIFY(s.find<QPlainTextEdit>("DBTextMemo")->toPlainText().isEmpty());
    QVERIFY(s.find<QLineEdit>("ID")->text().isEmpty());
    // Looks at all seven fields: those listed must be empty and the others must still hold text,
    // so clearing too much fails just as clearing too little does.
    for (const QString &field : fields) {
        const QString text = s.find<QLineEdit>(qPrintable(field))->text();
        if (emptied.contains(field))
            QVERIFY2(text.isEmpty(), qPrintable(field));
        else
            QVERIFY2(!text.isEmpty(), qPrintable(field));
    }
    QVERIFY(s.find<QRadioButton>("RadioGroup1And")->isChecked());
    QCOMPARE(s.find<QDateEdit>("DateTimePickerFrom")->date(), QDate(1999, 3, 4));
    QVERIFY(!s.find<QTableView>("GridResult")->isEnabled());
}

void TestSearchWindow::keywordListRereadWhenKeywordsChange()
{
    SearchWindowSetup s;
    s.type("EditKeyWord1", "ab");
    s.click("SearchByKeyWordButton");
    QCOMPARE(SearchFixture::keywords(s.keywordList()), QStringList{"abc"});
    // Both changes go straight to the database, so the window learns of them only through the
    // notice that follows.
    s.db.exec("insert into key_words (id, key_word) values (1, 'added')");
    s.db.exec("update documents set text_file = 'changed' where id = 1");
    // The notice makes the window read the keywords of the current document again, without a move
    // to another row.
    s.session->notifyKeywordsChanged();
    QCOMPARE(SearchFixture::keywords(s.keywordList()), (QStringList{"abc", "added"}));
    // The result itself is not fetched again.
    QCOMPARE(s.find<QPlainTextEdit>("DBTextMemo")->toPlainText(), QStringLiteral("first text"));
}

void TestSearchWindow::clipboardCommands_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("fieldAfter");
    QTest::addColumn<QString>("clipboardAfter");
    // Each field starts with "12", all selected; the clipboard holds "34".
    QTest::newRow("paste into keyword") << "EditKeyWord2" << int(Qt::Key_V) << "34" << "34";
    QTest::newRow("paste into user") << "UserEdit" << int(Qt::Key_V) << "34" << "34";
    // The number fields refuse only the paste; copying and cutting from them work, as the next
    // rows show.
    QTest::newRow("no paste into first number") << "EditFileNumberFirst" << int(Qt::Key_V) << "12" << "34";
    QTest::newRow("no paste into last number") << "EditFileNumberEnd" << int(Qt::Key_V) << "12" << "34";
    QTest::newRow("copy from number") << "EditFileNumberEnd" << int(Qt::Key_C) << "12" << "12";
    QTest::newRow("cut from file name") << "FileNameEdit" << int(Qt::Key_X) << "" << "12";
    QTest::newRow("cut from number") << "EditFileNumberFirst" << int(Qt::Key_X) << "" << "12";
    QTest::newRow("no paste into bound field") << "DBFILE_NAME" << int(Qt::Key_V) << "12" << "34";
    // Qt's own edit fields copy a selection on Ctrl+C even when they are read-only. The clipboard
    // can keep 34 only if the window stops the key before the field acts on it.
    QTest::newRow("no copy from bound field") << "ID" << int(Qt::Key_C) << "12" << "34";
    QTest::newRow("no copy from text memo") << "DBTextMemo" << int(Qt::Key_C) << "12" << "34";
}

void TestSearchWindow::clipboardCommands()
{
    QFETCH(QString, field);
    QFETCH(int, key);
    SearchWindowSetup s;
    QWidget *widget = s.find<QWidget>(qPrintable(field));
    // The rows name two classes of widget with different calls for setting text. Setting it from
    // code works on a read-only field as well, so the bound fields can be prepared in the same
    // way.
    if (auto *edit = qobject_cast<QLineEdit *>(widget)) {
        edit->setText("12");
        edit->selectAll();
    } else if (auto *memo = qobject_cast<QPlainTextEdit *>(widget)) {
        memo->setPlainText("12");
        memo->selectAll();
    }
    // The clipboard is shared by the whole application, so each row has to set it anew before the
    // key is pressed.
    QApplication::clipboard()->setText("34");
    widget->setFocus();
    // If the window did not get the focus, the test stops here and does not blame the clipboard
    // command.
    QCOMPARE(QApplication::focusWidget(), widget);
    QTest::keyClick(widget, Qt::Key(key), Qt::ControlModifier);
    const QString text = qobject_cast<QLineEdit *>(widget) ? qobject_cast<QLineEdit *>(widget)->text()
                                                           : qobject_cast<QPlainTextEdit *>(widget)->toPlainText();
    QTEST(text, "fieldAfter");
    QTEST(QApplication::clipboard()->text(), "clipboardAfter");
}

void TestSearchWindow::fontCommand()
{
    SearchWindowSetup s;
    const QStringList targets = {"EditKeyWord1", "EditKeyWord2", "EditKeyWord3", "FileNameEdit",
                                 "UserEdit", "DateTimePickerFrom", "DateTimePickerTill",
                                 "EditFileNumberFirst", "EditFileNumberEnd", "ID", "DBFILE_NAME",
                                 "DBTextMemo", "GridResult", "DBKeyWordGrid"};
    // The action found here carries the font command; the F1 key asks for help, as helpEntries()
    // checks.
    auto *action = s.form->findChild<QAction *>("F1");
    QCOMPARE(action->text(), QStringLiteral("フォント(&F)"));
    const QFont before = s.find<QWidget>("EditKeyWord1")->font();
    // No font has been queued as an answer yet, which the scripted desktop treats as a cancelled
    // choice.
    action->trigger(); // cancelled
    for (const QString &name : targets)
        QCOMPARE(s.find<QWidget>(qPrintable(name))->font(), before);

    QFont chosen(QStringLiteral("Noto Sans CJK JP"));
    // Only the pixel size is compared afterwards, so the test does not depend on this font being
    // installed.
    chosen.setPixelSize(23);
    s.desktop.fontAnswers.enqueue(chosen);
    action->trigger();
    for (const QString &name : targets)
        QVERIFY2(s.find<QWidget>(qPrintable(name))->font().pixelSize() == 23, qPrintable(name));
    // The group box must keep its font. Setting the font on the whole form would change it too,
    // since child widgets inherit the font of their parent.
    QVERIFY(s.find<QWidget>("RadioGroup1")->font().pixelSize() != 23);
}

void TestSearchWindow::helpEntries_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<int>("command");
    QTest::addColumn<QString>("topic");
    // Contents and F1 open at the page of the search in front (keywords at first).
    QTest::newRow("contents") << "Contents1" << int(HelpRequest::Command::Topic) << "search_keyword.html";
    // The index belongs to no single page, so its request carries an empty topic.
    QTest::newRow("index") << "SearchforHelpOn1" << int(HelpRequest::Command::Index) << "";
    QTest::newRow("F1 key") << "F1 key" << int(HelpRequest::Command::Topic) << "search_keyword.html";
}

void TestSearchWindow::helpEntries()
{
    QFETCH(QString, entry);
    QFETCH(int, command);
    QFETCH(QString, topic);
    SearchWindowSetup s;
    // This entry is not the name of an action but picks the branch that presses the key in a
    // field, where the key has to reach the window's help.
    if (entry == "F1 key") {
        auto *field = s.find<QLineEdit>("EditKeyWord1");
        field->setFocus();
        QTest::keyClick(field, Qt::Key_F1);
    } else {
        s.form->findChild<QAction *>(entry)->trigger();
    }
    // Exactly one request: a key press handled by both the field and the window would give two.
    QCOMPARE(s.desktop.helpRequests.size(), 1);
    QCOMPARE(s.desktop.helpRequests.first().file, Help::applicationHelpFile());
    QCOMPARE(int(s.desktop.helpRequests.first().command), command);
    QCOMPARE(s.desktop.helpRequests.first().topic, topic);
}

void TestSearchWindow::closeCommands_data()
{
    QTest::addColumn<bool>("button");
    QTest::newRow("終了 button") << true;
    QTest::newRow("終了(&X) menu") << false;
}

// Compares two ways out. The button clears the search before it closes the window, while the menu
// leaves the result and the fields as they were.
void TestSearchWindow::closeCommands()
{
    QFETCH(bool, button);
    SearchWindowSetup s;
    s.type("EditKeyWord1", "ab");
    s.click("SearchByKeyWordButton");
    QVERIFY(s.form->isVisible());
    if (button)
        s.click("CloseButton");
    else
        s.form->findChild<QAction *>("Exit1")->trigger();
    // The window is hidden but not deleted here, so its widgets and datasets can still be read
    // below. Freeing it is checked in opensModallyFromMainWindowAndIsFreed().
    QVERIFY(!s.form->isVisible());
    if (button) {
        QVERIFY(!s.result().isActive());
        QVERIFY(s.find<QLineEdit>("EditKeyWord1")->text().isEmpty());
        // NaiyouHensyuuButton stays enabled on this way out, whereas the clear buttons turn off
        // all three.
        QCOMPARE(enabledResultButtons(s), (QStringList{"NaiyouHensyuuButton"}));
    } else {
        QVERIFY(s.result().isActive());
        QCOMPARE(s.find<QLineEdit>("EditKeyWord1")->text(), QStringLiteral("ab"));
    }
}

// Supplies main() with a QApplication, which the widgets need. The moc output is included after it
// because a class with Q_OBJECT that is defined in a .cpp needs its generated code in the same
// unit, behind the class.
QTEST_MAIN(TestSearchWindow)

#include "TestSearchWindow.moc"
