/*
 * Puts two workstations, or two bare connections on threads, on one server database and checks
 * that each sees what the other stored and that a log-on or a user name goes to one side only. The
 * window tests act in turn on a single thread and share one ScriptedDesktop, so it is cleared
 * between steps to tell whose message is whose. The simultaneous tests leave the windows out and
 * call UserQueries through atTheSameInstant. The small helpers read the outcome through the
 * fixture's connection, not through a workstation's.
 */
#include "ServerFixture.h"
#include "ScriptedDesktop.h"
#include "Workstation.h"

#include "connection/ClientDataSet.h"
#include "connection/Connection.h"
#include "connection/Statement.h"
#include "registration/TRegistrationForm.h"
#include "search/TSearchForm.h"
#include "users/TLogOnForm.h"
#include "users/TUserRegistryForm.h"
#include "data/users/UserQueries.h"

#include <QDate>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <latch>
#include <mutex>
#include <thread>

// Several workstations on one database: each has its own main window and
// main connection; they meet only in the database on the server.
class TestWorkstations : public QObject
{
    Q_OBJECT

private slots:
    void sameUserCannotLogOnTwice();
    void logOnAtTheSameInstantSucceedsOnce();
    void registeringOneNameTwiceLeavesOneRow();
    void registeringOneNameAtTheSameInstantLeavesOneRow();
    void keywordAddedOnOneIsFoundOnTheOther();
};

namespace {

// Stores the display name as the user name plus さん, so yamada becomes "yamada さん". False means
// that no new row was registered, so callers verify the result.
bool addUser(ServerDatabase &db, const QString &user, const QString &password)
{
    return UserQueries::registerUser(db.check(), user, password, user + QStringLiteral(" さん"), QDate::currentDate())
           == UserQueries::Registration::Registered;
}

// Returns -1 when there is no such user, so a missing row cannot pass for a logged-off user, whose
// flag is 0.
int logOnFlag(ServerDatabase &db, const QString &user)
{
    Statement query(db.check());
    query.setSql(QStringLiteral("select user_log_in from user_registry where user_name = :u"));
    query.setParam(QStringLiteral("u"), user);
    query.open();
    return query.isEmpty() ? -1 : query.value(QStringLiteral("user_log_in")).toInt();
}

// Counts instead of testing for existence, because a second row is the fault being looked for.
// count(*) yields a row even when nothing matches, so no empty check is needed.
int rowsNamed(ServerDatabase &db, const QString &user)
{
    Statement query(db.check());
    query.setSql(QStringLiteral("select count(*) as n from user_registry where user_name = :u"));
    query.setParam(QStringLiteral("u"), user);
    query.open();
    return query.value(QStringLiteral("n")).toInt();
}

// results follows the thread index, not the order of finishing. If work throws, its place keeps a
// default value that could be mistaken for a real answer, so failures has to be compared first.
template <class Result>
struct Outcome
{
    QList<Result> results;
    QStringList failures; // errors the workstations ran into
};

// Runs work(connection) on two threads, each with a connection of its own
// to the database, released together so that both statements meet.
template <class Result>
Outcome<Result> atTheSameInstant(const ServerDatabase &db, const std::function<Result(Connection &)> &work)
{
    // Sized before the threads start, so each writes its own element and needs no lock. The list
    // must not be copied while they run: a shared QList would detach on the write.
    QList<Result> results(2);
    QStringList failures;
    // Both threads may append to the same list, and appending can move its storage, so this one
    // needs a lock.
    std::mutex failuresLock;
    std::latch ready(2);
    auto run = [&](int index) {
        // An exception leaving a std::thread function ends the whole program, so errors are turned
        // into text for the main thread to compare.
        try {
            Connection connection(QStringLiteral("workstation"));
            connection.params().setValue(QStringLiteral("Database"), db.database());
            connection.params().setValue(QStringLiteral("User_Name"), TestServer::user());
            connection.params().setValue(QStringLiteral("Password"), TestServer::password());
            connection.open();
            // The wait comes after open(), so the varying time an attach takes stays out of the
            // race and only work() runs side by side.
            ready.arrive_and_wait();
            results[index] = work(connection);
        } catch (const std::exception &error) {
            std::lock_guard<std::mutex> lock(failuresLock);
            failures.append(QString::fromUtf8(error.what()));
        }
    };
    std::thread first(run, 0);
    std::thread second(run, 1);
    // Both joins must come before the lists are read and before the locals that run refers to go
    // away; destroying a thread that is still joinable would end the program.
    first.join();
    second.join();
    return {results, failures};
}

} // namespace

void TestWorkstations::sameUserCannotLogOnTwice()
{
    REQUIRE_TEST_SERVER();
    ServerDatabase db;
    db.writeConnectionSettings();
    QVERIFY(addUser(db, QStringLiteral("yamada"), QStringLiteral("pw-yamada")));
    ScriptedDesktop desktop;
    Workstation first;
    Workstation second;
    first.connectToDatabase();
    second.connectToDatabase();
    QVERIFY(first.isConnected() && second.isConnected());
    // Drops the two connect messages, so the single message expected later can only come from the
    // log-ons.
    desktop.clear();

    QVERIFY(first.logOn(QStringLiteral("yamada"), QStringLiteral("pw-yamada")));
    QVERIFY(first.isLoggedOn());
    QCOMPARE(logOnFlag(db, QStringLiteral("yamada")), 1);

    // The other workstation's log-on window lists the user as logged on
    // (its user list comes over its own dataset connection) and refuses.
    int listedFlag = -1;
    // True although the log-on is refused: the result does not tell the outcome, which is checked
    // through the message and isLoggedOn() below.
    QVERIFY(second.logOn(QStringLiteral("yamada"), QStringLiteral("pw-yamada")));
    // Opens the log-on window once more just to read its list; no log-on is tried here, so no
    // second message is added.
    QVERIFY(inModal<TLogOnForm>(second.button("LogOnButton"), [&](TLogOnForm &form) {
        ClientDataSet &users = form.SimpleDataSet1();
        for (int row = 0; row < users.recordCount(); ++row) {
            if (users.value(row, QStringLiteral("USER_NAME")).toString() == QLatin1String("yamada"))
                listedFlag = users.value(row, QStringLiteral("USER_LOG_IN")).toInt();
        }
    }));
    QCOMPARE(listedFlag, 1);
    QCOMPARE(desktop.errors, QStringList());
    QCOMPARE(desktop.messages, QStringList{QStringLiteral("すでにログインしています")});
    QVERIFY(!second.isLoggedOn());
    // A refusal must leave the button usable, as the same workstation logs on with it further
    // down.
    QVERIFY(second.button("LogOnButton")->isEnabled());
    QCOMPARE(second.userName(), QString());

    // Once the first workstation has shut down, the name is free again.
    first.click("CloseButton");
    QCOMPARE(desktop.errors, QStringList());
    QCOMPARE(logOnFlag(db, QStringLiteral("yamada")), 0);
    desktop.clear();
    QVERIFY(second.logOn(QStringLiteral("yamada"), QStringLiteral("pw-yamada")));
    QCOMPARE(desktop.messages, QStringList());
    QVERIFY(second.isLoggedOn());
    QCOMPARE(logOnFlag(db, QStringLiteral("yamada")), 1);
}

void TestWorkstations::logOnAtTheSameInstantSucceedsOnce()
{
    REQUIRE_TEST_SERVER();
    ServerDatabase db;
    QVERIFY(addUser(db, QStringLiteral("kimura"), QStringLiteral("pw-kimura")));
    // A few rounds: each time both read the flag as 0 before either sets
    // it; the setting itself decides.
    for (int round = 0; round < 3; ++round) {
        // Each round ends with the flag at 1, so without this reset both threads would be told
        // AlreadyLoggedOn from the second round on.
        db.exec(QStringLiteral("update user_registry set user_log_in = 0"));
        const auto [results, failures] =
            atTheSameInstant<UserQueries::LogOn>(db, [](Connection &connection) {
                // Called without a window, since Qt widgets may be used only on the main thread.
                return UserQueries::logOn(connection, QStringLiteral("kimura"), QStringLiteral("pw-kimura"));
            });
        QCOMPARE(failures, QStringList());
        // Together with the next line this accounts for both results: two winners, or none, would
        // fail.
        QCOMPARE(results.count(UserQueries::LogOn::LoggedOn), 1);
        QCOMPARE(results.count(UserQueries::LogOn::AlreadyLoggedOn), 1);
        QCOMPARE(logOnFlag(db, QStringLiteral("kimura")), 1);
    }
}

void TestWorkstations::registeringOneNameTwiceLeavesOneRow()
{
    REQUIRE_TEST_SERVER();
    ServerDatabase db;
    db.writeConnectionSettings();
    ScriptedDesktop desktop;
    Workstation first;
    Workstation second;
    first.connectToDatabase();
    second.connectToDatabase();
    desktop.clear();

    // The user name is fixed to hayashi; only the password and display name differ, so the stored
    // row shows whose registration won. The password goes into both fields so that they agree.
    auto registerOn = [](Workstation &station, const QString &password, const QString &name) {
        return inModal<TUserRegistryForm>(station.button("UserRegistrationButton"), [&](TUserRegistryForm &form) {
            typeInto(&form, "USERNameEdit", QStringLiteral("hayashi"));
            typeInto(&form, "PasswordEdit", password);
            typeInto(&form, "PasswordEdit2", password);
            typeInto(&form, "NameEdit", name);
            pressIn(&form, "UserRegisterButton");
        });
    };
    QVERIFY(registerOn(first, QStringLiteral("pw-first"), QStringLiteral("林 一郎")));
    QCOMPARE(desktop.messages, QStringList{QStringLiteral("ユーザー登録を完了しました。")});
    desktop.clear();
    QVERIFY(registerOn(second, QStringLiteral("pw-second"), QStringLiteral("林 二郎")));
    // The duplicate has to arrive as an ordinary message, not as a database error.
    QCOMPARE(desktop.errors, QStringList());
    QCOMPARE(desktop.messages, QStringList{QStringLiteral("すでに同じユーザーが登録されています。")});

    QCOMPARE(rowsNamed(db, QStringLiteral("hayashi")), 1);
    // A count of 1 would also hold if the second registration had overwritten the first; the name
    // rules that out.
    QCOMPARE(db.scalar(QStringLiteral("select name from user_registry where user_name = 'hayashi'")).toString(),
             QStringLiteral("林 一郎"));
    // The first registration's password is the one that logs on.
    desktop.clear();
    QVERIFY(second.logOn(QStringLiteral("hayashi"), QStringLiteral("pw-second")));
    QCOMPARE(desktop.messages, QStringList{QStringLiteral("ユーザー名・パスワードが違います。")});
    desktop.clear();
    QVERIFY(second.logOn(QStringLiteral("hayashi"), QStringLiteral("pw-first")));
    QVERIFY(second.isLoggedOn());
}

void TestWorkstations::registeringOneNameAtTheSameInstantLeavesOneRow()
{
    REQUIRE_TEST_SERVER();
    ServerDatabase db;
    for (int round = 0; round < 3; ++round) {
        // A new name per round, mori0 to mori2, takes the place of a reset: a name used again
        // would make both threads report Duplicate.
        const QString name = QStringLiteral("mori%1").arg(round);
        // Both look the name up before either inserts it; the unique key
        // turns the later insert away.
        const auto [results, failures] =
            atTheSameInstant<UserQueries::Registration>(db, [&](Connection &connection) {
                return UserQueries::registerUser(connection, name, QStringLiteral("pw"), QStringLiteral("森"), QDate::currentDate());
            });
        // The losing insert must come back as Duplicate; a key violation that escaped as an
        // exception would be listed here.
        QCOMPARE(failures, QStringList());
        QCOMPARE(results.count(UserQueries::Registration::Registered), 1);
        QCOMPARE(results.count(UserQueries::Registration::Duplicate), 1);
        QCOMPARE(rowsNamed(db, name), 1);
    }
}

void TestWorkstations::keywordAddedOnOneIsFoundOnTheOther()
{
    REQUIRE_TEST_SERVER();
    ServerDatabase db;
    db.writeConnectionSettings();
    QVERIFY(addUser(db, QStringLiteral("ueda"), QStringLiteral("pw-ueda")));
    // Two different users, so the USER_NAME checked in the search result shows that the document
    // is the writer's and not the reader's.
    QVERIFY(addUser(db, QStringLiteral("noguchi"), QStringLiteral("pw-noguchi")));
    QTemporaryDir files;
    const QString path = files.filePath(QStringLiteral("見積書.txt"));
    {
        QFile file(path);
        // The file is closed at the end of this block, so its content is on disk before the intake
        // reads it.
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("estimate");
    }
    ScriptedDesktop desktop;
    Workstation writer;
    Workstation reader;
    writer.connectToDatabase();
    reader.connectToDatabase();
    QVERIFY(writer.logOn(QStringLiteral("ueda"), QStringLiteral("pw-ueda")));
    QVERIFY(reader.logOn(QStringLiteral("noguchi"), QStringLiteral("pw-noguchi")));
    QVERIFY(writer.isLoggedOn() && reader.isLoggedOn());
    desktop.clear();

    // The writer takes a file in and gives it a keyword.
    desktop.openAnswers.enqueue(path);
    writer.click("RegisterButton");
    QCOMPARE(desktop.errors, QStringList());
    const auto windows = writer.form().findChildren<TRegistrationForm *>();
    QCOMPARE(windows.size(), 1);
    TRegistrationForm *registration = windows.first();
    typeInto(registration, "KeywordEdit", QStringLiteral("共有キーワード"));
    pressIn(registration, "KRegistrationButton");
    QCOMPARE(desktop.errors, QStringList());
    // The database is new and one file was taken in, so the highest id is that document's.
    const int documentId = db.scalar(QStringLiteral("select max(id) from documents")).toInt();

    // The reader's search finds it by that keyword.
    QList<int> found;
    QStringList keywords;
    QVERIFY(inModal<TSearchForm>(reader.button("SearchButton"), [&](TSearchForm &search) {
        // Only the latter part of 共有キーワード is typed, so the search has to match inside a keyword
        // and not just from its start.
        typeInto(&search, "EditKeyWord1", QStringLiteral("キーワード"));
        pressIn(&search, "SearchByKeyWordButton");
        // The datasets belong to the search window, so their rows are copied into the outer lists
        // while it is open.
        ClientDataSet &result = search.QDynamic();
        for (int row = 0; row < result.recordCount(); ++row)
            found.append(result.value(row, QStringLiteral("ID")).toInt());
        ClientDataSet &shown = search.QShowKeyWords();
        for (int row = 0; row < shown.recordCount(); ++row)
            keywords.append(shown.value(row, QStringLiteral("KEY_WORD")).toString());
        // fieldValue() takes no row number, unlike value() above. A failed QCOMPARE here leaves
        // only the lambda; the test is marked as failed but goes on after the window.
        QCOMPARE(result.fieldValue(QStringLiteral("USER_NAME")).toString(), QStringLiteral("ueda"));
    }));
    QCOMPARE(desktop.errors, QStringList());
    // Comparing whole lists also catches a document found twice or a stray one beside it.
    QCOMPARE(found, QList<int>{documentId});
    QCOMPARE(keywords, QStringList{QStringLiteral("共有キーワード")});
}

// Qt Test runs the private slots one by one in the order of their declaration; each builds its own
// ServerDatabase, so none relies on rows left by another.
QTEST_MAIN(TestWorkstations)

#include "TestWorkstations.moc"
