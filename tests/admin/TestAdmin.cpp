/*
 * Drives the admin commands against temporary databases and compares exit status, printed text and
 * what the databases hold afterwards. Each test fetches its rows from a _data partner, usually
 * builds an OlderDatabase of the wanted variant, changes it with plain SQL, runs a command through
 * AdminFixture and then reads the result back. The help and refused-database tests start the real
 * program, while the other command tests run in-process. Expected counts build on what a new
 * OlderDatabase holds: one user (tanaka), one document, one keyword and one note.
 */
#include "AdminFixture.h"
#include "OlderDatabase.h"

#include "admin/AdminDatabase.h"
#include "admin/SchemaScript.h"
#include "admin/Console.h"
#include "admin/ServerRefusal.h"
#include "core/AppError.h"
#include "connection/ClientDataSet.h"
#include "connection/Connection.h"
#include "data/notes/NoteQueries.h"
#include "data/registration/RegistrationQueries.h"
#include "data/search/SearchQueries.h"
#include "store/StoredFile.h"
#include "data/users/PasswordHash.h"
#include "data/users/UserQueries.h"

#include <QCryptographicHash>
#include <QDate>
#include <QFile>
#include <QRandomGenerator>

#include <QTemporaryDir>
#include <QFileInfo>
#include <QTest>

#include <cstdio>

#include <unistd.h>

using Variant = OlderDatabase::Variant;
using AdminFixture::Result;

// fumikura-admin's commands on the database variants the offices bring and
// on this program's own UTF8 database.
class TestAdmin : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs the private slots in the order declared and calls the slot with the _data
    // suffix first to fill the table. The two names must stay paired, or QFETCH finds no data.
    void serverRefusalSaysWhoMayRun_data();
    void serverRefusalSaysWhoMayRun();
    void helpReadsForEveryCommand_data();
    void helpReadsForEveryCommand();
    void wrongUseExitsTwo_data();
    void wrongUseExitsTwo();
    void checkVerdicts_data();
    void checkVerdicts();
    void checkSpeaksJapanese();
    void badDatabaseIsRefused_data();
    void badDatabaseIsRefused();
    // Tests that need nothing but the variant share one table and so run once for each of its
    // three rows.
    void logonsListsFlaggedUsers_data() { variants(); }
    void logonsListsFlaggedUsers();
    void resetLogOnFreesExactlyTheNamed_data();
    void resetLogOnFreesExactlyTheNamed();
    void upgradeKeepsOldPasswords_data() { variants(); }
    void upgradeKeepsOldPasswords();
    void upgradeRefusedWhileLoggedOn_data() { variants(); }
    void upgradeRefusedWhileLoggedOn();
    void migrateKeepsRowsNumbersAndFiles_data() { variants(); }
    void migrateKeepsRowsNumbersAndFiles();
    void migrateRefusesBadInput_data();
    void migrateRefusesBadInput();
    void backupAndRestoreGiveTheSameDatabase_data() { variants(); }
    void backupAndRestoreGiveTheSameDatabase();
    void backupAndRestoreRefuseBadInput_data();
    void backupAndRestoreRefuseBadInput();

private:
    // Kept out of the slots section, since Qt Test would otherwise call a helper without arguments
    // as a test of its own.
    static void variants();
    static void addUsers(OlderDatabase &db);
    static QStringList flagged(OlderDatabase &db);
};

// The column name "variant" is what the tests' QFETCH looks up, so renaming it means renaming it
// in each of them.
void TestAdmin::variants()
{
    QTest::addColumn<Variant>("variant");
    QTest::newRow("utf8") << Variant::Utf8Schema;
    QTest::newRow("sjis_0208") << Variant::ShiftJis;
    QTest::newRow("none") << Variant::None;
}

// Each row gives the error codes a server answer carries and whether they count as a refusal. The
// last two rows are the counter-cases: a wrong password and a missing file are errors, but sending
// the user to the administrator would be the wrong advice.
void TestAdmin::serverRefusalSaysWhoMayRun_data()
{
    QTest::addColumn<QList<qint64>>("codes");
    QTest::addColumn<bool>("refusal");
    QTest::newRow("no permission for CREATE") << QList<qint64>{335544352} << true;
    QTest::newRow("service task denied") << QList<qint64>{335544788} << true;
    QTest::newRow("insufficient service privileges") << QList<qint64>{335544790} << true;
    QTest::newRow("no privilege for the statement") << QList<qint64>{335544351, 335545094} << true;
    QTest::newRow("wrong password is no refusal") << QList<qint64>{335544472} << false;
    QTest::newRow("missing file is no refusal") << QList<qint64>{335544344, 335544734} << false;
}

// Every row uses the same message text, which itself speaks of a missing permission. The rows that
// expect no refusal therefore pass only if the decision comes from the codes and not from the
// words.
void TestAdmin::serverRefusalSaysWhoMayRun()
{
    QFETCH(QList<qint64>, codes);
    QFETCH(bool, refusal);
    const QString client = QStringLiteral("no permission for CREATE access to DATABASE /srv/a.fdb");
    const DatabaseError error(client, codes);
    const QString ja = Admin::serverRefusalText(error, QStringLiteral("restore"), Console::capturing(true));
    const QString en = Admin::serverRefusalText(error, QStringLiteral("restore"), Console::capturing(false));
    // An empty text is the sign for "not a refusal", in both languages.
    if (!refusal) {
        QVERIFY(ja.isEmpty());
        QVERIFY(en.isEmpty());
        return;
    }
    // Checked in three pieces: the opening names the refused command, the middle says who has to
    // run it, and the end repeats the server's own answer unchanged.
    QVERIFY2(ja.startsWith(QStringLiteral("エラー: サーバーが restore を断りました。")), qPrintable(ja));
    QVERIFY2(ja.contains(QStringLiteral("restore はサーバーの管理者 (SYSDBA) が実行してください")), qPrintable(ja));
    QVERIFY2(ja.endsWith(QStringLiteral("サーバーの返答: ") + client), qPrintable(ja));
    QVERIFY2(en.contains(QStringLiteral("The server's administrator (SYSDBA) must run restore")), qPrintable(en));
}

// The rows mix the three spellings "COMMAND --help", "COMMAND -h" and "help COMMAND", and both
// languages. The expected texts are fragments, so the help can grow without breaking the test as
// long as these stay.
void TestAdmin::helpReadsForEveryCommand_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("lang");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("program") << QStringList{"--help"} << "C.UTF-8"
                             << QStringList{"Usage: fumikura-admin COMMAND", "check DATABASE", "reset-logon DATABASE USER... | --all",
                                            "upgrade DATABASE", "migrate SOURCE TARGET", "backup DATABASE FILE",
                                            "restore FILE DATABASE [--replace]", "server-user NAME", "ISC_PASSWORD"};
    QTest::newRow("program, Japanese") << QStringList{"--help"} << "ja_JP.UTF-8"
                                       << QStringList{"使い方: fumikura-admin COMMAND", "コマンド行には書きません"};
    QTest::newRow("check") << QStringList{"check", "--help"} << "C.UTF-8"
                           << QStringList{"Usage: fumikura-admin check DATABASE", "Exit status 1 when"};
    QTest::newRow("upgrade") << QStringList{"upgrade", "--help"} << "C.UTF-8"
                             << QStringList{"Usage: fumikura-admin upgrade DATABASE", "Running it twice changes nothing."};
    QTest::newRow("migrate") << QStringList{"migrate", "-h"} << "C.UTF-8"
                             << QStringList{"Usage: fumikura-admin migrate SOURCE TARGET", "Never writes into SOURCE"};
    QTest::newRow("backup, Japanese") << QStringList{"backup", "--help"} << "ja_JP.UTF-8"
                                      << QStringList{"使い方: fumikura-admin backup DATABASE FILE", "Firebird 自身のバックアップ"};
    QTest::newRow("restore") << QStringList{"help", "restore"} << "en_US.UTF-8"
                             << QStringList{"Usage: fumikura-admin restore FILE DATABASE [--replace]", "as a trial"};
    QTest::newRow("server-user") << QStringList{"server-user", "--help"} << "C.UTF-8"
                                 << QStringList{"Usage: fumikura-admin server-user NAME [--server HOST[/PORT]]",
                                                "Never from the command line."};
    QTest::newRow("reset-logon, Japanese") << QStringList{"help", "reset-logon"} << "ja_JP.UTF-8"
                                           << QStringList{"ログインフラグを 0 に戻し"};
}

// Needs the real program, because the language is chosen from the environment of the process. Help
// that was asked for is a success: status 0, text on standard output and nothing on standard
// error.
void TestAdmin::helpReadsForEveryCommand()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, lang);
    QFETCH(QStringList, expected);
    QProcessEnvironment env;
    // LC_ALL overrides LANG and the other LC_ variables, so the locale of the machine running the
    // test has no influence.
    env.insert(QStringLiteral("LC_ALL"), lang);
    const Result result = AdminFixture::runProgram(arguments, env);
    QCOMPARE(result.status, 0);
    QCOMPARE(result.err, QString());
    for (const QString &text : expected)
        QVERIFY2(result.out.contains(text), qPrintable(result.out));
}

// Status 2 stands for a wrong command line, apart from the status 1 that a refused or failed
// command gives. The path /x.fdb need not exist: the arguments are judged before any database is
// looked for, otherwise these rows would end with 1.
void TestAdmin::wrongUseExitsTwo_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");
    // The empty message is contained in any text, so this row tests nothing but the status.
    QTest::newRow("nothing") << QStringList{} << "";
    QTest::newRow("unknown command") << QStringList{"frobnicate"} << "Unknown command: frobnicate";
    QTest::newRow("check without database") << QStringList{"check"} << "Usage: fumikura-admin check DATABASE";
    QTest::newRow("check with two") << QStringList{"check", "a", "b"} << "Usage: fumikura-admin check DATABASE";
    QTest::newRow("reset-logon without users") << QStringList{"reset-logon", "/x.fdb"} << "Usage: fumikura-admin reset-logon";
    // Names and --all contradict each other, so the combination is refused rather than one of them
    // being ignored.
    QTest::newRow("reset-logon with users and --all") << QStringList{"reset-logon", "/x.fdb", "a", "--all"}
                                                      << "Usage: fumikura-admin reset-logon";
}

void TestAdmin::wrongUseExitsTwo()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);
    const Result result = AdminFixture::run(arguments);
    QCOMPARE(result.status, 2);
    // Passes when the error output has the row's message or when a usage text went to standard
    // output.
    QVERIFY2(result.err.contains(message) || result.out.contains(QLatin1String("Usage:")), qPrintable(result.err));
}

// Each row names a variant, the SQL that alters it before the check, the expected exit status and
// fragments of the report. Warnings leave the database usable with status 0; a single error makes
// it 1. The "as made" rows pin down the unaltered variants, which the later rows then change in
// one respect.
void TestAdmin::checkVerdicts_data()
{
    QTest::addColumn<Variant>("variant");
    QTest::addColumn<QStringList>("change");
    QTest::addColumn<int>("status");
    QTest::addColumn<QStringList>("expected");
    // The database is marked as keeping hashes while its one user still has a clear-text password.
    // Both are reported and the verdict stays usable, because a log-on accepts such a password and
    // re-stores it as a hash.
    QTest::newRow("utf8 as made") << Variant::Utf8Schema << QStringList{} << 0
                                  << QStringList{"Character set UTF8", "Password form: hashes",
                                                 "Clear-text passwords: 1 of 1 users", "DOCUMENTS.FILE_NAME VARCHAR(500): OK",
                                                 "USER_REGISTRY.USER_PASSWORD VARCHAR(255): OK",
                                                 "Users flagged as logged on: none",
                                                 "1 documents, 1 keywords, 1 notes, stored files 0 bytes in all",
                                                 "Verdict: usable"};
    QTest::newRow("sjis_0208 as made") << Variant::ShiftJis << QStringList{} << 0
                                       << QStringList{"Character set SJIS_0208 (read and written as code page 932)",
                                                      "DOCUMENTS.REGISTERED_DATE VARCHAR(10): OK (dates kept as \"yyyy/mm/dd\" texts)",
                                                      "warning DOCUMENTS.FILE_NAME VARCHAR(255): 500 characters expected",
                                                      "USER_REGISTRY.USER_NAME CHAR(20)",
                                                      "USER_REGISTRY.USER_PASSWORD VARCHAR(20): holds clear-text passwords (older form)",
                                                      "USER_REGISTRY.USER_LOG_IN CHAR(1): OK",
                                                      "Password form: clear text", "Verdict: usable (9 warnings)"};
    // The verdict's fragment stops at the bracket, so the number of warnings is left open for this
    // variant.
    QTest::newRow("none as made") << Variant::None << QStringList{} << 0
                                  << QStringList{"Character set NONE", "DOCUMENTS.REGISTERED_DATE DATE: OK",
                                                 "USER_REGISTRY.USER_LOG_IN SMALLINT: OK", "Verdict: usable ("};
    QTest::newRow("utf8 with a user logged on") << Variant::Utf8Schema << QStringList{"update USER_REGISTRY set USER_LOG_IN = 1"} << 0
                                                << QStringList{"Users flagged as logged on: tanaka", "Verdict: usable"};
    // Without the trigger new documents would get no ID. That is an error and not a warning,
    // though every existing row can still be read.
    QTest::newRow("sjis_0208 without its numbering trigger") << Variant::ShiftJis << QStringList{"drop trigger DOCUMENTS_BI"} << 1
                                                             << QStringList{"error DOCUMENTS.ID: nothing numbers new rows",
                                                                            "Verdict: the program cannot work on it (1 errors"};
    QTest::newRow("none without a note title") << Variant::None << QStringList{"alter table MEMO drop TITLE"} << 1
                                               << QStringList{"error MEMO.TITLE: missing", "Verdict: the program cannot work on it"};
    // The column is dropped and added again because Firebird does not shorten a VARCHAR in place.
    // A date kept as "yyyy/mm/dd" needs 10 characters, so 8 cannot hold one.
    QTest::newRow("sjis_0208 with a short date text") << Variant::ShiftJis
                                                     << QStringList{"alter table KEY_WORDS drop TS", "alter table KEY_WORDS add TS varchar(8)"}
                                                     << 1 << QStringList{"error KEY_WORDS.TS VARCHAR(8): a DATE or a text of 10"};
    // Writes by hand the property that UserQueries::passwordForm reads. The form then counts as
    // hashes, but the password column still has 20 characters, so a stored hash would not fit.
    QTest::newRow("sjis_0208 marked as hashes, column too short")
        << Variant::ShiftJis
        << QStringList{"create table FUMIKURA_PROPERTIES (PROPERTY_NAME varchar(63) not null primary key, PROPERTY_VALUE varchar(255))",
                       "insert into FUMIKURA_PROPERTIES values ('PASSWORD_FORM', 'HASH')"}
        << 1 << QStringList{"error USER_REGISTRY.USER_PASSWORD VARCHAR(20): too narrow for a hash", "Password form: hashes"};
    // The insert succeeds because this variant has no unique key on the user name. The doubled
    // name adds one warning to the 9 of the unaltered variant, hence 10, and the status stays 0.
    QTest::newRow("sjis_0208 with a name twice") << Variant::ShiftJis
                                                << QStringList{"insert into USER_REGISTRY (USER_NAME, USER_PASSWORD) values ('tanaka', 'x')"}
                                                << 0 << QStringList{"warning User names registered twice: tanaka", "Verdict: usable (10 warnings)"};
    // The report goes on after finding a table missing and counts its rows as 0 instead of
    // stopping at the first error.
    QTest::newRow("none without the keyword table") << Variant::None << QStringList{"drop table KEY_WORDS"} << 1
                                                    << QStringList{"error Table KEY_WORDS is missing", "1 documents, 0 keywords"};
}

// A verdict is the command's regular output even when it is a bad one, so the error output must be
// empty in rows with status 1 as well.
void TestAdmin::checkVerdicts()
{
    QFETCH(Variant, variant);
    QFETCH(QStringList, change);
    QFETCH(int, status);
    QFETCH(QStringList, expected);
    OlderDatabase db(variant);
    // Applied over the fixture's own connection before the command runs, so the command meets the
    // altered database.
    for (const QString &sql : change)
        AdminFixture::exec(db.connection(), sql);
    const Result result = AdminFixture::run({QStringLiteral("check"), db.path()});
    QCOMPARE(result.err, QString());
    for (const QString &text : expected)
        QVERIFY2(result.out.contains(text), qPrintable(QStringLiteral("missing \"%1\" in:\n%2").arg(text, result.out)));
    // Compared after the texts, so that a wrong verdict first fails with the whole report printed.
    QCOMPARE(result.status, status);
}

// The same variant as the "sjis_0208 as made" row: the language changes the words but not the
// findings, again 9 warnings.
void TestAdmin::checkSpeaksJapanese()
{
    OlderDatabase db(Variant::ShiftJis);
    const Result result = AdminFixture::run({QStringLiteral("check"), db.path()}, true);
    QCOMPARE(result.status, 0);
    QVERIFY2(result.out.contains(QStringLiteral("文字セット SJIS_0208 (コードページ 932 として読み書きします)")), qPrintable(result.out));
    QVERIFY2(result.out.contains(QStringLiteral("パスワードの形式: 平文")), qPrintable(result.out));
    QVERIFY2(result.out.contains(QStringLiteral("判定: 使えます (警告 9 件)")), qPrintable(result.out));
}

// Two rows for each of three commands, six in all. The message for the foreign database lists all
// four tables, since its one table, CUSTOMERS, is none of them.
void TestAdmin::badDatabaseIsRefused_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("which");
    QTest::addColumn<QString>("message");
    for (const char *command : {"check", "logons", "reset-logon"}) {
        QTest::addRow("%s, missing", command) << command << "missing" << "No database at ";
        QTest::addRow("%s, another application's", command) << command << "foreign"
                                                          << "is not a document database (no table DOCUMENTS, KEY_WORDS, USER_REGISTRY, MEMO)";
    }
}

void TestAdmin::badDatabaseIsRefused()
{
    QFETCH(QString, command);
    QFETCH(QString, which);
    QFETCH(QString, message);
    QTemporaryDir dir;
    const QString path = which == QLatin1String("missing") ? dir.filePath(QStringLiteral("none.fdb"))
                                                           : AdminFixture::createForeignDatabase(dir.path());
    const QByteArray before = which == QLatin1String("missing") ? QByteArray() : QByteArray("exists");
    QStringList arguments{command, path};
    // Without a name or --all, reset-logon would end with a usage error and status 2 before it
    // looked at the database.
    if (command == QLatin1String("reset-logon"))
        arguments.append(QStringLiteral("--all"));
    // The program itself: its exit status and what it writes where.
    const Result result = AdminFixture::runProgram(arguments);
    QCOMPARE(result.status, 1);
    QVERIFY2(result.err.contains(message), qPrintable(result.err));
    // Nothing may reach standard output, so a script that reads it does not take an error for a
    // result.
    QCOMPARE(result.out, QString());
    // A missing database must still be missing afterwards: a mistyped path must not leave a new
    // file behind. The foreign one must still be there.
    QCOMPARE(QFile::exists(path), which != QLatin1String("missing"));
}

// Leaves three users. The update has no condition, which is enough because the new database holds
// tanaka alone; the other two are inserted after it so that their own flags stand.
void TestAdmin::addUsers(OlderDatabase &db)
{
    // tanaka and suzuki flagged, sato not.
    AdminFixture::exec(db.connection(), QStringLiteral("update USER_REGISTRY set USER_LOG_IN = 1"));
    // The character ① exists in code page 932 but not in JIS X 0208, so a name holding it shows
    // whether the SJIS_0208 variant is really read and written as code page 932.
    AdminFixture::exec(db.connection(), QStringLiteral("insert into USER_REGISTRY (USER_NAME, USER_PASSWORD, NAME, USER_LOG_IN) "
                                                       "values ('suzuki', 'pw', '鈴木①', 1)"));
    AdminFixture::exec(db.connection(), QStringLiteral("insert into USER_REGISTRY (USER_NAME, USER_PASSWORD, NAME, USER_LOG_IN) "
                                                       "values ('sato', 'pw', '佐藤', 0)"));
}

// The flag is a CHAR(1) in one variant and a number in another; toInt() reads both. A null flag
// gives 0 and counts as not logged on. Sorting by name lets callers compare with a fixed list.
QStringList TestAdmin::flagged(OlderDatabase &db)
{
    QStringList names;
    for (const auto &row : AdminFixture::rows(db.connection(), QStringLiteral("select USER_NAME, USER_LOG_IN from USER_REGISTRY "
                                                                             "order by USER_NAME"))) {
        if (row.at(1).toInt() != 0)
            names.append(row.at(0).toString());
    }
    return names;
}

// The empty case comes first, while tanaka is still the one user and not flagged. After addUsers
// the list must name the two flagged users and leave out sato.
void TestAdmin::logonsListsFlaggedUsers()
{
    QFETCH(Variant, variant);
    OlderDatabase db(variant);
    const Result none = AdminFixture::run({QStringLiteral("logons"), db.path()});
    QCOMPARE(none.status, 0);
    QCOMPARE(none.out, QStringLiteral("No user is flagged as logged on."));
    addUsers(db);
    const Result result = AdminFixture::run({QStringLiteral("logons"), db.path()}, true);
    QCOMPARE(result.status, 0);
    // Sorted by name and not by insertion: suzuki was added after tanaka but is listed first. The
    // names with ①, ㈱ and a full-width space must come through in each character set.
    QCOMPARE(result.out, QStringLiteral("ログイン中のユーザー (2 人):\n  suzuki\t鈴木①\n  tanaka\t田中　太郎㈱"));
}

// Four cases for each of the three variants, twelve rows. The "said" column is the complete output
// and not a fragment, so both the wording and the order of names are fixed.
void TestAdmin::resetLogOnFreesExactlyTheNamed_data()
{
    QTest::addColumn<Variant>("variant");
    QTest::addColumn<QStringList>("users");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("said");
    QTest::addColumn<QStringList>("stillFlagged");
    const std::pair<const char *, Variant> all[] = {
        {"utf8", Variant::Utf8Schema}, {"sjis_0208", Variant::ShiftJis}, {"none", Variant::None}};
    for (const auto &[name, variant] : all) {
        QTest::addRow("%s, one of two", name) << variant << QStringList{"tanaka"} << 0
                                              << "Setting the log-on flag back to 0 for: tanaka\nFreed: tanaka"
                                              << QStringList{"suzuki"};
        // --all picks the flagged users and sorts them; sato, whose flag is already 0, is not
        // mentioned.
        QTest::addRow("%s, --all", name) << variant << QStringList{"--all"} << 0
                                         << "Setting the log-on flag back to 0 for: suzuki, tanaka\nFreed: suzuki, tanaka"
                                         << QStringList{};
        // A registered user who is not flagged is reported but is no failure. The status stays 0
        // and suzuki, named in the same call, is still freed.
        QTest::addRow("%s, one not flagged", name) << variant << QStringList{"sato", "suzuki"} << 0
                                                   << "sato is not flagged as logged on.\n"
                                                      "Setting the log-on flag back to 0 for: suzuki\nFreed: suzuki"
                                                   << QStringList{"tanaka"};
        // One unknown name stops the whole call: tanaka is registered and flagged, yet keeps the
        // flag. "Tanaka" counts as unknown because the comparison respects upper and lower case.
        QTest::addRow("%s, one not registered", name) << variant << QStringList{"tanaka", "nobody", "Tanaka"} << 1
                                                      << "Not registered: nobody, Tanaka. Nothing was changed."
                                                      << QStringList{"suzuki", "tanaka"};
    }
}

void TestAdmin::resetLogOnFreesExactlyTheNamed()
{
    QFETCH(Variant, variant);
    QFETCH(QStringList, users);
    QFETCH(int, status);
    QFETCH(QString, said);
    QFETCH(QStringList, stillFlagged);
    OlderDatabase db(variant);
    addUsers(db);
    const Result result = AdminFixture::run(QStringList{QStringLiteral("reset-logon"), db.path()} + users);
    QCOMPARE(result.status, status);
    // The answer is expected on standard output when the call succeeds and in the error output
    // when it is refused.
    QCOMPARE(status == 0 ? result.out : result.err, said);
    // Read from the table itself, so that the command's own report is not the sole evidence.
    QCOMPARE(flagged(db), stillFlagged);
}

namespace {

// Gives the name and type text of each column of FUMIKURA_PROPERTIES. If the table does not exist,
// value() supplies an empty list and so the result is empty too; a caller comparing two databases
// has to rule that out separately.
QList<QStringList> propertiesColumns(Connection &connection)
{
    QList<QStringList> columns;
    const Admin::Shape shape = Admin::readShape(connection);
    for (const Admin::ColumnInfo &info : shape.tables.value(QStringLiteral("FUMIKURA_PROPERTIES")))
        columns.append({info.column, info.typeText()});
    return columns;
}

} // namespace

// Checks that a password chosen before the upgrade still logs its user on afterwards. The second
// user's password holds a space and a character outside JIS X 0208, so trimming or a lossy
// conversion before hashing would lock that user out.
void TestAdmin::upgradeKeepsOldPasswords()
{
    QFETCH(Variant, variant);
    OlderDatabase db(variant);
    AdminFixture::exec(db.connection(), QStringLiteral("insert into USER_REGISTRY (USER_NAME, USER_PASSWORD, NAME, USER_LOG_IN) "
                                                       "values ('suzuki', 'pass word①', '鈴木', 0)"));
    const Result result = AdminFixture::run({QStringLiteral("upgrade"), db.path()});
    QCOMPARE(result.err, QString());
    QCOMPARE(result.status, 0);
    // The UTF8 schema already has the wide password column and the properties table, so the two
    // steps that change the schema must be announced for the other variants and not for this one.
    const bool older = variant != Variant::Utf8Schema;
    // Two passwords: the fixture's tanaka and the suzuki inserted above.
    QVERIFY2(result.out.contains(QLatin1String("re-store 2 clear-text password(s) as hashes")), qPrintable(result.out));
    QCOMPARE(result.out.contains(QLatin1String("widen USER_REGISTRY.USER_PASSWORD from VARCHAR(20) to VARCHAR(255)")), older);
    QCOMPARE(result.out.contains(QLatin1String("create the table FUMIKURA_PROPERTIES")), older);
    QVERIFY(result.out.contains(QLatin1String("Done: 2 password(s) stored as hashes")));
    // Passwords are never printed.
    QVERIFY(!result.out.contains(QLatin1String("himitsu")) && !result.out.contains(QStringLiteral("pass word①")));

    // The command has changed the tables over a connection of its own. Closing this one makes the
    // reads below start from a new attachment instead of what it held before.
    db.connection().close();
    Connection &connection = db.connection();
    const auto stored = AdminFixture::rows(connection, QStringLiteral("select USER_NAME, USER_PASSWORD from USER_REGISTRY order by USER_NAME"));
    QCOMPARE(stored.size(), 2);
    for (const auto &row : stored)
        QVERIFY2(PasswordHash::isHash(row.at(1).toString()), qPrintable(row.at(0).toString()));
    // RDB$CHARACTER_LENGTH counts characters. The byte length would depend on the character set,
    // since Firebird reserves four bytes for each UTF8 character, and could not be compared with
    // 255 in every variant.
    QCOMPARE(AdminFixture::scalar(connection, QStringLiteral("select RDB$CHARACTER_LENGTH from RDB$RELATION_FIELDS rf join RDB$FIELDS f "
                                                             "on f.RDB$FIELD_NAME = rf.RDB$FIELD_SOURCE where rf.RDB$RELATION_NAME = "
                                                             "'USER_REGISTRY' and rf.RDB$FIELD_NAME = 'USER_PASSWORD'")).toInt(),
             255);
    // The record as schema.sql makes it.
    OlderDatabase reference(Variant::Utf8Schema);
    // An upgraded older database must end up with the same columns as one made new, or later code
    // would have to tell the two apart.
    QCOMPARE(propertiesColumns(connection), propertiesColumns(reference.connection()));
    // Needed beside the comparison above, because two databases that both lack the table would
    // compare equal as two empty lists.
    QVERIFY(!propertiesColumns(connection).isEmpty());
    QCOMPARE(UserQueries::passwordForm(connection), UserQueries::PasswordForm::Hashed);
    // logOn judges the password before it looks at the flag, so a wrong one gives this answer
    // whatever the flag says.
    QCOMPARE(UserQueries::logOn(connection, QStringLiteral("tanaka"), QStringLiteral("wrong")), UserQueries::LogOn::WrongNameOrPassword);
    QCOMPARE(UserQueries::logOn(connection, QStringLiteral("tanaka"), QStringLiteral("himitsu")), UserQueries::LogOn::LoggedOn);
    QCOMPARE(UserQueries::logOn(connection, QStringLiteral("suzuki"), QStringLiteral("pass word①")), UserQueries::LogOn::LoggedOn);
    // The two log-ons above set the flags to 1, and upgrade refuses to run while a user is
    // flagged. Both are set back before the second run.
    UserQueries::logOff(connection, QStringLiteral("tanaka"));
    UserQueries::logOff(connection, QStringLiteral("suzuki"));

    // Twice changes nothing.
    const Result again = AdminFixture::run({QStringLiteral("upgrade"), db.path()});
    QCOMPARE(again.status, 0);
    QCOMPARE(again.out, QStringLiteral("The database already keeps password hashes; nothing to change."));
    // The stored texts themselves are compared: a second hashing of the hashes would still look
    // like hashes but would match no password. The log-ons in between leave them alone too, since
    // logOn re-stores clear-text passwords only.
    QCOMPARE(AdminFixture::rows(connection, QStringLiteral("select USER_NAME, USER_PASSWORD from USER_REGISTRY order by USER_NAME")), stored);
}

// With tanaka flagged, the command must stop before its first change. Data and schema are both
// checked, as a widened column or a new table would also be a change.
void TestAdmin::upgradeRefusedWhileLoggedOn()
{
    QFETCH(Variant, variant);
    OlderDatabase db(variant);
    AdminFixture::exec(db.connection(), QStringLiteral("update USER_REGISTRY set USER_LOG_IN = 1"));
    const auto before = AdminFixture::rows(db.connection(), QStringLiteral("select USER_PASSWORD from USER_REGISTRY"));
    const Admin::Shape shapeBefore = Admin::readShape(db.connection());
    const Result result = AdminFixture::run({QStringLiteral("upgrade"), db.path()}, true);
    QCOMPARE(result.status, 1);
    QVERIFY2(result.err.startsWith(QStringLiteral("ログイン中のユーザーがいます: tanaka。")), qPrintable(result.err));
    QCOMPARE(result.out, QString());
    QCOMPARE(AdminFixture::rows(db.connection(), QStringLiteral("select USER_PASSWORD from USER_REGISTRY")), before);
    const Admin::Shape shapeAfter = Admin::readShape(db.connection());
    // Compared with the state before and not with "no such table", because the UTF8 variant has
    // the table from the start.
    QCOMPARE(shapeAfter.hasTable(QStringLiteral("FUMIKURA_PROPERTIES")), shapeBefore.hasTable(QStringLiteral("FUMIKURA_PROPERTIES")));
    QCOMPARE(shapeAfter.column(QStringLiteral("USER_REGISTRY"), QStringLiteral("USER_PASSWORD"))->charLength,
             shapeBefore.column(QStringLiteral("USER_REGISTRY"), QStringLiteral("USER_PASSWORD"))->charLength);
}

namespace {

// Fills the file with pseudo-random bytes and returns them for a later comparison. The generator
// starts from the given seed, so each run writes the same content and a failure can be repeated.
// All byte values can occur, zero bytes included, and a size of 0 gives an empty file.
QByteArray writeFile(const QString &path, int size, quint32 seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator random(seed);
    for (int i = 0; i < size; ++i)
        bytes[i] = char(random.bounded(256));
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
    return bytes;
}

// What a search shows, in a form both databases give alike: dates as
// dates whichever way the column keeps them.
QList<QStringList> shown(ClientDataSet &result)
{
    QList<QStringList> rows;
    for (int row = 0; row < result.recordCount(); ++row) {
        QStringList values;
        for (const QString &column : result.columnNames()) {
            QVariant value = result.value(row, column);
            // A text that reads as a date in full is turned into one: "2020/04/01" from an older
            // database and a DATE column from the new one both end as 2020-04-01. Other texts fail
            // the parse and stay as they are.
            if (value.typeId() == QMetaType::QString) {
                const QDate date = QDate::fromString(value.toString(), QStringLiteral("yyyy/MM/dd"));
                if (date.isValid())
                    value = date;
            }
            // With the column name in front of each value, a renamed or reordered column shows up
            // as a difference as well.
            values.append(column + QLatin1Char('=') + (value.typeId() == QMetaType::QDate ? value.toDate().toString(Qt::ISODate) : value.toString()));
        }
        rows.append(values);
    }
    return rows;
}

// The cast to octets returns the stored bytes without conversion to the connection's character
// set, so the encoding and the line ends can be compared exactly.
QByteArray rawText(Connection &connection, const QString &table, const QString &column, const QString &key, int id)
{
    return AdminFixture::scalar(connection, QStringLiteral("select cast(%1 as varchar(8000) character set octets) from %2 where %3 = %4")
                                                .arg(column, table, key)
                                                .arg(id))
        .toByteArray();
}

} // namespace

// Copies a filled source into a new database and compares both sides: the command's own report,
// raw table content, what the searches show, the stored files, the log-on, and finally the
// numbering of new rows. Rows are added to the target only after these comparisons, because they
// would change the counts and the search results.
void TestAdmin::migrateKeepsRowsNumbersAndFiles()
{
    QFETCH(Variant, variant);
    OlderDatabase db(variant);
    QTemporaryDir dir;
    Connection &source = db.connection();
    // Two stored files (one of several segments), an empty one, a second
    // user flagged as logged on, a keyword and a note more.
    QMap<int, QByteArray> files;
    for (int i = 0; i < 3; ++i) {
        const QString path = dir.filePath(QStringLiteral("文書") + QString::number(i) + QStringLiteral("①.bin"));
        // Sizes 200000, 1 and 0 bytes, 200001 in all, each with its own seed so that two files
        // exchanged by mistake would be noticed.
        const QByteArray bytes = writeFile(path, i == 0 ? 200000 : i == 1 ? 1 : 0, quint32(i + 1));
        // Keyed by the document number that the intake returns. Numbers rise, so the map's first
        // entry is the large file and its last key the newest document.
        files.insert(RegistrationQueries::intakeFile(source, path, QStringLiteral("tanaka")), bytes);
    }
    RegistrationQueries::insertKeyword(source, files.firstKey(), QStringLiteral("見積～"), QStringLiteral("tanaka"), QDate(2021, 5, 6));
    NoteQueries::insertNote(source, QStringLiteral("議事録①"), QStringLiteral("一\n二"), QStringLiteral("tanaka"));
    // The one flagged user of the source, who accounts for the single flag the report says it set
    // to 0.
    AdminFixture::exec(source, QStringLiteral("insert into USER_REGISTRY (USER_NAME, USER_PASSWORD, NAME, USER_LOG_IN) "
                                              "values ('suzuki', 'pw', '鈴木', 1)"));
    // Taken before the command runs and compared at the very end, to show that the source kept its
    // clear-text passwords and its flag.
    const auto sourceUsers = AdminFixture::rows(source, QStringLiteral("select USER_NAME, USER_PASSWORD, USER_LOG_IN from USER_REGISTRY order by USER_NAME"));

    const QString targetPath = dir.filePath(QStringLiteral("new.fdb"));
    const Result result = AdminFixture::run({QStringLiteral("migrate"), db.path(), targetPath});
    QCOMPARE(result.err, QString());
    QCOMPARE(result.status, 0);
    // Each count is the fixture's one row plus what was added above: one user, three documents,
    // one keyword and one note. The empty file is included in the 3 stored files and adds nothing
    // to the bytes.
    for (const QString &line : {QStringLiteral("  USER_REGISTRY: source 2 rows, target 2 rows equal"),
                                QStringLiteral("  DOCUMENTS: source 4 rows, target 4 rows equal"),
                                QStringLiteral("  KEY_WORDS: source 2 rows, target 2 rows equal"),
                                QStringLiteral("  MEMO: source 2 rows, target 2 rows equal"),
                                QStringLiteral("Done: all 3 stored files (200,001 bytes) equal; 2 password(s) hashed, 1 log-on flag(s) set to 0.")})
        QVERIFY2(result.out.contains(line), qPrintable(result.out));
    QVERIFY(!result.out.contains(QLatin1String("himitsu")) && !result.out.contains(QLatin1String("pw")));
    // Worked out from the bytes kept in memory, so the checksum in the report is tested against
    // the file as it was taken in and not against either database.
    const QString firstSha = QString::fromLatin1(QCryptographicHash::hash(files.first(), QCryptographicHash::Sha256).toHex());
    QVERIFY2(result.out.contains(QStringLiteral("    %1\t200000\t%2 equal").arg(files.firstKey()).arg(firstSha)), qPrintable(result.out));

    Connection target(QStringLiteral("target"));
    target.params().setValue(QStringLiteral("Database"), targetPath);
    target.params().setValue(QStringLiteral("User_Name"), QStringLiteral("SYSDBA"));
    target.open();
    QCOMPARE(target.characterSet(), QStringLiteral("UTF8"));

    // The same rows for the three searches and the note search.
    const auto search = [&](const QString &database, const SearchQueries::SearchStatement &statement) {
        // A fresh dataset for each call, set to the path passed in, so that the same statement can
        // run on source and target in turn.
        ClientDataSet set;
        set.connectionParams().setValue(QStringLiteral("Database"), database);
        set.connectionParams().setValue(QStringLiteral("User_Name"), QStringLiteral("SYSDBA"));
        SearchQueries::openSearch(set, statement);
        return shown(set);
    };
    using SearchQueries::KeywordMode;
    // The characters ～ and － are ones that code page 932 and other Shift-JIS tables map to
    // different Unicode characters, so a search that finds them in both databases proves that the
    // same mapping was used. Document 1 is dated 2020-04-01, the upper end of the first date
    // range. The statements are built once, so both sides search for the same current date.
    const QList<SearchQueries::SearchStatement> searches = {
        SearchQueries::keywordSearchAsScan(QStringLiteral("①～－"), QStringLiteral("見積"), {}, KeywordMode::Or),
        SearchQueries::keywordSearchAsScan(QStringLiteral("－"), QStringLiteral("～"), {}, KeywordMode::And),
        SearchQueries::attributeSearchAsScan({}, {}, QDate(2020, 3, 1), QDate(2020, 4, 1)),
        SearchQueries::attributeSearchAsScan(QStringLiteral("文書"), QStringLiteral("tanaka"), QDate::currentDate(),
                                             QDate::currentDate()),
        SearchQueries::numberSearch(1, 100),
    };
    for (const auto &statement : searches) {
        const auto before = search(db.path(), statement);
        // Two empty results would also be equal, so a search that finds nothing in the source is a
        // failure of the test itself.
        QVERIFY2(!before.isEmpty(), qPrintable(statement.text()));
        QCOMPARE(search(targetPath, statement), before);
    }
    const auto notes = [&](const QString &database, const QStringList &words) {
        ClientDataSet set;
        set.connectionParams().setValue(QStringLiteral("Database"), database);
        set.connectionParams().setValue(QStringLiteral("User_Name"), QStringLiteral("SYSDBA"));
        NoteQueries::searchByTitle(set, words);
        return shown(set);
    };
    for (const QStringList &words : {QStringList{QStringLiteral("①")}, QStringList{QStringLiteral("知らせ")}}) {
        const auto before = notes(db.path(), words);
        QVERIFY(!before.isEmpty());
        QCOMPARE(notes(targetPath, words), before);
    }

    // Stored files byte for byte; text blobs with their CR LF.
    for (auto it = files.constBegin(); it != files.constEnd(); ++it) {
        const QString restored = dir.filePath(QStringLiteral("restored.bin"));
        // All rounds write to the same name. Removing the previous file makes sure that the bytes
        // read below come from this round.
        QFile::remove(restored);
        StoredFile stored(target, it.key());
        // An empty file is kept as a document without bytes. There is nothing to write out, so the
        // round ends here.
        if (it->isEmpty()) {
            QVERIFY(!stored.hasBytes());
            continue;
        }
        stored.writeTo(restored);
        QFile file(restored);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), it.value());
    }
    // The text must have become UTF-8 while keeping both characters of the CR LF; a conversion
    // that normalised line ends would lose one.
    QCOMPARE(rawText(target, QStringLiteral("DOCUMENTS"), QStringLiteral("TEXT_FILE"), QStringLiteral("ID"), 1),
             QStringLiteral("一行目①\r\n二行目～").toUtf8());
    QCOMPARE(rawText(target, QStringLiteral("MEMO"), QStringLiteral("MEMO"), QStringLiteral("INPUTNO"), 1),
             QStringLiteral("本文㈱\r\n～　").toUtf8());
    // Some older databases keep this date as a text. The target must give back the same day
    // whichever kind the source had.
    QCOMPARE(AdminFixture::scalar(target, QStringLiteral("select REGISTERED_DATE from DOCUMENTS where ID = 1")).toDate(), QDate(2020, 4, 1));
    QCOMPARE(AdminFixture::scalar(target, QStringLiteral("select TS from KEY_WORDS where KEY_WORD = '見積～'")).toDate(), QDate(2021, 5, 6));

    // Passwords hashed, flags 0; the old password logs on.
    for (const auto &row : AdminFixture::rows(target, QStringLiteral("select USER_PASSWORD, USER_LOG_IN from USER_REGISTRY"))) {
        // A look at each row, not just at the form the database claims to have: passwordForm reads
        // the property alone.
        QVERIFY(PasswordHash::isHash(row.at(0).toString()));
        QCOMPARE(row.at(1).toInt(), 0);
    }
    QCOMPARE(UserQueries::passwordForm(target), UserQueries::PasswordForm::Hashed);
    // Succeeds only if the copied hash matches the old password and the flag was really set to 0,
    // since logOn answers AlreadyLoggedOn for a flag of 1.
    QCOMPARE(UserQueries::logOn(target, QStringLiteral("tanaka"), QStringLiteral("himitsu")), UserQueries::LogOn::LoggedOn);

    // Numbering continues after the copied numbers.
    const int lastId = files.lastKey();
    const QString next = dir.filePath(QStringLiteral("next.txt"));
    writeFile(next, 10, 9);
    // The copied documents keep their numbers, so the target's numbering has to be moved on past
    // them. Had it started afresh, this intake would get or collide with a number already in use.
    QCOMPARE(RegistrationQueries::intakeFile(target, next, QStringLiteral("tanaka")), lastId + 1);
    RegistrationQueries::insertKeyword(target, lastId + 1, QStringLiteral("次"), QStringLiteral("tanaka"), QDate::currentDate());
    // The two copied keywords hold 1 and 2, so the next one is 3. The notes below follow the same
    // count.
    QCOMPARE(AdminFixture::scalar(target, QStringLiteral("select KEYWORD_NO from KEY_WORDS where KEY_WORD = '次'")).toInt(), 3);
    NoteQueries::insertNote(target, QStringLiteral("次"), QStringLiteral("x"), QStringLiteral("tanaka"));
    QCOMPARE(AdminFixture::scalar(target, QStringLiteral("select max(INPUTNO) from MEMO")).toInt(), 3);

    // The source as it was.
    QCOMPARE(AdminFixture::rows(source, QStringLiteral("select USER_NAME, USER_PASSWORD, USER_LOG_IN from USER_REGISTRY order by USER_NAME")),
             sourceUsers);
    // Still 4: the fixture's document and three intakes. The one added after the migration went to
    // the target.
    QCOMPARE(AdminFixture::scalar(source, QStringLiteral("select count(*) from DOCUMENTS")).toInt(), 4);
}

// Each row names a situation that the test body sets up, together with the message expected for
// it. The strings in "which" are matched there one by one, and the last case falls through to the
// final else.
void TestAdmin::migrateRefusesBadInput_data()
{
    QTest::addColumn<QString>("which");
    QTest::addColumn<QString>("message");
    QTest::newRow("existing target") << "existing target" << "already exists; migrate only makes a new database.";
    QTest::newRow("missing source") << "missing source" << "No database at ";
    QTest::newRow("another application's source") << "foreign source" << "is not a document database";
    // The message has to name the table, the row and the text it stumbled on, so that the entry
    // can be corrected in the source.
    QTest::newRow("a date text that is no date") << "bad date" << "DOCUMENTS (ID = 1): TS \"2020/13/45\" is not a date. Nothing was made.";
    // The check command accepts the same state with a warning. Migration refuses it, as it would
    // otherwise have to decide which of the two rows is the user.
    QTest::newRow("a user name twice") << "name twice" << "registers the user name(s) tanaka twice";
    QTest::newRow("a column missing") << "missing column" << "lacks the column(s) MEMO.TITLE (see check). Nothing was made.";
}

void TestAdmin::migrateRefusesBadInput()
{
    QFETCH(QString, which);
    QFETCH(QString, message);
    // This variant allows the wrong states the rows need: it keeps dates as texts, so "2020/13/45"
    // can be stored, and it accepts a user name twice.
    OlderDatabase db(Variant::ShiftJis);
    QTemporaryDir dir;
    QString sourcePath = db.path();
    const QString targetPath = dir.filePath(QStringLiteral("new.fdb"));
    QByteArray targetBefore;
    if (which == QLatin1String("existing target")) {
        // Not a database but 1000 arbitrary bytes; an existing file of any kind must stop the
        // command.
        targetBefore = writeFile(targetPath, 1000, 5);
    } else if (which == QLatin1String("missing source")) {
        sourcePath = dir.filePath(QStringLiteral("none.fdb"));
    } else if (which == QLatin1String("foreign source")) {
        sourcePath = AdminFixture::createForeignDatabase(dir.path());
    } else if (which == QLatin1String("bad date")) {
        AdminFixture::exec(db.connection(), QStringLiteral("update DOCUMENTS set TS = '2020/13/45'"));
    } else if (which == QLatin1String("name twice")) {
        AdminFixture::exec(db.connection(), QStringLiteral("insert into USER_REGISTRY (USER_NAME, USER_PASSWORD) values ('tanaka', 'x')"));
    } else {
        AdminFixture::exec(db.connection(), QStringLiteral("alter table MEMO drop TITLE"));
    }
    const Result result = AdminFixture::run({QStringLiteral("migrate"), sourcePath, targetPath});
    QCOMPARE(result.status, 1);
    QVERIFY2(result.err.contains(message), qPrintable(result.err));
    // An empty targetBefore means that there was no target file, and then the refusal must not
    // leave one, not even half made. Otherwise the existing file must be unchanged to the byte.
    if (targetBefore.isEmpty()) {
        QVERIFY(!QFile::exists(targetPath));
    } else {
        QFile file(targetPath);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), targetBefore);
    }
}

namespace {

// Every row of the four tables, stored files and text blocks included.
QList<QList<QVariant>> everything(const QString &path)
{
    Connection connection(QStringLiteral("dump"));
    connection.params().setValue(QStringLiteral("Database"), path);
    connection.params().setValue(QStringLiteral("User_Name"), QStringLiteral("SYSDBA"));
    QList<QList<QVariant>> all;
    // Each query sorts by the table's identifying column. Without it the row order could differ
    // between a database and its restored copy, and equal contents would compare as different.
    for (const QString &sql : {QStringLiteral("select * from USER_REGISTRY order by USER_NAME"),
                               QStringLiteral("select * from DOCUMENTS order by ID"),
                               QStringLiteral("select * from KEY_WORDS order by KEYWORD_NO"),
                               QStringLiteral("select * from MEMO order by INPUTNO")})
        all += AdminFixture::rows(connection, sql);
    // Added as a last row of its own, so that a copy restored in another character set compares as
    // different even if its texts read alike.
    all.append({connection.characterSet()});
    return all;
}

} // namespace

// Follows one database through backup, restore into a new file, a refused restore, a refused
// replacement and a successful one. After each step everything() shows whether the copy equals the
// original, or the changed state that had to be kept.
void TestAdmin::backupAndRestoreGiveTheSameDatabase()
{
    QFETCH(Variant, variant);
    OlderDatabase db(variant);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("文書.bin"));
    writeFile(file, 300000, 7);
    RegistrationQueries::intakeFile(db.connection(), file, QStringLiteral("tanaka"));
    const auto original = everything(db.path());
    // One user, two documents, one keyword, one note and the row with the character set make 6.
    // This guards against comparing two dumps that are both empty.
    QCOMPARE(original.size(), 6);

    const QString backup = dir.filePath(QStringLiteral("office.fbk"));
    const Result saved = AdminFixture::run({QStringLiteral("backup"), db.path(), backup});
    QCOMPARE(saved.err, QString());
    QCOMPARE(saved.status, 0);
    QVERIFY(saved.out.endsWith(QStringLiteral(" bytes)")));
    // Random bytes do not compress, so a backup smaller than the stored file could not contain it.
    QVERIFY(QFileInfo(backup).size() > 300000);

    const QString copy = dir.filePath(QStringLiteral("copy.fdb"));
    const Result restored = AdminFixture::run({QStringLiteral("restore"), backup, copy});
    QCOMPARE(restored.err, QString());
    QCOMPARE(restored.status, 0);
    QCOMPARE(everything(copy), original);

    // An existing database stays as it is without --replace, and while a
    // user is logged on.
    const Result refused = AdminFixture::run({QStringLiteral("restore"), backup, copy});
    QCOMPARE(refused.status, 1);
    QCOMPARE(refused.err, QStringLiteral("%1 already exists; --replace replaces it (only while nobody is logged on).").arg(copy));
    {
        // The block ends this connection before the next restore is tried, so that it does not
        // itself hold the copy open.
        Connection connection(QStringLiteral("change"));
        connection.params().setValue(QStringLiteral("Database"), copy);
        connection.params().setValue(QStringLiteral("User_Name"), QStringLiteral("SYSDBA"));
        // Makes the copy differ from the backup. The later comparisons can then tell a copy that
        // was kept from one that was replaced.
        NoteQueries::insertNote(connection, QStringLiteral("後から"), QStringLiteral("x"), QStringLiteral("tanaka"));
        AdminFixture::exec(connection, QStringLiteral("update USER_REGISTRY set USER_LOG_IN = 1"));
    }
    const auto changed = everything(copy);
    QVERIFY(changed != original);
    const Result loggedOn = AdminFixture::run({QStringLiteral("restore"), backup, copy, QStringLiteral("--replace")});
    QCOMPARE(loggedOn.status, 1);
    // --replace alone is not enough: the flag set above refuses it, and the message names the
    // user.
    QCOMPARE(loggedOn.err, QStringLiteral("Users are flagged as logged on: tanaka; not replaced."));
    QCOMPARE(everything(copy), changed);

    {
        Connection connection(QStringLiteral("free"));
        connection.params().setValue(QStringLiteral("Database"), copy);
        connection.params().setValue(QStringLiteral("User_Name"), QStringLiteral("SYSDBA"));
        AdminFixture::exec(connection, QStringLiteral("update USER_REGISTRY set USER_LOG_IN = 0"));
    }
    const Result replaced = AdminFixture::run({QStringLiteral("restore"), backup, copy, QStringLiteral("--replace")});
    QCOMPARE(replaced.err, QString());
    QCOMPARE(replaced.status, 0);
    // The note added in between is gone and the content is that of the backup again.
    QCOMPARE(everything(copy), original);
    // The working file that goes by this name beside the target must not remain after a successful
    // replacement.
    QVERIFY(!QFile::exists(copy + QStringLiteral(".restore-check")));
}

// Three rows for each direction. The first word of "which" also decides, further down, which file
// must not have been created.
void TestAdmin::backupAndRestoreRefuseBadInput_data()
{
    QTest::addColumn<QString>("which");
    QTest::addColumn<QString>("message");
    QTest::newRow("backup of a missing database") << "backup missing" << "No database at ";
    QTest::newRow("backup of another application's database") << "backup foreign" << "is not a document database";
    QTest::newRow("backup over an existing file") << "backup existing" << "already exists; not overwritten.";
    QTest::newRow("restore of a missing backup") << "restore missing" << "No backup at ";
    // The rest of this message comes from the server, so only the program's own prefix is
    // compared.
    QTest::newRow("restore of a file that is no backup") << "restore garbage" << "Error: ";
    QTest::newRow("restore over another application's database") << "restore foreign" << "is not a document database";
}

void TestAdmin::backupAndRestoreRefuseBadInput()
{
    QFETCH(QString, which);
    QFETCH(QString, message);
    QTemporaryDir dir;
    OlderDatabase db(Variant::ShiftJis);
    const QString file = dir.filePath(QStringLiteral("office.fbk"));
    const QString database = dir.filePath(QStringLiteral("restored.fdb"));
    QStringList arguments;
    // Set by the branches that need it and empty otherwise: untouched names a file that must keep
    // its bytes, foreign a database that must keep its rows. The checks after the command are
    // chosen by them.
    QString untouched;
    QString foreign;
    if (which == QLatin1String("backup missing")) {
        arguments = {QStringLiteral("backup"), dir.filePath(QStringLiteral("none.fdb")), file};
    } else if (which == QLatin1String("backup foreign")) {
        arguments = {QStringLiteral("backup"), AdminFixture::createForeignDatabase(dir.path()), file};
    } else if (which == QLatin1String("backup existing")) {
        writeFile(file, 100, 3);
        untouched = file;
        arguments = {QStringLiteral("backup"), db.path(), file};
    } else if (which == QLatin1String("restore missing")) {
        // The backup file is deliberately not created in this branch.
        arguments = {QStringLiteral("restore"), file, database};
    } else if (which == QLatin1String("restore garbage")) {
        writeFile(file, 5000, 4);
        arguments = {QStringLiteral("restore"), file, database};
    } else {
        // A proper backup is made first, so that the target is the one remaining reason to refuse.
        // --replace is given as well, or the mere existence of the target would already stop the
        // command.
        AdminFixture::run({QStringLiteral("backup"), db.path(), file});
        foreign = AdminFixture::createForeignDatabase(dir.path());
        arguments = {QStringLiteral("restore"), file, foreign, QStringLiteral("--replace")};
    }
    QByteArray before;
    if (!untouched.isEmpty()) {
        QFile f(untouched);
        f.open(QIODevice::ReadOnly);
        before = f.readAll();
    }
    const Result result = AdminFixture::run(arguments);
    QCOMPARE(result.status, 1);
    QVERIFY2(result.err.contains(message), qPrintable(result.err));
    // A refused backup must not leave a file behind. The row with an existing file is left out
    // here, because that file has to survive.
    if (which.startsWith(QLatin1String("backup")) && untouched.isEmpty())
        QVERIFY(!QFile::exists(file));
    // Holds for the foreign row without further ado, since its target is the foreign database and
    // not this path.
    if (which.startsWith(QLatin1String("restore")))
        QVERIFY(!QFile::exists(database));
    if (!foreign.isEmpty()) {
        // Its rows as they were (attaching alone changes header bytes).
        Connection connection(QStringLiteral("foreign"));
        connection.params().setValue(QStringLiteral("Database"), foreign);
        connection.params().setValue(QStringLiteral("User_Name"), QStringLiteral("SYSDBA"));
        // One row in CUSTOMERS, as the script made it. Together with the check for DOCUMENTS this
        // shows that the backup was not restored over it.
        QCOMPARE(AdminFixture::rows(connection, QStringLiteral("select ID, NAME from CUSTOMERS")),
                 (QList<QList<QVariant>>{{1, QStringLiteral("x")}}));
        QVERIFY(!Admin::readShape(connection).hasTable(QStringLiteral("DOCUMENTS")));
    }
    if (!untouched.isEmpty()) {
        QFile f(untouched);
        f.open(QIODevice::ReadOnly);
        QCOMPARE(f.readAll(), before);
    }
}

// The embedded engine stays loaded until the process ends (see
// tools/admin/main.cpp).
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    TestAdmin test;
    // The result is 0 when all tests passed and otherwise tells how many failed; it becomes the
    // exit status of the process.
    const int status = QTest::qExec(&test, argc, argv);
    // _exit ends the process without running exit handlers or flushing the C streams, so buffered
    // test output would be lost without these two calls.
    std::fflush(stdout);
    std::fflush(stderr);
    ::_exit(status);
}

#include "TestAdmin.moc"
