/*
 * Calls UserQueries::logOn and logOff directly, with no window, on databases of three schema
 * variants made by OlderDatabase. One test passes names that the variant cannot store and expects
 * an ordinary refusal instead of a database error. The other follows the flag and the
 * LOG_IN_ATTACHMENT column from log-on to log-off, and checks that a database without that column
 * works the same and stays without it.
 */
#include "OlderDatabase.h"
#include "TestDatabase.h"

#include "connection/Connection.h"
#include "connection/FirebirdClient.h"
#include "data/users/UserQueries.h"

#include <QDate>
#include <QTest>

using LogOn = UserQueries::LogOn;
using Variant = OlderDatabase::Variant;

// Log-on answers a name no user can have as any wrong name, and records
// the attachment it was made on where the schema has room for it.
class TestLogOnRecords : public QObject
{
    Q_OBJECT

private slots:
    void impossibleNameAnswersAsWrongName_data();
    void impossibleNameAnswersAsWrongName();
    void attachmentRecordedBesideTheFlag_data();
    void attachmentRecordedBesideTheFlag();
};

namespace {

// A query without rows gives an invalid QVariant, which reads as 0 and as null.
QVariant value(Connection &connection, const QString &sql)
{
    return FirebirdClient::fetchAll(connection, sql, {}).rows.value(0).value(0);
}

} // namespace

void TestLogOnRecords::impossibleNameAnswersAsWrongName_data()
{
    QTest::addColumn<Variant>("variant");
    QTest::addColumn<QString>("name");
    // clang-format off
    QTest::newRow("UTF8, 101 characters") << Variant::Utf8Schema << QString(101, QChar(u'田'));
    QTest::newRow("UTF8, 5000 characters") << Variant::Utf8Schema << QString(5000, QLatin1Char('a'));
    // Half of a surrogate pair is no character, so it has no valid UTF-8 form.
    QTest::newRow("UTF8, lone surrogate") << Variant::Utf8Schema << QString(QChar(0xD800));
    QTest::newRow("SJIS_0208, 21 half-width characters") << Variant::ShiftJis << QStringLiteral("tanaka") + QString(15, QLatin1Char('x'));
    // Full-width characters take two bytes each in Shift-JIS, so these 11 need 22 bytes, more than
    // the 21 characters above.
    QTest::newRow("SJIS_0208, 11 full-width characters") << Variant::ShiftJis << QString(11, QChar(u'田'));
    // Without its last character this is the registered name tanaka, so dropping what cannot be
    // converted would find a real user.
    QTest::newRow("SJIS_0208, emoji") << Variant::ShiftJis << QStringLiteral("tanaka\U0001F600");
    QTest::newRow("NONE, 21 characters") << Variant::None << QString(21, QLatin1Char('t'));
    QTest::newRow("NONE, private use area") << Variant::None << QStringLiteral("tanaka\uE000");
    QTest::newRow("registered name, for comparison") << Variant::ShiftJis << QStringLiteral("tanaka");
    // clang-format on
}

void TestLogOnRecords::impossibleNameAnswersAsWrongName()
{
    QFETCH(Variant, variant);
    QFETCH(QString, name);
    OlderDatabase db(variant);
    // logOn has to return here; an exception from the conversion or the server would fail the
    // test.
    QCOMPARE(UserQueries::logOn(db.connection(), name, QStringLiteral("wrong")), LogOn::WrongNameOrPassword);
    QCOMPARE(value(db.connection(), QStringLiteral("select count(*) from USER_REGISTRY where USER_LOG_IN = 1")).toInt(),
             0);
}

void TestLogOnRecords::attachmentRecordedBesideTheFlag_data()
{
    QTest::addColumn<Variant>("variant");
    QTest::addColumn<bool>("recorded");
    QTest::newRow("this program's schema") << Variant::Utf8Schema << true;
    QTest::newRow("older SJIS_0208 database, left as it is") << Variant::ShiftJis << false;
    QTest::newRow("older NONE database, left as it is") << Variant::None << false;
}

void TestLogOnRecords::attachmentRecordedBesideTheFlag()
{
    QFETCH(Variant, variant);
    QFETCH(bool, recorded);
    OlderDatabase db(variant);
    Connection &connection = db.connection();
    // The system table has one row for each column of a table, so the count is 1 or 0.
    const QString column =
        QStringLiteral("select count(*) from RDB$RELATION_FIELDS where RDB$RELATION_NAME = 'USER_REGISTRY' "
                       "and RDB$FIELD_NAME = 'LOG_IN_ATTACHMENT'");
    QCOMPARE(value(connection, column).toInt(), recorded ? 1 : 0);
    QCOMPARE(UserQueries::logOn(connection, QStringLiteral("tanaka"), QStringLiteral("himitsu")), LogOn::LoggedOn);
    QCOMPARE(value(connection, QStringLiteral("select USER_LOG_IN from USER_REGISTRY")).toInt(), 1);
    // Nothing is added to a database older workstations share.
    QCOMPARE(value(connection, column).toInt(), recorded ? 1 : 0);
    if (recorded) {
        // CURRENT_CONNECTION is the number of the attachment that asks, so it must be read on the
        // connection that logged on.
        const qint64 mine =
            value(connection, QStringLiteral("select CURRENT_CONNECTION from RDB$DATABASE")).toLongLong();
        QCOMPARE(value(connection, QStringLiteral("select LOG_IN_ATTACHMENT from USER_REGISTRY")).toLongLong(), mine);
    }
    // The result is the number of rows changed.
    QCOMPARE(UserQueries::logOff(connection, QStringLiteral("tanaka")), 1);
    QCOMPARE(value(connection, QStringLiteral("select USER_LOG_IN from USER_REGISTRY")).toInt(), 0);
    // Log-off has to clear the attachment along with the flag. The column is read only where it
    // exists, as the statement would fail elsewhere.
    if (recorded)
        QVERIFY(value(connection, QStringLiteral("select LOG_IN_ATTACHMENT from USER_REGISTRY")).isNull());
}

QTEST_GUILESS_MAIN(TestLogOnRecords)

#include "TestLogOnRecords.moc"
