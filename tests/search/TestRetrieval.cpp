/*
 * Exercises the restore, open-a-copy and edit buttons of the search window by clicking the real
 * widgets, then checks the files on disk and what a scripted desktop recorded. A SearchWindowSetup
 * supplies the database, desktop and form for all tests but the two that start from TMainForm. A
 * test usually stores bytes for a document, lists rows by a search, moves to a row, queues the
 * save answer and clicks. The answer has to be queued before the click that uses it. The TMainForm
 * tests open the search window modally, so their steps run in a callback registered before the
 * window is opened.
 */
#include "ModalDriver.h"
#include "SearchFixture.h"

#include "app/TMainForm.h"
#include "connection/ClientDataSet.h"
#include "app/Session.h"
#include "dbwidgets/DBNavigator.h"
#include "core/Paths.h"
#include "core/Progress.h"
#include "registration/TRegistrationForm.h"
#include "search/TSearchForm.h"

#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>

using Ids = QList<int>;

namespace {

const QString kRestored = QStringLiteral("ファイルを復元しました。復元場所で確認してください");
const QString kCannotOpen = QStringLiteral("現在の環境ではこのファイルを開けません");

// An unreadable file yields a marker text rather than an empty array, so a missing file cannot
// pass for an empty one in a comparison.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray("<unreadable>");
    return file.readAll();
}

// Replaces any earlier content. A failed open or a short write ends the whole test program through
// qFatal, since a QVERIFY here would only return from this helper and let the calling test run on.
void writeFile(const QString &path, const QByteArray &data)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(data) != data.size())
        qFatal("cannot write %s", qPrintable(path));
}

// Returns the nine permission bits alone, so the result compares directly with octal values such
// as 0640. A failed stat gives 0.
unsigned fileMode(const QString &path)
{
    struct stat info;
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return 0;
    return info.st_mode & 0777;
}

// Lists documents first..last through the number search.
void searchNumbers(SearchWindowSetup &s, const QString &first, const QString &last)
{
    s.type("EditFileNumberFirst", first);
    // An empty last number stands for the first one, so "6" and "" list document 6 alone.
    s.type("EditFileNumberEnd", last);
    s.click("SearchByIDButton");
}

// Files larger than the limit cannot be written by this process while it
// holds (as a full disk would refuse them); undone when it goes.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &m_saved);
        // By default SIGXFSZ kills the process when a write crosses the limit. While it is
        // ignored, the write fails with an error instead, which the code under test can handle and
        // report.
        m_handler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_saved;
        // Only the soft limit is lowered. The hard limit stays as it was, because an unprivileged
        // process could not raise it again in the destructor.
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        // The limit is lifted before the signal handler is put back; in the other order a write in
        // between could still end the process.
        setrlimit(RLIMIT_FSIZE, &m_saved);
        std::signal(SIGXFSZ, m_handler);
    }

private:
    rlimit m_saved{};
    void (*m_handler)(int) = nullptr;
};

// Finds only the windows whose parent is the given owner itself. Windows opened from a search form
// are therefore not counted for the main form, and the other way round.
QList<TRegistrationForm *> registrationWindows(QWidget *owner)
{
    return owner->findChildren<TRegistrationForm *>(Qt::FindDirectChildrenOnly);
}

} // namespace

// Qt Test calls each _data function first and then runs the test of the same name once per row.
// Every run builds its own database and window, so no state passes between rows through this
// class.
class TestRetrieval : public QObject
{
    Q_OBJECT

private slots:
    void restoreWritesExactBytesUnderChosenName();
    void restoreCancelledDoesNothing();
    void nothingStoredDoesNothing_data();
    void nothingStoredDoesNothing();
    void restoreFailurePartWayKeepsEarlierFile();
    void largeRestoreShowsProgress_data();
    void largeRestoreShowsProgress();
    void restoreIntoMissingFolderNamesTheFile();
    void openCopy_data();
    void openCopy();
    void openCopyUsesOnlyTheLastNameComponent();
    void openCopyWithoutTemporaryFolder();
    void editOpensRegistrationWindowOnCurrentRow();
    void keywordAddedInRegistrationShowsAfterItsClose();
    void closingSearchWindowClosesItsRegistrationWindows();
    void asANewUser();
};

// Restores over an existing file twice: once to check content, mode, dialogs and leftovers, and
// once more after the stored bytes have changed.
void TestRetrieval::restoreWritesExactBytesUnderChosenName()
{
    SearchWindowSetup s;
    // The odd 17 bytes keep the size off any round block boundary, so a lost or padded last block
    // would show in the comparison.
    const QByteArray bytes = SearchFixture::sampleBytes(3 * 1024 * 1024 + 17);
    SearchFixture::setStoredFile(s.db, 2, bytes);
    SearchFixture::setStoredFile(s.db, 1, "first");
    const QString target = s.db.root() + QStringLiteral("/restored.txt");
    // At 4 MiB the old file is longer than the 3 MiB and 17 bytes restored over it; any tail of
    // 'x' left behind would make the comparison fail.
    writeFile(target, QByteArray(4 * 1024 * 1024, 'x')); // an earlier, longer file
    QVERIFY(QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
    searchNumbers(s, "1", "2");
    // Moves from document 1 to document 2. Document 1 holds "first", so restoring the wrong row
    // cannot go unnoticed.
    s.find<DBNavigator>("DBNavigator1")->nextButton()->click();

    s.desktop.saveAnswers.enqueue(target);
    s.click("RestoreButton");
    QCOMPARE(s.desktop.saveProposals, QStringList{"memo.txt"});
    // The file chosen is the answer: no overwrite question after it.
    QCOMPARE(s.desktop.saveOverwrites, QList<Desktop::Overwrite>{Desktop::Overwrite::Replace});
    QCOMPARE(s.desktop.messages, QStringList{kRestored});
    QVERIFY(s.desktop.errors.isEmpty());
    QVERIFY(readAll(target) == bytes);
    QCOMPARE(fileMode(target), 0640u); // an earlier file's mode is kept
    // Looks for hidden files whose names start with that of the target, which is how a leftover
    // working file beside it would show up.
    QCOMPARE(QDir(s.db.root()).entryList({".restored.txt*"}, QDir::Files | QDir::Hidden), QStringList());
    // No override cursor may remain, so each one set during the restore has to be taken off again.
    QVERIFY(QApplication::overrideCursor() == nullptr);

    // Each run reads the document afresh; the window itself is unchanged.
    SearchFixture::setStoredFile(s.db, 2, "changed");
    s.desktop.saveAnswers.enqueue(target);
    s.click("RestoreButton");
    QCOMPARE(readAll(target), QByteArray("changed"));
    QCOMPARE(s.find<QLineEdit>("ID")->text(), QStringLiteral("2"));
}

// No save answer is queued, which stands for a cancelled dialog: the name is proposed, but neither
// a message nor an error follows.
void TestRetrieval::restoreCancelledDoesNothing()
{
    SearchWindowSetup s;
    SearchFixture::setStoredFile(s.db, 6, "data");
    searchNumbers(s, "6", "");
    s.click("RestoreButton");
    QCOMPARE(s.desktop.saveProposals, QStringList{QStringLiteral("議事録.doc")});
    QVERIFY(s.desktop.messages.isEmpty());
    QVERIFY(s.desktop.errors.isEmpty());

    // A stored name never proposes a folder.
    s.db.exec("update documents set file_name = '../../elsewhere.doc' where id = 6");
    s.click("RestoreButton");
    // The name was changed in the database after the search, yet the new one is proposed, so it is
    // read at the click and not taken from the listed row. Of '../../elsewhere.doc' only the last
    // part remains.
    QCOMPARE(s.desktop.saveProposals.last(), QStringLiteral("elsewhere.doc"));
}

// Crosses the two buttons with the two ways a document can lack content: no stored file at all,
// and a stored file of zero bytes.
void TestRetrieval::nothingStoredDoesNothing_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("emptyBlob");
    QTest::newRow("restore, none") << "RestoreButton" << false;
    QTest::newRow("restore, empty") << "RestoreButton" << true;
    QTest::newRow("open, none") << "FileOpenButton" << false;
    QTest::newRow("open, empty") << "FileOpenButton" << true;
}

void TestRetrieval::nothingStoredDoesNothing()
{
    QFETCH(QString, button);
    QFETCH(bool, emptyBlob);
    SearchWindowSetup s;
    if (emptyBlob)
        SearchFixture::setStoredFile(s.db, 3, QByteArray(""));
    searchNumbers(s, "3", "");
    // An answer is queued although no dialog should appear. If the restore did ask, it would get a
    // usable path, and the checks on the proposals and on this file would both notice.
    s.desktop.saveAnswers.enqueue(s.db.root() + "/never");
    s.click(qPrintable(button));
    QVERIFY(s.desktop.saveProposals.isEmpty());
    QVERIFY(s.desktop.openedFiles.isEmpty());
    QVERIFY(s.desktop.messages.isEmpty());
    QVERIFY(s.desktop.errors.isEmpty());
    QVERIFY(!QFile::exists(s.db.root() + "/never"));
    QVERIFY(!QFile::exists(Paths::tempFolder() + "/abc.txt"));
}

// Makes the write fail after part of the data has gone out, and checks that the user's earlier
// file survives and that one error names the target.
void TestRetrieval::restoreFailurePartWayKeepsEarlierFile()
{
    SearchWindowSetup s;
    const qint64 databaseSize = QFileInfo(s.db.path()).size();
    // The limit is twice the initial database size but at least 16 MiB, and the document is twice
    // the limit. A 1 MiB database gives a 16 MiB limit and a 32 MiB document, a 10 MiB one gives
    // 20 and 40, so the restore fails about halfway.
    const qint64 limit = std::max<qint64>(databaseSize * 2, 16 * 1024 * 1024);
    const QByteArray bytes = SearchFixture::sampleBytes(int(limit * 2));
    // The document has to be stored before the limit is set, since its own bytes exceed that
    // limit.
    SearchFixture::setStoredFile(s.db, 1, bytes);
    searchNumbers(s, "1", "");
    QTemporaryDir folder;
    const QString target = folder.path() + "/report.doc";
    writeFile(target, "earlier content");

    s.desktop.saveAnswers.enqueue(target);
    {
        // The inner block confines the limit to the click; the checks below run with the old limit
        // back in force.
        FileSizeLimit full{rlim_t(limit)};
        s.click("RestoreButton");
    }
    QCOMPARE(s.desktop.errors.size(), 1);
    QVERIFY2(s.desktop.errors.first().contains(target), qPrintable(s.desktop.errors.first()));
    QVERIFY(s.desktop.messages.isEmpty());
    // The old content can only survive if the new bytes do not go into the target until they are
    // complete.
    QCOMPARE(readAll(target), QByteArray("earlier content"));
    // The listing includes hidden files, so the partly written data must have been removed under
    // whatever name it had.
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"report.doc"});
    QVERIFY(QApplication::overrideCursor() == nullptr);
}

// The save dialog returns a path in a folder that does not exist. The restore has to report the
// full path and must not create the folder to make the write succeed.
void TestRetrieval::restoreIntoMissingFolderNamesTheFile()
{
    SearchWindowSetup s;
    SearchFixture::setStoredFile(s.db, 1, "data");
    searchNumbers(s, "1", "");
    const QString target = s.db.root() + "/no/such/folder/report.doc";
    s.desktop.saveAnswers.enqueue(target);
    s.click("RestoreButton");
    QCOMPARE(s.desktop.errors.size(), 1);
    QVERIFY2(s.desktop.errors.first().contains(target), qPrintable(s.desktop.errors.first()));
    QVERIFY(s.desktop.messages.isEmpty());
    QVERIFY(!QFile::exists(target));
}

void TestRetrieval::openCopy_data()
{
    QTest::addColumn<bool>("opens");
    QTest::addColumn<QStringList>("messages");
    QTest::newRow("opened") << true << QStringList();
    QTest::newRow("no application") << false << QStringList{kCannotOpen};
}

// Opens a copy from the temporary folder, once with a desktop that can open it and once with one
// that cannot. Both rows expect the same file and the same request, and differ only in the
// message.
void TestRetrieval::openCopy()
{
    QFETCH(bool, opens);
    QFETCH(QStringList, messages);
    SearchWindowSetup s;
    const QByteArray bytes = SearchFixture::sampleBytes(200000);
    SearchFixture::setStoredFile(s.db, 7, bytes);
    SearchFixture::setStoredFile(s.db, 6, "other");
    const QString copy = Paths::tempFolder() + "/annual.txt";
    // A file of the same name is already there, so the copy has to replace it rather than fail or
    // choose another name.
    writeFile(copy, "an earlier copy of the same name");
    searchNumbers(s, "6", "7");
    // The search lists 6 and 7, and the last button moves to 7, the document whose bytes are
    // compared.
    s.find<DBNavigator>("DBNavigator1")->lastButton()->click();
    s.desktop.openResult = opens;
    s.click("FileOpenButton");
    QCOMPARE(s.desktop.openedFiles, QStringList{copy});
    QCOMPARE(s.desktop.messages, messages);
    QVERIFY(s.desktop.errors.isEmpty());
    QVERIFY(readAll(copy) == bytes); // stays after a failure too
}

void TestRetrieval::openCopyUsesOnlyTheLastNameComponent()
{
    SearchWindowSetup s;
    s.db.exec("update documents set file_name = '../../outside.txt' where id = 8");
    SearchFixture::setStoredFile(s.db, 8, "eight");
    searchNumbers(s, "8", "");
    s.click("FileOpenButton");
    const QString copy = Paths::tempFolder() + "/outside.txt";
    QCOMPARE(s.desktop.openedFiles, QStringList{copy});
    QCOMPARE(readAll(copy), QByteArray("eight"));
    // cleanPath resolves the two parent steps, so this checks the very place where joining the
    // stored name to the folder unchanged would have put the file.
    QVERIFY(!QFile::exists(QDir::cleanPath(Paths::tempFolder() + "/../../outside.txt")));

    // A name that is only '..' leaves nothing usable once folders are dropped. One error is
    // reported, and the list of opened files keeps its single entry from the first click.
    s.db.exec("update documents set file_name = '..' where id = 8");
    s.click("FileOpenButton");
    QCOMPARE(s.desktop.errors.size(), 1);
    QCOMPARE(s.desktop.openedFiles.size(), 1);
}

// The temporary folder is removed before the click, so the copy cannot be written. The error has
// to name the document's file, and nothing may be handed to the desktop.
void TestRetrieval::openCopyWithoutTemporaryFolder()
{
    SearchWindowSetup s;
    SearchFixture::setStoredFile(s.db, 1, "data");
    QDir(Paths::tempFolder()).removeRecursively();
    searchNumbers(s, "1", "");
    s.click("FileOpenButton");
    QCOMPARE(s.desktop.errors.size(), 1);
    QVERIFY2(s.desktop.errors.first().contains("report.doc"), qPrintable(s.desktop.errors.first()));
    QVERIFY(s.desktop.openedFiles.isEmpty());
    QVERIFY(s.desktop.messages.isEmpty());
    QVERIFY(!QFileInfo::exists(Paths::tempFolder())); // the search window does not make it
}

void TestRetrieval::editOpensRegistrationWindowOnCurrentRow()
{
    SearchWindowSetup s;
    s.type("EditKeyWord1", "ab");
    s.click("SearchByKeyWordButton");
    // The keyword "ab" finds documents 1 and 2; the step to the second row shows that the edit
    // window takes the current row and not the first.
    s.find<DBNavigator>("DBNavigator1")->nextButton()->click();
    s.click("NaiyouHensyuuButton");
    const QList<TRegistrationForm *> windows = registrationWindows(s.form.get());
    QCOMPARE(windows.size(), 1);
    TRegistrationForm *edit = windows.first();
    QVERIFY(edit->isVisible());
    // The window does not block its owner, so the user can go on to another row and open a second
    // one.
    QVERIFY(!edit->isModal());
    QCOMPARE(edit->findChild<QLineEdit *>("ParamID")->text(), QStringLiteral("2"));
    QCOMPARE(edit->findChild<QLineEdit *>("ParamFileName")->text(), QStringLiteral("memo.txt"));
    QVERIFY(edit->findChild<QPushButton *>("CloseButton")->isEnabled());
    // Editing a stored document leaves only the close button usable; the end button belongs to a
    // new registration, as asANewUser uses it.
    QVERIFY(!edit->findChild<QPushButton *>("EndRegistrationButton")->isEnabled());
    QCOMPARE(edit->documentRowView()->fieldValue("ID").toInt(), 2);
    QCOMPARE(SearchFixture::keywords(*edit->keywordList()), (QStringList{"ab", "xyz"}));
    QVERIFY(s.desktop.errors.isEmpty());
}

void TestRetrieval::keywordAddedInRegistrationShowsAfterItsClose()
{
    SearchWindowSetup s;
    s.type("EditKeyWord1", "abc");
    s.click("SearchByKeyWordButton");
    s.click("NaiyouHensyuuButton");
    // The guarded pointer turns null when the window is deleted, which the wait further down
    // relies on. value(0) gives null for an empty list, so a missing window fails the check
    // instead of crashing.
    QPointer<TRegistrationForm> edit = registrationWindows(s.form.get()).value(0);
    QVERIFY(edit);
    auto *keyword = edit->findChild<QLineEdit *>("KeywordEdit");
    keyword->setText(QStringLiteral("追加語"));
    edit->findChild<QPushButton *>("KRegistrationButton")->click();
    // Changes the document text behind the window's back, so that a reload of the whole result can
    // later be told from a reload of the keyword list.
    s.db.exec("update documents set text_file = 'edited' where id = 1");
    QCOMPARE(SearchFixture::keywords(s.keywordList()), QStringList{"abc"}); // not yet

    edit->findChild<QPushButton *>("CloseButton")->click();
    // Polls with the event loop running, since the window need not be deleted by the time the
    // click returns.
    QTRY_VERIFY(edit.isNull());
    QCOMPARE(SearchFixture::keywords(s.keywordList()), (QStringList{"abc", QStringLiteral("追加語")}));
    // The memo still shows the old text though the database says 'edited': closing the
    // registration window refreshes the keywords and leaves the search result alone.
    QCOMPARE(s.find<QPlainTextEdit>("DBTextMemo")->toPlainText(), QStringLiteral("first text"));
    QVERIFY(s.desktop.errors.isEmpty());
}

// Opens two registration windows from one search window and checks that both are gone once the
// search window has closed.
void TestRetrieval::closingSearchWindowClosesItsRegistrationWindows()
{
    TestDatabase db;
    ScriptedDesktop desktop;
    db.writeConnectionSettings();
    SearchFixture::insertDocuments(db);
    TMainForm main;
    main.findChild<QPushButton *>("ConnectButton")->click();
    main.session().notifyLoggedOn("yamada");

    QList<QPointer<TRegistrationForm>> opened;
    // Has to be registered before SearchButton is clicked, because that click returns only after
    // the modal window has closed. Other modal windows fail the cast and are left alone.
    whenModalShown([&](QWidget *modal) {
        auto *form = qobject_cast<TSearchForm *>(modal);
        if (!form)
            return;
        form->findChild<QLineEdit *>("EditFileNumberFirst")->setText("1");
        form->findChild<QLineEdit *>("EditFileNumberEnd")->setText("2");
        form->findChild<QPushButton *>("SearchByIDButton")->click();
        form->findChild<QPushButton *>("NaiyouHensyuuButton")->click();
        form->findChild<DBNavigator *>("DBNavigator1")->nextButton()->click();
        form->findChild<QPushButton *>("NaiyouHensyuuButton")->click();
        // The windows are collected as guarded pointers before the search window closes, as there
        // is no owner left to ask afterwards.
        for (TRegistrationForm *w : registrationWindows(form))
            opened.append(w);
        form->findChild<QPushButton *>("CloseButton")->click();
    });
    main.findChild<QPushButton *>("SearchButton")->click();
    // Also proves that the callback ran; without this check an empty list would say nothing about
    // freed windows.
    QCOMPARE(opened.size(), 2);
    QStringList ids;
    for (const auto &w : opened)
        ids << (w ? QStringLiteral("open") : QStringLiteral("freed"));
    QCOMPARE(ids, (QStringList{"freed", "freed"}));
    QVERIFY(desktop.errors.isEmpty());
}

// Three files registered through the main window with a keyword each, found
// by each kind of search, one restored and compared with its original.
void TestRetrieval::asANewUser()
{
    TestDatabase db;
    ScriptedDesktop desktop;
    db.writeConnectionSettings();
    QTemporaryDir work;
    const QString japanese = work.path() + QStringLiteral("/議事録メモ.txt");
    writeFile(japanese, QStringLiteral("会議の記録\n第一回\n").toUtf8());
    // Covers a text file, a binary (this test program itself) and a file with a Japanese name and
    // content.
    const QStringList originals = {QStringLiteral(FUMIKURA_SCHEMA), QCoreApplication::applicationFilePath(), japanese};
    const QStringList keywords = {QStringLiteral("スキーマ"), QStringLiteral("実行ファイル"), QStringLiteral("会議")};

    TMainForm main;
    main.findChild<QPushButton *>("ConnectButton")->click();
    db.exec("insert into user_registry (user_name, user_log_in) values ('sato', 1)");
    main.session().notifyLoggedOn("sato");
    for (int i = 0; i < 3; ++i) {
        desktop.openAnswers.enqueue(originals.at(i));
        main.findChild<QPushButton *>("RegisterButton")->click();
        TRegistrationForm *form = registrationWindows(&main).value(0);
        QVERIFY(form);
        form->findChild<QLineEdit *>("KeywordEdit")->setText(keywords.at(i));
        form->findChild<QPushButton *>("KRegistrationButton")->click();
        form->findChild<QPushButton *>("EndRegistrationButton")->click();
        // Waits until the old window is gone, or value(0) in the next pass could return it instead
        // of the new one.
        QTRY_VERIFY(registrationWindows(&main).isEmpty());
    }
    QVERIFY2(desktop.errors.isEmpty(), qPrintable(desktop.errors.join('\n')));
    const QString restored = work.path() + "/restored-binary";

    QStringList seen;
    whenModalShown([&](QWidget *modal) {
        auto *form = qobject_cast<TSearchForm *>(modal);
        if (!form)
            return;
        auto edit = [form](const char *name) { return form->findChild<QLineEdit *>(name); };
        auto press = [form](const char *name) { form->findChild<QPushButton *>(name)->click(); };
        // Joins the file names in row order, so one string checks both which documents were found
        // and their order.
        auto listed = [form] {
            QStringList names;
            for (int row = 0; row < form->QDynamic().recordCount(); ++row)
                names << form->QDynamic().value(row, "FILE_NAME").toString();
            return names.join(',');
        };
        edit("EditKeyWord1")->setText(QStringLiteral("会議"));
        press("SearchByKeyWordButton");
        seen << listed();
        edit("EditKeyWord1")->setText(QStringLiteral("スキーマ"));
        // Each of the two keywords belongs to a different file and both files are expected, so the
        // window's initial mode must be Or. The second keyword is only the start of the registered
        // one.
        edit("EditKeyWord2")->setText(QStringLiteral("実行"));
        press("SearchByKeyWordButton");
        seen << listed();
        form->findChild<QDateEdit *>("DateTimePickerFrom")->setDate(QDate::currentDate());
        form->findChild<QDateEdit *>("DateTimePickerTill")->setDate(QDate::currentDate());
        edit("UserEdit")->setText("sato");
        press("SearchByZokuseiButton");
        seen << listed();
        // The binary was registered second in a fresh database, so it has number 2.
        edit("EditFileNumberFirst")->setText("2");
        press("SearchByIDButton");
        seen << listed();
        desktop.saveAnswers.enqueue(restored);
        press("RestoreButton");
        // Ends the modal window, which lets the click that opened it return and the checks below
        // begin.
        press("CloseButton");
    });
    main.findChild<QPushButton *>("SearchButton")->click();
    const QString binary = QFileInfo(originals.at(1)).fileName();
    QCOMPARE(seen, (QStringList{QStringLiteral("議事録メモ.txt"), "schema.sql," + binary,
                                "schema.sql," + binary + QStringLiteral(",議事録メモ.txt"), binary}));
    QCOMPARE(desktop.messages.last(), kRestored);
    QCOMPARE(QProcess::execute("cmp", {originals.at(1), restored}), 0);
    // A new file gets the mode any new file of the user gets.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    // umask can only be read by setting it, so it is set to 0 and put back at once. With a mask of
    // 022 the expected mode is 0644, which also means that the program's execute bits are not
    // carried over.
    QCOMPARE(fileMode(restored), 0666u & ~mask);
}

void TestRetrieval::largeRestoreShowsProgress_data()
{
    QTest::addColumn<bool>("cancel");
    QTest::newRow("to the end") << false;
    QTest::newRow("cancelled") << true;
}

void TestRetrieval::largeRestoreShowsProgress()
{
    QFETCH(bool, cancel);
    SearchWindowSetup s;
    // Just above the threshold, so the progress display has to appear.
    const QByteArray bytes = SearchFixture::sampleBytes(int(kProgressThreshold) + 4321);
    SearchFixture::setStoredFile(s.db, 6, bytes);
    searchNumbers(s, "6", "");
    QTemporaryDir folder;
    const QString target = folder.path() + QStringLiteral("/議事録.doc");
    writeFile(target, "earlier content");
    if (cancel)
        s.desktop.cancelProgressAt = 1;

    s.desktop.saveAnswers.enqueue(target);
    s.click("RestoreButton");
    QCOMPARE(s.desktop.progressLabels, QStringList{QStringLiteral("「議事録.doc」を復元しています")});
    QCOMPARE(s.desktop.progressTotals, QList<qint64>{bytes.size()});
    QVERIFY(s.desktop.errors.isEmpty());
    // A cancelled restore is silent: no message, no error, and the earlier file unchanged.
    if (cancel) {
        QVERIFY(s.desktop.messages.isEmpty());
        QCOMPARE(readAll(target), QByteArray("earlier content"));
    } else {
        // The recorded progress ends at exactly the full byte count, the same number as the
        // announced total.
        QCOMPARE(s.desktop.progressDone, QList<qint64>{bytes.size()});
        QCOMPARE(s.desktop.messages, QStringList{kRestored});
        QVERIFY(readAll(target) == bytes);
    }
    // Holds for both rows: whether finished or cancelled, no working file stays in the folder,
    // hidden or not.
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("議事録.doc")});
}

// The class with Q_OBJECT is defined in a source file, so its moc output has to be included below
// the class.
QTEST_MAIN(TestRetrieval)

#include "TestRetrieval.moc"
