/*
 * Checks password hashing and the user queries without windows, going from PasswordHash alone to
 * queries on one connection and then to several attachments after the same row. In the concurrent
 * tests each thread opens its own Connection on the database file, while the main thread prepares
 * and reads the row on the check connection. Threads store the text of an AppError for the main
 * thread to compare, since an exception leaving a std::thread would end the process.
 */
#include "TestDatabase.h"
#include "UsersFixture.h"

#include "connection/Connection.h"
#include "connection/FirebirdClient.h"
#include "core/AppError.h"
#include "data/users/PasswordHash.h"
#include "data/users/UserQueries.h"

#include <QDate>
#include <QSemaphore>
#include <QTest>
#include <QThread>

#include <array>
#include <latch>
#include <thread>

using Match = PasswordHash::Match;
using LogOn = UserQueries::LogOn;

class TestPasswordAndQueries : public QObject
{
    Q_OBJECT

private slots:
    void hashIsSaltedArgon2id();
    void check_data();
    void check();
    void uniqueKeyRefusesSecondInsert();
    void logOffClearsOnlyThatUser();
    void waitingLogOnAfterConcurrentChange_data();
    void waitingLogOnAfterConcurrentChange();
    void twoWorkstationsAtOnceOneWins();
};

namespace {

const QString kPassword = QStringLiteral("correct horse 7");

// Sets a plain path and a user but no password, which fits the embedded database of TestDatabase.
// One on a server would need host/port:path and a password.
void openOn(Connection &connection, const QString &path)
{
    connection.params().setValue(QStringLiteral("Database"), path);
    connection.params().setValue(QStringLiteral("User_Name"), QStringLiteral("SYSDBA"));
    connection.open();
}

} // namespace

// Hashing the same password twice must give different texts because of the salt, and each must
// still match. Equal hashes would show which users share a password.
void TestPasswordAndQueries::hashIsSaltedArgon2id()
{
    const QString first = PasswordHash::hash(kPassword);
    const QString second = PasswordHash::hash(kPassword);
    QVERIFY(first.startsWith(QLatin1String("$argon2id$")));
    QVERIFY(PasswordHash::isHash(first));
    QVERIFY(!first.contains(kPassword));
    QVERIFY(first != second);
    QCOMPARE(PasswordHash::check(first, kPassword), Match::Hashed);
    QCOMPARE(PasswordHash::check(second, kPassword), Match::Hashed);
}

void TestPasswordAndQueries::check_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<PasswordHash::Match>("expected");
    const QString hashed = PasswordHash::hash(kPassword);
    QTest::newRow("hash, right") << hashed << kPassword << Match::Hashed;
    QTest::newRow("hash, wrong") << hashed << QStringLiteral("correct horse 8") << Match::No;
    // The stored hash itself must not work as a password. Comparing it as clear text would find
    // both equal, so a hash has to be recognised first.
    QTest::newRow("hash, typed as the hash") << hashed << hashed << Match::No;
    QTest::newRow("hash, trailing blank") << hashed << kPassword + QLatin1Char(' ') << Match::No;
    QTest::newRow("clear, right") << QStringLiteral("secret") << QStringLiteral("secret") << Match::Clear;
    QTest::newRow("clear, other case") << QStringLiteral("secret") << QStringLiteral("Secret") << Match::No;
    QTest::newRow("clear, trailing blank") << QStringLiteral("secret") << QStringLiteral("secret ") << Match::No;
    // Both texts are equal here but must not match, so a row without a password lets nobody in.
    QTest::newRow("nothing stored") << QString() << QString() << Match::No;
}

void TestPasswordAndQueries::check()
{
    QFETCH(QString, stored);
    QFETCH(QString, typed);
    QFETCH(PasswordHash::Match, expected);
    QCOMPARE(PasswordHash::check(stored, typed), expected);
}

// Calls insertUser without asking userExists first, so the unique key is what refuses the name.
// The refusal has to come back as Duplicate, not as an exception, and the first user's row must be
// unchanged.
void TestPasswordAndQueries::uniqueKeyRefusesSecondInsert()
{
    TestDatabase db;
    addUser(db, QStringLiteral("taro"), kPassword);
    // The insert alone, as when another workstation registered the name
    // between the test and the insert.
    QCOMPARE(UserQueries::insertUser(db.check(), QStringLiteral("taro"), QStringLiteral("other"), QStringLiteral("別人"),
                                     QDate::currentDate()),
             UserQueries::Registration::Duplicate);
    QCOMPARE(userCount(db), 1);
    QCOMPARE(userColumn(db, QStringLiteral("taro"), QStringLiteral("NAME")).toString(), QStringLiteral("名前"));
    QCOMPARE(PasswordHash::check(userColumn(db, QStringLiteral("taro"), QStringLiteral("USER_PASSWORD")).toString(),
                                 kPassword),
             Match::Hashed);
}

// Both users log on over the same connection, so the log-off has to go by name and not by
// attachment.
void TestPasswordAndQueries::logOffClearsOnlyThatUser()
{
    TestDatabase db;
    addUser(db, QStringLiteral("taro"), kPassword);
    addUser(db, QStringLiteral("hanako"), kPassword);
    QCOMPARE(UserQueries::logOn(db.check(), QStringLiteral("taro"), kPassword), LogOn::LoggedOn);
    QCOMPARE(UserQueries::logOn(db.check(), QStringLiteral("hanako"), kPassword), LogOn::LoggedOn);
    QCOMPARE(UserQueries::logOff(db.check(), QStringLiteral("taro")), 1);
    QCOMPARE(userColumn(db, QStringLiteral("taro"), QStringLiteral("USER_LOG_IN")).toInt(), 0);
    QCOMPARE(userColumn(db, QStringLiteral("hanako"), QStringLiteral("USER_LOG_IN")).toInt(), 1);
}

void TestPasswordAndQueries::waitingLogOnAfterConcurrentChange_data()
{
    QTest::addColumn<bool>("otherCommits");
    QTest::addColumn<UserQueries::LogOn>("expected");
    QTest::newRow("the other workstation logs on first") << true << LogOn::AlreadyLoggedOn;
    QTest::newRow("the other workstation's change is undone") << false << LogOn::LoggedOn;
}

// Another attachment holds an uncommitted change of the row while the
// log-on update waits for it: the log-on must not fail with Firebird's
// update conflict, it must see what the other attachment left.
void TestPasswordAndQueries::waitingLogOnAfterConcurrentChange()
{
    QFETCH(bool, otherCommits);
    QFETCH(UserQueries::LogOn, expected);
    TestDatabase db;
    addUser(db, QStringLiteral("taro"), kPassword);
    const QString path = db.path();

    // changed tells the main thread that the row is held, and finish tells the other thread to end
    // its transaction.
    QSemaphore changed, finish;
    QString otherError;
    std::thread other([&] {
        Connection connection(QStringLiteral("other-workstation"));
        openOn(connection, path);
        FirebirdClient::Transaction transaction(connection, FirebirdClient::Transaction::Kind::Write);
        try {
            FirebirdClient::PreparedStatement update(
                transaction, QStringLiteral("update user_registry set user_log_in = 1 where user_name = 'taro'"));
            update.execute({});
        } catch (const AppError &e) {
            // Caught before changed is released, so a failed update does not leave the main thread
            // waiting in acquire.
            otherError = e.text();
        }
        changed.release();
        finish.acquire();
        // Without a commit the transaction goes out of scope and its change is undone.
        if (otherCommits)
            transaction.commit();
    });
    // The log-on must not start before the row is held, or it would go through without waiting.
    changed.acquire();

    // The starting value is not expected by either row, so a thread that never sets it cannot
    // pass.
    LogOn outcome = LogOn::WrongNameOrPassword;
    QString error;
    std::thread logOn([&] {
        try {
            Connection connection(QStringLiteral("this-workstation"));
            openOn(connection, path);
            outcome = UserQueries::logOn(connection, QStringLiteral("taro"), kPassword);
        } catch (const AppError &e) {
            error = e.text();
        }
    });

    // Let the other attachment finish only once the log-on update waits.
    bool waiting = false;
    // Tries up to 3000 times with pauses of 10 ms, so it gives up after about 30 seconds.
    for (int i = 0; i < 3000 && !waiting; ++i) {
        // State 1 marks a statement being executed. starting with is case-sensitive, so the log-on
        // statement must begin with exactly this upper-case text, and the lower-case update of the
        // other thread does not count.
        waiting = db.scalar(QStringLiteral("select count(*) from mon$statements "
                                           "where mon$state = 1 and mon$attachment_id <> current_connection "
                                           "and mon$sql_text starting with 'UPDATE USER_REGISTRY'"))
                      .toInt()
            > 0;
        if (!waiting)
            QThread::msleep(10);
    }
    // Released even if no waiting was seen, and both threads are joined before the first check: a
    // failed check returns, and destroying a thread not yet joined would end the process.
    finish.release();
    logOn.join();
    other.join();

    // Without the wait the two changes did not overlap, and the outcome would prove nothing about
    // the conflict.
    QVERIFY2(waiting, "the log-on update never waited for the other attachment");
    QCOMPARE(otherError, QString());
    QCOMPARE(error, QString());
    QCOMPARE(outcome, expected);
    // The flag is 1 either way, set by the other attachment if it committed and by the log-on if
    // it did not.
    QCOMPARE(userColumn(db, QStringLiteral("taro"), QStringLiteral("USER_LOG_IN")).toInt(), 1);
}

// Two threads log on with the same name at the same moment. The timing differs from run to run, so
// it is repeated for four rounds.
void TestPasswordAndQueries::twoWorkstationsAtOnceOneWins()
{
    TestDatabase db;
    addUser(db, QStringLiteral("taro"), kPassword);
    const QString path = db.path();
    for (int round = 0; round < 4; ++round) {
        // The winner of the round before left the flag at 1, which would refuse both threads.
        db.exec(QStringLiteral("update user_registry set user_log_in = 0"));
        std::latch start(2);
        // OtherFlag is counted by neither check below, so a thread without a result makes the
        // round fail.
        std::array<LogOn, 2> outcomes{LogOn::OtherFlag, LogOn::OtherFlag};
        std::array<QString, 2> errors;
        auto workstation = [&](int i) {
            try {
                Connection connection(QStringLiteral("workstation"));
                openOn(connection, path);
                // The answer is not used. The query gets the connection working before the latch,
                // so that both threads start the log-on closer together.
                UserQueries::userExists(connection, QStringLiteral("taro"));
                start.arrive_and_wait();
                // Each thread writes only its own element, and the main thread reads them after
                // the joins, so no lock is needed.
                outcomes[i] = UserQueries::logOn(connection, QStringLiteral("taro"), kPassword);
            } catch (const AppError &e) {
                errors[i] = e.text();
            }
        };
        std::thread first(workstation, 0);
        std::thread second(workstation, 1);
        first.join();
        second.join();
        QCOMPARE(errors[0], QString());
        QCOMPARE(errors[1], QString());
        // Exactly one winner and one refusal: two winners would mean that reading and setting the
        // flag had come apart.
        QCOMPARE(std::count(outcomes.begin(), outcomes.end(), LogOn::LoggedOn), 1);
        QCOMPARE(std::count(outcomes.begin(), outcomes.end(), LogOn::AlreadyLoggedOn), 1);
        QCOMPARE(userColumn(db, QStringLiteral("taro"), QStringLiteral("USER_LOG_IN")).toInt(), 1);
    }
}

QTEST_MAIN(TestPasswordAndQueries)

#include "TestPasswordAndQueries.moc"
