/*
 * Runs the admin commands through AdminFixture::run against databases on a test server, then
 * checks the exit status, the message text and the rows left behind. Each test makes its own
 * database, so the tests share little more than the login that init puts in the environment and
 * cleanup takes out again. Table contents are read back over a separate connection, not taken from
 * the command's own output. The last test sets this program and isql to work on one database, each
 * reading what the other wrote. main ends the process itself instead of returning.
 */
#include "AdminFixture.h"
#include "OlderDatabase.h"
#include "ServerFixture.h"

#include "connection/Connection.h"
#include "connection/FirebirdClient.h"
#include "core/AppError.h"
#include "data/notes/NoteQueries.h"
#include "data/users/UserQueries.h"

#include <QDate>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

#include <cstdio>

#include <unistd.h>

using AdminFixture::Result;
using Variant = OlderDatabase::Variant;

// On the private server: a damaged backup changes nothing, reset-logon
// leaves a user whose workstation is still attached, and an older-style
// SJIS_0208 database shared by this program and an older workstation.
class TestServerOutcomes : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs init and cleanup around each data row as well as each test, and cleanup also
    // after a failure, so the login does not outlast the test that needed it.
    void init();
    void cleanup();
    void cutBackupChangesNothing_data();
    void cutBackupChangesNothing();
    void resetLogOnLeavesAnAttachedUser();
    void olderSjisDatabaseSharedWithAnOlderWorkstation();
};

void TestServerOutcomes::init()
{
    REQUIRE_TEST_SERVER();
    // The argument lists below carry no login. The Firebird client library takes user and password
    // from these two variables when a connection names none.
    qputenv("ISC_USER", TestServer::user().toUtf8());
    qputenv("ISC_PASSWORD", TestServer::password().toUtf8());
}

void TestServerOutcomes::cleanup()
{
    qunsetenv("ISC_USER");
    qunsetenv("ISC_PASSWORD");
}

namespace {

// Hands back the connection it was given, so the call can stand as an argument, as in users(). The
// caller still owns it and must keep it alive.
Connection &attach(Connection &connection, const QString &database)
{
    connection.params().setValue(QStringLiteral("Database"), database);
    connection.params().setValue(QStringLiteral("User_Name"), TestServer::user());
    connection.params().setValue(QStringLiteral("Password"), TestServer::password());
    connection.open();
    return connection;
}

// The columns are 0 USER_NAME, 1 NAME and 2 USER_LOG_IN, so value(0).value(2) in the tests is the
// log-on flag of the first user by name. The fixed order lets two dumps be compared whole.
QList<QList<QVariant>> users(const QString &database)
{
    Connection connection(QStringLiteral("dump"));
    return AdminFixture::rows(
        attach(connection, database),
        QStringLiteral("select USER_NAME, NAME, USER_LOG_IN from USER_REGISTRY order by USER_NAME"));
}

// Id128 gives 32 hex digits without braces or dashes, and the first 12 make a name such as
// /o3f2a91c07b4d.fbk. A fresh name each time keeps runs from meeting each other's files in the
// shared folder.
QString unique(const QString &suffix)
{
    return TestServer::databasesFolder() + QStringLiteral("/o") + QUuid::createUuid().toString(QUuid::Id128).left(12)
           + suffix;
}

} // namespace

// The two rows differ in what "changes nothing" means: a new target must not exist afterwards,
// while a replaced one must still hold its old rows.
void TestServerOutcomes::cutBackupChangesNothing_data()
{
    QTest::addColumn<bool>("replace");
    QTest::newRow("into a new database") << false;
    QTest::newRow("--replace") << true;
}

void TestServerOutcomes::cutBackupChangesNothing()
{
    QFETCH(bool, replace);
    ServerDatabase db;
    // 300 rows of 150 characters put 45,000 characters of names into the backup. The user names u0
    // to u299 keep the rows distinct.
    for (int i = 0; i < 300; ++i)
        db.exec(QStringLiteral("insert into USER_REGISTRY (USER_NAME, NAME) values ('u%1', '%2')")
                    .arg(i)
                    .arg(QString(150, QChar(u'名'))));
    const auto before = users(db.database());
    const QString backup = unique(QStringLiteral(".fbk"));
    const Result saved = AdminFixture::run({QStringLiteral("backup"), db.database(), backup});
    QVERIFY2(saved.status == 0, qPrintable(saved.err));
    QFile file(backup);
    QVERIFY(file.open(QIODevice::ReadWrite));
    // Keeps the first half of the bytes: the file still starts as a backup does, but ends too
    // soon.
    QVERIFY(file.resize(file.size() / 2));
    file.close();

    const QString target = replace ? db.database() : TestServer::address(unique(QStringLiteral(".fdb")));
    QStringList arguments{QStringLiteral("restore"), backup, target};
    if (replace)
        arguments.append(QStringLiteral("--replace"));
    // Runs with true as the second argument are checked for Japanese messages, those without it
    // for English ones.
    const Result result = AdminFixture::run(arguments, true);
    QCOMPARE(result.status, 1);
    QVERIFY2(result.err.contains(QStringLiteral("最後まで復元できませんでした")), qPrintable(result.err));
    QVERIFY(!result.out.contains(QStringLiteral("完了")));
    // For a new target the host part is cut off before looking on disk: host:/dir/a.fdb becomes
    // /dir/a.fdb. Without a colon indexOf gives -1, so mid(0) leaves the path whole.
    if (replace)
        QCOMPARE(users(db.database()), before);
    else
        QVERIFY(!QFile::exists(target.mid(target.indexOf(QLatin1Char(':')) + 1)));
    QVERIFY(!QFile::exists(db.path() + QStringLiteral(".restore-check")));
    QFile::remove(backup);
}

void TestServerOutcomes::resetLogOnLeavesAnAttachedUser()
{
    ServerDatabase db;
    Connection workstation(QStringLiteral("workstation"));
    attach(workstation, db.database());
    QCOMPARE(UserQueries::registerUser(workstation, QStringLiteral("tanaka"), QStringLiteral("pw"),
                                       QStringLiteral("田中"), QDate::currentDate()),
             UserQueries::Registration::Registered);
    QCOMPARE(UserQueries::logOn(workstation, QStringLiteral("tanaka"), QStringLiteral("pw")),
             UserQueries::LogOn::LoggedOn);
    // CURRENT_CONNECTION is the id of whichever attachment asks, so the query has to run over
    // workstation itself. RDB$DATABASE holds one row, which makes the answer a single value.
    const qint64 attachment =
        AdminFixture::scalar(workstation, QStringLiteral("select CURRENT_CONNECTION from RDB$DATABASE")).toLongLong();

    // Still attached: named, with its attachment, and left as it is.
    const Result refused = AdminFixture::run({QStringLiteral("reset-logon"), db.database(), QStringLiteral("tanaka")});
    QCOMPARE(refused.status, 1);
    // For attachment 42 this looks for "tanaka (attachment 42". The bracket is left open, so more
    // may follow the number.
    QVERIFY2(refused.err.contains(QStringLiteral("tanaka (attachment %1").arg(attachment)), qPrintable(refused.err));
    QCOMPARE(users(db.database()).value(0).value(2).toInt(), 1);
    const Result japanese =
        AdminFixture::run({QStringLiteral("reset-logon"), db.database(), QStringLiteral("tanaka")}, true);
    QVERIFY2(japanese.err.contains(QStringLiteral("まだサーバーに接続しているワークステーション")),
             qPrintable(japanese.err));

    // Forced, it goes all the same.
    const Result forced = AdminFixture::run(
        {QStringLiteral("reset-logon"), db.database(), QStringLiteral("tanaka"), QStringLiteral("--force")});
    QVERIFY2(forced.status == 0, qPrintable(forced.err));
    QCOMPARE(users(db.database()).value(0).value(2).toInt(), 0);

    // A workstation gone without logging off leaves a flag reset-logon frees.
    QCOMPARE(UserQueries::logOn(workstation, QStringLiteral("tanaka"), QStringLiteral("pw")),
             UserQueries::LogOn::LoggedOn);
    // Closing drops the attachment without a log-off, so the flag set by the second logOn stays at
    // 1 with nobody behind it. That is the case reset-logon has to free without --force.
    workstation.close();
    const Result freed = AdminFixture::run({QStringLiteral("reset-logon"), db.database(), QStringLiteral("tanaka")});
    QVERIFY2(freed.status == 0, qPrintable(freed.err));
    QVERIFY(freed.out.contains(QStringLiteral("Freed: tanaka")));
    QCOMPARE(users(db.database()).value(0).value(2).toInt(), 0);
}

void TestServerOutcomes::olderSjisDatabaseSharedWithAnOlderWorkstation()
{
    OlderDatabase older(Variant::ShiftJis);
    const QString database = TestServer::address(older.path());

    // This program, attached over the server in the database's own set.
    Connection program(QStringLiteral("program"));
    attach(program, database);
    // attach() names no character set, so this shows that the connection found the database's own.
    // The byte checks further down depend on it.
    QCOMPARE(program.characterSet(), QStringLiteral("SJIS_0208"));
    // U+00A5 and U+301C are not the characters code page 932 gives for 0x818F and 0x8160; those
    // bytes read back as U+FFE5 and U+FF5E. Hence the checks below expect ￥ and ～ where ¥ and 〜
    // went in.
    NoteQueries::insertNote(program, QStringLiteral("\u00A5100\u301C①"), QStringLiteral("本文"),
                            QStringLiteral("tanaka"));

    // An older workstation: plain SQL in code page 932 over SJIS_0208.
    QTemporaryDir dir;
    const QString script = dir.filePath(QStringLiteral("older.sql"));
    QFile file(script);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The script's bytes must match the set isql is told with -ch. STARTING WITH '￥' finds the
    // note only if its first character was stored as 0x818F.
    file.write(OlderDatabase::toCp932(
        QStringLiteral("INSERT INTO KEY_WORDS (ID, KEY_WORD, USER_NAME) VALUES (1, '㈱②～－', 'suzuki');\n"
                       "COMMIT;\n"
                       "SELECT TITLE FROM MEMO WHERE TITLE STARTING WITH '￥';\n")));
    file.close();
    QProcess isql;
    // With both channels merged, isql's error text also lands in the output shown when a check
    // fails.
    isql.setProcessChannelMode(QProcess::MergedChannels);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ISC_USER"), TestServer::user());
    env.insert(QStringLiteral("ISC_PASSWORD"), TestServer::password());
    isql.setProcessEnvironment(env);
    // -bail stops at the first failing statement with a non-zero exit code, which the check on
    // exitCode needs.
    isql.start(QStringLiteral("isql-fb"), {QStringLiteral("-ch"), QStringLiteral("SJIS_0208"), QStringLiteral("-q"),
                                           QStringLiteral("-bail"), QStringLiteral("-i"), script, database});
    // Also false when isql-fb cannot be started, so a machine without it fails here.
    QVERIFY(isql.waitForFinished(60000));
    const QByteArray output = isql.readAll();
    QVERIFY2(isql.exitCode() == 0, output.constData());
    // The older workstation reads what this program stored as it was shown:
    // ￥ (0x818F), not a backslash; ～ (0x8160).
    QVERIFY2(output.contains(OlderDatabase::toCp932(QStringLiteral("￥100～①"))), output.constData());

    // And this program reads the older workstation's row as it wrote it.
    const auto keywords = FirebirdClient::fetchAll(
        program, QStringLiteral("select KEY_WORD from KEY_WORDS where USER_NAME = 'suzuki'"), {});
    QCOMPARE(keywords.rows.value(0).value(0).toString(), QStringLiteral("㈱②～－"));
    // Stored as those bytes (read over the server: the file is the server's).
    const auto raw = FirebirdClient::fetchAll(
        program,
        QStringLiteral(
            "select first 1 cast(TITLE as varchar(1000) character set octets) from MEMO order by INPUTNO desc"),
        {});
    // The cast to octets keeps the bytes from being converted on the way. The expected title ends
    // in a full-width space that was not in the text given to insertNote.
    QCOMPARE(raw.rows.value(0).value(0).toByteArray(), OlderDatabase::toCp932(QStringLiteral("￥100～①　")));
}

// The embedded engine stays loaded until the process ends (see
// tools/admin/main.cpp).
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    TestServerOutcomes test;
    const int status = QTest::qExec(&test, argc, argv);
    // _exit skips the flushing of stdio buffers and the destructors, including those of app and
    // test. Without these two calls the end of a report written to a pipe or file could be lost.
    std::fflush(stdout);
    std::fflush(stderr);
    _exit(status);
}

#include "TestServerOutcomes.moc"
