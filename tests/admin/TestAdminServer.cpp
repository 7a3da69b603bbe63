/*
 * Runs the admin commands against a Firebird server and checks their exit status, their output and
 * what the databases hold afterwards. The commands take the login and a new user's password from
 * environment variables, which init() and cleanup() set and remove around each test, so a test may
 * change them freely. canAttach() and everything() open connections of their own with explicit
 * credentials, so they judge the outcome whatever login the command ran with. Names made on the
 * server carry a random part, so that runs sharing one server don't collide.
 */
#include "AdminFixture.h"
#include "OlderDatabase.h"
#include "ServerFixture.h"

#include "admin/AdminDatabase.h"
#include "connection/Connection.h"
#include "core/AppError.h"
#include "data/registration/RegistrationQueries.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

#include <cstdio>

#include <unistd.h>

using AdminFixture::Result;

// fumikura-admin on databases of a Firebird server (host/port:path) and on
// the server's users.
class TestAdminServer : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void serverUserCreatesThenResets();
    void wrongPasswordIsRefused_data();
    void wrongPasswordIsRefused();
    void backupRestoreAndResetOnServer();
    void migrateIntoServerDatabase();

private:
    static void setLogin(const QString &user, const QString &password);
};

// Qt Test calls this before each test function and each data row, so a row that set a wrong login
// doesn't spoil the next one.
void TestAdminServer::init()
{
    REQUIRE_TEST_SERVER();
    setLogin(TestServer::user(), TestServer::password());
}

// Also removes the new user's password, which only some tests set; otherwise it would still be in
// the environment of the tests after them.
void TestAdminServer::cleanup()
{
    qunsetenv("ISC_USER");
    qunsetenv("ISC_PASSWORD");
    qunsetenv("FUMIKURA_USER_PASSWORD");
}

void TestAdminServer::setLogin(const QString &user, const QString &password)
{
    qputenv("ISC_USER", user.toUtf8());
    qputenv("ISC_PASSWORD", password.toUtf8());
}

namespace {

// Any DatabaseError counts as "no", a missing database as much as a wrong password. A false result
// therefore says something about the password only beside a true one for the same database.
bool canAttach(const QString &database, const QString &user, const QString &password)
{
    Connection connection(QStringLiteral("as-user"));
    connection.params().setValue(QStringLiteral("Database"), database);
    connection.params().setValue(QStringLiteral("User_Name"), user);
    connection.params().setValue(QStringLiteral("Password"), password);
    try {
        connection.open();
        return true;
    } catch (const DatabaseError &) {
        return false;
    }
}

// Each table is read in the order of a key column and the tables in a fixed order, so two dumps
// are equal exactly when their rows are. Column values are compared too, including the logged-on
// flags of USER_REGISTRY.
QList<QList<QVariant>> everything(const QString &database)
{
    Connection connection(QStringLiteral("dump"));
    connection.params().setValue(QStringLiteral("Database"), database);
    connection.params().setValue(QStringLiteral("User_Name"), TestServer::user());
    connection.params().setValue(QStringLiteral("Password"), TestServer::password());
    QList<QList<QVariant>> all;
    for (const QString &sql : {QStringLiteral("select * from USER_REGISTRY order by USER_NAME"),
                               QStringLiteral("select * from DOCUMENTS order by ID"),
                               QStringLiteral("select * from KEY_WORDS order by KEYWORD_NO"),
                               QStringLiteral("select * from MEMO order by INPUTNO")})
        all += AdminFixture::rows(connection, sql);
    return all;
}

QString unique(const QString &prefix, const QString &suffix)
{
    // Id128 gives 32 hex digits without dashes, of which 12 are kept: the prefix "FK" makes a name
    // of 14 characters.
    return prefix + QUuid::createUuid().toString(QUuid::Id128).left(12) + suffix;
}

} // namespace

void TestAdminServer::serverUserCreatesThenResets()
{
    ServerDatabase db;
    // Upper case is how Firebird keeps an unquoted user name, so the name in the message and the
    // name used to attach agree.
    const QString name = unique(QStringLiteral("FK"), QString()).toUpper();
    const QString server = TestServer::endpoint().address;
    qputenv("FUMIKURA_USER_PASSWORD", "first-pw");
    const Result created = AdminFixture::run({QStringLiteral("server-user"), name, QStringLiteral("--server"), server});
    QCOMPARE(created.err, QString());
    QCOMPARE(created.status, 0);
    QCOMPARE(created.out, QStringLiteral("Creating the database user %1 on %2.\nDone.").arg(name, server));
    QVERIFY(canAttach(db.database(), name, QStringLiteral("first-pw")));
    // Without this the attach before it would also pass on a server that ignores passwords.
    QVERIFY(!canAttach(db.database(), name, QStringLiteral("other")));

    qputenv("FUMIKURA_USER_PASSWORD", "second-pw");
    const Result reset = AdminFixture::run({QStringLiteral("server-user"), name, QStringLiteral("--server"), server});
    QCOMPARE(reset.status, 0);
    QCOMPARE(reset.out, QStringLiteral("Setting a new password for the database user %1 on %2.\nDone.").arg(name, server));
    // The old password must stop working: a reset replaces it and doesn't add a second way in.
    QVERIFY(!canAttach(db.database(), name, QStringLiteral("first-pw")));
    QVERIFY(canAttach(db.database(), name, QStringLiteral("second-pw")));

    // Only an administrator may.
    setLogin(name, QStringLiteral("second-pw"));
    qputenv("FUMIKURA_USER_PASSWORD", "third-pw");
    // The "OTHER" name doesn't exist yet, so the command takes the creating path, which is where
    // the server reports the missing INSERT permission.
    const Result refused = AdminFixture::run({QStringLiteral("server-user"), QStringLiteral("OTHER") + name,
                                              QStringLiteral("--server"), server});
    QCOMPARE(refused.status, 1);
    QVERIFY2(refused.err.startsWith(QLatin1String("Error: ")), qPrintable(refused.err));
    // Said as a refusal, with who may run it, the server's own text after.
    QVERIFY2(refused.err.contains(QLatin1String("The server's administrator (SYSDBA) must run server-user")),
             qPrintable(refused.err));
    QVERIFY2(refused.err.contains(QLatin1String("no permission for INSERT access")), qPrintable(refused.err));
    const Result refusedJa = AdminFixture::run(
        {QStringLiteral("server-user"), QStringLiteral("OTHER") + name, QStringLiteral("--server"), server}, true);
    QCOMPARE(refusedJa.status, 1);
    QVERIFY2(refusedJa.err.startsWith(QStringLiteral("エラー: サーバーが server-user を断りました。")),
             qPrintable(refusedJa.err));
    QVERIFY2(refusedJa.err.contains(QStringLiteral("server-user はサーバーの管理者 (SYSDBA) が実行してください")),
             qPrintable(refusedJa.err));
    // The refusal must also leave no user behind, which the message alone wouldn't show.
    QVERIFY(!canAttach(db.database(), QStringLiteral("OTHER") + name, QStringLiteral("third-pw")));
}

void TestAdminServer::wrongPasswordIsRefused_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("check") << QStringList{"check"};
    QTest::newRow("reset-logon") << QStringList{"reset-logon", "--all"};
    QTest::newRow("upgrade") << QStringList{"upgrade"};
    QTest::newRow("backup") << QStringList{"backup"};
}

void TestAdminServer::wrongPasswordIsRefused()
{
    QFETCH(QStringList, arguments);
    ServerDatabase db;
    db.exec(QStringLiteral("insert into USER_REGISTRY (USER_NAME, USER_PASSWORD, USER_LOG_IN) values ('tanaka', 'x', 1)"));
    const auto before = everything(db.database());
    // The database goes right after the command and before its options: {"reset-logon", "--all"}
    // becomes {"reset-logon", database, "--all"}. For backup the target file is then appended as
    // the third argument.
    arguments.insert(1, db.database());
    const QString backup = TestServer::databasesFolder() + unique(QStringLiteral("/wrong-"), QStringLiteral(".fbk"));
    if (arguments.first() == QLatin1String("backup"))
        arguments.append(backup);
    setLogin(TestServer::user(), QStringLiteral("not-the-password"));
    const Result result = AdminFixture::run(arguments);
    QCOMPARE(result.status, 1);
    QVERIFY2(result.err.startsWith(QStringLiteral("Cannot attach to %1: ").arg(db.database())), qPrintable(result.err));
    QVERIFY2(result.err.contains(QLatin1String("Your user name and password are not defined")), qPrintable(result.err));
    // Nothing on the standard output means the command gave up at the attach, before it reported
    // any work.
    QCOMPARE(result.out, QString());
    setLogin(TestServer::user(), TestServer::password());
    QCOMPARE(everything(db.database()), before);
    QVERIFY(!QFile::exists(backup));
}

void TestAdminServer::backupRestoreAndResetOnServer()
{
    ServerDatabase db;
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("doc.bin"));
    {
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        // 13 is odd, so every run of 256 bytes holds each byte value once, zero included. The
        // surrounding block closes the file before the intake reads it.
        for (int i = 0; i < 100000; ++i)
            out.putChar(char(i * 13));
    }
    RegistrationQueries::intakeFile(db.check(), file, QStringLiteral("tanaka"));
    db.exec(QStringLiteral("insert into USER_REGISTRY (USER_NAME, USER_PASSWORD, USER_LOG_IN) values ('tanaka', 'x', 1)"));
    db.exec(QStringLiteral("insert into USER_REGISTRY (USER_NAME, USER_PASSWORD, USER_LOG_IN) values ('suzuki', 'x', 1)"));
    db.dropCheck();

    // Only the named user is freed. tanaka stays flagged on purpose, because the replace further
    // down has to meet a logged-on user.
    const Result freed = AdminFixture::run({QStringLiteral("reset-logon"), db.database(), QStringLiteral("suzuki")});
    QCOMPARE(freed.status, 0);
    QVERIFY(freed.out.endsWith(QLatin1String("Freed: suzuki")));
    QCOMPARE(db.scalar(QStringLiteral("select list(USER_NAME) from USER_REGISTRY where USER_LOG_IN = 1")).toString(),
             QStringLiteral("tanaka"));
    db.dropCheck();
    // Taken after the reset, so it matches what the backup will hold: tanaka flagged, suzuki not.
    const auto original = everything(db.database());

    // The backup file lives on the server's machine.
    const QString backup = TestServer::databasesFolder() + unique(QStringLiteral("/office-"), QStringLiteral(".fbk"));
    const Result saved = AdminFixture::run({QStringLiteral("backup"), db.database(), backup});
    QCOMPARE(saved.err, QString());
    QCOMPARE(saved.status, 0);
    QVERIFY(QFile::exists(backup));

    // The copy is given as a server address, the backup as a plain path on the server's machine;
    // restore takes the two in these different forms.
    const QString copy = TestServer::address(TestServer::databasesFolder() + unique(QStringLiteral("/copy-"), QStringLiteral(".fdb")));
    const Result restored = AdminFixture::run({QStringLiteral("restore"), backup, copy});
    QCOMPARE(restored.err, QString());
    QCOMPARE(restored.status, 0);
    QCOMPARE(everything(copy), original);

    const Result refused = AdminFixture::run({QStringLiteral("restore"), backup, copy});
    QCOMPARE(refused.status, 1);
    QVERIFY(refused.err.contains(QLatin1String("already exists")));
    // tanaka is still flagged in the copy.
    const Result loggedOn = AdminFixture::run({QStringLiteral("restore"), backup, copy, QStringLiteral("--replace")});
    QCOMPARE(loggedOn.status, 1);
    QCOMPARE(loggedOn.err, QStringLiteral("Users are flagged as logged on: tanaka; not replaced."));
    // Clears the flag in the copy only; the backup still holds tanaka as logged on.
    QCOMPARE(AdminFixture::run({QStringLiteral("reset-logon"), copy, QStringLiteral("--all")}).status, 0);
    const Result replaced = AdminFixture::run({QStringLiteral("restore"), backup, copy, QStringLiteral("--replace")});
    QCOMPARE(replaced.err, QString());
    QCOMPARE(replaced.status, 0);
    // Equal to the original again, with tanaka flagged, which proves the copy was really replaced:
    // just before, its flags were all cleared.
    QCOMPARE(everything(copy), original);
}

void TestAdminServer::migrateIntoServerDatabase()
{
    // The source is a local file in another character set, while the target is made on the server.
    OlderDatabase older(OlderDatabase::Variant::ShiftJis);
    const QString target = TestServer::address(TestServer::databasesFolder() + unique(QStringLiteral("/migrated-"), QStringLiteral(".fdb")));
    const Result result = AdminFixture::run({QStringLiteral("migrate"), older.path(), target});
    QCOMPARE(result.err, QString());
    QCOMPARE(result.status, 0);
    QVERIFY(result.out.contains(QLatin1String("  DOCUMENTS: source 1 rows, target 1 rows equal")));
    const auto rows = everything(target);
    // Counts the rows of all four tables together, the one document among them.
    QCOMPARE(rows.size(), 4);
    // A second time the target exists.
    const Result again = AdminFixture::run({QStringLiteral("migrate"), older.path(), target});
    QCOMPARE(again.status, 1);
    QCOMPARE(again.err, QStringLiteral("%1 already exists; migrate only makes a new database.").arg(target));
    // The refused second run must not have touched the target either.
    QCOMPARE(everything(target), rows);
}

// The embedded engine stays loaded until the process ends (see
// tools/admin/main.cpp).
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    TestAdminServer test;
    const int status = QTest::qExec(&test, argc, argv);
    // _exit() runs no exit handlers and doesn't flush stdio, so the last lines of the test report
    // would be lost without these two calls.
    std::fflush(stdout);
    std::fflush(stderr);
    ::_exit(status);
}

#include "TestAdminServer.moc"
