/*
 * Looks after an index of short texts that is kept as lists of row keys, one list for each gram, a
 * gram being a pair of characters and the one after it. Rows reach the lists in two steps: their
 * keys are written to a change log and committed, and a drain then moves the log into the lists.
 * The functions that fill, compare and check the index loop over one shared table of sources,
 * whose names are put into the SQL text. For the check, the form of the database's objects is
 * examined first, and the lists are compared with the rows once that form is whole.
 */
#include "admin/ShortTextPairs.h"

#include "admin/AdminDatabase.h"
#include "admin/CheckCommand.h"
#include "admin/SchemaScript.h"
#include "admin/ShortTextPairsForm.h"
#include "connection/Connection.h"
#include "connection/DatabaseErrors.h"
#include "connection/FirebirdClient.h"
#include "data/search/ShortTextPostings.h"

#include <QHash>
#include <QRegularExpression>

#include <algorithm>
#include <vector>

namespace Admin {
namespace ShortTextPairs {

namespace {

using FirebirdClient::PreparedStatement;
using FirebirdClient::Transaction;

// The result goes into SQL text unquoted, so it may be given nothing but the constant names of a
// SourceTable.
QString ident(const char *text) { return QLatin1String(text); }

// Reads the first column of the first row. A statement without a row gives 0, which the caller
// cannot tell from a count of 0.
qint64 scalar(PreparedStatement &statement, const ParameterValues &params = {})
{
    statement.execute(params);
    return statement.fetch() ? statement.value(0).toLongLong() : 0;
}

// The engine's "=" pads with blanks: a gram is known by its text without
// trailing ones, as the lists' drain keys it.
QString trimmedEnd(QString text)
{
    while (text.endsWith(QLatin1Char(' ')))
        text.chop(1);
    return text;
}

// The null character keeps the two parts apart: "ab" with an empty next character gives "ab\0",
// while "a" with "b" gives "a\0b". Both the stored lists and the grams of the rows must be keyed
// through here, or equal grams would not meet.
QString gramKey(const QString &pair, const QString &next) { return trimmedEnd(pair) + QChar(0) + trimmedEnd(next); }

// Puts a key list into the ascending order that holds() depends on. The sort has to come first,
// since std::unique drops only neighbouring duplicates.
void sortUnique(std::vector<int> &keys)
{
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
}

// A binary search: on a list that has not been through sortUnique() it can miss a key that is
// there.
bool holds(const std::vector<int> &keys, int key) { return std::binary_search(keys.begin(), keys.end(), key); }

// Loads the source's lists and logged keys into memory, then streams the rows with their grams and
// looks each gram's key up. Memory therefore grows with the index, not with the texts.
SourceCounts countSource(Transaction &view, const SourceTable &t)
{
    SourceCounts c;
    c.ja = QString::fromUtf8(t.ja);
    c.en = ident(t.en);
    ParameterValues source;
    source.set(QStringLiteral("SOURCE"), ShortTextPostings::sourceNumber(t.source));

    // All rows of a gram, of every batch.
    QHash<QString, std::vector<int>> lists;
    PreparedStatement stored(view, QStringLiteral("select PAIR, NEXT_CHAR, FIRST_KEY, KEYS from SHORT_TEXT_POSTINGS "
                                                  "where SOURCE = :SOURCE"));
    stored.execute(source);
    while (stored.fetch())
        ShortTextPostings::decodeKeys(stored.value(3).toByteArray(), stored.value(2).toInt(),
                                      lists[gramKey(stored.value(0).toString(), stored.value(1).toString())]);
    // The stored rows are read without an order, so a list put together from several of them is
    // not sorted as a whole until here.
    for (auto it = lists.begin(); it != lists.end(); ++it)
        sortUnique(*it);

    std::vector<int> logged;
    PreparedStatement log(view, QStringLiteral("select KEY_NO from SHORT_TEXT_CHANGES where SOURCE = :SOURCE"));
    log.execute(source);
    while (log.fetch()) {
        logged.push_back(log.value(0).toInt());
        // Counts log entries, not distinct keys: entries for 5, 5 and 7 make 3 here, while the
        // list of logged keys shrinks to 5 and 7 below.
        ++c.logged;
    }
    sortUnique(logged);

    // The left join keeps a row whose text yields no gram. It arrives once with a null PAIR, so it
    // still counts as a row of the source.
    PreparedStatement rows(view, QStringLiteral("select T.%1, P.PAIR, P.NEXT_CHAR from %2 T "
                                                "left join TEXT_PAIRS(T.%3) P on 1 = 1")
                                     .arg(ident(t.key), ident(t.table), ident(t.text)));
    rows.execute({});
    bool first = true;
    int previous = 0;
    const std::vector<int> none;
    while (rows.fetch()) {
        const int key = rows.value(0).toInt();
        // A text with three grams arrives as three rows with the same key and is counted once.
        // This depends on the rows of one key arriving together. The flag is needed because
        // previous starts at 0, which would otherwise swallow a first key of 0.
        if (first || key != previous)
            ++c.rows;
        first = false;
        previous = key;
        // A logged key is passed over because its lists may lawfully lag behind until the log is
        // drained.
        if (rows.isNull(1) || holds(logged, key))
            continue;
        const auto list = lists.constFind(gramKey(rows.value(1).toString(), rows.value(2).toString()));
        // A gram without any list is treated as having an empty one. The count is of grams, not
        // rows: a text with three grams that is absent from two of their lists adds 2.
        if (!holds(list == lists.constEnd() ? none : *list, key))
            ++c.missing;
    }
    return c;
}

// Counts the entries of the sources together, unlike SourceCounts::logged, which is for one
// source.
qint64 changesWaiting(Connection &connection)
{
    return FirebirdClient::fetchAll(connection, QStringLiteral("select count(*) from SHORT_TEXT_CHANGES"), {})
        .rows.value(0)
        .value(0)
        .toLongLong();
}

} // namespace

// The entries follow the field order of SourceTable. An entry added here is also logged, compared
// and checked for its column width, but the fixed message texts in findings() name the three
// sources themselves. The list is static, so the returned reference stays valid.
const QList<SourceTable> &sourceTables()
{
    static const QList<SourceTable> tables = {
        {PairIndex::Source::KeyWords, "KEY_WORDS", "KEYWORD_NO", "KEY_WORD", "KEY_WORDS_PAIRS_AIUD", "キーワード",
         "keywords"},
        {PairIndex::Source::FileNames, "DOCUMENTS", "ID", "FILE_NAME", "DOCUMENTS_PAIRS_AIUD", "ファイル名",
         "file names"},
        {PairIndex::Source::NoteTitles, "MEMO", "INPUTNO", "TITLE", "MEMO_PAIRS_AIUD", "情報の題名", "note titles"},
    };
    return tables;
}

// Picks the index's objects out of the whole schema by kind and name: CREATE TABLE
// SHORT_TEXT_POSTINGS is taken, CREATE TABLE DOCUMENTS is not. A new object of the index must fit
// one of these patterns, or it is neither created by steps() nor reported as missing.
QStringList schemaStatements()
{
    static const QRegularExpression packed(
        QStringLiteral("^CREATE\\s+(TABLE\\s+SHORT_TEXT_\\w+\\b|(DESCENDING\\s+)?INDEX\\s+IX_SHORT_TEXT_\\w+\\b|"
                       "SEQUENCE\\s+SHORT_TEXT_\\w+\\b|PROCEDURE\\s+TEXT_PAIRS\\b|TRIGGER\\s+\\w+_SHORT_TEXT_AIU\\b)"),
        QRegularExpression::CaseInsensitiveOption);
    QStringList statements;
    // The qualifier is needed: without it the name would find this very function, which would call
    // itself without end.
    for (const QString &statement : Admin::schemaStatements()) {
        // Trimmed just for the match, which is anchored at the start. The statement itself is
        // passed on unchanged, as steps() looks statements up in Form::missing by their full text.
        if (packed.match(statement.trimmed()).hasMatch())
            statements.append(statement);
    }
    return statements;
}

bool characterSetFits(Connection &connection)
{
    const QString set = connection.characterSet();
    return set != QLatin1String("NONE") && set != QLatin1String("OCTETS");
}

// Takes the limit from the declaration of TEXT_PAIRS in the schema, so the two cannot drift apart.
// With a parameter of VARCHAR(200), a column of 255 characters is listed and one of exactly 200 is
// not.
QStringList tooWideColumns(Connection &connection)
{
    static const QRegularExpression parameter(QStringLiteral("TEXT_PAIRS\\s*\\(\\s*T\\s+VARCHAR\\s*\\((\\d+)\\)"),
                                              QRegularExpression::CaseInsensitiveOption);
    int width = 0;
    for (const QString &statement : schemaStatements()) {
        const QRegularExpressionMatch match = parameter.match(statement);
        if (match.hasMatch())
            width = match.captured(1).toInt();
    }
    const Shape shape = readShape(connection);
    QStringList wide;
    for (const SourceTable &t : sourceTables()) {
        const ColumnInfo *column = shape.column(ident(t.table), ident(t.text));
        // A column the database does not have is passed over, while one that is not text is listed
        // whatever its length.
        if (column && (!column->isText() || column->charLength > width))
            wide.append(QStringLiteral("%1.%2 %3").arg(ident(t.table), ident(t.text), column->typeText()));
    }
    return wide;
}

QString record(Connection &connection)
{
    const Shape shape = readShape(connection);
    // Checked first because the engine refuses a select from a table that does not exist. Such a
    // database gives the same empty answer as one without the property.
    if (!shape.hasTable(QStringLiteral("FUMIKURA_PROPERTIES")))
        return QString();
    const auto rows = FirebirdClient::fetchAll(
        connection,
        QStringLiteral("select PROPERTY_VALUE from FUMIKURA_PROPERTIES where PROPERTY_NAME = 'SHORT_TEXT_INDEX'"), {});
    return rows.rows.value(0).value(0).toString();
}

bool recorded(Connection &connection) { return record(connection) == QLatin1String("POSTINGS"); }

QList<SourceCounts> compare(Connection &connection)
{
    QList<SourceCounts> counts;
    // One snapshot serves the lists, the log and the rows of the sources. With separate views, a
    // drain committing between the reading of the lists and of the log could take a key out of the
    // log after its old list was read, and the key would be counted as missing.
    Transaction view(connection, Transaction::Kind::ReadSnapshot);
    for (const SourceTable &t : sourceTables())
        counts.append(countSource(view, t));
    return counts;
}

// Leaves the commit to the caller, so that the log entries take effect together with whatever else
// the caller changes in the same transaction.
qint64 logEveryRow(Transaction &transaction)
{
    qint64 logged = 0;
    for (const SourceTable &t : sourceTables()) {
        // The first arg() fills %1 with the source's number. The second then fills the lowest
        // markers left, so %2 becomes the key column in both places and %3 the table.
        PreparedStatement log(transaction,
                              QStringLiteral("insert into SHORT_TEXT_CHANGES (SOURCE, KEY_NO) select %1, %2 from %3 "
                                             "where %2 is not null")
                                  .arg(ShortTextPostings::sourceNumber(t.source))
                                  .arg(ident(t.key), ident(t.table)));
        log.execute({});
        logged += log.affectedRows();
    }
    return logged;
}

Logged logAndRecord(Connection &connection)
{
    Logged logged;
    Transaction change(connection, Transaction::Kind::Write);
    // Every transaction listed is uncommitted (MON$STATE says only whether
    // a statement runs). Only the owner and SYSDBA see other attachments;
    // others count 0.
    PreparedStatement open(change, QStringLiteral("select count(*) from MON$TRANSACTIONS where MON$READ_ONLY = 0 "
                                                  "and MON$TRANSACTION_ID < CURRENT_TRANSACTION "
                                                  "and MON$ATTACHMENT_ID <> CURRENT_CONNECTION"));
    // Counted before the rows are logged, because a transaction that ended during the insert would
    // be gone from a later count although its rows might not have been logged. If this transaction
    // is 120 and other attachments have writers 118 and 125 open, the result is 1.
    logged.openBefore = scalar(open);
    logged.rows = logEveryRow(change);
    // Matching on the name lets this run again: an existing record, such as that of an earlier
    // form, is overwritten instead of doubled.
    PreparedStatement(change, QStringLiteral("update or insert into FUMIKURA_PROPERTIES (PROPERTY_NAME, "
                                             "PROPERTY_VALUE) values ('SHORT_TEXT_INDEX', 'POSTINGS') matching "
                                             "(PROPERTY_NAME)"))
        .execute({});
    change.commit();
    return logged;
}

qint64 drainLog(Connection &connection, const Progress &progress)
{
    // Read once and not refreshed, so the progress need not end exactly at this total when others
    // log or move changes meanwhile.
    const qint64 total = changesWaiting(connection);
    qint64 moved = 0;
    try {
        ShortTextPostings::drainAll(connection, [&](qint64 now) {
            // Each report is taken as a running total, so it is assigned, not added. After reports
            // of 500 and 1000 and then an update conflict, the function returns 1000.
            moved = now;
            progress(now, total);
        });
    } catch (const DatabaseError &error) {
        // Any other database error goes on to the caller, and the count moved so far is then not
        // returned.
        if (!DatabaseErrors::isUpdateConflict(error))
            throw;
    }
    return moved;
}

qint64 rewrite(Connection &connection, const Progress &progress)
{
    qint64 logged = 0;
    {
        Transaction change(connection, Transaction::Kind::Write);
        PreparedStatement(change, QStringLiteral("delete from SHORT_TEXT_POSTINGS")).execute({});
        PreparedStatement(change, QStringLiteral("delete from SHORT_TEXT_BATCHES")).execute({});
        // The old log must be emptied before logEveryRow() fills it, or the fresh entries would be
        // deleted with it.
        PreparedStatement(change, QStringLiteral("delete from SHORT_TEXT_CHANGES")).execute({});
        logged = logEveryRow(change);
        // Committed before the drain, which is given the connection and not this transaction.
        // Readers see either the old lists or the emptied ones together with the full log, never
        // empty lists alone.
        change.commit();
    }
    // The number drained is dropped: the result is the rows logged, even when a conflict ended the
    // drain early.
    drainLog(connection, progress);
    return logged;
}

// Goes from the broadest state to the finest and returns at the first one that settles the matter.
// The costly compare() comes last, when the tables it selects from are known to exist.
QList<Finding> findings(Connection &connection)
{
    using L = Finding::Level;
    QList<Finding> found;
    if (!characterSetFits(connection)) {
        found.append(
            {L::Note,
             QStringLiteral(
                 "文字対の索引: 文字セット %1 では使いません (キーワード・ファイル名・題名の検索は表を順に読みます)")
                 .arg(connection.characterSet()),
             QStringLiteral("Pair index: not used in the character set %1 (keyword, file name and title searches "
                            "read their tables through)")
                 .arg(connection.characterSet())});
        return found;
    }
    const Form form = readForm(connection);
    const bool isRecorded = form.record == QLatin1String("POSTINGS");
    // Stands for a database that never had the index, hence a note and no warning. If the record
    // says POSTINGS although the objects are gone, the case falls through to the warning about
    // missing objects.
    if (form.missing.size() == schemaStatements().size() && form.olderTables.isEmpty() && !isRecorded) {
        const QStringList wide = tooWideColumns(connection);
        if (!wide.isEmpty()) {
            const QString list = wide.join(QStringLiteral(", "));
            found.append(
                {L::Note,
                 QStringLiteral(
                     "文字対の索引: ありません。%1 が TEXT_PAIRS の受け取る長さを超えるため、upgrade も作りません")
                     .arg(list),
                 QStringLiteral("Pair index: none; %1 is wider than TEXT_PAIRS takes, so upgrade does not make it")
                     .arg(list)});
            return found;
        }
        found.append(
            {L::Note,
             QStringLiteral(
                 "文字対の索引: ありません (キーワード・ファイル名・題名の検索は表を順に読みます。upgrade で作ります)"),
             QStringLiteral("Pair index: none (keyword, file name and title searches read their tables through; "
                            "upgrade makes it)")});
        return found;
    }
    // Asked before the missing objects, since a database in an earlier form can lack the packed
    // ones too and would otherwise be reported as damaged instead of as due for conversion.
    if (form.older()) {
        const QString names = (form.olderTables + form.olderTriggers
                               + (form.olderProcedure ? QStringList{QStringLiteral("TEXT_PAIRS")} : QStringList()))
                                  .join(QStringLiteral(", "));
        found.append(
            {L::Warning,
             QStringLiteral("文字対の索引: 以前の形式 (%1) です: %2 (upgrade がキーの一覧の形式に変換します)")
                 .arg(form.triples ? QStringLiteral("文字対と次の文字の行") : QStringLiteral("次の文字のない文字対"),
                      names),
             QStringLiteral("Pair index: in an earlier form (%1): %2 (upgrade converts it to key lists)")
                 .arg(form.triples ? QStringLiteral("a row for each pair and next character")
                                   : QStringLiteral("pairs without their next character"),
                      names)});
        return found;
    }
    if (!form.missing.isEmpty()) {
        // Skips the kind and captures the name: CREATE DESCENDING INDEX IX_SHORT_TEXT_A gives
        // IX_SHORT_TEXT_A.
        static const QRegularExpression object(QStringLiteral("^CREATE\\s+(?:DESCENDING\\s+)?\\w+\\s+(\\w+)"),
                                               QRegularExpression::CaseInsensitiveOption);
        QStringList names;
        for (const QString &statement : form.missing)
            names.append(object.match(statement.trimmed()).captured(1));
        const QString list = names.join(QStringLiteral(", "));
        found.append(
            {L::Warning, QStringLiteral("文字対の索引: %1 がありません (upgrade が作り、索引を入れ直します)").arg(list),
             QStringLiteral("Pair index: %1 missing (upgrade makes them and fills the index again)").arg(list)});
        return found;
    }
    if (!isRecorded) {
        found.append(
            {L::Warning,
             QStringLiteral("文字対の索引: 表はありますが SHORT_TEXT_INDEX=POSTINGS の記録がなく、検索には使われ"
                            "ません (upgrade が索引を入れて記録します)"),
             QStringLiteral("Pair index: the tables are there, but without the record SHORT_TEXT_INDEX=POSTINGS the "
                            "searches do not use them (upgrade fills the index and records it)")});
        return found;
    }
    QStringList ja, en, damageJa, damageEn;
    qint64 logged = 0;
    for (const SourceCounts &c : compare(connection)) {
        logged += c.logged;
        ja.append(QStringLiteral("%1 %2 行").arg(c.ja, grouped(c.rows)));
        en.append(QStringLiteral("%1 %2 rows").arg(c.en, grouped(c.rows)));
        if (c.missing > 0) {
            damageJa.append(QStringLiteral("%1の不足 %2 件").arg(c.ja, grouped(c.missing)));
            damageEn.append(QStringLiteral("%1: %2 missing").arg(c.en, grouped(c.missing)));
        }
    }
    // Both damage lists grow under the same condition, so testing one of them is enough.
    if (damageJa.isEmpty()) {
        found.append({L::Ok, QStringLiteral("文字対の索引: 揃っています (%1)").arg(ja.join(QStringLiteral("、"))),
                      QStringLiteral("Pair index: complete (%1)").arg(en.join(QStringLiteral(", ")))});
    } else {
        // A key missing from a list hides its row from the searches; keys
        // of rows deleted or changed since only make them look at a row more.
        found.append({L::Warning,
                      QStringLiteral("文字対の索引: キーの一覧に行がありません: %1 (検索で見つからない行があります。"
                                     "extract が直します)")
                          .arg(damageJa.join(QStringLiteral("、"))),
                      QStringLiteral("Pair index: keys missing from the lists: %1 (searches may miss rows; extract "
                                     "repairs it)")
                          .arg(damageEn.join(QStringLiteral("; ")))});
    }
    // Reached with older tables only when the record says POSTINGS, as older() has otherwise
    // returned above. They are leftovers, which is why this is a note.
    if (!form.olderTables.isEmpty()) {
        const QString list = form.olderTables.join(QStringLiteral(", "));
        found.append(
            {L::Note, QStringLiteral("文字対の索引: 以前の形式の表 %1 が残っています (upgrade が削除します)").arg(list),
             QStringLiteral("Pair index: the earlier form's tables %1 are left (upgrade drops them)").arg(list)});
    }
    // Comes in addition to the result above: with 12 changes logged and no key missing, the index
    // is reported as complete and this note follows.
    if (logged > 0)
        found.append({L::Note,
                      QStringLiteral("文字対の索引: キーの一覧に移す前の変更 %1 件 (検索はその行を直接読みます。"
                                     "ワークステーションか extract が移します)")
                          .arg(grouped(logged)),
                      QStringLiteral("Pair index: %1 logged change(s) waiting to be moved into the lists (searches "
                                     "read those rows directly; the workstations or extract move them)")
                          .arg(grouped(logged))});
    return found;
}

} // namespace ShortTextPairs
} // namespace Admin
