/*
 * Runs the database creation tool, the workstation's connect button and the windows' datasets
 * against a live Firebird server, checking the working case and, where one is tested, the refused
 * case with the client's own error text. Two settings matter: the connection file feeds the main
 * connection, while a separate database password setting feeds the datasets, which attach on their
 * own. The tests write the connection file before pressing connect and change the password setting
 * only afterwards, so that one can be right while the other is wrong. A ScriptedDesktop collects
 * the messages and errors a window test raises, and is cleared before the step under test.
 */
#include "ServerFixture.h"
#include "ScriptedDesktop.h"
#include "Workstation.h"

#include "connection/ClientDataSet.h"
#include "connection/Connection.h"
#include "connection/Statement.h"
#include "core/AppError.h"
#include "notes/TMemoSearchForm.h"
#include "registration/TRegistrationForm.h"
#include "search/TSearchForm.h"
#include "users/TLogOnForm.h"
#include "data/users/UserQueries.h"

#include <QDate>
#include <QTemporaryDir>

#include <QFile>
#include <QTest>
#include <QUuid>

namespace {
// Matched with contains(), so the text around it may vary. The client gives the same words for a
// wrong password and for an unknown user.
const QString kWrongLogin = QStringLiteral("Your user name and password are not defined");
}

// Qt Test pairs each slot ending in _data with the slot of the same name without the suffix: the
// first fills a table, the second runs once per row and reads it with QFETCH.
class TestServerConnection : public QObject
{
    Q_OBJECT

private slots:
    void creationToolBuildsTheSchemaOnTheServer();
    void creationToolRefusesWhatItCannotDo_data();
    void creationToolRefusesWhatItCannotDo();
    void connectsWithServerPathAndPassword();
    void refusedConnectShowsClientErrorAndStaysNotConnected_data();
    void refusedConnectShowsClientErrorAndStaysNotConnected();
    void datasetConnectionsCarryThePasswordSetting_data();
    void datasetConnectionsCarryThePasswordSetting();
    void windowDatasetsReportAWrongPasswordSetting_data();
    void windowDatasetsReportAWrongPasswordSetting();
};

void TestServerConnection::creationToolBuildsTheSchemaOnTheServer()
{
    REQUIRE_TEST_SERVER();
    // The tool refuses a file that exists, so each run needs a fresh name. Id128 gives 32 hex
    // digits without braces or dashes, which fit straight into a file name.
    const QString file = TestServer::databasesFolder() + QStringLiteral("/created-by-tool-%1.fdb")
                                                              .arg(QUuid::createUuid().toString(QUuid::Id128));
    // The same database in two forms: file is the path checked on disk, database is the address
    // handed to the client. The disk check works only because the server's files are visible to
    // this process.
    const QString database = TestServer::address(file);
    QString errors;
    QCOMPARE(runCreateDb(database, TestServer::user(), TestServer::password(), &errors), 0);
    QVERIFY2(QFile::exists(file), qPrintable(errors));

    Connection connection;
    connection.params().setValue(QStringLiteral("Database"), database);
    connection.params().setValue(QStringLiteral("User_Name"), TestServer::user());
    connection.params().setValue(QStringLiteral("Password"), TestServer::password());
    connection.open();
    Statement tables(connection);
    // Firebird stores unquoted names in upper case, so the literals must be upper case too.
    // Relation names are unique, so a count of 4 means that all four tables exist; 3 would mean
    // one is missing.
    tables.setSql(QStringLiteral("select count(*) as n from rdb$relations where rdb$relation_name in "
                                 "('DOCUMENTS', 'KEY_WORDS', 'USER_REGISTRY', 'MEMO')"));
    tables.open();
    QCOMPARE(tables.value(QStringLiteral("n")).toInt(), 4);

    // A row written over the server reads back with the database's numbering.
    Statement insert(connection);
    // The insert gives no inputno, so the positive number read back below has to come from the
    // database itself.
    insert.setSql(QStringLiteral("insert into memo (title, user_name) values (:t, :u)"));
    insert.setParam(QStringLiteral("t"), QStringLiteral("共有"));
    insert.setParam(QStringLiteral("u"), QStringLiteral("u"));
    QCOMPARE(insert.execute(), 1);
    Statement memo(connection);
    // No where clause is needed: the database was created a moment ago and holds this one row.
    memo.setSql(QStringLiteral("select inputno, title from memo"));
    memo.open();
    QCOMPARE(memo.value(QStringLiteral("title")).toString(), QStringLiteral("共有"));
    QVERIFY(memo.value(QStringLiteral("inputno")).toInt() > 0);
}

// An empty password stands for the server's right one, so the first row fails only because of the
// file and the second only because of the password.
void TestServerConnection::creationToolRefusesWhatItCannotDo_data()
{
    QTest::addColumn<bool>("existing");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("clientText");
    QTest::newRow("existing file is kept") << true << QString() << QStringLiteral("File exists");
    QTest::newRow("wrong password") << false << QStringLiteral("wrong") << kWrongLogin;
}

void TestServerConnection::creationToolRefusesWhatItCannotDo()
{
    REQUIRE_TEST_SERVER();
    QFETCH(bool, existing);
    QFETCH(QString, password);
    QFETCH(QString, clientText);

    ServerDatabase db; // an existing database with a row in it
    db.exec(QStringLiteral("insert into user_registry (user_name) values ('kept')"));
    db.dropCheck();
    // With existing set, the tool is pointed at the live database. Otherwise it gets a sibling
    // path ending in .refused that nothing has created, so the login is what must stop it.
    const QString file = existing ? db.path()
                                  : db.path() + QStringLiteral(".refused");
    QString errors;
    const int code = runCreateDb(TestServer::address(file), TestServer::user(),
                                 password.isEmpty() ? TestServer::password() : password, &errors);
    QVERIFY(code != 0);
    QVERIFY2(errors.contains(clientText), qPrintable(errors));
    // One comparison serves both rows: an existing file must still be there, and a refused login
    // must leave no new file behind.
    QCOMPARE(QFile::exists(file), existing);
    // The file being present is not enough, since it could have been replaced by an empty
    // database. The row written before the run shows that the content survived.
    QCOMPARE(db.scalar(QStringLiteral("select count(*) from user_registry where user_name = 'kept'")).toInt(), 1);
}

void TestServerConnection::connectsWithServerPathAndPassword()
{
    REQUIRE_TEST_SERVER();
    ServerDatabase db;
    db.writeConnectionSettings();
    db.exec(QStringLiteral("insert into user_registry (user_name, name) values ('sato', '佐藤')"));
    ScriptedDesktop desktop;
    Workstation station;
    QVERIFY(station.isNotConnected());

    station.connectToDatabase();

    // Errors are compared first, so a failed connect shows the client's text in the test log
    // instead of a missing message.
    QCOMPARE(desktop.errors, QStringList());
    QCOMPARE(desktop.messages, QStringList{QStringLiteral("データベースに接続しました")});
    QVERIFY(station.isConnected());
    QCOMPARE(station.edit("DatabaseNameEdit")->text(), db.database());
    // A host and port in the address make the client attach over TCP instead of opening the file
    // directly, which is what this test is about.
    QVERIFY(db.database().startsWith(QStringLiteral("localhost/") + TestServer::port() + QLatin1Char(':')));
    // The main connection reads what was committed over another attachment.
    Statement names(station.session().mainConnection());
    names.setSql(QStringLiteral("select name from user_registry where user_name = :u"));
    names.setParam(QStringLiteral("u"), QStringLiteral("sato"));
    names.open();
    QCOMPARE(names.value(QStringLiteral("name")).toString(), QStringLiteral("佐藤"));
}

// Empty user or password means the right value, so each row spoils exactly one part of the
// connection file.
void TestServerConnection::refusedConnectShowsClientErrorAndStaysNotConnected_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("missingFile");
    QTest::addColumn<QString>("clientText");
    QTest::newRow("wrong password") << QString() << QStringLiteral("not-the-password") << false << kWrongLogin;
    QTest::newRow("unknown user") << QStringLiteral("NOBODY") << QString() << false << kWrongLogin;
    QTest::newRow("no such database") << QString() << QString() << true
                                      << QStringLiteral("I/O error during \"open\" operation");
}

void TestServerConnection::refusedConnectShowsClientErrorAndStaysNotConnected()
{
    REQUIRE_TEST_SERVER();
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(bool, missingFile);
    QFETCH(QString, clientText);

    ServerDatabase db;
    const QString database = missingFile ? TestServer::address(db.path() + QStringLiteral(".missing"))
                                         : db.database();
    const QString usedPassword = password.isEmpty() ? TestServer::password() : password;
    // The three-argument arg() replaces all markers in one pass, so a percent sign followed by a
    // digit in a path or password is not taken for another marker.
    db.writeConnectionFile(QStringLiteral("[FBFUMIKURACONNECTION]\nDatabase=%1\nUser_Name=%2\nPassword=%3\n")
                               .arg(database, user.isEmpty() ? TestServer::user() : user, usedPassword)
                               .toUtf8());
    ScriptedDesktop desktop;
    Workstation station;

    station.connectToDatabase();

    // Exactly one report: the same failure shown twice would fail here.
    QCOMPARE(desktop.errors.size(), 1);
    QVERIFY2(desktop.errors.first().contains(clientText), qPrintable(desktop.errors.first()));
    // The report must not repeat the password from the file, whether that was the wrong one or the
    // server's real one.
    QVERIFY(!desktop.errors.first().contains(usedPassword));
    QCOMPARE(desktop.messages, QStringList());
    QVERIFY(station.isNotConnected());
    QCOMPARE(station.edit("DatabaseNameEdit")->text(), QString());
    QVERIFY(!station.session().mainConnection().isOpen());

    // The administrator corrects the file; the next press connects.
    db.writeConnectionSettings();
    // Drops the first press's error, so the empty list expected below speaks for the second press
    // alone.
    desktop.clear();
    // The same workstation object is used again, so this passes only if the corrected file is read
    // at the press and the failed attempt left nothing that blocks a new one.
    station.connectToDatabase();
    QCOMPARE(desktop.errors, QStringList());
    QVERIFY(station.isConnected());
    QCOMPARE(station.edit("DatabaseNameEdit")->text(), db.database());
}

void TestServerConnection::datasetConnectionsCarryThePasswordSetting_data()
{
    QTest::addColumn<bool>("rightPassword");
    QTest::newRow("right password setting") << true;
    QTest::newRow("wrong password setting") << false;
}

void TestServerConnection::datasetConnectionsCarryThePasswordSetting()
{
    REQUIRE_TEST_SERVER();
    QFETCH(bool, rightPassword);
    ServerDatabase db;
    db.writeConnectionSettings(); // the main connection's own password is right
    db.exec(QStringLiteral("insert into user_registry (user_name, name) values ('ito', '伊藤')"));
    ScriptedDesktop desktop;
    Workstation station;
    station.connectToDatabase();
    QVERIFY(station.isConnected());
    // The database password setting is what every dataset connection uses.
    db.writeDatabasePasswordSetting(rightPassword ? TestServer::password() : QStringLiteral("stale"));

    ClientDataSet users;
    // The setting was rewritten after the main connection opened, so the parameters must carry its
    // present value. Database and user name still match the main connection's; only the password
    // can differ.
    station.session().setDatasetConnectionParams(users);
    QCOMPARE(users.connectionParams().value(QStringLiteral("Database")), db.database());
    QCOMPARE(users.connectionParams().value(QStringLiteral("User_Name")), TestServer::user());
    users.setCommandText(QStringLiteral("select * from user_registry"));
    if (rightPassword) {
        users.open();
        QCOMPARE(users.recordCount(), 1);
        QCOMPARE(users.fieldValue(QStringLiteral("NAME")).toString(), QStringLiteral("伊藤"));
    } else {
        try {
            users.open();
            // QFAIL returns from the test and throws nothing, so the catch below sees only what
            // open() throws.
            QFAIL("a dataset with a wrong password setting opened");
        } catch (const DatabaseError &error) {
            QVERIFY2(error.text().contains(kWrongLogin), qPrintable(error.text()));
        }
        // A failed open must not leave the dataset looking usable.
        QVERIFY(!users.isActive());
    }
}

void TestServerConnection::windowDatasetsReportAWrongPasswordSetting_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<bool>("rightPassword");
    // Gives eight rows, such as "search, wrong setting". The window text also picks the branch in
    // the test, whose last else takes any unknown name as the note search, so a new window needs
    // its own branch there.
    for (const char *window : {"log-on", "registration", "search", "note search"}) {
        QTest::addRow("%s, right setting", window) << QString::fromLatin1(window) << true;
        QTest::addRow("%s, wrong setting", window) << QString::fromLatin1(window) << false;
    }
}

// The main connection works (its own password is right); each window whose
// datasets have connections of their own fails with the client's error when
// the password setting is wrong, and works when it is right.
void TestServerConnection::windowDatasetsReportAWrongPasswordSetting()
{
    REQUIRE_TEST_SERVER();
    QFETCH(QString, window);
    QFETCH(bool, rightPassword);
    ServerDatabase db;
    db.writeConnectionSettings();
    {
        QCOMPARE(UserQueries::registerUser(db.check(), QStringLiteral("ogawa"), QStringLiteral("pw-ogawa"), QStringLiteral("小川"),
                                           QDate::currentDate()),
                 UserQueries::Registration::Registered);
    }
    // The note search below types 議事, which is only the beginning of this title, so it relies on a
    // partial match.
    db.exec(QStringLiteral("insert into memo (title, memo, user_name) values ('議事録　', '本文　', 'ogawa')"));
    QTemporaryDir files;
    const QString path = files.filePath(QStringLiteral("report.txt"));
    {
        // The inner block destroys the QFile, which closes it and flushes the text before the
        // registration window takes the file in.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("report");
    }
    ScriptedDesktop desktop;
    Workstation station;
    station.connectToDatabase();
    if (window != QLatin1String("log-on")) {
        QVERIFY(station.logOn(QStringLiteral("ogawa"), QStringLiteral("pw-ogawa")));
        // A true result from logOn() does not prove a log-on, as a refused one can return true as
        // well; the state has to be asked for separately.
        QVERIFY(station.isLoggedOn());
    }
    desktop.clear();
    // Written only after the log-on: the log-on window's user list uses this setting too, so a
    // stale value set earlier would already fail there.
    db.writeDatabasePasswordSetting(rightPassword ? TestServer::password() : QStringLiteral("stale"));

    // -1 means that no dataset opened, which keeps a failed open apart from one that opened and
    // found 0 rows.
    int rows = -1; // what the window's dataset listed
    if (window == QLatin1String("log-on")) {
        QVERIFY(inModal<TLogOnForm>(station.button("LogOnButton"), [&](TLogOnForm &form) {
            if (form.SimpleDataSet1().isActive())
                rows = form.SimpleDataSet1().recordCount();
        }));
    } else if (window == QLatin1String("registration")) {
        // The answer must be queued before the click, because the file dialog is asked for while
        // the click is being handled.
        desktop.openAnswers.enqueue(path);
        station.click("RegisterButton");
        const auto windows = station.form().findChildren<TRegistrationForm *>();
        // Checked for both settings: a wrong password leaves the window's dataset closed, but the
        // window itself still appears.
        QCOMPARE(windows.size(), 1);
        if (windows.first()->documentRowView()->isActive())
            rows = windows.first()->documentRowView()->recordCount();
    } else if (window == QLatin1String("search")) {
        db.exec(QStringLiteral("insert into documents (file_name, user_name) values ('a.txt', 'ogawa')"));
        // Takes the id from the document inserted just above, the highest in the table, so the
        // keyword belongs to it without the test knowing the number.
        db.exec(QStringLiteral("insert into key_words (id, key_word) select max(id), '議事' from documents"));
        QVERIFY(inModal<TSearchForm>(station.button("SearchButton"), [&](TSearchForm &form) {
            typeInto(&form, "EditKeyWord1", QStringLiteral("議事"));
            pressIn(&form, "SearchByKeyWordButton");
            if (form.QDynamic().isActive())
                rows = form.QDynamic().recordCount();
        }));
    } else {
        QVERIFY(inModal<TMemoSearchForm>(station.button("MemoSearchButton"), [&](TMemoSearchForm &form) {
            typeInto(&form, "title1", QStringLiteral("議事"));
            pressIn(&form, "titleSearchButton");
            const QList<ClientDataSet *> dataSets = form.dataSets();
            // first() must not be called on an empty list, so emptiness is tested before the
            // dataset is touched.
            if (!dataSets.isEmpty() && dataSets.first()->isActive())
                rows = dataSets.first()->recordCount();
        }));
    }

    if (rightPassword) {
        QCOMPARE(desktop.errors, QStringList());
        // Each case has prepared exactly one match: one user, one document taken in, one document
        // with the keyword, or one note.
        QCOMPARE(rows, 1);
    } else {
        // At least one error, not exactly one; only the first report is held to the expected text.
        QVERIFY(!desktop.errors.isEmpty());
        QVERIFY2(desktop.errors.first().contains(kWrongLogin), qPrintable(desktop.errors.first()));
        // What to check comes first, in Japanese.
        QVERIFY2(desktop.errors.first().startsWith(QStringLiteral("データベースのユーザー名かパスワードが違います。")),
                 qPrintable(desktop.errors.first()));
        QCOMPARE(rows, -1);
    }
}

// Supplies main() with the application object that the windows need. The moc file is included
// below because the Q_OBJECT class is declared in this .cpp; without it the program would not
// link.
QTEST_MAIN(TestServerConnection)

#include "TestServerConnection.moc"
