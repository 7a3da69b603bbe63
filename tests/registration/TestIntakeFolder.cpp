/*
 * Runs an IntakeFolder over a temporary directory and a test database, and checks after its passes
 * what was stored, what was moved and what went back. The first scanOnce that sees a file just
 * notes its state. A later one that finds it unchanged claims it, stores it, commits, and then
 * moves it to 登録済み, or to 登録できません with a reason beside it. The setWhileTaking and setAfterCommit
 * hooks let a test step in at exact points of that path. The same program also plays a killed
 * workstation: main chooses that role by an environment variable. The last test reaches the
 * watcher through the windows of the logged-on program instead.
 */
#include "RegistrationFixture.h"

#include "app/TMainForm.h"
#include "connection/Connection.h"
#include "data/intakefolder/IntakeFolder.h"
#include "data/intakefolder/IntakeFolderSettings.h"
#include "registration/TIntakeFolderForm.h"
#include "registration/TRegistrationForm.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include <QProcess>
#include <QSet>

#include <csignal>
#include <stdexcept>
#include <utility>
#include <unistd.h>

namespace {

// A file that cannot be opened reads as empty, so a comparison with non-empty bytes also proves
// that the file is there.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Creates the file if it is missing. A failed check leaves just this helper: the test is marked as
// failed, but its caller runs on.
void appendTo(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Append));
    // The write may still sit in the buffer here; the QFile destructor flushes and closes on
    // return, so the next pass sees the full size.
    QCOMPARE(file.write(bytes), bytes.size());
}

// The visible files of a folder (claims are hidden).
QStringList filesIn(const QString &folder) { return QDir(folder).entryList(QDir::Files, QDir::Name); }

// A type of its own, so that the test can tell its planned stop from another runtime error thrown
// by the pass.
struct Stopped : std::runtime_error
{
    Stopped()
        : std::runtime_error("stopped after commit")
    {
    }
};

// Parent and child must agree on these two names. The first also selects the child's role in main,
// so it must not be set for an ordinary test run.
const char kChildDatabase[] = "FUMIKURA_INTAKE_CHILD_DATABASE";
const char kChildFolder[] = "FUMIKURA_INTAKE_CHILD_FOLDER";

// This program started again as a workstation that is killed (SIGKILL)
// right after its document is committed.
int killedWorkstation()
{
    // QCoreApplication keeps using argc and argv after its constructor, so they are locals that
    // outlive app.
    int argc = 1;
    char name[] = "killed-workstation";
    char *argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    Connection connection(QStringLiteral("killed"));
    connection.params().setValue(QStringLiteral("Database"), qEnvironmentVariable(kChildDatabase));
    connection.params().setValue(QStringLiteral("User_Name"), QStringLiteral("SYSDBA"));
    connection.open();
    // The workstation name must be the one the parent uses later: a claim is finished by a folder
    // of the same name and left alone by another.
    IntakeFolder folder(connection, qEnvironmentVariable(kChildFolder), QStringLiteral("ws1"), QStringLiteral("taro"),
                        {QStringLiteral("契約")});
    // SIGKILL cannot be caught, so no destructor runs and no connection is closed. The Stopped
    // exception of the other test still unwinds the stack.
    folder.setAfterCommit([] { ::kill(::getpid(), SIGKILL); });
    // The first pass notes the file, the second takes it and does not return once the commit is
    // reached.
    folder.scanOnce();
    folder.scanOnce();
    return 3; // not killed: nothing was committed
}

} // namespace

// The watched intake folder without a window: what is taken, when, and
// where each file goes.
class TestIntakeFolder : public QObject
{
    Q_OBJECT

private slots:
    void slowlyWrittenFileIsTakenWhenComplete();
    // QtTest calls the _data slot first and then runs the test of the same name once for each of
    // its rows.
    void fileWrittenAfterItsClaimGoesBack_data();
    void fileWrittenAfterItsClaimGoesBack();
    void nameTakenMeanwhileKeepsTheClaim();
    void filesSetAsideWithTheirReason_data();
    void filesSetAsideWithTheirReason();
    void killedBetweenCommitAndMoveStoresNothingTwice();
    void processKilledAfterCommitStoresNothingTwice();
    void nameTakenInTheTargetFolderIsNumbered();
    void reasonFileNeverReplacesAFile();
    void windowSavesSettingsAndOpensADocument();

private:
    // The folder has to exist before its path is typed into the form, because saving refuses one
    // that is not found. mkpath also succeeds when it is there already.
    static QString folderOf(LoggedOnApp &app)
    {
        const QString folder = app.files.filePath(QStringLiteral("scan"));
        QDir().mkpath(folder);
        return folder;
    }
};

void TestIntakeFolder::slowlyWrittenFileIsTakenWhenComplete()
{
    // Locals are destroyed in reverse order, so the IntakeFolder goes before the directory and the
    // database it was given. Keep this order of declaration.
    TestDatabase db;
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("スキャン001.pdf"));
    IntakeFolder folder(db.check(), dir.path(), QStringLiteral("ws1"), QStringLiteral("taro"),
                        {QStringLiteral("請求書"), QStringLiteral("2026年")});
    QByteArray whole;
    // The copier writes a piece between two looks: never taken meanwhile.
    for (int piece = 0; piece < 4; ++piece) {
        // Pieces of 40000, 40001, 40002 and 40003 bytes, 160006 in all, with a letter of their own
        // from a to d. A piece lost, doubled or out of order changes the hash.
        const QByteArray bytes(40000 + piece, char('a' + piece));
        appendTo(file, bytes);
        whole += bytes;
        // Each look finds the file larger than the look before. The last one notes 160006 bytes,
        // so a single further pass is enough to take it.
        QVERIFY(folder.scanOnce().isEmpty());
        QCOMPARE(db.scalar(QStringLiteral("select count(*) from DOCUMENTS")).toInt(), 0);
    }
    // The same size and time at the next look: taken whole.
    const QList<IntakeFolderEntry> taken = folder.scanOnce();
    QCOMPARE(taken.size(), 1);
    const int id = taken.first().documentId;
    QVERIFY(id > 0);
    QCOMPARE(taken.first().fileName, QStringLiteral("スキャン001.pdf"));
    QCOMPARE(db.scalar(QStringLiteral("select count(*) from DOCUMENTS")).toInt(), 1);
    // Length and hash are both compared with what the copier wrote. The hash is stored as
    // lowercase hex, in a row with the document's own number.
    QCOMPARE(db.scalar(QStringLiteral("select octet_length(DATA_FILE) from DOCUMENTS where ID = %1").arg(id)).toInt(),
             whole.size());
    QCOMPARE(db.scalar(QStringLiteral("select SHA256 from DOCUMENT_HASHES where ID = %1").arg(id)).toString(),
             QString::fromLatin1(QCryptographicHash::hash(whole, QCryptographicHash::Sha256).toHex()));
    QCOMPARE(db.scalar(QStringLiteral("select FILE_NAME from DOCUMENTS where ID = %1").arg(id)).toString(),
             QStringLiteral("スキャン001.pdf"));
    QCOMPARE(db.scalar(QStringLiteral("select USER_NAME from DOCUMENTS where ID = %1").arg(id)).toString(),
             QStringLiteral("taro"));
    // The inner order by feeds list() in the order of KEYWORD_NO, so this also pins that keywords
    // are numbered in the order given to the constructor.
    QCOMPARE(db.scalar(QStringLiteral("select list(KEY_WORD, '|') from (select KEY_WORD from KEY_WORDS where ID = %1 "
                                      "order by KEYWORD_NO)")
                           .arg(id))
                 .toString(),
             QStringLiteral("請求書|2026年"));
    // Moved, not deleted, and only after the commit.
    QVERIFY(!QFile::exists(file));
    QCOMPARE(readAll(dir.filePath(QStringLiteral("登録済み/スキャン001.pdf"))), whole);
    // The target folder lies inside the watched one, but filesIn lists files and not folders, so
    // the result is empty.
    QVERIFY(filesIn(dir.path()).isEmpty());
    QVERIFY(folder.scanOnce().isEmpty());
}

void TestIntakeFolder::fileWrittenAfterItsClaimGoesBack_data()
{
    QTest::addColumn<bool>("whileRead"); // else between the claim and the read
    QTest::addColumn<QString>("change");
    QTest::newRow("appended after the claim") << false << QStringLiteral("append");
    QTest::newRow("appended while read") << true << QStringLiteral("append");
    // The size stays at 300000 bytes, so a comparison of sizes alone would miss this change.
    QTest::newRow("rewritten in place while read") << true << QStringLiteral("rewrite");
    QTest::newRow("cut short while read") << true << QStringLiteral("truncate");
}

void TestIntakeFolder::fileWrittenAfterItsClaimGoesBack()
{
    QFETCH(bool, whileRead);
    QFETCH(QString, change);
    TestDatabase db;
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("複写機.pdf"));
    QByteArray bytes(300000, 'a');
    appendTo(file, bytes);
    IntakeFolder folder(db.check(), dir.path(), QStringLiteral("ws1"), QStringLiteral("taro"),
                        {QStringLiteral("請求書")});
    // Still without the hook: this pass notes the file and claims nothing.
    QVERIFY(folder.scanOnce().isEmpty());

    // The copier goes on writing once the file is claimed.
    int writes = 0;
    // Captured by reference, so that bytes follows what is done to the file and later checks
    // compare with what is really on the disk.
    folder.setWhileTaking([&](const QString &claimed, qint64 bytesRead) {
        // Writes once, at the call the row asks for. With whileRead false that is a call with
        // bytesRead 0; with true, calls at 0 are passed over and the first one above 0 acts.
        if (writes > 0 || (bytesRead > 0) != whileRead)
            return;
        ++writes;
        QFile copier(claimed);
        if (change == QLatin1String("append")) {
            QVERIFY(copier.open(QIODevice::WriteOnly | QIODevice::Append));
            QCOMPARE(copier.write(QByteArray(5000, 'b')), 5000);
            bytes += QByteArray(5000, 'b');
        } else if (change == QLatin1String("rewrite")) {
            // ReadWrite keeps the existing content. WriteOnly alone would empty the file first and
            // turn this row into another kind of change.
            QVERIFY(copier.open(QIODevice::ReadWrite));
            QCOMPARE(copier.write(QByteArray(100, 'c')), 100);
            bytes.replace(0, 100, QByteArray(100, 'c'));
        } else {
            QVERIFY(copier.resize(1000));
            bytes.truncate(1000);
        }
    });
    QVERIFY(folder.scanOnce().isEmpty());
    // Proves that the hook did fire at the wanted point; without that, the checks below would say
    // nothing about a change during taking.
    QCOMPARE(writes, 1);
    // Nothing stored, nothing set aside: back in the folder as written.
    QCOMPARE(db.scalar(QStringLiteral("select count(*) from DOCUMENTS")).toInt(), 0);
    // The keyword belongs to the document and must not stay behind when the document is given up.
    QCOMPARE(db.scalar(QStringLiteral("select count(*) from KEY_WORDS")).toInt(), 0);
    QCOMPARE(filesIn(dir.path()), QStringList{QStringLiteral("複写機.pdf")});
    QCOMPARE(readAll(file), bytes);
    // A file still being written is no refusal, so the folder for refused files is not even
    // created.
    QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("登録できません"))));
    // Hidden entries and folders are listed too, so an emptied claim that was left behind would
    // show up.
    QVERIFY(QDir(folder.claimFolder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());

    // Taken whole once it stays the same over two passes.
    QVERIFY(folder.scanOnce().isEmpty());
    // The pass before this one noted the returned file afresh; what was seen before the claim no
    // longer counts.
    const QList<IntakeFolderEntry> taken = folder.scanOnce();
    QCOMPARE(taken.size(), 1);
    QVERIFY(taken.first().documentId > 0);
    // The guard in the hook kept the copier still, so this taking ran undisturbed.
    QCOMPARE(writes, 1);
    QCOMPARE(db.scalar(QStringLiteral("select DATA_FILE from DOCUMENTS where ID = %1").arg(taken.first().documentId))
                 .toByteArray(),
             bytes);
    QCOMPARE(readAll(dir.filePath(QStringLiteral("登録済み/複写機.pdf"))), bytes);
    QVERIFY(filesIn(dir.path()).isEmpty());
}

// A claim that changed normally goes back under its old name. Here that name is in use again, so
// going back would destroy the newer file; the claim stays where it is and is taken from there
// later.
void TestIntakeFolder::nameTakenMeanwhileKeepsTheClaim()
{
    TestDatabase db;
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("scan.pdf"));
    appendTo(file, QByteArray(1000, 'a'));
    IntakeFolder folder(db.check(), dir.path(), QStringLiteral("ws1"), QStringLiteral("taro"), {});
    QVERIFY(folder.scanOnce().isEmpty());
    // The claimed file grows, and the copier puts a new file of that name.
    bool written = false;
    folder.setWhileTaking([&](const QString &claimed, qint64) {
        // exchange sets the flag and returns its old value, so the first call does both writes,
        // whatever number of bytes it reports, and later calls do nothing.
        if (std::exchange(written, true))
            return;
        appendTo(claimed, QByteArray(10, 'b'));
        // The claim has moved the first file away, so this creates a new file instead of adding to
        // the old one.
        appendTo(file, "newer");
    });
    QVERIFY(folder.scanOnce().isEmpty());
    QCOMPARE(db.scalar(QStringLiteral("select count(*) from DOCUMENTS")).toInt(), 0);
    QCOMPARE(readAll(file), QByteArray("newer"));
    const QDir claims(folder.claimFolder());
    const QStringList tokens = claims.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    // A claim has a folder of its own inside the claim folder, and the file keeps its name in
    // there. The folder's name is not known to the test, so it is read from the listing.
    QCOMPARE(tokens.size(), 1);
    const QByteArray grown = QByteArray(1000, 'a') + QByteArray(10, 'b');
    QCOMPARE(readAll(QDir(claims.filePath(tokens.first())).filePath(QStringLiteral("scan.pdf"))), grown);

    // Both taken once stable, neither over the other.
    QVERIFY(folder.scanOnce().isEmpty());
    const QList<IntakeFolderEntry> taken = folder.scanOnce();
    // The kept claim and the new file need the same two looks and come out of the same pass.
    QCOMPARE(taken.size(), 2);
    QCOMPARE(db.scalar(QStringLiteral("select count(*) from DOCUMENTS")).toInt(), 2);
    const QString stored = dir.filePath(QStringLiteral("登録済み"));
    // A space sorts before a dot, so the numbered name is listed first.
    QCOMPARE(filesIn(stored), (QStringList{QStringLiteral("scan (2).pdf"), QStringLiteral("scan.pdf")}));
    // Which of the two gets the plain name is left open. Comparing sets demands just that both
    // contents survive.
    QCOMPARE((QSet<QByteArray>{readAll(QDir(stored).filePath(QStringLiteral("scan.pdf"))),
                               readAll(QDir(stored).filePath(QStringLiteral("scan (2).pdf")))}),
             (QSet<QByteArray>{grown, QByteArray("newer")}));
    QVERIFY(claims.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
    QVERIFY(filesIn(dir.path()).isEmpty());
}

void TestIntakeFolder::filesSetAsideWithTheirReason_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("reasonStart");
    QTest::newRow("refused by the database")
        << QStringLiteral("拒否.txt") << QStringLiteral("データベースがこのファイルの登録を受け付けませんでした。");
    // The %1 is filled with the first document's number in the test, and its presence also tells
    // the test that this row needs duplicate content.
    QTest::newRow("stored already") << QStringLiteral("same.txt")
                                    << QStringLiteral("この文書は文書番号 %1 として登録済みです。");
}

void TestIntakeFolder::filesSetAsideWithTheirReason()
{
    QFETCH(QString, fileName);
    QFETCH(QString, reasonStart);
    TestDatabase db;
    // The database refuses one name, as a rule an office may have added.
    db.exec(QStringLiteral("create exception NO_SUCH_NAME 'name refused'"));
    // The exception makes the insert itself fail, and for this name alone, so first.txt still goes
    // in.
    db.exec(QStringLiteral("create trigger REFUSE_NAME for DOCUMENTS before insert as begin "
                           "if (NEW.FILE_NAME = '拒否.txt') then exception NO_SUCH_NAME; end"));
    QTemporaryDir dir;
    IntakeFolder folder(db.check(), dir.path(), QStringLiteral("ws1"), QStringLiteral("taro"), {});
    const QByteArray bytes("the same bytes");
    QFile first(dir.filePath(QStringLiteral("first.txt")));
    QVERIFY(first.open(QIODevice::WriteOnly) && first.write(bytes) == bytes.size());
    first.close();
    folder.scanOnce();
    // Both rows start from one stored document. It is what the duplicate is matched with, and the
    // count of 1 further down is this one.
    QCOMPARE(folder.scanOnce().size(), 1);
    const int firstId = db.scalar(QStringLiteral("select max(ID) from DOCUMENTS")).toInt();

    // The refused one has bytes of its own, so only the name decides.
    const bool duplicate = reasonStart.contains(QLatin1String("%1"));
    // The duplicate has the bytes of first.txt under another name, so it is recognised by content
    // and not by name.
    const QByteArray content = duplicate ? bytes : bytes + " and more";
    QFile file(dir.filePath(fileName));
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(content) == content.size());
    file.close();
    QVERIFY(folder.scanOnce().isEmpty());
    const QList<IntakeFolderEntry> taken = folder.scanOnce();
    QCOMPARE(taken.size(), 1);
    // A refused file is reported as an entry as well, with number 0 and a reason in place of a
    // document number.
    QCOMPARE(taken.first().documentId, 0);
    // arg() is called only where there is a placeholder, since QString warns about a missing one.
    const QString expected = duplicate ? reasonStart.arg(firstId) : reasonStart;
    QVERIFY2(taken.first().reason.startsWith(expected), qPrintable(taken.first().reason));
    QCOMPARE(db.scalar(QStringLiteral("select count(*) from DOCUMENTS")).toInt(), 1);
    const QString aside = dir.filePath(QStringLiteral("登録できません"));
    // The reason file has the whole file name plus .txt: 拒否.txt is joined by 拒否.txt.txt.
    QCOMPARE(filesIn(aside), (QStringList{fileName, fileName + QStringLiteral(".txt")}));
    QCOMPARE(readAll(QDir(aside).filePath(fileName)), content);
    // Only the beginning is compared; text may follow it, such as details from the database.
    QVERIFY(QString::fromUtf8(readAll(QDir(aside).filePath(fileName + QStringLiteral(".txt")))).startsWith(expected));
    QVERIFY(filesIn(dir.path()).isEmpty());
}

// The stop happens inside this process: the exception leaves scanOnce after the commit, and the
// end of the block destroys the folder object as the end of a program would.
void TestIntakeFolder::killedBetweenCommitAndMoveStoresNothingTwice()
{
    TestDatabase db;
    QTemporaryDir dir;
    const QByteArray bytes(100000, 'k');
    QFile file(dir.filePath(QStringLiteral("契約書.pdf")));
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
    file.close();
    {
        IntakeFolder folder(db.check(), dir.path(), QStringLiteral("ws1"), QStringLiteral("taro"),
                            {QStringLiteral("契約")});
        // The hook runs once the commit is done, so the throw can no longer undo the document,
        // only prevent the move.
        folder.setAfterCommit([] { throw Stopped(); });
        folder.scanOnce();
        QVERIFY_THROWS_EXCEPTION(Stopped, folder.scanOnce());
    }
    // Committed, the file still in this workstation's claim folder.
    QCOMPARE(db.scalar(QStringLiteral("select count(*) from DOCUMENTS")).toInt(), 1);
    QVERIFY(filesIn(dir.path()).isEmpty());
    QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("登録済み/契約書.pdf"))));

    // Another workstation does not touch this one's claim.
    IntakeFolder other(db.check(), dir.path(), QStringLiteral("ws2"), QStringLiteral("jiro"), {});
    QVERIFY(other.scanOnce().isEmpty());
    // A second pass is needed to prove it, since a file met for the first time would not be taken
    // anyway.
    QVERIFY(other.scanOnce().isEmpty());

    // The next start of this workstation finishes the move.
    IntakeFolder next(db.check(), dir.path(), QStringLiteral("ws1"), QStringLiteral("taro"), {QStringLiteral("契約")});
    // One pass is enough here: a claim left by an earlier run is finished at once and does not
    // wait for two equal looks.
    const QList<IntakeFolderEntry> taken = next.scanOnce();
    QCOMPARE(taken.size(), 1);
    // The entry carries the number of the document already stored, which shows that it was found
    // again and not inserted anew.
    QCOMPARE(taken.first().documentId, db.scalar(QStringLiteral("select max(ID) from DOCUMENTS")).toInt());
    QCOMPARE(db.scalar(QStringLiteral("select count(*) from DOCUMENTS")).toInt(), 1);
    QCOMPARE(db.scalar(QStringLiteral("select count(*) from KEY_WORDS")).toInt(), 1);
    QCOMPARE(readAll(dir.filePath(QStringLiteral("登録済み/契約書.pdf"))), bytes);
    QVERIFY(QDir(next.claimFolder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
}

// The same gap as in the test before, but with a real process that dies without any cleanup, so
// the database has to recover the commit as well.
void TestIntakeFolder::processKilledAfterCommitStoresNothingTwice()
{
    TestDatabase db;
    QTemporaryDir dir;
    const QByteArray bytes(300000, 'p');
    QFile file(dir.filePath(QStringLiteral("発注書.pdf")));
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
    file.close();
    // The embedded database is the child's alone while it runs.
    db.dropCheck();
    QProcess child;
    // Starts from the inherited environment, so the child still finds its libraries and settings,
    // and adds the two values it needs.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(kChildDatabase), db.database());
    environment.insert(QString::fromLatin1(kChildFolder), dir.path());
    child.setProcessEnvironment(environment);
    // Starts this test program itself without arguments; the database variable leads main into
    // killedWorkstation.
    child.start(QCoreApplication::applicationFilePath(), {});
    QVERIFY(child.waitForFinished(120000));
    // Death by a signal counts as CrashExit. The return value 3 would be a normal exit and fail
    // here, so a child that committed nothing cannot pass.
    QCOMPARE(child.exitStatus(), QProcess::CrashExit);

    QCOMPARE(db.scalar(QStringLiteral("select count(*) from DOCUMENTS")).toInt(), 1);
    QVERIFY(filesIn(dir.path()).isEmpty());
    IntakeFolder next(db.check(), dir.path(), QStringLiteral("ws1"), QStringLiteral("taro"), {QStringLiteral("契約")});
    // Looked at before the first pass: the child's claim is found because both use the name ws1,
    // and constructing the folder does not clear it.
    QCOMPARE(QDir(next.claimFolder()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 1);
    const QList<IntakeFolderEntry> taken = next.scanOnce();
    QCOMPARE(taken.size(), 1);
    QCOMPARE(db.scalar(QStringLiteral("select count(*) from DOCUMENTS")).toInt(), 1);
    QCOMPARE(db.scalar(QStringLiteral("select count(*) from KEY_WORDS")).toInt(), 1);
    QCOMPARE(readAll(dir.filePath(QStringLiteral("登録済み/発注書.pdf"))), bytes);
}

void TestIntakeFolder::nameTakenInTheTargetFolderIsNumbered()
{
    TestDatabase db;
    QTemporaryDir dir;
    QDir().mkpath(dir.filePath(QStringLiteral("登録済み")));
    QFile earlier(dir.filePath(QStringLiteral("登録済み/scan.pdf")));
    QVERIFY(earlier.open(QIODevice::WriteOnly) && earlier.write("earlier") == 7);
    earlier.close();
    QFile file(dir.filePath(QStringLiteral("scan.pdf")));
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write("later") == 5);
    file.close();
    IntakeFolder folder(db.check(), dir.path(), QStringLiteral("ws1"), QStringLiteral("taro"), {});
    folder.scanOnce();
    QCOMPARE(folder.scanOnce().size(), 1);
    QCOMPARE(readAll(dir.filePath(QStringLiteral("登録済み/scan.pdf"))), QByteArray("earlier"));
    // The number goes before the extension and starts at 2; the earlier file keeps its name and
    // content.
    QCOMPARE(readAll(dir.filePath(QStringLiteral("登録済み/scan (2).pdf"))), QByteArray("later"));
}

void TestIntakeFolder::reasonFileNeverReplacesAFile()
{
    TestDatabase db;
    QTemporaryDir dir;
    // A file set aside earlier happens to have the reason file's name.
    QDir().mkpath(dir.filePath(QStringLiteral("登録できません")));
    // dup.pdf itself finds its name free in this folder. Just its reason file, dup.pdf.txt, meets
    // an existing one.
    QFile earlier(dir.filePath(QStringLiteral("登録できません/dup.pdf.txt")));
    QVERIFY(earlier.open(QIODevice::WriteOnly) && earlier.write("earlier") == 7);
    earlier.close();
    IntakeFolder folder(db.check(), dir.path(), QStringLiteral("ws1"), QStringLiteral("taro"), {});
    // first.pdf is stored, then dup.pdf with the same four bytes is refused as a duplicate. Both
    // give one entry on the second pass, so the same check fits both.
    for (const QString &name : {QStringLiteral("first.pdf"), QStringLiteral("dup.pdf")}) {
        QFile file(dir.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write("same") == 4);
        file.close();
        folder.scanOnce();
        QCOMPARE(folder.scanOnce().size(), 1);
    }
    QCOMPARE(readAll(dir.filePath(QStringLiteral("登録できません/dup.pdf.txt"))), QByteArray("earlier"));
    // The number is put before the last extension, so dup.pdf.txt becomes dup.pdf (2).txt and not
    // dup (2).pdf.txt.
    QVERIFY(QString::fromUtf8(readAll(dir.filePath(QStringLiteral("登録できません/dup.pdf (2).txt"))))
                .startsWith(QStringLiteral("この文書は文書番号")));
}

void TestIntakeFolder::windowSavesSettingsAndOpensADocument()
{
    LoggedOnApp app;
    const QString folder = folderOf(app);
    trigger(app.main.get(), "IntakeFolder1");
    auto *form = app.main->findChild<TIntakeFolderForm *>();
    QVERIFY(form && form->isVisible());

    // A folder that is not there: said so, and what was typed stays.
    auto *folderEdit = child<QLineEdit>(form, "FolderEdit");
    auto *keywords = child<QPlainTextEdit>(form, "KeywordsEdit");
    folderEdit->setText(folder + QStringLiteral("/ない"));
    // One keyword a line. The blank line and the outer spaces are there to be dropped, which
    // leaves two keywords.
    keywords->setPlainText(QStringLiteral("見積\n\n  取引先A  "));
    click(form, "SaveButton");
    QCOMPARE(app.desktop.messages.size(), 1);
    QVERIFY(app.desktop.messages.first().contains(QStringLiteral("見つかりません")));
    QCOMPARE(folderEdit->text(), folder + QStringLiteral("/ない"));
    // A refused save must not write anything, not even the keywords' folder setting beside them.
    QVERIFY(IntakeFolderSettings::read().folder.isEmpty());

    folderEdit->setText(folder);
    click(form, "SaveButton");
    QCOMPARE(IntakeFolderSettings::read().folder, folder);
    QCOMPARE(IntakeFolderSettings::read().keywords, (QStringList{QStringLiteral("見積"), QStringLiteral("取引先A")}));

    // The watcher of the program takes a file in; the list shows it.
    QFile file(QDir(folder).filePath(QStringLiteral("見積書.pdf")));
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write("%PDF-1.4 estimate") > 0);
    file.close();
    auto *grid = child<QTableWidget>(form, "TakenGrid");
    // No scanOnce here: the program's own watcher does the passes. The macro keeps the event loop
    // running while it waits, up to 30 seconds, so that timers and signals can work.
    QTRY_COMPARE_WITH_TIMEOUT(grid->rowCount(), 1, 30000);
    QCOMPARE(grid->item(0, 2)->text(), QStringLiteral("見積書.pdf"));
    // Column 1 holds the document number and column 2 the file name.
    const int id = grid->item(0, 1)->text().toInt();
    // The two keywords saved in the window have reached the document through the settings.
    QCOMPARE(app.count(QStringLiteral("select count(*) from KEY_WORDS where ID = %1").arg(id)), 2);
    QVERIFY(QFile::exists(QDir(folder).filePath(QStringLiteral("登録済み/見積書.pdf"))));

    // Opened in the registration window to complete its keywords.
    grid->setCurrentCell(0, 0);
    // Opens the document of the current row, so a row has to be selected first.
    click(form, "OpenButton");
    const QList<TRegistrationForm *> windows = form->findChildren<TRegistrationForm *>();
    QCOMPARE(windows.size(), 1);
    QCOMPARE(child<QLineEdit>(windows.first(), "ParamID")->text(), QString::number(id));
}

int main(int argc, char **argv)
{
    // Decided before QApplication is created, because a process may hold one application object
    // and the child makes a QCoreApplication of its own.
    if (qEnvironmentVariableIsSet(kChildDatabase))
        return killedWorkstation();
    QApplication app(argc, argv);
    TestIntakeFolder test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "TestIntakeFolder.moc"
