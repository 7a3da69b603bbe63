/*
 * Keeps a gram index over the keyword, file name and note title columns, and adds ordinary indexes
 * on the columns that searches narrow by. The upgrade path lists what is lacking, creates it in
 * one committed transaction, then fills FUMIKURA_TEXT_GRAMS and writes the TEXT_INDEX record in a
 * second one. The check path works out the grams from the rows again and compares them with the
 * stored entries. Both go by the kTexts table and the database procedure FUMIKURA_GRAMS, so
 * filling and checking cut a text the same way.
 */
#include "admin/TextIndexAdmin.h"

#include "admin/CheckCommand.h"
#include "admin/Console.h"
#include "admin/SchemaScript.h"
#include "connection/Connection.h"
#include "connection/FirebirdClient.h"
#include "data/search/TextIndex.h"

#include <QRegularExpression>

namespace Admin {

namespace {

using FirebirdClient::PreparedStatement;
using FirebirdClient::Transaction;

// One text column covered by the gram index. The names go into SQL text through arg(), so they
// have to be plain identifiers, in the upper case in which textIndexObstacle looks them up in the
// system tables.
struct IndexedText
{
    // Stored in SOURCE_TABLE beside the grams. Entries already in an index carry this number, so
    // changing it means filling the index again.
    int source;
    const char *table;
    const char *column;
    // The column whose value becomes ROW_ID. fill walks its range as 64-bit integers, so it has to
    // be numeric.
    const char *id;
};

const IndexedText kTexts[] = {
    {1, "KEY_WORDS", "KEY_WORD", "ID"},
    {2, "DOCUMENTS", "FILE_NAME", "ID"},
    {3, "MEMO", "TITLE", "INPUTNO"},
};

// Columns the searches narrow by, each wanting an index that starts with it.
struct SearchColumn
{
    const char *table;
    const char *column;
    // Used to create and announce the index. hasLeadingIndex goes by table and column, so an
    // existing index of another name serves as well.
    const char *index;
};

const SearchColumn kSearchColumns[] = {
    {"KEY_WORDS", "ID", "IX_KEY_WORDS_ID"},
    {"DOCUMENTS", "ID", "IX_DOCUMENTS_ID"},
    {"DOCUMENTS", "REGISTERED_DATE", "IX_DOCUMENTS_REGISTERED_DATE"},
    {"DOCUMENTS", "USER_NAME", "IX_DOCUMENTS_USER_NAME"},
    {"MEMO", "INPUTNO", "IX_MEMO_INPUTNO"},
};

// The longest text the index's procedure takes.
constexpr int kLongestText = 8000;
// Rows of a table filled in one statement, between progress lines.
constexpr qint64 kFillStep = 20000;

QString latin(const char *text) { return QString::fromLatin1(text); }

// The query has to take its one parameter as :NAME; that it returns a row is the answer, whatever
// the row holds.
bool exists(Connection &connection, const QString &sql, const QString &name)
{
    ParameterValues params;
    params.set(QStringLiteral("NAME"), name);
    return !FirebirdClient::fetchAll(connection, sql, params).rows.isEmpty();
}

// The kind has to be one of the four upper-case keys below, since value() yields an empty query
// for another one. Firebird stores unquoted names in upper case, so the name has to be in upper
// case too.
bool objectExists(Connection &connection, const QString &kind, const QString &name)
{
    static const QHash<QString, QString> queries = {
        {QStringLiteral("TABLE"), QStringLiteral("select 1 from RDB$RELATIONS where RDB$RELATION_NAME = :NAME")},
        {QStringLiteral("INDEX"), QStringLiteral("select 1 from RDB$INDICES where RDB$INDEX_NAME = :NAME")},
        {QStringLiteral("PROCEDURE"), QStringLiteral("select 1 from RDB$PROCEDURES where RDB$PROCEDURE_NAME = :NAME")},
        {QStringLiteral("TRIGGER"), QStringLiteral("select 1 from RDB$TRIGGERS where RDB$TRIGGER_NAME = :NAME")},
    };
    return exists(connection, queries.value(kind), name);
}

// Position 0 is the first segment of an index: one on (USER_NAME, ID) counts for USER_NAME but not
// for ID. An inactive index does not count, and a null RDB$INDEX_INACTIVE is read as active.
bool hasLeadingIndex(Connection &connection, const SearchColumn &wanted)
{
    ParameterValues params;
    params.set(QStringLiteral("T"), latin(wanted.table));
    params.set(QStringLiteral("C"), latin(wanted.column));
    return !FirebirdClient::fetchAll(
                connection,
                QStringLiteral("select 1 from RDB$INDICES I join RDB$INDEX_SEGMENTS S "
                               "on S.RDB$INDEX_NAME = I.RDB$INDEX_NAME "
                               "where I.RDB$RELATION_NAME = :T and S.RDB$FIELD_NAME = :C "
                               "and S.RDB$FIELD_POSITION = 0 and coalesce(I.RDB$INDEX_INACTIVE, 0) = 0"),
                params)
                .rows.isEmpty();
}

// The pairs each row of a source should have, against what the index holds.
struct Tally
{
    qint64 expected = 0;
    qint64 stored = 0;
    // Counted apart because equal totals can hide a gap: three expected and three stored, with one
    // stored entry out of date, still leaves one missing.
    qint64 missing = 0;
};

// Runs as one block in the server, so the texts do not travel to the client. Grams are taken
// distinct per row, as fill stores them: a text that repeats a gram counts it once. Rows with a
// null id are skipped, as the range condition in fill skips them.
Tally tally(Connection &connection, const IndexedText &text)
{
    const QString sql =
        QStringLiteral(
            "execute block returns (EXPECTED bigint, STORED bigint, MISSING bigint) as "
            "declare R bigint; declare T varchar(%4); declare G varchar(8) character set octets; "
            "begin EXPECTED = 0; MISSING = 0; "
            "for select %3, %2 from %1 where %3 is not null into R, T do "
            "for select distinct GRAM from FUMIKURA_GRAMS(: T, 0) into G do begin "
            "EXPECTED = EXPECTED + 1; "
            "if (not exists (select 1 from FUMIKURA_TEXT_GRAMS where SOURCE_TABLE = %5 and GRAM = : G and ROW_ID = : R)) "
            "then MISSING = MISSING + 1; end "
            "select count(*) from FUMIKURA_TEXT_GRAMS where SOURCE_TABLE = %5 into STORED; suspend; end")
            .arg(latin(text.table), latin(text.column), latin(text.id))
            .arg(kLongestText)
            .arg(text.source);
    // The block suspends once, after its loops, so there is one row to read.
    const auto row = FirebirdClient::fetchAll(connection, sql, {}).rows.value(0);
    return Tally{row.value(0).toLongLong(), row.value(1).toLongLong(), row.value(2).toLongLong()};
}

// Rebuilds the index for the three sources in one transaction. The delete comes first because the
// triggers may have written entries since they were created, and an earlier index may have left
// some; the rows are then read afresh.
void fill(Connection &connection, Console &console)
{
    Transaction transaction(connection, Transaction::Kind::Write);
    PreparedStatement(transaction, QStringLiteral("delete from FUMIKURA_TEXT_GRAMS")).execute({});
    for (const IndexedText &text : kTexts) {
        PreparedStatement range(
            transaction, QStringLiteral("select min(%2), max(%2) from %1").arg(latin(text.table), latin(text.id)));
        range.execute({});
        range.fetch();
        // min() is null for a table without rows, which then adds nothing to the index.
        if (range.isNull(0))
            continue;
        const qint64 low = range.value(0).toLongLong(), high = range.value(1).toLongLong();
        // :LOW and :HIGH are bound from the parameters and become inputs of the block; inside it
        // they are written with a space after the colon, as are the block's own variables.
        const QString sql =
            QStringLiteral("execute block (LOW bigint = :LOW, HIGH bigint = :HIGH) as "
                           "declare R bigint; declare T varchar(%4); "
                           "begin for select %3, %2 from %1 where %3 between : LOW and : HIGH into R, T do "
                           "insert into FUMIKURA_TEXT_GRAMS (SOURCE_TABLE, GRAM, ROW_ID) "
                           "select distinct %5, GRAM, : R from FUMIKURA_GRAMS(: T, 0); end")
                .arg(latin(text.table), latin(text.column), latin(text.id))
                .arg(kLongestText)
                .arg(text.source);
        // Steps go by id, not by row count. With ids 1 to 45000 the ranges are 1-20000,
        // 20001-40000 and 40001-45000; gaps in the ids make a step smaller, and the bounds do not
        // overlap, so no row is read twice.
        for (qint64 from = low; from <= high; from += kFillStep) {
            ParameterValues params;
            params.set(QStringLiteral("LOW"), from);
            params.set(QStringLiteral("HIGH"), std::min(high, from + kFillStep - 1));
            PreparedStatement(transaction, sql).execute(params);
            // Reckoned from the start of the step just done: 0, 44 and 88 for ids 1 to 45000. It
            // reaches 100 here when the table has a single id.
            const int percent = high > low ? int((from - low) * 100 / (high - low + 1)) : 100;
            console.progress(console.text(QStringLiteral("検索索引 %1: %2 %").arg(latin(text.table)).arg(percent),
                                          QStringLiteral("search index %1: %2 %").arg(latin(text.table)).arg(percent)));
        }
    }
    // The record shares the transaction with the entries, so it cannot be committed without them.
    // Matching on PROPERTY_NAME replaces an existing TEXT_INDEX row rather than adding a second.
    PreparedStatement(transaction,
                      QStringLiteral("update or insert into FUMIKURA_PROPERTIES (PROPERTY_NAME, "
                                     "PROPERTY_VALUE) values ('TEXT_INDEX', 'GRAMS') matching (PROPERTY_NAME)"))
        .execute({});
    transaction.commit();
    console.endProgress();
}

} // namespace

// Picks statements by the name that follows CREATE and the object's kind. The closing word
// boundary keeps out longer names, except after FUMIKURA_GRAMS, where a suffix is accepted. An
// object added to schema.sql under another name has to be added to this pattern to be created by
// upgrade.
QStringList textIndexSchemaStatements()
{
    static const QRegularExpression object(
        QStringLiteral("^CREATE\\s+(?:TABLE|INDEX|PROCEDURE|TRIGGER)\\s+"
                       "(?:FUMIKURA_TEXT_GRAMS|IX_FUMIKURA_TEXT_GRAMS|FUMIKURA_GRAMS\\w*|FUMIKURA_RAREST_GRAM)\\b"),
        QRegularExpression::CaseInsensitiveOption);
    QStringList statements;
    for (const QString &statement : schemaStatements()) {
        if (object.match(statement).hasMatch())
            statements.append(statement);
    }
    return statements;
}

QString textIndexObstacle(Connection &connection)
{
    // The character sets whose LIKE the index's procedure reads as it does.
    const QString characterSet =
        FirebirdClient::fetchAll(
            connection, QStringLiteral("select coalesce(trim(RDB$CHARACTER_SET_NAME), 'NONE') from RDB$DATABASE"), {})
            .rows.value(0)
            .value(0)
            .toString();
    if (characterSet != QLatin1String("UTF8") && characterSet != QLatin1String("SJIS_0208")
        && characterSet != QLatin1String("NONE"))
        return QStringLiteral("文字セット %1 には対応していません").arg(characterSet);
    // The first reason found is returned, so a database with several obstacles reports them one at
    // a time.
    for (const IndexedText &text : kTexts) {
        ParameterValues params;
        params.set(QStringLiteral("T"), latin(text.table));
        params.set(QStringLiteral("C"), latin(text.column));
        const auto rows = FirebirdClient::fetchAll(
            connection,
            QStringLiteral("select F.RDB$FIELD_TYPE, F.RDB$CHARACTER_LENGTH, coalesce(F.RDB$CHARACTER_SET_ID, 0), "
                           "coalesce(R.RDB$COLLATION_ID, F.RDB$COLLATION_ID, 0), "
                           "(select coalesce(C.RDB$CHARACTER_SET_ID, 0) from RDB$DATABASE D "
                           "left join RDB$CHARACTER_SETS C on C.RDB$CHARACTER_SET_NAME = D.RDB$CHARACTER_SET_NAME) "
                           "from RDB$RELATION_FIELDS R join RDB$FIELDS F on F.RDB$FIELD_NAME = R.RDB$FIELD_SOURCE "
                           "where R.RDB$RELATION_NAME = :T and R.RDB$FIELD_NAME = :C"),
            params);
        const QString name = QStringLiteral("%1.%2").arg(latin(text.table), latin(text.column));
        if (rows.rows.isEmpty())
            return QStringLiteral("%1 がありません").arg(name);
        const auto &row = rows.rows.first();
        const int type = row.value(0).toInt();
        // The system tables' codes for CHAR and VARCHAR; a text blob is refused here.
        if (type != 14 && type != 37)
            return QStringLiteral("%1 が文字列の列ではありません").arg(name);
        // 8000 characters still pass and 8001 do not: fill and tally read the text into a
        // varchar(8000) variable.
        if (row.value(1).toInt() > kLongestText)
            return QStringLiteral("%1 が %2 文字より長い列です").arg(name).arg(kLongestText);
        // Compares the column's character set id with that of the database's default set, a null
        // on either side counting as 0.
        if (row.value(2).toInt() != row.value(4).toInt())
            return QStringLiteral("%1 の文字セットがデータベースのものと違います").arg(name);
        // The column's own collation goes before its domain's. Id 0 is the default collation of
        // the character set.
        if (row.value(3).toInt() != 0)
            return QStringLiteral("%1 に照合順序が指定されています").arg(name);
        // The table stays bound as T; C now names the id column, which the index needs for ROW_ID.
        params.set(QStringLiteral("C"), latin(text.id));
        if (FirebirdClient::fetchAll(connection,
                                     QStringLiteral("select 1 from RDB$RELATION_FIELDS where RDB$RELATION_NAME = :T "
                                                    "and RDB$FIELD_NAME = :C"),
                                     params)
                .rows.isEmpty())
            return QStringLiteral("%1.%2 がありません").arg(latin(text.table), latin(text.id));
    }
    return QString();
}

bool upgradeTextIndex(Connection &connection, Console &console)
{
    QList<const SearchColumn *> indexes;
    for (const SearchColumn &wanted : kSearchColumns) {
        if (!hasLeadingIndex(connection, wanted))
            indexes.append(&wanted);
    }
    // An index already kept is not examined for obstacles again, and an obstacle found here does
    // not stop the ordinary indexes from being added.
    const bool kept = TextIndex::isKept(connection);
    const QString obstacle = kept ? QString() : textIndexObstacle(connection);
    if (!obstacle.isEmpty())
        console.say(
            QStringLiteral("キーワード・ファイル名・情報タイトルの検索索引は作れません: %1 (検索は全件を読みます)")
                .arg(obstacle),
            QStringLiteral("The search index of keywords, file names and note titles cannot be kept: %1 "
                           "(searches read every row)")
                .arg(obstacle));
    const bool add = !kept && obstacle.isEmpty();
    if (!add && indexes.isEmpty())
        return false;

    console.say(QStringLiteral("upgrade は検索のために次を加えます:"),
                QStringLiteral("upgrade adds for the searches:"));
    for (const SearchColumn *wanted : indexes)
        console.say(QStringLiteral("  - 索引 %1 (%2.%3)")
                        .arg(latin(wanted->index), latin(wanted->table), latin(wanted->column)),
                    QStringLiteral("  - index %1 on %2.%3")
                        .arg(latin(wanted->index), latin(wanted->table), latin(wanted->column)));
    if (add)
        console.say(
            QStringLiteral("  - キーワード・ファイル名・情報タイトルの検索索引 FUMIKURA_TEXT_GRAMS (schema.sql と同じ。"
                           "トリガーで旧ワークステーションの書き込みも索引されます) を作り、今の行から満たす"),
            QStringLiteral("  - the search index of keywords, file names and note titles, FUMIKURA_TEXT_GRAMS (as "
                           "schema.sql has it; triggers index older workstations' writes too), filled from the rows"));

    {
        // Captures the kind and the name, the two things objectExists asks for.
        static const QRegularExpression object(QStringLiteral("^CREATE\\s+(TABLE|INDEX|PROCEDURE|TRIGGER)\\s+(\\w+)"),
                                               QRegularExpression::CaseInsensitiveOption);
        // Committed before fill starts, since Firebird lets a new table be used only after the
        // transaction that created it has committed.
        Transaction ddl(connection, Transaction::Kind::Write);
        for (const SearchColumn *wanted : indexes) {
            // Names of schema.sql's columns, not typed text.
            PreparedStatement(ddl, QStringLiteral("create index %1 on %2 (%3)")
                                       .arg(latin(wanted->index), latin(wanted->table), latin(wanted->column)))
                .execute({});
        }
        if (add) {
            // fill writes its record into this table, so it has to exist by then.
            if (!objectExists(connection, QStringLiteral("TABLE"), QStringLiteral("FUMIKURA_PROPERTIES")))
                PreparedStatement(ddl, createTableStatement(QStringLiteral("FUMIKURA_PROPERTIES"))).execute({});
            for (const QString &statement : textIndexSchemaStatements()) {
                const auto match = object.match(statement);
                // Skipping what exists lets upgrade run again after the objects were committed but
                // the fill was not: the objects stay and the fill is repeated.
                if (!objectExists(connection, match.captured(1).toUpper(), match.captured(2).toUpper()))
                    PreparedStatement(ddl, statement).execute({});
            }
        }
        ddl.commit();
    }
    if (add)
        fill(connection, console);
    console.say(QStringLiteral("完了: 検索の索引を加えました。"),
                QStringLiteral("Done: the search indexes are in place."));
    return true;
}

// Recomputes the grams of the whole tables, so its cost grows with the stored text. Without an
// index it gives a single note, not an error, because searches work without one.
QList<Finding> checkTextIndex(Connection &connection)
{
    using L = Finding::Level;
    QList<Finding> findings;
    if (!TextIndex::isKept(connection)) {
        findings.append(
            {L::Note,
             QStringLiteral(
                 "キーワード・ファイル名・情報タイトルの検索索引: なし (upgrade で加えられます。検索は全件を読みます)"),
             QStringLiteral("Search index of keywords, file names and note titles: none (upgrade adds it; "
                            "searches read every row)")});
        return findings;
    }
    for (const IndexedText &text : kTexts) {
        const Tally t = tally(connection, text);
        const QString name = QStringLiteral("%1.%2").arg(latin(text.table), latin(text.column));
        // Equal totals are required as well as no gaps: 12 stored for 10 expected, none missing,
        // means entries the rows do not call for. The two error texts below name the totals in
        // opposite order, so their arguments are swapped.
        if (t.missing == 0 && t.expected == t.stored)
            findings.append({L::Ok, QStringLiteral("検索索引 %1: OK (%2 件)").arg(name).arg(t.stored),
                             QStringLiteral("Search index %1: OK (%2 entries)").arg(name).arg(t.stored)});
        else
            findings.append({L::Error,
                             QStringLiteral("検索索引 %1: 行の %2 組に対し %3 件、欠け %4 件 (FUMIKURA_PROPERTIES の "
                                            "TEXT_INDEX の行を消して upgrade を実行すると作り直します)")
                                 .arg(name)
                                 .arg(t.expected)
                                 .arg(t.stored)
                                 .arg(t.missing),
                             QStringLiteral("Search index %1: %2 entries for the rows' %3 pairs, %4 missing (delete "
                                            "TEXT_INDEX from FUMIKURA_PROPERTIES, then upgrade rebuilds it)")
                                 .arg(name)
                                 .arg(t.stored)
                                 .arg(t.expected)
                                 .arg(t.missing)});
    }
    return findings;
}

} // namespace Admin
