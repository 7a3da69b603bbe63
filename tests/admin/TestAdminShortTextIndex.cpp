/*
 * Builds databases with the current index, an earlier form of it or none, runs the admin commands
 * on them and checks the index against the texts. Triggers log the key of each written row in
 * SHORT_TEXT_CHANGES, and a drain moves the logged keys into the packed lists of
 * SHORT_TEXT_POSTINGS. indexMissing() is the common yardstick: it cuts the texts again and looks
 * for each key in the lists or, where the test allows it, in the log. The fixture's connection is
 * often closed between steps, so that commands and schema changes meet no attachment still using
 * the tables.
 */
#include "AdminFixture.h"
#include "OlderDatabase.h"

#include "admin/SchemaScript.h"
#include "admin/ShortTextPairs.h"
#include "admin/ShortTextPairsForm.h"
#include "connection/Connection.h"
#include "connection/FirebirdClient.h"
#include "content/ContentExtraction.h"
#include "data/search/ShortTextPostings.h"
#include "data/users/PasswordHash.h"

#include <QFile>
#include <QHash>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <vector>

#include <unistd.h>

using AdminFixture::Result;
using Variant = OlderDatabase::Variant;

// The short texts' index as key lists fed from a change log: what upgrade
// converts and fills, what check finds, what extract repairs, what migrate
// leaves.
class TestAdminShortTextIndex : public QObject
{
    Q_OBJECT

public:
    // Public because Q_DECLARE_METATYPE has to name it from outside the class.
    enum class Earlier { None, Pairs, Triples };

private slots:
    // Runs once before all tests, so the commands that extract content find the extractor of this
    // build.
    void initTestCase() { ContentExtraction::setProgram(QStringLiteral(FUMIKURA_EXTRACT)); }

    void newDatabaseChecksComplete();
    void checkFindsMissingKeysAndExtractRewrites_data();
    void checkFindsMissingKeysAndExtractRewrites();
    void upgradeConverts_data();
    void upgradeConverts();
    void writesBetweenTheStepsAreKept_data();
    void writesBetweenTheStepsAreKept();
    void writerOpenDuringUpgradeIsNamed();
    void hashFormIsUpgradedWithUsersLoggedOn();
    void noIndexWhereItCannotWork_data();
    void noIndexWhereItCannotWork();
    void migrateLeavesCompleteIndex();
};

// Lets the enum be a column of the data tables and be read by QFETCH. It has to stand at global
// scope, after the class is complete and before the first use as a column.
Q_DECLARE_METATYPE(TestAdminShortTextIndex::Earlier)

namespace {

using Earlier = TestAdminShortTextIndex::Earlier;

// A gram as the engine's "=" knows it: trailing blanks do not count.
QString gramOf(const QVariant &pair, const QVariant &next)
{
    // A pair before a blank and a pair at the end of a text come out the same: ("ab", " ") and
    // ("ab", "") both give "ab|". The bar keeps the pair and the next character apart.
    const auto trimmed = [](QString text) {
        while (text.endsWith(QLatin1Char(' ')))
            text.chop(1);
        return text;
    };
    return trimmed(pair.toString()) + QLatin1Char('|') + trimmed(next.toString());
}

// The keys each gram's rows of one source list, read back from the packed
// bytes.
QHash<QString, std::vector<int>> listed(Connection &connection, int source)
{
    QHash<QString, std::vector<int>> lists;
    const auto rows = AdminFixture::rows(connection, QStringLiteral("select PAIR, NEXT_CHAR, FIRST_KEY, KEYS from "
                                                                    "SHORT_TEXT_POSTINGS where SOURCE = %1 and "
                                                                    "octet_length(PAIR) > 0")
                                                         .arg(source));
    // A gram may have several rows, each with its own first key, and decodeKeys() appends to the
    // same vector. The keys of a list are therefore neither sorted nor free of duplicates here.
    for (const auto &row : rows)
        ShortTextPostings::decodeKeys(row.at(3).toByteArray(), row.at(2).toInt(), lists[gramOf(row.at(0), row.at(1))]);
    return lists;
}

// Counts log rows, not distinct keys: a row written twice before a drain counts twice.
qint64 logged(Connection &connection)
{
    return AdminFixture::scalar(connection, QStringLiteral("select count(*) from SHORT_TEXT_CHANGES")).toLongLong();
}

// The first gram of a row's text (as TEXT_PAIRS cuts it) whose list lacks
// the row's key while the key is not logged either; empty when there is
// none. With `drained`, no key may be logged at all.
QString indexMissing(Connection &connection, bool drained)
{
    // Once the log is known to be empty, the "not exists" in the query below excludes no row, so
    // each gram has to be in the lists.
    if (drained && logged(connection) > 0)
        return QStringLiteral("%1 change(s) still logged").arg(logged(connection));
    // Only missing keys are found. A key still listed under a gram its row no longer has, after an
    // update or a delete, is not reported.
    for (const Admin::ShortTextPairs::SourceTable &t : Admin::ShortTextPairs::sourceTables()) {
        const int source = ShortTextPostings::sourceNumber(t.source);
        const QHash<QString, std::vector<int>> lists = listed(connection, source);
        // The left join calls TEXT_PAIRS once for each row of the table, and "PAIR is not null"
        // then drops the rows whose text gives no gram. Rows with a logged key are left out,
        // whatever the lists hold for them.
        const auto rows = AdminFixture::rows(
            connection,
            QStringLiteral(
                "select T.%1, P.PAIR, P.NEXT_CHAR, T.%2 from %3 T left join TEXT_PAIRS(T.%2) P on "
                "1 = 1 where P.PAIR is not null and not exists (select 1 from SHORT_TEXT_CHANGES C where C.SOURCE = %4 "
                "and C.KEY_NO = T.%1)")
                .arg(QLatin1String(t.key), QLatin1String(t.text), QLatin1String(t.table))
                .arg(source));
        for (const auto &row : rows) {
            // A gram without a list gives an empty vector, so its row is reported as missing like
            // any other.
            const std::vector<int> keys = lists.value(gramOf(row.at(1), row.at(2)));
            if (std::find(keys.begin(), keys.end(), row.at(0).toInt()) == keys.end())
                return QStringLiteral("%1 %2: \"%3\" of \"%4\"")
                    .arg(QLatin1String(t.table), row.at(0).toString(), gramOf(row.at(1), row.at(2)),
                         row.at(3).toString());
        }
    }
    return QString();
}

// Empty when the property isn't recorded; "POSTINGS" stands for the current form.
QString indexProperty(Connection &connection)
{
    return AdminFixture::scalar(connection, QStringLiteral("select PROPERTY_VALUE from FUMIKURA_PROPERTIES "
                                                           "where PROPERTY_NAME = 'SHORT_TEXT_INDEX'"))
        .toString();
}

// Rows of the three sources.
qint64 sourceRows(Connection &connection)
{
    // RDB$DATABASE has exactly one row, which makes the sum of the three counts a single value.
    return AdminFixture::scalar(connection, QStringLiteral("select (select count(*) from KEY_WORDS) + (select "
                                                           "count(*) from DOCUMENTS) + (select count(*) from MEMO) "
                                                           "from RDB$DATABASE"))
        .toLongLong();
}

// 3 while an earlier form is there, 0 once upgrade has dropped it.
int earlierTables(Connection &connection)
{
    return AdminFixture::scalar(connection, QStringLiteral("select count(*) from RDB$RELATIONS where "
                                                           "RDB$RELATION_NAME in ('KEY_WORD_PAIRS', "
                                                           "'FILE_NAME_PAIRS', 'MEMO_TITLE_PAIRS')"))
        .toInt();
}

// Rows an office has: repeated pairs, one character, no text, a blank,
// kana and code page 932's own characters.
void addRows(OlderDatabase &db)
{
    // clang-format off
    for (const char *sql : {
             "insert into KEY_WORDS (ID, KEY_WORD) values (1, '見積書見積')",
             "insert into KEY_WORDS (ID, KEY_WORD) values (1, 'ab')",
             "insert into KEY_WORDS (ID, KEY_WORD) values (1, 'ab cd')",
             "insert into KEY_WORDS (ID, KEY_WORD) values (1, '㈱')",
             "insert into KEY_WORDS (ID, KEY_WORD) values (1, '①～と②～と①～')",
             "insert into KEY_WORDS (ID, KEY_WORD) values (1, null)",
             "insert into DOCUMENTS (FILE_NAME, USER_NAME) values ('議事録2020.txt', 'tanaka')",
             "insert into DOCUMENTS (FILE_NAME, USER_NAME) values ('ｶﾀｶﾅ№.pdf', 'tanaka')",
             "insert into MEMO (TITLE, USER_NAME) values ('ああああ', 'tanaka')",
             "insert into MEMO (TITLE, USER_NAME) values ('お知らせ', 'tanaka')",
             "insert into MEMO (TITLE, USER_NAME) values ('', 'tanaka')"})
        AdminFixture::exec(db.connection(), QString::fromUtf8(sql));
    // clang-format on
    db.connection().close();
}

void execEach(OlderDatabase &db, const QStringList &statements)
{
    // Each statement gets an attachment of its own, so a drop or a create doesn't meet a table or
    // procedure that the statement before it still holds in use.
    for (const QString &sql : statements) {
        AdminFixture::exec(db.connection(), sql);
        db.connection().close();
    }
}

// This program's database as it was before the index.
void dropIndex(OlderDatabase &db)
{
    // The triggers go first because they write to SHORT_TEXT_CHANGES, and Firebird refuses to drop
    // a table that another object depends on. The property goes too, or the database would still
    // claim to have the index.
    execEach(db, {"drop trigger KEY_WORDS_SHORT_TEXT_AIU", "drop trigger DOCUMENTS_SHORT_TEXT_AIU",
                  "drop trigger MEMO_SHORT_TEXT_AIU", "drop procedure TEXT_PAIRS", "drop table SHORT_TEXT_POSTINGS",
                  "drop table SHORT_TEXT_CHANGES", "drop table SHORT_TEXT_BATCHES", "drop sequence SHORT_TEXT_BATCH_NO",
                  "delete from FUMIKURA_PROPERTIES where PROPERTY_NAME = 'SHORT_TEXT_INDEX'"});
}

// An earlier form of the index (the fixture scripts), filled with the
// rows' grams as it kept them and recorded where the database has the
// table for it; or none.
void makeEarlier(OlderDatabase &db, Earlier earlier)
{
    // Only this variant comes with the current index; the older ones have nothing to drop.
    if (db.variant() == Variant::Utf8Schema)
        dropIndex(db);
    // The rows are added while no index exists, so no trigger logs them. An earlier form gets
    // their grams from the inserts at the end, and without one they stay unindexed for upgrade to
    // find.
    addRows(db);
    if (earlier == Earlier::None)
        return;
    const bool triples = earlier == Earlier::Triples;
    QFile file(triples ? QStringLiteral(FUMIKURA_TRIPLES_EARLIER_FORM) : QStringLiteral(FUMIKURA_PAIRS_EARLIER_FORM));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QStringList statements = Admin::scriptStatements(QString::fromUtf8(file.readAll()));
    // The statements are run one at a time by execEach(), so the script's own commits have no
    // place among them.
    statements.removeAll(QStringLiteral("COMMIT"));
    // The triples form cut its grams as the schema's procedure still does.
    if (triples) {
        // The triples script doesn't bring TEXT_PAIRS along, so it is taken from the current
        // schema and put in front, ready for the statements that call it. The pairs script has a
        // version of its own.
        const QStringList schema = Admin::schemaStatements();
        const auto procedure = std::find_if(schema.begin(), schema.end(), [](const QString &statement) {
            return statement.startsWith(QLatin1String("CREATE PROCEDURE TEXT_PAIRS"));
        });
        QVERIFY(procedure != schema.end());
        statements.prepend(*procedure);
    }
    execEach(db, statements);
    for (const Admin::ShortTextPairs::SourceTable &t : Admin::ShortTextPairs::sourceTables()) {
        const QString pairs = PairIndex::pairTable(t.source);
        const QString key = PairIndex::keyColumn(t.source);
        // Calls TEXT_PAIRS for each row of the source and stores a row for each gram with the
        // source's key. The pairs form has no NEXT_CHAR column, hence the two statements.
        execEach(db,
                 {triples ? QStringLiteral("insert into %1 (PAIR, NEXT_CHAR, %2) select P.PAIR, P.NEXT_CHAR, K.%3 "
                                           "from %4 K, TEXT_PAIRS(K.%5) P")
                                .arg(pairs, key, QLatin1String(t.key), QLatin1String(t.table), QLatin1String(t.text))
                          : QStringLiteral("insert into %1 (PAIR, %2) select P.PAIR, K.%3 from %4 K, "
                                           "TEXT_PAIRS(K.%5) P")
                                .arg(pairs, key, QLatin1String(t.key), QLatin1String(t.table), QLatin1String(t.text))});
    }
    // In the other variants nothing records the form, so the commands have to recognise it by its
    // tables and triggers.
    if (db.variant() == Variant::Utf8Schema)
        execEach(db, {QStringLiteral("insert into FUMIKURA_PROPERTIES (PROPERTY_NAME, PROPERTY_VALUE) values "
                                     "('SHORT_TEXT_INDEX', '%1')")
                          .arg(triples ? QStringLiteral("TRIPLES") : QStringLiteral("PAIRS"))});
}

// Writes of a workstation by plain statements, as older ones make them.
// clang-format off
const char *const kLaterWrites[] = {
    "insert into KEY_WORDS (ID, KEY_WORD) values (1, '請求書請求')",
    "update KEY_WORDS set KEY_WORD = '見積書' where KEY_WORD = '見積書見積'",
    "update DOCUMENTS set FILE_NAME = '議事録2021.txt' where FILE_NAME = '議事録2020.txt'",
    "delete from MEMO where TITLE = 'ああああ'",
    "insert into MEMO (TITLE, USER_NAME) values ('ああいあ', 'tanaka')"};
// clang-format on

Connection &opened(Connection &connection, const QString &path)
{
    // No password is set: the path is a local file, and the embedded engine doesn't check one. The
    // caller's own connection is returned, opened.
    connection.params().setValue(QStringLiteral("Database"), path);
    connection.params().setValue(QStringLiteral("User_Name"), QStringLiteral("SYSDBA"));
    connection.open();
    return connection;
}

// Rewrites the rows of one gram of a source without one key.
void removeKey(Connection &connection, int source, const QString &pair, const QString &next, int key)
{
    // Makes the damage that check has to find. The gram's rows are read into one key list, the key
    // is taken out, and the rows are written anew in the same transaction.
    ParameterValues params;
    params.set(QStringLiteral("S"), source);
    params.set(QStringLiteral("P"), pair);
    params.set(QStringLiteral("N"), next);
    FirebirdClient::Transaction change(connection, FirebirdClient::Transaction::Kind::Write);
    const QString where = QStringLiteral("SOURCE = :S and PAIR = :P and NEXT_CHAR = :N");
    // The engine ignores trailing blanks in this comparison, so a next character of "" or " "
    // selects the same rows.
    FirebirdClient::PreparedStatement read(
        change, QStringLiteral("select FIRST_KEY, KEYS, BATCH from SHORT_TEXT_POSTINGS where %1").arg(where));
    read.execute(params);
    std::vector<int> keys;
    while (read.fetch()) {
        ShortTextPostings::decodeKeys(read.value(1).toByteArray(), read.value(0).toInt(), keys);
        // The batch of the last row read is kept for all the rows written back.
        params.set(QStringLiteral("B"), read.value(2));
    }
    // Several rows may bring keys out of order or twice; the list is made ascending and unique
    // before it is encoded again.
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    const auto found = std::find(keys.begin(), keys.end(), key);
    // Fails before anything is deleted, so a wrong gram or key in the test data shows here and not
    // as a puzzling result of check.
    QVERIFY2(found != keys.end(), qPrintable(QStringLiteral("%1 not listed for %2|%3").arg(key).arg(pair, next)));
    keys.erase(found);
    FirebirdClient::PreparedStatement(change, QStringLiteral("delete from SHORT_TEXT_POSTINGS where %1").arg(where))
        .execute(params);
    // Each element is one row to store: its first key and the packed bytes that decodeKeys() reads
    // together with that key.
    for (const auto &[first, bytes] : ShortTextPostings::encodeRows(keys)) {
        ParameterValues row = params;
        row.set(QStringLiteral("F"), first);
        row.set(QStringLiteral("K"), bytes);
        FirebirdClient::PreparedStatement(change, QStringLiteral("insert into SHORT_TEXT_POSTINGS (SOURCE, PAIR, "
                                                                 "NEXT_CHAR, BATCH, FIRST_KEY, KEYS) values (:S, :P, "
                                                                 ":N, :B, :F, :K)"))
            .execute(row);
    }
    // The delete and the inserts become visible together, so no other attachment sees the gram
    // without its rows.
    change.commit();
}

// The text of the report is tested as well as the status, because check also ends with 0 when it
// warns of missing keys. Logged changes that still wait don't prevent "complete".
void verifyComplete(const QString &path)
{
    const Result check = AdminFixture::run({QStringLiteral("check"), path});
    QCOMPARE(check.status, 0);
    QVERIFY2(check.out.contains(QLatin1String("  Pair index: complete (keywords")), qPrintable(check.out));
    const Result japanese = AdminFixture::run({QStringLiteral("check"), path}, true);
    QVERIFY2(japanese.out.contains(QStringLiteral("文字対の索引: 揃っています (キーワード")), qPrintable(japanese.out));
}

} // namespace

void TestAdminShortTextIndex::newDatabaseChecksComplete()
{
    OlderDatabase db(Variant::Utf8Schema);
    addRows(db);
    // The rows are only logged so far: complete, with the log waiting.
    const qint64 rows = sourceRows(db.connection());
    // addRows() makes 6 keywords, 2 documents and 3 notes, 11 in all; the fixture may hold rows of
    // its own besides.
    QVERIFY(rows >= 11);
    // One log entry for each row, including those without any text, such as the null keyword and
    // the empty title.
    QCOMPARE(logged(db.connection()), rows);
    // Source 1 is the keywords. Their lists stay empty until a drain, although the triggers have
    // already seen the rows.
    QVERIFY(listed(db.connection(), 1).isEmpty());
    db.connection().close();
    verifyComplete(db.path());
    const Result waiting = AdminFixture::run({QStringLiteral("check"), db.path()});
    QVERIFY2(waiting.out.contains(QStringLiteral("Pair index: %1 logged change(s) waiting").arg(rows)),
             qPrintable(waiting.out));

    const Result extract = AdminFixture::run({QStringLiteral("extract"), db.path()});
    QVERIFY2(extract.status == 0, qPrintable(extract.out + extract.err));
    QVERIFY2(extract.out.contains(QStringLiteral("Pair index: moving %1 logged change(s) into the lists.").arg(rows)),
             qPrintable(extract.out));
    QCOMPARE(indexMissing(db.connection(), true), QString());
    // In '見積書見積' the pair 見積 occurs twice, once before 書 and once at the end. The end goes to the
    // list "見積|", so this list holds the key once.
    QVERIFY(listed(db.connection(), 1).value(QStringLiteral("見積|書")).size() == 1);
    db.connection().close();
    verifyComplete(db.path());
    const Result after = AdminFixture::run({QStringLiteral("check"), db.path()});
    QVERIFY2(!after.out.contains(QLatin1String("logged change(s) waiting")), qPrintable(after.out));
    const Result again = AdminFixture::run({QStringLiteral("extract"), db.path()});
    // With an empty log and complete lists, extract has nothing to say about the index.
    QVERIFY2(!again.out.contains(QLatin1String("Pair index")), qPrintable(again.out));
}

void TestAdminShortTextIndex::checkFindsMissingKeysAndExtractRewrites_data()
{
    QTest::addColumn<Variant>("variant");
    // Counted from 1 in the order of sourceTables(): 1 keywords, 2 file names, 3 note titles.
    QTest::addColumn<int>("source");
    QTest::addColumn<QString>("text"); // the row whose key goes
    QTest::addColumn<QString>("pair");
    QTest::addColumn<QString>("next");
    QTest::addColumn<bool>("logAgain");
    QTest::addColumn<QString>("finding");
    QTest::addColumn<QString>("japanese");
    // clang-format off
    QTest::newRow("a keyword's triple") << Variant::Utf8Schema << 1 << "見積書見積" << "見積" << "書" << false
        << "keys missing from the lists: keywords: 1 missing" << "キーの一覧に行がありません: キーワードの不足 1 件";
    // 'お知らせ' is cut into お知|ら, 知ら|せ and らせ|. The last pair has no next character, so that column
    // is empty.
    QTest::newRow("a last pair") << Variant::Utf8Schema << 3 << "お知らせ" << "らせ" << "" << false
        << "note titles: 1 missing" << "情報の題名の不足 1 件";
    // The keyword 'ab' also ends up in the list "ab|". Only the key of 'ab cd' is removed, so
    // check has to notice one missing key in a list that still has another.
    QTest::newRow("a pair before a blank") << Variant::Utf8Schema << 1 << "ab cd" << "ab" << " " << false
        << "keywords: 1 missing" << "キーワードの不足 1 件";
    QTest::newRow("SJIS_0208: a file name") << Variant::ShiftJis << 2 << "ｶﾀｶﾅ№.pdf" << "ﾅ№" << "." << false
        << "file names: 1 missing" << "ファイル名の不足 1 件";
    // ②～ occurs once in this keyword, while ①～ occurs twice, before と and at the end.
    QTest::newRow("SJIS_0208: a NEC row 13 keyword") << Variant::ShiftJis << 1 << "①～と②～と①～" << "②～" << "と" << false
        << "keywords: 1 missing" << "キーワードの不足 1 件";
    // A logged row is read directly by the searches: nothing is missing.
    QTest::newRow("missing but logged again") << Variant::Utf8Schema << 1 << "見積書見積" << "見積" << "書" << true
        << QString() << QString();
    // clang-format on
}

void TestAdminShortTextIndex::checkFindsMissingKeysAndExtractRewrites()
{
    QFETCH(Variant, variant);
    QFETCH(int, source);
    QFETCH(QString, text);
    QFETCH(QString, pair);
    QFETCH(QString, next);
    QFETCH(bool, logAgain);
    QFETCH(QString, finding);
    QFETCH(QString, japanese);
    OlderDatabase db(variant);
    addRows(db);
    // The older variants have no index until upgrade makes one.
    if (variant != Variant::Utf8Schema)
        QCOMPARE(AdminFixture::run({QStringLiteral("upgrade"), db.path()}).status, 0);
    Connection &connection = db.connection();
    // The log has to be empty first: a key that is still logged would hide its removal from the
    // lists.
    ShortTextPostings::drainAll(connection);
    QCOMPARE(indexMissing(connection, true), QString());
    const Admin::ShortTextPairs::SourceTable &t = Admin::ShortTextPairs::sourceTables().at(source - 1);
    ParameterValues params;
    params.set(QStringLiteral("T"), text);
    // If no row has the text, the default values make the key 0, and removeKey() then reports it
    // as not listed.
    const int key =
        FirebirdClient::fetchAll(connection,
                                 QStringLiteral("select %1 from %2 where %3 = :T")
                                     .arg(QLatin1String(t.key), QLatin1String(t.table), QLatin1String(t.text)),
                                 params)
            .rows.value(0)
            .value(0)
            .toInt();
    removeKey(connection, source, pair, next, key);
    // Confirms that the damage is really there before the commands are judged by it.
    QVERIFY(!indexMissing(connection, true).isEmpty());
    // Puts the key into the log by hand, as a trigger would after another write of the row.
    if (logAgain)
        AdminFixture::exec(
            connection,
            QStringLiteral("insert into SHORT_TEXT_CHANGES (SOURCE, KEY_NO) values (%1, %2)").arg(source).arg(key));
    connection.close();

    // No expected finding means that check has to call the index complete.
    if (finding.isEmpty()) {
        verifyComplete(db.path());
        return;
    }
    const Result check = AdminFixture::run({QStringLiteral("check"), db.path()});
    // A gap in the index is a warning and not an error, so the status stays 0.
    QCOMPARE(check.status, 0);
    QVERIFY2(check.out.contains(QLatin1String("warning Pair index: keys missing from the lists: ")),
             qPrintable(check.out));
    QVERIFY2(check.out.contains(finding), qPrintable(check.out));
    QVERIFY2(check.out.contains(QLatin1String("extract repairs it")), qPrintable(check.out));
    const Result inJapanese = AdminFixture::run({QStringLiteral("check"), db.path()}, true);
    QVERIFY2(inJapanese.out.contains(japanese), qPrintable(inJapanese.out));

    const Result extract = AdminFixture::run({QStringLiteral("extract"), db.path()});
    QVERIFY2(extract.status == 0, qPrintable(extract.out + extract.err));
    QVERIFY2(extract.out.contains(QLatin1String("Repairing the pair index: 1 key(s) missing from the lists")),
             qPrintable(extract.out));
    // Compared with the texts themselves, not only with what extract said it repaired.
    QCOMPARE(indexMissing(connection, true), QString());
    QCOMPARE(indexProperty(connection), QStringLiteral("POSTINGS"));
    connection.close();
    verifyComplete(db.path());
}

void TestAdminShortTextIndex::upgradeConverts_data()
{
    QTest::addColumn<Variant>("variant");
    QTest::addColumn<Earlier>("earlier");
    // "planned" is looked for in the output of upgrade, "checked" in that of a check run before
    // it.
    QTest::addColumn<QString>("planned");
    QTest::addColumn<QString>("checked");
    const QString create = QStringLiteral("create the index of the substring search");
    const QString convert = QStringLiteral("convert the pair index from an earlier form");
    // clang-format off
    QTest::newRow("UTF8, no index") << Variant::Utf8Schema << Earlier::None << create
        << "Pair index: none (keyword";
    // The list of found objects ends with TEXT_PAIRS here but not for the triples, whose procedure
    // is the same as the current one and so isn't a sign of an earlier form.
    QTest::newRow("UTF8, pairs") << Variant::Utf8Schema << Earlier::Pairs << convert + " (pairs without"
        << "warning Pair index: in an earlier form (pairs without their next character): KEY_WORD_PAIRS, "
           "FILE_NAME_PAIRS, MEMO_TITLE_PAIRS, KEY_WORDS_PAIRS_AIUD, DOCUMENTS_PAIRS_AIUD, MEMO_PAIRS_AIUD, "
           "TEXT_PAIRS (upgrade converts it";
    QTest::newRow("UTF8, triples") << Variant::Utf8Schema << Earlier::Triples << convert + " (a row for each pair"
        << "warning Pair index: in an earlier form (a row for each pair and next character): KEY_WORD_PAIRS, "
           "FILE_NAME_PAIRS, MEMO_TITLE_PAIRS, KEY_WORDS_PAIRS_AIUD, DOCUMENTS_PAIRS_AIUD, MEMO_PAIRS_AIUD (upgrade";
    QTest::newRow("SJIS_0208, no index") << Variant::ShiftJis << Earlier::None << create << "Pair index: none (keyword";
    QTest::newRow("SJIS_0208, pairs") << Variant::ShiftJis << Earlier::Pairs << convert + " (pairs without"
        << "warning Pair index: in an earlier form (pairs without";
    QTest::newRow("SJIS_0208, triples") << Variant::ShiftJis << Earlier::Triples << convert + " (a row for each pair"
        << "warning Pair index: in an earlier form (a row for each pair";
    // clang-format on
}

void TestAdminShortTextIndex::upgradeConverts()
{
    QFETCH(Variant, variant);
    QFETCH(Earlier, earlier);
    QFETCH(QString, planned);
    QFETCH(QString, checked);
    OlderDatabase db(variant);
    makeEarlier(db, earlier);
    // Counted before upgrade, which has to log and then move each of these rows exactly once; both
    // messages below are compared with this number.
    const qint64 rows = sourceRows(db.connection());
    db.connection().close();
    const Result before = AdminFixture::run({QStringLiteral("check"), db.path()});
    QVERIFY2(before.out.contains(checked), qPrintable(before.out));
    // extract leaves an earlier form alone and points to upgrade, so the upgrade below still meets
    // the form that makeEarlier() built.
    if (earlier != Earlier::None) {
        const Result extract = AdminFixture::run({QStringLiteral("extract"), db.path()});
        QVERIFY2(extract.out.contains(QLatin1String("The pair index is in an earlier form; upgrade converts it.")),
                 qPrintable(extract.out));
    }

    const Result upgrade = AdminFixture::run({QStringLiteral("upgrade"), db.path()});
    QVERIFY2(upgrade.status == 0, qPrintable(upgrade.err + upgrade.out));
    QVERIFY2(upgrade.out.contains(planned), qPrintable(upgrade.out));
    // Each step is said as it starts, in its order.
    const QStringList steps = {QStringLiteral("Pair index: creating the tables"),
                               QStringLiteral("Pair index: logging the existing rows."),
                               QStringLiteral("Logged %1 row(s) and recorded the pair index.").arg(rows),
                               QStringLiteral("Pair index: moving the logged changes into the key lists."),
                               QStringLiteral("Moved %1 change(s) into the key lists.").arg(rows)};
    // Each search starts where the step before was found, so a step said too early isn't found and
    // the test fails.
    qsizetype at = 0;
    for (const QString &step : steps) {
        const qsizetype found = upgrade.out.indexOf(step, at);
        QVERIFY2(found >= 0, qPrintable(step + QLatin1String("\n") + upgrade.out));
        at = found;
    }
    const qsizetype dropped = upgrade.out.indexOf(QLatin1String("Pair index: dropping the earlier form's tables."));
    // The message has to appear when there was an earlier form and must not appear when there was
    // none.
    QCOMPARE(dropped >= 0, earlier != Earlier::None);
    QVERIFY2(!upgrade.out.contains(QLatin1String("could not be dropped")), qPrintable(upgrade.out));

    Connection &connection = db.connection();
    QCOMPARE(indexProperty(connection), QStringLiteral("POSTINGS"));
    QCOMPARE(earlierTables(connection), 0);
    QVERIFY(Admin::ShortTextPairs::readForm(connection).complete());
    QCOMPARE(indexMissing(connection, true), QString());
    connection.close();
    verifyComplete(db.path());

    // Rows written by plain SQL afterwards are logged, and after the drain
    // in the lists.
    for (const char *sql : kLaterWrites)
        AdminFixture::exec(connection, QString::fromUtf8(sql));
    // The five statements are two inserts, two updates and one delete: 2 + 2 = 4 log entries.
    QCOMPARE(logged(connection), 4); // the delete logs nothing
    // Passes because the new texts are covered by their log entries, not by the lists.
    QCOMPARE(indexMissing(connection, false), QString());
    // '請求書請求' has been written but not drained, so its gram has no list yet.
    QVERIFY(listed(connection, 1).value(QStringLiteral("請求|書")).empty());
    ShortTextPostings::drainAll(connection);
    QCOMPARE(indexMissing(connection, true), QString());
    QCOMPARE(listed(connection, 1).value(QStringLiteral("請求|書")).size(), size_t(1));
    connection.close();
    const Result again = AdminFixture::run({QStringLiteral("upgrade"), db.path()});
    QCOMPARE(again.status, 0);
    // A second upgrade finds the index complete and the passwords hashed, and plans nothing.
    QCOMPARE(again.out, QStringLiteral("The database already keeps password hashes; nothing to change."));
}

void TestAdminShortTextIndex::writesBetweenTheStepsAreKept_data()
{
    QTest::addColumn<Variant>("variant");
    QTest::addColumn<Earlier>("earlier");
    QTest::newRow("UTF8, triples") << Variant::Utf8Schema << Earlier::Triples;
    QTest::newRow("SJIS_0208, pairs") << Variant::ShiftJis << Earlier::Pairs;
}

// Upgrade's steps one by one, a workstation writing after each commit:
// nothing it writes is lost from the index.
void TestAdminShortTextIndex::writesBetweenTheStepsAreKept()
{
    QFETCH(Variant, variant);
    QFETCH(Earlier, earlier);
    OlderDatabase db(variant);
    makeEarlier(db, earlier);
    Connection &connection = db.connection();
    // logAndRecord() further down stores the index's form in this table.
    if (variant != Variant::Utf8Schema) // upgrade makes it first
        AdminFixture::exec(connection, Admin::createTableStatement(QStringLiteral("FUMIKURA_PROPERTIES")));
    Connection workstation(QStringLiteral("workstation"));
    opened(workstation, db.path());
    int written = 0;
    // Each call writes one new title and one of the later writes: the first call 途中1 and the first
    // statement, the second 途中2 and the next. There are five such statements, so it can be called
    // at most five times.
    const auto write = [&]() {
        AdminFixture::exec(
            workstation,
            QStringLiteral("insert into MEMO (TITLE, USER_NAME) values ('途中%1', 'tanaka')").arg(++written));
        AdminFixture::exec(workstation, QString::fromUtf8(kLaterWrites[written - 1]));
    };
    // Read once, before anything is changed, so the plan still knows the earlier form's tables,
    // which are dropped only near the end.
    const Admin::ShortTextPairs::Steps steps =
        Admin::ShortTextPairs::steps(Admin::ShortTextPairs::readForm(connection));
    QCOMPARE(steps.dropTables.size(), 3);
    // The tables are committed before the triggers are made. The write after the first commit
    // meets no new trigger and isn't logged, so logAndRecord() has to pick it up; the write after
    // the second is logged.
    for (const QStringList &transaction : {steps.tables, steps.triggers}) {
        // upgrade's own attachment has not used TEXT_PAIRS before.
        connection.close();
        FirebirdClient::Transaction change(connection, FirebirdClient::Transaction::Kind::Write);
        for (const QString &statement : transaction)
            FirebirdClient::PreparedStatement(change, statement).execute({});
        change.commit();
        write();
    }
    // The rows before, and those written meanwhile.
    const qint64 rows = sourceRows(connection);
    // Logs every row there is, also those the triggers have logged already, so its count equals
    // the number of rows. The workstation has committed each write, hence no transaction open from
    // before.
    const Admin::ShortTextPairs::Logged logged = Admin::ShortTextPairs::logAndRecord(connection);
    QCOMPARE(logged.rows, rows);
    QCOMPARE(logged.openBefore, 0);
    write();
    // The old tables are still there, and the lists are empty; at this point the log alone covers
    // all rows.
    QCOMPARE(indexMissing(connection, false), QString());
    {
        // Comes after the rows are logged and the form is recorded, so an index is on record at
        // any moment in which the old tables are gone.
        FirebirdClient::Transaction drop(connection, FirebirdClient::Transaction::Kind::Write);
        for (const QString &statement : steps.dropTables)
            FirebirdClient::PreparedStatement(drop, statement).execute({});
        drop.commit();
    }
    write();
    // Progress counts up to what the log held.
    qint64 lastMoved = 0, lastTotal = 0;
    // The count has to grow with each call, so a batch that moves nothing must not be reported.
    const qint64 moved = Admin::ShortTextPairs::drainLog(connection, [&](qint64 now, qint64 total) {
        QVERIFY(now > lastMoved);
        lastMoved = now;
        lastTotal = total;
    });
    QCOMPARE(moved, lastMoved);
    // Logged by the triggers besides: 2 writes before the rows were logged,
    // 2 after, 1 after the tables were dropped (a delete logs nothing).
    QCOMPARE(lastTotal, rows + 5);
    QCOMPARE(moved, lastTotal);
    // This last write lands in a drained log. It has to be covered there, and by the lists after
    // the next drain.
    write();
    QCOMPARE(written, 5);
    QCOMPARE(indexMissing(connection, false), QString());
    ShortTextPostings::drainAll(connection);
    QCOMPARE(indexMissing(connection, true), QString());
    // The title written between the creation of the tables and of the triggers, which no new
    // trigger saw.
    QCOMPARE(listed(connection, 3).value(QStringLiteral("途中|1")).size(), size_t(1));
    workstation.close();
    connection.close();
    verifyComplete(db.path());
}

void TestAdminShortTextIndex::writerOpenDuringUpgradeIsNamed()
{
    OlderDatabase db(Variant::ShiftJis);
    addRows(db);
    // A workstation inserted a keyword before the triggers existed and
    // commits only after the rows were logged.
    Connection workstation(QStringLiteral("workstation"));
    opened(workstation, db.path());
    // Held by pointer so that the transaction can be ended and destroyed before its connection is
    // closed.
    auto open = std::make_unique<FirebirdClient::Transaction>(workstation, FirebirdClient::Transaction::Kind::Write);
    FirebirdClient::PreparedStatement(*open,
                                      QStringLiteral("insert into KEY_WORDS (ID, KEY_WORD) values (1, '途中の行')"))
        .execute({});
    // The open transaction doesn't stop upgrade. It succeeds and only reports the writer, whose
    // uncommitted row it can't see.
    const Result upgrade = AdminFixture::run({QStringLiteral("upgrade"), db.path()});
    QVERIFY2(upgrade.status == 0, qPrintable(upgrade.err + upgrade.out));
    QVERIFY2(upgrade.out.contains(
                 QLatin1String("1 write transaction(s) of other attachments were open from before the triggers")),
             qPrintable(upgrade.out));
    // Committed too late for the logging and inserted too early for a trigger, so the row is in
    // neither the log nor the lists.
    open->commit();
    open.reset();
    workstation.close();

    const Result check = AdminFixture::run({QStringLiteral("check"), db.path()});
    // '途中の行' has four characters and so three grams, 途中|の, 中の|行 and の行|, each lacking the key.
    QVERIFY2(check.out.contains(QLatin1String("keys missing from the lists: keywords: 3 missing")),
             qPrintable(check.out));
    // The gap is closed by extract; no second upgrade is needed.
    QCOMPARE(AdminFixture::run({QStringLiteral("extract"), db.path()}).status, 0);
    QCOMPARE(indexMissing(db.connection(), true), QString());
    db.connection().close();
    verifyComplete(db.path());
}

void TestAdminShortTextIndex::hashFormIsUpgradedWithUsersLoggedOn()
{
    // This program's database from before the index, in use.
    OlderDatabase db(Variant::Utf8Schema);
    // Dropped before the rows are added, so that none of them is logged.
    dropIndex(db);
    addRows(db);
    // Flags all users as logged on and gives them hashed passwords, which leaves the index as the
    // only thing to upgrade.
    AdminFixture::exec(db.connection(), QStringLiteral("update USER_REGISTRY set USER_LOG_IN = 1, USER_PASSWORD = '%1'")
                                            .arg(PasswordHash::hash(QStringLiteral("himitsu"))));
    db.connection().close();
    const Result upgrade = AdminFixture::run({QStringLiteral("upgrade"), db.path()});
    QVERIFY2(upgrade.status == 0, qPrintable(upgrade.err + upgrade.out));
    QVERIFY2(upgrade.out.contains(QLatin1String("create the index of the substring search")), qPrintable(upgrade.out));
    // The plan must not touch the passwords, which are hashed already.
    QVERIFY2(!upgrade.out.contains(QLatin1String("password")), qPrintable(upgrade.out));
    QCOMPARE(indexMissing(db.connection(), true), QString());
    // The logon flag has to survive, since the users go on working.
    QCOMPARE(AdminFixture::scalar(db.connection(), QStringLiteral("select USER_LOG_IN from USER_REGISTRY")).toInt(), 1);
}

void TestAdminShortTextIndex::noIndexWhereItCannotWork_data()
{
    QTest::addColumn<Variant>("variant");
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("said");
    QTest::addColumn<QString>("checked");
    // Pairs of bytes would cut characters apart; the searches do not use
    // the index in NONE. A longer text than TEXT_PAIRS takes would make the
    // drain refuse its row.
    // clang-format off
    QTest::newRow("NONE") << Variant::None << QString() << QString()
                          << "Pair index: not used in the character set NONE";
    // The declared width alone decides: no title in this test comes near 1001 characters.
    QTest::newRow("a title wider than TEXT_PAIRS takes")
        << Variant::ShiftJis << "alter table MEMO alter TITLE type varchar(1001)"
        << "No pair index: MEMO.TITLE VARCHAR(1001) is wider than TEXT_PAIRS takes"
        << "Pair index: none; MEMO.TITLE VARCHAR(1001) is wider than TEXT_PAIRS takes, so upgrade does not make it";
    // clang-format on
}

void TestAdminShortTextIndex::noIndexWhereItCannotWork()
{
    QFETCH(Variant, variant);
    QFETCH(QString, change);
    QFETCH(QString, said);
    QFETCH(QString, checked);
    OlderDatabase db(variant);
    if (!change.isEmpty())
        execEach(db, {change});
    const Result upgrade = AdminFixture::run({QStringLiteral("upgrade"), db.path()});
    QVERIFY2(upgrade.status == 0, qPrintable(upgrade.err + upgrade.out));
    // Neither the plan nor any later message may mention the index as something being made.
    QVERIFY2(!upgrade.out.contains(QLatin1String("substring search"))
                 && !upgrade.out.contains(QLatin1String("SHORT_TEXT")),
             qPrintable(upgrade.out));
    // NONE has no expected message, so nothing is looked for in that row.
    if (!said.isEmpty())
        QVERIFY2(upgrade.out.contains(said), qPrintable(upgrade.out));
    db.connection().close();
    // The common prefix covers the tables for the lists, the log and the batches at once, so a
    // half-made index would be noticed too.
    QCOMPARE(AdminFixture::scalar(db.connection(),
                                  QStringLiteral("select count(*) from RDB$RELATIONS where RDB$RELATION_NAME "
                                                 "like 'SHORT_TEXT%'"))
                 .toInt(),
             0);
    // No form may be recorded either, or the commands would take the index for an existing one.
    QVERIFY(indexProperty(db.connection()).isEmpty());
    const Result check = AdminFixture::run({QStringLiteral("check"), db.path()});
    QVERIFY2(check.out.contains(checked), qPrintable(check.out));
    // Rows are written as before.
    AdminFixture::exec(db.connection(), QStringLiteral("insert into MEMO (TITLE) values ('後から')"));
}

void TestAdminShortTextIndex::migrateLeavesCompleteIndex()
{
    OlderDatabase db(Variant::ShiftJis);
    addRows(db);
    QTemporaryDir dir;
    const QString targetPath = dir.filePath(QStringLiteral("new.fdb"));
    // The source has no index at all. The target's is filled from the rows as they are copied:
    // first logged, then moved into the lists.
    const Result migrate = AdminFixture::run({QStringLiteral("migrate"), db.path(), targetPath});
    QVERIFY2(migrate.status == 0, qPrintable(migrate.out + migrate.err));
    QVERIFY2(migrate.out.contains(QLatin1String("Pair index: moving the logged rows into the lists")),
             qPrintable(migrate.out));
    QVERIFY2(migrate.out.contains(QLatin1String("  Pair index: complete")), qPrintable(migrate.out));
    // A separate check run has to agree with the report migrate printed about its own target.
    verifyComplete(targetPath);
    Connection connection(QStringLiteral("target"));
    opened(connection, targetPath);
    QCOMPARE(indexProperty(connection), QStringLiteral("POSTINGS"));
    // Uses the target's own texts after the conversion to its character set, so the grams are
    // those the searches will look for.
    QCOMPARE(indexMissing(connection, true), QString());
    // The circled digits belong to code page 932. A list under this gram shows that they came
    // through the conversion unchanged and were indexed as characters.
    QCOMPARE(listed(connection, 1).value(QStringLiteral("②～|と")).size(), size_t(1));
}

// The embedded engine stays loaded until the process ends (see
// tools/admin/main.cpp).
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    TestAdminShortTextIndex test;
    const int status = QTest::qExec(&test, argc, argv);
    // stdio buffers aren't written out by _exit(), so they are flushed by hand before it ends the
    // process without running exit handlers.
    std::fflush(stdout);
    std::fflush(stderr);
    ::_exit(status);
}

#include "TestAdminShortTextIndex.moc"
