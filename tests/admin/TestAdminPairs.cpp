/*
 * Tests an index that stores, for three text columns, each pair of neighbouring characters with
 * the character after it. The helpers work out the expected rows from the texts in C++ and compare
 * them with the stored ones, so the SQL procedure and triggers are measured against a second
 * implementation. The tests bring a database into some state, run the admin tool on it as a
 * separate process and then compare again. Later tests start from an earlier form of the index
 * without the next character, and some keep a second connection open to play a workstation that
 * writes meanwhile.
 */
#include "AdminFixture.h"
#include "OlderDatabase.h"

#include "admin/SchemaScript.h"
#include "admin/ShortTextPairs.h"
#include "admin/ShortTextPairsForm.h"
#include "connection/Connection.h"
#include "connection/FirebirdClient.h"
#include "content/ContentExtraction.h"
#include "data/users/PasswordHash.h"

#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>

#include <unistd.h>

using AdminFixture::Result;
using Variant = OlderDatabase::Variant;

// The pair index of keywords, file names and note titles: what upgrade
// adds and fills, what check finds, what extract repairs, what migrate
// leaves.
class TestAdminPairs : public QObject
{
    Q_OBJECT

private slots:
    // QTest calls this once before the first test. It sets the extraction program for this process
    // only; the admin tool runs in a process of its own.
    void initTestCase() { ContentExtraction::setProgram(QStringLiteral(FUMIKURA_EXTRACT)); }

    void upgradeFillsThePairs_data();
    void upgradeFillsThePairs();
    void upgradeFillKeepsWhatTriggersWrote_data();
    void upgradeFillKeepsWhatTriggersWrote();
    void writerOpenDuringUpgradeIsNamed();
    void hashFormIsUpgradedWithUsersLoggedOn();
    void checkReportsAndRepairMends_data();
    void checkReportsAndRepairMends();
    void noPairIndexWhereItCannotWork_data();
    void noPairIndexWhereItCannotWork();
    void migrateLeavesCompletePairs();
    void upgradeConvertsTheEarlierForm_data();
    void upgradeConvertsTheEarlierForm();
    void conversionKeepsEveryPairMeanwhile_data();
    void conversionKeepsEveryPairMeanwhile();
    void writerOpenDuringConversion();
};

namespace {

// One indexed column and the table that holds its pairs. The helpers build their SQL from these
// names, so a further indexed column needs one more entry in kSources and no new query.
struct PairSource
{
    const char *table;
    const char *key;
    const char *text;
    const char *pairs;
    // Names the column of the pair table that refers back to the row. It needs its own field
    // because it can differ from key: DOCUMENTS.ID is kept as DOCUMENT_ID and MEMO.INPUTNO as
    // NOTE_NO, while KEYWORD_NO has the same name on both sides.
    const char *pairKey;
};

// Tests pick entries by position: 0 is keywords, 1 file names, 2 note titles. Changing the order
// would make them look at another table.
const PairSource kSources[] = {
    {"KEY_WORDS", "KEYWORD_NO", "KEY_WORD", "KEY_WORD_PAIRS", "KEYWORD_NO"},
    {"DOCUMENTS", "ID", "FILE_NAME", "FILE_NAME_PAIRS", "DOCUMENT_ID"},
    {"MEMO", "INPUTNO", "TITLE", "MEMO_TITLE_PAIRS", "NOTE_NO"},
};

// Returns the texts and appends their keys to keys, so that keys->at(n) belongs to the text at n.
// That holds only when the caller passes an empty list, since nothing is cleared here. A null text
// comes back as an empty string and so takes part without yielding pairs.
QStringList textRows(Connection &connection, const PairSource &source, QStringList *keys)
{
    QStringList texts;
    const auto rows = AdminFixture::rows(
        connection, QStringLiteral("select %1, %2 from %3 order by %1")
                        .arg(QLatin1String(source.key), QLatin1String(source.text), QLatin1String(source.table)));
    for (const auto &row : rows) {
        keys->append(row.at(0).toString());
        texts.append(row.at(1).toString());
    }
    return texts;
}

// What the index must hold, worked out here from the rows: each pair of
// neighbouring characters of a text with the character after it ("" for
// the last), as "key|pair|next", sorted. A triple counts once per text; in
// a SJIS_0208 database the last pair comes without a next character also
// when it came with one before, in UTF8 only when it did not.
QStringList expectedPairs(Connection &connection, const PairSource &source)
{
    // The rule for the last pair depends on the database's character set and is read from the
    // connection, so the same helper serves a source and its migrated target.
    const bool shiftJis = connection.characterSet() == QLatin1String("SJIS_0208");
    QStringList keys;
    const QStringList texts = textRows(connection, source, &keys);
    QStringList expected;
    for (qsizetype row = 0; row < texts.size(); ++row) {
        const QString &text = texts.at(row);
        // One set for each text: a triple repeated within a text is expected once, but two rows
        // with the same text each get their own, as the key is put in front afterwards.
        QSet<QString> seen;
        // Stops one short of the end, so a text of one character or none gives nothing. mid(i, 3)
        // returns only two characters at the last position, which is how the last pair is
        // recognised below.
        for (qsizetype i = 0; i + 1 < text.size(); ++i) {
            const QString triple = text.mid(i, 3);
            // For 見積書見積 the loop gives 見積|書, 積書|見 and 書見|積, and at i = 3 the bare 見積. In UTF8
            // indexOf finds it at 0, before 3, so it is left out and three triples remain; in
            // SJIS_0208 it stays as 見積| and makes four. For ab the first find is at 0 itself,
            // which is not before i, so ab| is kept in both.
            if (triple.size() == 2 && !shiftJis && text.indexOf(triple) < i)
                continue;
            seen.insert(triple.left(2) + QLatin1Char('|') + triple.mid(2));
        }
        for (const QString &triple : seen)
            expected.append(keys.at(row) + QLatin1Char('|') + triple);
    }
    // The set has no fixed order and the rows are read without "order by" on the other side, so
    // both lists are sorted before they are compared.
    expected.sort();
    return expected;
}

// Gives the stored rows in the form of expectedPairs. It is a list and not a set on purpose: a
// triple stored twice appears twice and so differs from the single expected one. It reads
// NEXT_CHAR, so it works only once the pair tables have that column; before that, pairMissing is
// the one to use.
QStringList storedPairs(Connection &connection, const PairSource &source)
{
    QStringList stored;
    const auto rows =
        AdminFixture::rows(connection, QStringLiteral("select %1, PAIR, NEXT_CHAR from %2")
                                           .arg(QLatin1String(source.pairKey), QLatin1String(source.pairs)));
    for (const auto &row : rows)
        stored.append(row.at(0).toString() + QLatin1Char('|') + row.at(1).toString() + QLatin1Char('|')
                      + row.at(2).toString());
    stored.sort();
    return stored;
}

// Every table's stored triples are those of its rows; the first difference
// otherwise.
QString pairsDiffer(Connection &connection)
{
    // An empty result means that the three tables agree, which is why callers compare with
    // QString(): on failure QCOMPARE then prints the table's name and both lists.
    for (const PairSource &source : kSources) {
        const QStringList expected = expectedPairs(connection, source);
        const QStringList stored = storedPairs(connection, source);
        if (expected != stored)
            return QStringLiteral("%1: expected %2\nstored %3")
                .arg(QLatin1String(source.pairs), expected.join(QLatin1Char(' ')), stored.join(QLatin1Char(' ')));
    }
    return QString();
}

// What searches by pair need while the index changes form: every pair of
// every text is stored with its row (more is harmless); the first one
// missing otherwise.
QString pairMissing(Connection &connection)
{
    for (const PairSource &source : kSources) {
        QStringList keys;
        const QStringList texts = textRows(connection, source, &keys);
        // A set of "key|pair" without the next character, so rows of both forms count and doubles
        // do no harm. This makes the test weaker than pairsDiffer, but it holds also halfway
        // through a conversion.
        QSet<QString> stored;
        const auto rows = AdminFixture::rows(
            connection,
            QStringLiteral("select %1, PAIR from %2").arg(QLatin1String(source.pairKey), QLatin1String(source.pairs)));
        for (const auto &row : rows)
            stored.insert(row.at(0).toString() + QLatin1Char('|') + row.at(1).toString());
        for (qsizetype row = 0; row < texts.size(); ++row) {
            // With the text ab cd the pairs looked for are ab, "b ", " c" and cd. The last pair is
            // always required here, whatever the character set, because it is stored at least once
            // with or without a next character.
            for (qsizetype i = 0; i + 1 < texts.at(row).size(); ++i) {
                const QString pair = keys.at(row) + QLatin1Char('|') + texts.at(row).mid(i, 2);
                if (!stored.contains(pair))
                    return QStringLiteral("%1: %2 of \"%3\"").arg(QLatin1String(source.pairs), pair, texts.at(row));
            }
        }
    }
    return QString();
}

// Reads the record that says which form the index is complete in: PAIRS for the earlier one,
// TRIPLES for the present one. Without a record the result is an empty string.
QString pairProperty(Connection &connection)
{
    return AdminFixture::scalar(connection, QStringLiteral("select PROPERTY_VALUE from FUMIKURA_PROPERTIES "
                                                           "where PROPERTY_NAME = 'SHORT_TEXT_INDEX'"))
        .toString();
}

// Rows an office has: repeated pairs, one character, no text, kana and
// code page 932's own characters.
void addRows(OlderDatabase &db)
{
    // clang-format off
    for (const char *sql : {
             "insert into KEY_WORDS (ID, KEY_WORD) values (1, '見積書見積')",
             "insert into KEY_WORDS (ID, KEY_WORD) values (1, 'ab')",
             "insert into KEY_WORDS (ID, KEY_WORD) values (1, '㈱')",
             "insert into KEY_WORDS (ID, KEY_WORD) values (1, '①～と②～と①～')",
             "insert into KEY_WORDS (ID, KEY_WORD) values (1, null)",
             "insert into DOCUMENTS (FILE_NAME, USER_NAME) values ('議事録2020.txt', 'tanaka')",
             "insert into DOCUMENTS (FILE_NAME, USER_NAME) values ('ｶﾀｶﾅ№.pdf', 'tanaka')",
             "insert into MEMO (TITLE, USER_NAME) values ('ああああ', 'tanaka')",
             "insert into MEMO (TITLE, USER_NAME) values ('', 'tanaka')"})
        AdminFixture::exec(db.connection(), QString::fromUtf8(sql));
    // clang-format on
    db.connection().close();
}

// This program's database as it was before the pair index.
void dropPairIndex(OlderDatabase &db)
{
    // The order matters: Firebird refuses to drop an object that others still depend on, so the
    // triggers go before the procedure and the tables they use. The record goes too, since it
    // would otherwise vouch for tables that are gone.
    for (const char *sql :
         {"drop trigger KEY_WORDS_PAIRS_AIUD", "drop trigger DOCUMENTS_PAIRS_AIUD", "drop trigger MEMO_PAIRS_AIUD",
          "drop procedure TEXT_PAIRS", "drop table KEY_WORD_PAIRS", "drop table FILE_NAME_PAIRS",
          "drop table MEMO_TITLE_PAIRS", "delete from FUMIKURA_PROPERTIES where PROPERTY_NAME = 'SHORT_TEXT_INDEX'"}) {
        AdminFixture::exec(db.connection(), QLatin1String(sql));
        // Detaching after each statement lets the next one start from an attachment that has not
        // used the object it drops.
        db.connection().close();
    }
}

// The pair index as it was before each pair kept its next character
// (tests/admin/fixtures/pairs-earlier-form.sql), recorded as complete
// where the database has the table for it.
void makeEarlierForm(OlderDatabase &db)
{
    // The UTF8 schema is created with the present index, which must go before the earlier one can
    // take the same names. The ShiftJis variant has none to remove.
    if (db.variant() == Variant::Utf8Schema)
        dropPairIndex(db);
    QFile file(QStringLiteral(FUMIKURA_PAIRS_EARLIER_FORM));
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The script's own COMMIT lines are left out, because each statement is passed to exec by
    // itself and the connection is closed after it.
    for (const QString &statement : Admin::scriptStatements(QString::fromUtf8(file.readAll()))) {
        if (statement != QLatin1String("COMMIT"))
            AdminFixture::exec(db.connection(), statement);
        db.connection().close();
    }
    // The rows from before get their pairs as the earlier upgrade gave them.
    for (const PairSource &source : kSources) {
        // For file names this becomes: insert into FILE_NAME_PAIRS (PAIR, DOCUMENT_ID) select
        // P.PAIR, K.ID from DOCUMENTS K, TEXT_PAIRS(K.FILE_NAME) P. The procedure is called for
        // each row of the table, so it has to exist already; the triggers see only rows written
        // after them.
        AdminFixture::exec(db.connection(),
                           QStringLiteral("insert into %1 (PAIR, %2) select P.PAIR, K.%3 from %4 K, TEXT_PAIRS(K.%5) P")
                               .arg(QLatin1String(source.pairs), QLatin1String(source.pairKey),
                                    QLatin1String(source.key), QLatin1String(source.table),
                                    QLatin1String(source.text)));
    }
    // Only the UTF8 variant has FUMIKURA_PROPERTIES at this point. The ShiftJis database keeps its
    // earlier index without a record, which gives the conversion tests their second starting
    // state.
    if (db.variant() == Variant::Utf8Schema)
        AdminFixture::exec(db.connection(), QStringLiteral("insert into FUMIKURA_PROPERTIES (PROPERTY_NAME, "
                                                           "PROPERTY_VALUE) values ('SHORT_TEXT_INDEX', 'PAIRS')"));
    db.connection().close();
}

// Writes of a workstation by plain statements, as older ones make them.
// clang-format off
const char *const kLaterWrites[] = {
    "insert into KEY_WORDS (ID, KEY_WORD) values (1, '請求書請求')",
    "update KEY_WORDS set KEY_WORD = '見積書' where KEY_WORD = '見積書見積'",
    "update KEY_WORDS set KEY_WORD = 'ab' where KEY_WORD = 'ab'",
    "update KEY_WORDS set KEY_WORD = '①～と' where KEY_WORD = '①～と②～と①～'",
    "update DOCUMENTS set FILE_NAME = '議事録2021.txt' where FILE_NAME = '議事録2020.txt'",
    "delete from MEMO where TITLE = 'ああああ'",
    "insert into MEMO (TITLE, USER_NAME) values ('ああいあ', 'tanaka')"};
// clang-format on

Connection &opened(Connection &connection, const QString &path)
{
    // The parameters have to be set before open(), which uses them to attach. The result is the
    // same object that was passed in, so the caller keeps ownership and closes it.
    connection.params().setValue(QStringLiteral("Database"), path);
    connection.params().setValue(QStringLiteral("User_Name"), QStringLiteral("SYSDBA"));
    connection.open();
    return connection;
}

} // namespace

void TestAdminPairs::upgradeFillsThePairs_data()
{
    QTest::addColumn<Variant>("variant");
    QTest::newRow("UTF8 before the pair index") << Variant::Utf8Schema;
    QTest::newRow("SJIS_0208") << Variant::ShiftJis;
}

void TestAdminPairs::upgradeFillsThePairs()
{
    QFETCH(Variant, variant);
    OlderDatabase db(variant);
    // Both variants must start without any pair index; the ShiftJis one is made that way.
    if (variant == Variant::Utf8Schema)
        dropPairIndex(db);
    addRows(db);
    const Result before = AdminFixture::run({QStringLiteral("check"), db.path()});
    QVERIFY2(before.out.contains(QLatin1String("Pair index: none")), qPrintable(before.out));

    const Result upgrade = AdminFixture::run({QStringLiteral("upgrade"), db.path()});
    QVERIFY2(upgrade.status == 0, qPrintable(upgrade.err + upgrade.out));
    QVERIFY2(upgrade.out.contains(QLatin1String("create the pair tables of the substring search")),
             qPrintable(upgrade.out));
    QVERIFY2(upgrade.out.contains(QLatin1String("fill in the pairs the existing rows lack")), qPrintable(upgrade.out));
    const Result japanese = AdminFixture::run({QStringLiteral("check"), db.path()}, true);
    QVERIFY2(japanese.out.contains(QStringLiteral("文字対の索引: 揃っています")), qPrintable(japanese.out));

    // Starts again with a fresh attachment, so that the tables made by the tool's process are
    // seen.
    db.connection().close();
    Connection &connection = db.connection();
    QCOMPARE(pairProperty(connection), QStringLiteral("TRIPLES"));
    // Two empty lists would compare as equal, so this makes sure that there is something to
    // compare.
    QVERIFY(!storedPairs(connection, kSources[0]).isEmpty());
    QCOMPARE(pairsDiffer(connection), QString());
    const Result check = AdminFixture::run({QStringLiteral("check"), db.path()});
    QCOMPARE(check.status, 0);
    QVERIFY2(check.out.contains(QLatin1String("Pair index: complete (keywords")), qPrintable(check.out));

    // Rows written by plain statements afterwards, as an older
    // workstation writes them, keep their pairs through the triggers.
    for (const char *sql : {"insert into KEY_WORDS (ID, KEY_WORD) values (1, '請求書')",
                            "insert into KEY_WORDS (ID, KEY_WORD) values (1, '②№と①№')",
                            "update KEY_WORDS set KEY_WORD = 'ba' where KEY_WORD = 'ab'",
                            "update MEMO set TITLE = '会議の予定' where TITLE = 'ああああ'",
                            "delete from DOCUMENTS where FILE_NAME = '議事録2020.txt'"})
        AdminFixture::exec(connection, QString::fromUtf8(sql));
    // The statements above cover insert, update and delete, so the triggers must add pairs,
    // exchange them and take them away. After ab became ba, for example, ab| has to be gone and
    // ba| stored under the same key; a leftover would show up here as well as a gap.
    QCOMPARE(pairsDiffer(connection), QString());
    QVERIFY(!storedPairs(connection, kSources[0]).filter(QStringLiteral("|請求")).isEmpty());

    // A second run finds everything and adds nothing twice.
    const QStringList pairs = storedPairs(connection, kSources[1]);
    connection.close();
    const Result again = AdminFixture::run({QStringLiteral("upgrade"), db.path()});
    QCOMPARE(again.status, 0);
    // The whole output is compared and not a part of it: one more line about the pair index would
    // mean that the second run still found work to do.
    QCOMPARE(again.out, QStringLiteral("The database already keeps password hashes; nothing to change."));
    QCOMPARE(storedPairs(db.connection(), kSources[1]), pairs);
}

void TestAdminPairs::upgradeFillKeepsWhatTriggersWrote_data()
{
    // state holds the statements that bring the database into an unfinished upgrade; creates says
    // whether upgrade has to make database objects again or only fill in rows. The file names'
    // pairs are left alone in both cases.
    QTest::addColumn<QStringList>("state");
    QTest::addColumn<bool>("creates");
    // clang-format off
    QTest::newRow("triggers made, rows written, fill not done")
        << QStringList{"delete from FUMIKURA_PROPERTIES where PROPERTY_NAME = 'SHORT_TEXT_INDEX'",
                       "delete from KEY_WORD_PAIRS where KEYWORD_NO = 1", "delete from MEMO_TITLE_PAIRS"}
        << false;
    // With its trigger gone, the new title gets no pairs. 題名のない題名 should have five triples in
    // UTF8, as its last pair 題名 already occurs at the start with の after it. The fill has to
    // supply them, and the trigger must be made anew.
    QTest::newRow("one trigger missing")
        << QStringList{"delete from FUMIKURA_PROPERTIES where PROPERTY_NAME = 'SHORT_TEXT_INDEX'", "drop trigger MEMO_PAIRS_AIUD",
                       "insert into MEMO (TITLE) values ('題名のない題名')"}
        << true;
    // clang-format on
}

void TestAdminPairs::upgradeFillKeepsWhatTriggersWrote()
{
    QFETCH(QStringList, state);
    QFETCH(bool, creates);
    OlderDatabase db(Variant::Utf8Schema);
    addRows(db);
    // One attachment for each statement, so that the insert after "drop trigger" runs on one that
    // has not loaded the dropped trigger.
    for (const QString &sql : state) {
        AdminFixture::exec(db.connection(), sql);
        db.connection().close();
    }
    // Proves that the damage took effect; without it the test could pass on an index that was
    // complete all along.
    QVERIFY(!pairsDiffer(db.connection()).isEmpty());
    // These rows were written by the triggers and are still valid. They must exist before the
    // upgrade, or the later comparison could not show that the fill leaves stored pairs alone and
    // adds no second copy of them.
    const qint64 keptBefore =
        AdminFixture::scalar(db.connection(), QStringLiteral("select count(*) from FILE_NAME_PAIRS")).toLongLong();
    QVERIFY(keptBefore > 0);
    db.connection().close();
    const Result check = AdminFixture::run({QStringLiteral("check"), db.path()});
    QVERIFY2(
        check.out.contains(creates ? QLatin1String("warning Pair index: MEMO_PAIRS_AIUD missing")
                                   : QLatin1String("warning Pair index: the tables are there, but without the record")),
        qPrintable(check.out));
    const Result upgrade = AdminFixture::run({QStringLiteral("upgrade"), db.path()});
    QVERIFY2(upgrade.status == 0, qPrintable(upgrade.err + upgrade.out));
    // Compares in both directions: the step must be announced when a trigger is missing and must
    // not be when only rows and record are.
    QCOMPARE(upgrade.out.contains(QLatin1String("create the pair tables")), creates);
    QVERIFY2(upgrade.out.contains(QLatin1String("fill in the pairs the existing rows lack")), qPrintable(upgrade.out));
    db.connection().close();
    Connection &connection = db.connection();
    QCOMPARE(pairsDiffer(connection), QString());
    QCOMPARE(pairProperty(connection), QStringLiteral("TRIPLES"));
    // This title depends on the trigger alone, since the fill is over. In the second case it shows
    // that the recreated MEMO trigger works.
    AdminFixture::exec(connection, QStringLiteral("insert into MEMO (TITLE) values ('後から')"));
    QCOMPARE(pairsDiffer(connection), QString());
}

void TestAdminPairs::writerOpenDuringUpgradeIsNamed()
{
    OlderDatabase db(Variant::ShiftJis);
    addRows(db);
    // A workstation inserted a keyword before the triggers existed and
    // commits only after the fill.
    Connection workstation(QStringLiteral("workstation"));
    opened(workstation, db.path());
    // Held by a pointer so that the transaction can outlive the upgrade and still be destroyed
    // before the workstation's connection is closed.
    auto open = std::make_unique<FirebirdClient::Transaction>(workstation, FirebirdClient::Transaction::Kind::Write);
    FirebirdClient::PreparedStatement(*open,
                                      QStringLiteral("insert into KEY_WORDS (ID, KEY_WORD) values (1, '途中の行')"))
        .execute({});
    const Result upgrade = AdminFixture::run({QStringLiteral("upgrade"), db.path()});
    QVERIFY2(upgrade.status == 0, qPrintable(upgrade.err + upgrade.out));
    QVERIFY2(upgrade.out.contains(
                 QLatin1String("1 write transaction(s) of other attachments were open from before the triggers")),
             qPrintable(upgrade.out));
    // The commit comes after the fill has finished. The fill could not see this row, and no
    // trigger existed when it was inserted, so it ends up without pairs.
    open->commit();
    open.reset();
    workstation.close();

    // 途中の行 has four characters and so three triples: 途中|の, 中の|行 and の行| with nothing after it.
    // They are the 3 missing pairs; there is nothing stray, as the row got no pairs at all.
    const Result check = AdminFixture::run({QStringLiteral("check"), db.path()});
    QVERIFY2(check.out.contains(QLatin1String("Pair index: keywords: 3 pair(s) missing, 0 stray")),
             qPrintable(check.out));
    // extract compares the rows with the index and mends the difference, which is the way out for
    // a late commit such as this one.
    QCOMPARE(AdminFixture::run({QStringLiteral("extract"), db.path()}).status, 0);
    QCOMPARE(pairsDiffer(db.connection()), QString());
    db.connection().close();
    // The other transaction has ended, so a further upgrade must not name it any more.
    const Result again = AdminFixture::run({QStringLiteral("upgrade"), db.path()});
    QVERIFY2(!again.out.contains(QLatin1String("were open")), qPrintable(again.out));
}

void TestAdminPairs::hashFormIsUpgradedWithUsersLoggedOn()
{
    // This program's database from before the pair index, in use.
    OlderDatabase db(Variant::Utf8Schema);
    dropPairIndex(db);
    addRows(db);
    // The password is already in hash form, so upgrade has nothing to convert there and must not
    // mention passwords. The user counts as logged on, which must not hold up the pair index.
    AdminFixture::exec(db.connection(), QStringLiteral("update USER_REGISTRY set USER_LOG_IN = 1, USER_PASSWORD = '%1'")
                                            .arg(PasswordHash::hash(QStringLiteral("himitsu"))));
    db.connection().close();
    const Result upgrade = AdminFixture::run({QStringLiteral("upgrade"), db.path()});
    QVERIFY2(upgrade.status == 0, qPrintable(upgrade.err + upgrade.out));
    QVERIFY2(upgrade.out.contains(QLatin1String("create the pair tables")), qPrintable(upgrade.out));
    QVERIFY2(!upgrade.out.contains(QLatin1String("password")), qPrintable(upgrade.out));
    QCOMPARE(pairsDiffer(db.connection()), QString());
    // The log-in mark has to survive: upgrade may not log users off for a change that only adds
    // tables, triggers and pairs.
    QCOMPARE(AdminFixture::scalar(db.connection(), QStringLiteral("select USER_LOG_IN from USER_REGISTRY")).toInt(), 1);
}

void TestAdminPairs::checkReportsAndRepairMends_data()
{
    // damage is applied to a database whose index is complete; finding and japanese are parts of
    // what check prints. "Missing" counts triples that the texts call for and the table lacks,
    // "stray" counts stored rows that no text accounts for.
    QTest::addColumn<Variant>("variant");
    QTest::addColumn<QStringList>("damage");
    QTest::addColumn<QString>("finding");
    QTest::addColumn<QString>("japanese");
    // clang-format off
    QTest::newRow("a pair row deleted") << Variant::Utf8Schema
        << QStringList{"delete from KEY_WORD_PAIRS where PAIR = '見積'"}
        << "Pair index: keywords: 1 pair(s) missing, 0 stray" << "キーワードの文字対の不足 1 件、余分 0 件";
    // The insert names no next character, so the column's default of an empty string applies. The
    // row is stray because document 1's file name holds no zz.
    QTest::newRow("a stray pair") << Variant::Utf8Schema
        << QStringList{"insert into FILE_NAME_PAIRS (PAIR, DOCUMENT_ID) values ('zz', 1)"}
        << "file names: 0 pair(s) missing, 1 stray" << "ファイル名の文字対の不足 0 件、余分 1 件";
    // No note has the number 999, so both rows are stray whatever their pairs are; a repair that
    // went through existing notes only would leave them behind.
    QTest::newRow("pairs of a note that is gone") << Variant::Utf8Schema
        << QStringList{"insert into MEMO_TITLE_PAIRS (PAIR, NOTE_NO) values ('お知', 999)",
                       "insert into MEMO_TITLE_PAIRS (PAIR, NOTE_NO) values ('知ら', 999)"}
        << "note titles: 0 pair(s) missing, 2 stray" << "情報の題名の文字対の不足 0 件、余分 2 件";
    // The copy of ab gets the default empty next character and so equals the row that is there
    // already. One of the two is enough, hence 1 stray. File names are undamaged and must not
    // appear between the other two.
    QTest::newRow("a pair twice and one missing") << Variant::Utf8Schema
        << QStringList{"insert into KEY_WORD_PAIRS (PAIR, KEYWORD_NO) select PAIR, KEYWORD_NO from KEY_WORD_PAIRS where PAIR = 'ab'",
                       "delete from MEMO_TITLE_PAIRS where PAIR = 'らせ'"}
        << "keywords: 0 pair(s) missing, 1 stray; note titles: 1 pair(s) missing, 0 stray"
        << "キーワードの文字対の不足 0 件、余分 1 件、情報の題名の文字対の不足 1 件";
    // 議事|録 becomes xy|録, which counts on both sides: the triple the text needs is gone and one it
    // does not have is there.
    QTest::newRow("one pair for another") << Variant::Utf8Schema
        << QStringList{"update FILE_NAME_PAIRS set PAIR = 'xy' where PAIR = '議事'"}
        << "file names: 1 pair(s) missing, 1 stray" << "ファイル名の文字対の不足 1 件、余分 1 件";
    // The pair itself is untouched, so a comparison by PAIR alone would find nothing. 見積|書 is
    // missing and 見積|x is stray, which shows that check looks at the next character too.
    QTest::newRow("a wrong next character") << Variant::Utf8Schema
        << QStringList{"update KEY_WORD_PAIRS set NEXT_CHAR = 'x' where PAIR = '見積' and NEXT_CHAR = '書'"}
        << "keywords: 1 pair(s) missing, 1 stray" << "キーワードの文字対の不足 1 件、余分 1 件";
    // The engine's "=" takes '' for ' '; the index holds what TEXT_PAIRS gives.
    QTest::newRow("no next character for a blank") << Variant::Utf8Schema
        << QStringList{"insert into MEMO (TITLE, USER_NAME) values ('ab cd', 'tanaka')",
                       "update MEMO_TITLE_PAIRS set NEXT_CHAR = '' where PAIR = 'ab'"}
        << "note titles: 1 pair(s) missing, 1 stray" << "情報の題名の文字対の不足 1 件、余分 1 件";
    // NEXT_CHAR is copied along, so the new row is an exact double. Both rows fit the text, and
    // only a comparison of counts can tell that one is too many.
    QTest::newRow("a triple twice") << Variant::Utf8Schema
        << QStringList{"insert into FILE_NAME_PAIRS (PAIR, NEXT_CHAR, DOCUMENT_ID) select PAIR, NEXT_CHAR, DOCUMENT_ID from FILE_NAME_PAIRS where PAIR = '議事'"}
        << "file names: 0 pair(s) missing, 1 stray" << "ファイル名の文字対の不足 0 件、余分 1 件";
    // ab is a whole keyword, so its only row is the one with the empty next character. Deleting it
    // leaves that keyword without any pair.
    QTest::newRow("SJIS_0208: the last pair without its empty next character") << Variant::ShiftJis
        << QStringList{"delete from KEY_WORD_PAIRS where PAIR = 'ab'"}
        << "keywords: 1 pair(s) missing, 0 stray" << "キーワードの文字対の不足 1 件、余分 0 件";
    // The engine's POSITION takes every NEC row 13 character for one there.
    QTest::newRow("SJIS_0208: a NEC row 13 twin of a pair") << Variant::ShiftJis
        << QStringList{"insert into KEY_WORD_PAIRS (PAIR, KEYWORD_NO) values ('②～', 1)"}
        << "keywords: 0 pair(s) missing, 1 stray" << "キーワードの文字対の不足 0 件、余分 1 件";
    QTest::newRow("SJIS_0208: a pair row deleted") << Variant::ShiftJis
        << QStringList{"delete from FILE_NAME_PAIRS where PAIR = '報告'"}
        << "file names: 1 pair(s) missing, 0 stray" << "ファイル名の文字対の不足 1 件、余分 0 件";
    // clang-format on
}

void TestAdminPairs::checkReportsAndRepairMends()
{
    QFETCH(Variant, variant);
    QFETCH(QStringList, damage);
    QFETCH(QString, finding);
    QFETCH(QString, japanese);
    OlderDatabase db(variant);
    addRows(db);
    // The ShiftJis variant has no index until upgrade makes it. In the UTF8 one the triggers have
    // already written the pairs of the rows added above.
    if (variant != Variant::Utf8Schema)
        QCOMPARE(AdminFixture::run({QStringLiteral("upgrade"), db.path()}).status, 0);
    // Damage has to start from a correct index, or the counts in the finding would include
    // differences from before.
    QCOMPARE(pairsDiffer(db.connection()), QString());
    for (const QString &sql : damage)
        AdminFixture::exec(db.connection(), sql);
    // A damage statement whose condition matches no row would raise no error; this catches it
    // before check is judged.
    QVERIFY(!pairsDiffer(db.connection()).isEmpty());
    db.connection().close();

    const Result check = AdminFixture::run({QStringLiteral("check"), db.path()});
    // A damaged index is a warning only, so the exit status stays 0 and the finding must be read
    // from the output.
    QCOMPARE(check.status, 0);
    QVERIFY2(check.out.contains(QLatin1String("warning Pair index: ")), qPrintable(check.out));
    QVERIFY2(check.out.contains(finding), qPrintable(check.out));
    QVERIFY2(check.out.contains(QLatin1String("extract repairs it")), qPrintable(check.out));
    const Result inJapanese = AdminFixture::run({QStringLiteral("check"), db.path()}, true);
    QVERIFY2(inJapanese.out.contains(japanese), qPrintable(inJapanese.out));

    const Result extract = AdminFixture::run({QStringLiteral("extract"), db.path()});
    QVERIFY2(extract.status == 0, qPrintable(extract.out + extract.err));
    QVERIFY2(extract.out.contains(QLatin1String("Repairing the pair index")), qPrintable(extract.out));
    QCOMPARE(pairsDiffer(db.connection()), QString());
    db.connection().close();
    const Result after = AdminFixture::run({QStringLiteral("check"), db.path()});
    QVERIFY2(after.out.contains(QLatin1String("Pair index: complete")), qPrintable(after.out));
    // After a repair the second run may not speak of the pair index at all. The search is
    // case-sensitive and also covers "Repairing the pair index".
    const Result again = AdminFixture::run({QStringLiteral("extract"), db.path()});
    QVERIFY2(!again.out.contains(QLatin1String("pair index")), qPrintable(again.out));
}

void TestAdminPairs::noPairIndexWhereItCannotWork_data()
{
    // change is a statement to run before upgrade, or empty; said is what upgrade has to print, or
    // empty when no message is required; checked is what check prints afterwards.
    QTest::addColumn<Variant>("variant");
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("said");
    QTest::addColumn<QString>("checked");
    // Pairs of bytes would cut characters apart; the searches do not use
    // the index in NONE. A longer text than TEXT_PAIRS takes would make
    // the triggers refuse its row.
    // clang-format off
    QTest::newRow("NONE") << Variant::None << QString() << QString()
                          << "Pair index: not used in the character set NONE";
    QTest::newRow("a title wider than TEXT_PAIRS takes")
        << Variant::ShiftJis << "alter table MEMO alter TITLE type varchar(1001)"
        << "No pair index: MEMO.TITLE VARCHAR(1001) is wider than TEXT_PAIRS takes"
        << "Pair index: none; MEMO.TITLE VARCHAR(1001) is wider than TEXT_PAIRS takes, so upgrade does not make it";
    // clang-format on
}

void TestAdminPairs::noPairIndexWhereItCannotWork()
{
    QFETCH(Variant, variant);
    QFETCH(QString, change);
    QFETCH(QString, said);
    QFETCH(QString, checked);
    OlderDatabase db(variant);
    if (!change.isEmpty()) {
        AdminFixture::exec(db.connection(), change);
        db.connection().close();
    }
    const Result upgrade = AdminFixture::run({QStringLiteral("upgrade"), db.path()});
    // Leaving the index out is no failure of upgrade: it ends with 0 and does the rest of its
    // work.
    QVERIFY2(upgrade.status == 0, qPrintable(upgrade.err + upgrade.out));
    QVERIFY2(!upgrade.out.contains(QLatin1String("pair tables"))
                 && !upgrade.out.contains(QLatin1String("fill in the pairs")),
             qPrintable(upgrade.out));
    if (!said.isEmpty())
        QVERIFY2(upgrade.out.contains(said), qPrintable(upgrade.out));
    db.connection().close();
    QCOMPARE(AdminFixture::scalar(db.connection(),
                                  QStringLiteral("select count(*) from RDB$RELATIONS where RDB$RELATION_NAME "
                                                 "like '%PAIRS'"))
                 .toInt(),
             0);
    // No record may be written either, as it would claim an index that does not exist.
    QVERIFY(pairProperty(db.connection()).isEmpty());
    const Result check = AdminFixture::run({QStringLiteral("check"), db.path()});
    QVERIFY2(check.out.contains(checked), qPrintable(check.out));
    // Rows are written as before.
    AdminFixture::exec(db.connection(), QStringLiteral("insert into MEMO (TITLE) values ('後から')"));
}

void TestAdminPairs::migrateLeavesCompletePairs()
{
    OlderDatabase db(Variant::ShiftJis);
    addRows(db);
    QTemporaryDir dir;
    const QString targetPath = dir.filePath(QStringLiteral("new.fdb"));
    const Result migrate = AdminFixture::run({QStringLiteral("migrate"), db.path(), targetPath});
    QVERIFY2(migrate.status == 0, qPrintable(migrate.out + migrate.err));
    // This is migrate's own comparison. The checks that follow look at the target independently,
    // first with check and then with pairsDiffer.
    QVERIFY2(migrate.out.contains(QLatin1String("Pair index: equal")), qPrintable(migrate.out));
    const Result check = AdminFixture::run({QStringLiteral("check"), targetPath});
    QCOMPARE(check.status, 0);
    QVERIFY2(check.out.contains(QLatin1String("Pair index: complete (keywords")), qPrintable(check.out));
    Connection connection(QStringLiteral("target"));
    opened(connection, targetPath);
    QCOMPARE(pairProperty(connection), QStringLiteral("TRIPLES"));
    // Without stored title pairs an empty index could pass the comparison below.
    QVERIFY(!storedPairs(connection, kSources[2]).isEmpty());
    QCOMPARE(pairsDiffer(connection), QString());
    // The pairs are those of the same texts, converted.
    QStringList sourceKeys, targetKeys;
    // Both sides arrive as QString, so equal texts compare as equal whatever character set each
    // database stores them in. The key lists are filled by these two calls, which is why they can
    // be compared only afterwards.
    QCOMPARE(textRows(connection, kSources[0], &targetKeys), textRows(db.connection(), kSources[0], &sourceKeys));
    QCOMPARE(targetKeys, sourceKeys);
}

void TestAdminPairs::upgradeConvertsTheEarlierForm_data()
{
    QTest::addColumn<Variant>("variant");
    QTest::newRow("UTF8, recorded PAIRS") << Variant::Utf8Schema;
    QTest::newRow("SJIS_0208, not recorded") << Variant::ShiftJis;
}

void TestAdminPairs::upgradeConvertsTheEarlierForm()
{
    QFETCH(Variant, variant);
    OlderDatabase db(variant);
    // Goes before addRows so that the rows added next pass through the earlier triggers, while the
    // fixture's own rows get their pairs from the insert in makeEarlierForm. The conversion thus
    // meets rows from both ways.
    makeEarlierForm(db);
    addRows(db);
    // Here ab is followed by a blank. The engine's "=" takes an empty string for a blank, so a
    // conversion that compared with it could take ab without a next character for the finished
    // triple.
    AdminFixture::exec(db.connection(), QStringLiteral("insert into KEY_WORDS (ID, KEY_WORD) values (1, 'ab cd')"));
    // pairsDiffer cannot be used yet, since the tables have no NEXT_CHAR; that each pair is there
    // is what the earlier form promises.
    QCOMPARE(pairMissing(db.connection()), QString());
    QVERIFY(Admin::ShortTextPairs::readForm(db.connection()).earlier());
    db.connection().close();

    const Result before = AdminFixture::run({QStringLiteral("check"), db.path()});
    QVERIFY2(before.out.contains(QLatin1String("warning Pair index: in the earlier form (pairs without their next "
                                               "character): KEY_WORD_PAIRS, FILE_NAME_PAIRS, MEMO_TITLE_PAIRS, "
                                               "KEY_WORDS_PAIRS_AIUD, DOCUMENTS_PAIRS_AIUD, MEMO_PAIRS_AIUD, "
                                               "TEXT_PAIRS (upgrade converts it")),
             qPrintable(before.out));
    const Result japanese = AdminFixture::run({QStringLiteral("check"), db.path()}, true);
    QVERIFY2(japanese.out.contains(QStringLiteral("文字対の索引: 以前の形式 (次の文字のない文字対) です")),
             qPrintable(japanese.out));
    // extract only points to upgrade here and repairs nothing: the check after it still has to
    // find an earlier form to convert.
    const Result extract = AdminFixture::run({QStringLiteral("extract"), db.path()});
    QVERIFY2(extract.out.contains(QLatin1String("The pair index is in its earlier form; upgrade converts it.")),
             qPrintable(extract.out));

    const Result upgrade = AdminFixture::run({QStringLiteral("upgrade"), db.path()});
    QVERIFY2(upgrade.status == 0, qPrintable(upgrade.err + upgrade.out));
    QVERIFY2(upgrade.out.contains(QLatin1String("convert the pair index from its earlier form")),
             qPrintable(upgrade.out));
    QVERIFY2(!upgrade.out.contains(QLatin1String("create the pair tables")), qPrintable(upgrade.out));
    // The removal and the record belong in one transaction. Otherwise there could be a moment when
    // the record says TRIPLES while rows of the earlier form remain, or when those rows are gone
    // under the earlier record.
    QVERIFY2(upgrade.out.contains(QLatin1String("remove the rows of the earlier form and, in the same transaction, "
                                                "record the pair index (SHORT_TEXT_INDEX=TRIPLES)")),
             qPrintable(upgrade.out));
    QVERIFY2(upgrade.out.contains(QLatin1String("pair row(s) of the earlier form.")), qPrintable(upgrade.out));

    Connection &connection = db.connection();
    QCOMPARE(pairProperty(connection), QStringLiteral("TRIPLES"));
    QCOMPARE(pairsDiffer(connection), QString());
    // Looks for ab with a blank after it, the case the added keyword is there for.
    QVERIFY(!storedPairs(connection, kSources[0]).filter(QStringLiteral("|ab| ")).isEmpty());
    // Read again from the database itself: no object may be of the earlier form any more, and none
    // may have been lost while triggers and procedure were exchanged.
    const Admin::ShortTextPairs::Form form = Admin::ShortTextPairs::readForm(connection);
    QVERIFY(!form.earlier());
    QCOMPARE(form.missing, QStringList());
    connection.close();
    const Result check = AdminFixture::run({QStringLiteral("check"), db.path()});
    QVERIFY2(check.out.contains(QLatin1String("  Pair index: complete (keywords")), qPrintable(check.out));
    const Result inJapanese = AdminFixture::run({QStringLiteral("check"), db.path()}, true);
    QVERIFY2(inJapanese.out.contains(QStringLiteral("文字対の索引: 揃っています")), qPrintable(inJapanese.out));

    // The new triggers write the triples of rows written by plain SQL.
    for (const char *sql : kLaterWrites)
        AdminFixture::exec(connection, QString::fromUtf8(sql));
    // The later writes exchange, delete and add texts, one of them setting a keyword to the value
    // it has already. The triggers must neither double nor lose pairs for that one.
    QCOMPARE(pairsDiffer(connection), QString());
    QVERIFY(!storedPairs(connection, kSources[0]).filter(QStringLiteral("|請求|書")).isEmpty());
    connection.close();
    const Result again = AdminFixture::run({QStringLiteral("upgrade"), db.path()});
    QCOMPARE(again.status, 0);
    QCOMPARE(again.out, QStringLiteral("The database already keeps password hashes; nothing to change."));
}

void TestAdminPairs::conversionKeepsEveryPairMeanwhile_data()
{
    QTest::addColumn<Variant>("variant");
    QTest::newRow("UTF8") << Variant::Utf8Schema;
    QTest::newRow("SJIS_0208") << Variant::ShiftJis;
}

// Workstations write between upgrade's commits: after each one, every
// text keeps all of its pairs (searches use them on the earlier record),
// and the fill neither loses nor doubles what the new triggers wrote.
void TestAdminPairs::conversionKeepsEveryPairMeanwhile()
{
    QFETCH(Variant, variant);
    OlderDatabase db(variant);
    makeEarlierForm(db);
    addRows(db);
    // A workstation that has written through the earlier triggers.
    Connection workstation(QStringLiteral("workstation"));
    // This attachment stays open through the whole conversion, as a workstation's would. The
    // insert makes it use the earlier trigger before that is replaced.
    opened(workstation, db.path());
    AdminFixture::exec(workstation, QStringLiteral("insert into MEMO (TITLE, USER_NAME) values ('前から', 'tanaka')"));
    Connection &connection = db.connection();
    // The steps below do not include this table, and fillAndRecord writes its record there at the
    // end, so the ShiftJis database needs it first.
    if (variant != Variant::Utf8Schema) // upgrade makes it first
        AdminFixture::exec(connection, Admin::createTableStatement(QStringLiteral("FUMIKURA_PROPERTIES")));
    const Admin::ShortTextPairs::Steps steps =
        Admin::ShortTextPairs::steps(Admin::ShortTextPairs::readForm(connection));
    QCOMPARE(steps.tables.size(), 6); // three columns, three indexes
    QCOMPARE(steps.tables.first(),
             QStringLiteral("ALTER TABLE KEY_WORD_PAIRS ADD NEXT_CHAR VARCHAR(1) DEFAULT '' NOT NULL"));
    QCOMPARE(steps.triggers.size(), 7); // three dropped, the procedure, three made
    // The order is part of what is tested: the tables get the column while the earlier triggers
    // still write to them, and its default of an empty string lets those inserts succeed. Only
    // then come the triggers that fill it.
    for (const QStringList &transaction : {steps.tables, steps.triggers}) {
        // upgrade's own attachment has not used TEXT_PAIRS before.
        connection.close();
        {
            // The inner block ends the transaction object before the connection is used for the
            // comparison.
            FirebirdClient::Transaction change(connection, FirebirdClient::Transaction::Kind::Write);
            for (const QString &statement : transaction)
                FirebirdClient::PreparedStatement(change, statement).execute({});
            change.commit();
        }
        // Halfway through, searches still rely on the pairs alone, so none may be missing after
        // either commit.
        QCOMPARE(pairMissing(connection), QString());
        // The number only makes the titles differ: 途中6 is written after the table step, through
        // the earlier triggers, and 途中7 after the trigger step, through the new ones. The next
        // pairMissing checks them.
        AdminFixture::exec(
            workstation,
            QStringLiteral("insert into MEMO (TITLE, USER_NAME) values ('途中%1', 'tanaka')").arg(transaction.size()));
    }
    for (const char *sql : kLaterWrites) {
        AdminFixture::exec(workstation, QString::fromUtf8(sql));
        QCOMPARE(pairMissing(connection), QString());
    }
    // The triples the new trigger wrote for a new keyword.
    const QStringList written = storedPairs(connection, kSources[0]).filter(QStringLiteral("請"));
    // 請求書請求 gives 請求|書, 求書|請 and 書請|求, and in SJIS_0208 also the bare 請求 at the end, so three or
    // four entries. 求書|請 must be there exactly once, with its next character, which proves that
    // the new trigger wrote it.
    QVERIFY(written.size() >= 3 && written.filter(QStringLiteral("|求書|請")).size() == 1);

    const Admin::ShortTextPairs::Filled filled =
        Admin::ShortTextPairs::fillAndRecord(connection, [](const QString &, const QString &) {});
    // There must be something to do on both sides: triples to add for texts written in the earlier
    // form, and their rows without a next character to remove.
    QVERIFY(filled.added > 0);
    QVERIFY(filled.removed > 0);
    QCOMPARE(pairsDiffer(connection), QString());
    // What the new trigger had already written is the same before and after, so the fill neither
    // repeated it nor took it for rows of the earlier form.
    QCOMPARE(storedPairs(connection, kSources[0]).filter(QStringLiteral("請")), written);
    QCOMPARE(pairProperty(connection), QStringLiteral("TRIPLES"));
    // The workstation goes on writing triples.
    AdminFixture::exec(workstation,
                       QStringLiteral("update KEY_WORDS set KEY_WORD = '見積書の控え' where KEY_WORD = '見積書'"));
    AdminFixture::exec(workstation,
                       QStringLiteral("insert into DOCUMENTS (FILE_NAME, USER_NAME) values ('後の.txt', 'tanaka')"));
    // The workstation has never reconnected, yet its writes have to yield exact triples, now that
    // missing next characters are no longer excused.
    QCOMPARE(pairsDiffer(connection), QString());
}

void TestAdminPairs::writerOpenDuringConversion()
{
    OlderDatabase db(Variant::Utf8Schema);
    makeEarlierForm(db);
    addRows(db);
    // Adding the column waits for the writes of others to end; a
    // workstation then wrote a keyword through an earlier trigger and
    // commits only after the conversion.
    Connection &connection = db.connection();
    {
        // Runs only the table step here, in place of upgrade. The workstation can then hold its
        // transaction open while upgrade does the remaining steps, instead of making it wait for
        // the new column.
        FirebirdClient::Transaction change(connection, FirebirdClient::Transaction::Kind::Write);
        for (const QString &statement :
             Admin::ShortTextPairs::steps(Admin::ShortTextPairs::readForm(connection)).tables)
            FirebirdClient::PreparedStatement(change, statement).execute({});
        change.commit();
    }
    connection.close();
    Connection workstation(QStringLiteral("workstation"));
    opened(workstation, db.path());
    // The insert runs through the earlier trigger on tables that already have the column, so its
    // three rows get the default empty next character.
    auto open = std::make_unique<FirebirdClient::Transaction>(workstation, FirebirdClient::Transaction::Kind::Write);
    FirebirdClient::PreparedStatement(*open,
                                      QStringLiteral("insert into KEY_WORDS (ID, KEY_WORD) values (1, '途中の行')"))
        .execute({});
    const Result upgrade = AdminFixture::run({QStringLiteral("upgrade"), db.path()});
    QVERIFY2(upgrade.status == 0, qPrintable(upgrade.err + upgrade.out));
    QVERIFY2(upgrade.out.contains(QLatin1String("convert the pair index from its earlier form")),
             qPrintable(upgrade.out));
    QVERIFY2(upgrade.out.contains(
                 QLatin1String("1 write transaction(s) of other attachments were open from before the triggers")),
             qPrintable(upgrade.out));
    // The fill ran without seeing this row or its pairs, so nothing has converted them when they
    // become visible.
    open->commit();
    open.reset();
    workstation.close();
    // Its pairs are there, without their next characters.
    QCOMPARE(pairMissing(connection), QString());
    connection.close();
    // The stored rows are 途中, 中の and の行, each with an empty next character. The text calls for
    // 途中|の, 中の|行 and の行|, so the last one fits as it is, while the first two are stray and their
    // full forms missing: 2 and 2.
    const Result check = AdminFixture::run({QStringLiteral("check"), db.path()});
    QVERIFY2(check.out.contains(QLatin1String("Pair index: keywords: 2 pair(s) missing, 2 stray")),
             qPrintable(check.out));
    // extract may do this now, because the index as a whole is in the present form and only some
    // of its rows are wrong.
    QCOMPARE(AdminFixture::run({QStringLiteral("extract"), db.path()}).status, 0);
    QCOMPARE(pairsDiffer(connection), QString());
}

// The embedded engine stays loaded until the process ends (see
// tools/admin/main.cpp).
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    TestAdminPairs test;
    const int status = QTest::qExec(&test, argc, argv);
    // Flushing has to come before _exit, which ends the process without it and without running
    // static destructors; test output still in the buffers would be lost.
    std::fflush(stdout);
    std::fflush(stderr);
    ::_exit(status);
}

#include "TestAdminPairs.moc"
