#include "admin/ShortTextPairs.h"

#include "admin/AdminDatabase.h"
#include "admin/CheckCommand.h"
#include "admin/SchemaScript.h"
#include "admin/ShortTextPairsForm.h"
#include "connection/Connection.h"
#include "connection/FirebirdClient.h"

#include <QRegularExpression>

namespace Admin {
namespace ShortTextPairs {

namespace {

using FirebirdClient::PreparedStatement;
using FirebirdClient::Transaction;

// A table whose text has pairs, and where they are kept. Only these names
// ever become part of a statement.
struct PairTable
{
    const char *table;
    const char *key;
    const char *text;
    const char *pairs;
    const char *pairKey;
    const char *pairIndex; // (PAIR, pairKey)
    const char *ja;
    const char *en;
};

const PairTable kPairTables[] = {
    {"KEY_WORDS", "KEYWORD_NO", "KEY_WORD", "KEY_WORD_PAIRS", "KEYWORD_NO", "IX_KEY_WORD_PAIRS", "キーワード",
     "keywords"},
    {"DOCUMENTS", "ID", "FILE_NAME", "FILE_NAME_PAIRS", "DOCUMENT_ID", "IX_FILE_NAME_PAIRS", "ファイル名",
     "file names"},
    {"MEMO", "INPUTNO", "TITLE", "MEMO_TITLE_PAIRS", "NOTE_NO", "IX_MEMO_TITLE_PAIRS", "情報の題名", "note titles"},
};

// Rows read per statement while filling, so the console can say how far
// it got.
constexpr int kRange = 5000;

QString ident(const char *text) { return QLatin1String(text); }

// The pairs of each row as TEXT_PAIRS cuts them, each with its next
// character, and the row's key.
QString rowPairs(const PairTable &t)
{
    return QStringLiteral("from %1 K left join TEXT_PAIRS(K.%2) P on 1 = 1 where P.PAIR is not null")
        .arg(ident(t.table), ident(t.text));
}

// The same triple, byte for byte: the engine's "=" takes an empty next
// character for a blank, and the earlier form stored every pair with an
// empty one.
QString sameTriple(const char *stored, const char *cut)
{
    return QStringLiteral("%1.PAIR = %2.PAIR and octet_length(%1.PAIR) = octet_length(%2.PAIR) and "
                          "%1.NEXT_CHAR = %2.NEXT_CHAR and octet_length(%1.NEXT_CHAR) = octet_length(%2.NEXT_CHAR)")
        .arg(QLatin1String(stored), QLatin1String(cut));
}

QString storedAlready(const PairTable &t)
{
    return QStringLiteral("exists (select 1 from %1 X where X.%2 = K.%3 and %4)")
        .arg(ident(t.pairs), ident(t.pairKey), ident(t.key), sameTriple("X", "P"));
}

// A stored row without a next character: the earlier form's, or a text's
// last pair.
QString emptyNext(const char *stored)
{
    return QStringLiteral("%1.NEXT_CHAR = '' and octet_length(%1.NEXT_CHAR) = 0").arg(QLatin1String(stored));
}

// Another row of the same pair and key that has a next character: removing
// X then leaves the pair of its row stored. The pair's index finds it at
// once; the engine would take the triple's, whose statistics are newer
// where the pair's were taken of an empty table, and read every row of a
// common pair.
QString hasSibling(const PairTable &t)
{
    return QStringLiteral("exists (select 1 from %1 Y where Y.PAIR = X.PAIR and Y.%2 = X.%2 and "
                          "octet_length(Y.NEXT_CHAR) > 0 plan (Y index (%3)))")
        .arg(ident(t.pairs), ident(t.pairKey), ident(t.pairIndex));
}

qint64 pairCount(PreparedStatement &statement, const ParameterValues &params = {})
{
    statement.execute(params);
    return statement.fetch() ? statement.value(0).toLongLong() : 0;
}

// Inserts the triples the rows lack, a range of keys at a time: a
// statement does not see the rows it inserts itself, and needs not, as
// TEXT_PAIRS gives each triple of a text once. Triples that a trigger
// wrote (a row written since the triggers exist) are left as they are.
qint64 fillMissing(Transaction &transaction, const PairTable &t, const Progress &progress)
{
    PreparedStatement total(transaction, QStringLiteral("select count(*) from %1").arg(ident(t.table)));
    const qint64 rows = pairCount(total);
    PreparedStatement upto(
        transaction,
        QStringLiteral("select max(R.%1), count(*) from (select first %2 %1 from %3 where %1 > :AFTER order by %1) R")
            .arg(ident(t.key))
            .arg(kRange)
            .arg(ident(t.table)));
    PreparedStatement insert(
        transaction,
        QStringLiteral(
            "insert into %1 (PAIR, NEXT_CHAR, %2) select P.PAIR, P.NEXT_CHAR, K.%3 %4 and K.%3 > :AFTER and K.%3 <= "
            ":UPTO and not %5")
            .arg(ident(t.pairs), ident(t.pairKey), ident(t.key), rowPairs(t), storedAlready(t)));
    // Keys start after the smallest one there is (numbers may be negative
    // or zero in an older database).
    PreparedStatement first(transaction,
                            QStringLiteral("select min(%1) - 1 from %2").arg(ident(t.key), ident(t.table)));
    first.execute({});
    if (!first.fetch() || first.isNull(0))
        return 0;
    qint64 after = first.value(0).toLongLong();
    qint64 added = 0;
    qint64 read = 0;
    for (;;) {
        ParameterValues range;
        range.set(QStringLiteral("AFTER"), after);
        upto.execute(range);
        if (!upto.fetch() || upto.isNull(0))
            break;
        const qint64 last = upto.value(0).toLongLong();
        read += upto.value(1).toLongLong();
        range.set(QStringLiteral("UPTO"), last);
        insert.execute(range);
        added += insert.affectedRows();
        progress(QStringLiteral("文字対 (%1): %2 / %3 行").arg(QString::fromUtf8(t.ja)).arg(read).arg(rows),
                 QStringLiteral("pairs (%1): %2 / %3 rows").arg(ident(t.en)).arg(read).arg(rows));
        after = last;
    }
    return added;
}

// Each triple of a row found stored or not, in one pass; a stored row not
// found that way is stray (its row or triple is gone, or it is there
// twice).
TableCounts countTable(Transaction &transaction, const PairTable &t)
{
    TableCounts c;
    c.ja = QString::fromUtf8(t.ja);
    c.en = ident(t.en);
    PreparedStatement pairs(
        transaction,
        QStringLiteral("select count(*), coalesce(sum(iif(%1, 1, 0)), 0) %2").arg(storedAlready(t), rowPairs(t)));
    pairs.execute({});
    pairs.fetch();
    const qint64 wanted = pairs.value(0).toLongLong();
    const qint64 found = pairs.value(1).toLongLong();
    PreparedStatement stored(transaction, QStringLiteral("select count(*) from %1").arg(ident(t.pairs)));
    c.rows = pairCount(stored);
    c.missing = wanted - found;
    c.stray = qMax<qint64>(0, c.rows - found);
    return c;
}

qint64 executed(Transaction &transaction, const QString &sql)
{
    PreparedStatement statement(transaction, sql);
    statement.execute({});
    return statement.affectedRows();
}

// Removes the rows without a next character that are none of their row's
// triples: what the earlier form stored, after fillMissing gave the rows
// their triples. Workstations write meanwhile, so a row goes only when its
// pair is not in its text at all, or when another row keeps its pair:
// whatever happens, each text keeps every pair it has.
qint64 removeEarlierRows(Transaction &transaction, const PairTable &t)
{
    const QString pairs = ident(t.pairs);
    const QString key = ident(t.pairKey);
    qint64 removed =
        executed(transaction,
                 QStringLiteral("delete from %1 X where %2 and not exists (select 1 from %3 K where K.%4 = X.%5 and "
                                "position(X.PAIR, K.%6) > 0)")
                     .arg(pairs, emptyNext("X"), ident(t.table), ident(t.key), key, ident(t.text)));
    removed += executed(transaction, QStringLiteral("delete from %1 X where %2 and exists (select 1 from %1 Y where "
                                                    "Y.PAIR = X.PAIR and Y.%3 = X.%3 and %4 and "
                                                    "octet_length(Y.PAIR) = octet_length(X.PAIR) and "
                                                    "Y.RDB$DB_KEY < X.RDB$DB_KEY)")
                                         .arg(pairs, emptyNext("X"), key, emptyNext("Y")));
    // Only the last pair of a text can be without a next character; LIKE
    // takes a wildcard in the pair, or a NEC row 13 character in
    // SJIS_0208, for more than it is, which keeps a row.
    removed += executed(
        transaction, QStringLiteral("delete from %1 X where %2 and %3 and not exists (select 1 from %4 K where "
                                    "K.%5 = X.%6 and K.%7 like '%' || X.PAIR)")
                         .arg(pairs, emptyNext("X"), hasSibling(t), ident(t.table), ident(t.key), key, ident(t.text)));
    // Without another row of its pair, a row that does not end its text is
    // left of a text that changed, where POSITION took another character
    // for one of its own; TEXT_PAIRS decides whether the pair is there.
    removed += executed(
        transaction, QStringLiteral("delete from %1 X where %2 and not %3 and not exists (select 1 from %4 K where "
                                    "K.%5 = X.%6 and K.%7 like '%' || X.PAIR) and not exists (select 1 from %4 K "
                                    "left join TEXT_PAIRS(K.%7) P on 1 = 1 where K.%5 = X.%6 and P.PAIR = X.PAIR "
                                    "and octet_length(P.PAIR) = octet_length(X.PAIR))")
                         .arg(pairs, emptyNext("X"), hasSibling(t), ident(t.table), ident(t.key), key, ident(t.text)));
    // What is left is a last pair, in the text before as well: TEXT_PAIRS
    // decides, row by row.
    removed +=
        executed(transaction, QStringLiteral("delete from %1 X where %2 and %3 and not exists (select 1 from %4 K left "
                                             "join TEXT_PAIRS(K.%5) P on 1 = 1 where K.%6 = X.%7 and %8)")
                                  .arg(pairs, emptyNext("X"), hasSibling(t), ident(t.table), ident(t.text),
                                       ident(t.key), key, sameTriple("X", "P")));
    return removed;
}

} // namespace

QStringList schemaStatements()
{
    static const QRegularExpression pairs(
        QStringLiteral(
            "^CREATE\\s+(TABLE\\s+\\w+_PAIRS\\b|INDEX\\s+IX_\\w+_(PAIRS|TRIPLES)\\b|PROCEDURE\\s+TEXT_PAIRS\\b|"
            "TRIGGER\\s+\\w+_PAIRS_AIUD\\b)"),
        QRegularExpression::CaseInsensitiveOption);
    QStringList statements;
    for (const QString &statement : Admin::schemaStatements()) {
        if (pairs.match(statement.trimmed()).hasMatch())
            statements.append(statement);
    }
    return statements;
}

bool characterSetFits(Connection &connection)
{
    const QString set = connection.characterSet();
    return set != QLatin1String("NONE") && set != QLatin1String("OCTETS");
}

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
    for (const PairTable &t : kPairTables) {
        const ColumnInfo *column = shape.column(ident(t.table), ident(t.text));
        if (column && (!column->isText() || column->charLength > width))
            wide.append(QStringLiteral("%1.%2 %3").arg(ident(t.table), ident(t.text), column->typeText()));
    }
    return wide;
}

QString record(Connection &connection)
{
    const Shape shape = readShape(connection);
    if (!shape.hasTable(QStringLiteral("FUMIKURA_PROPERTIES")))
        return QString();
    const auto rows = FirebirdClient::fetchAll(
        connection,
        QStringLiteral("select PROPERTY_VALUE from FUMIKURA_PROPERTIES where PROPERTY_NAME = 'SHORT_TEXT_INDEX'"), {});
    return rows.rows.value(0).value(0).toString();
}

bool recorded(Connection &connection) { return record(connection) == QLatin1String("TRIPLES"); }

QList<TableCounts> compare(Connection &connection)
{
    QList<TableCounts> counts;
    Transaction view(connection, Transaction::Kind::ReadSnapshot);
    for (const PairTable &t : kPairTables)
        counts.append(countTable(view, t));
    return counts;
}

Filled fillAndRecord(Connection &connection, const Progress &progress)
{
    Transaction fill(connection, Transaction::Kind::Write);
    Filled filled;
    // Every transaction listed is uncommitted (MON$STATE says only whether
    // a statement runs). Only the owner and SYSDBA see other attachments;
    // others count 0.
    PreparedStatement open(fill, QStringLiteral("select count(*) from MON$TRANSACTIONS where MON$READ_ONLY = 0 "
                                                "and MON$TRANSACTION_ID < CURRENT_TRANSACTION "
                                                "and MON$ATTACHMENT_ID <> CURRENT_CONNECTION"));
    filled.openBefore = pairCount(open);
    for (const PairTable &t : kPairTables)
        filled.added += fillMissing(fill, t, progress);
    // The earlier form's rows go only now that every row has its triples.
    for (const PairTable &t : kPairTables) {
        progress(QStringLiteral("以前の形式の文字対 (%1)").arg(QString::fromUtf8(t.ja)),
                 QStringLiteral("pairs of the earlier form (%1)").arg(ident(t.en)));
        filled.removed += removeEarlierRows(fill, t);
    }
    PreparedStatement(fill, QStringLiteral("update or insert into FUMIKURA_PROPERTIES (PROPERTY_NAME, PROPERTY_VALUE) "
                                           "values ('SHORT_TEXT_INDEX', 'TRIPLES') matching (PROPERTY_NAME)"))
        .execute({});
    fill.commit();
    return filled;
}

Repaired repair(Connection &connection, const Progress &progress)
{
    Repaired repaired;
    Transaction change(connection, Transaction::Kind::Write);
    for (const PairTable &t : kPairTables) {
        // A pair of two characters followed by its next one in its row's
        // text is one of TEXT_PAIRS's triples of it.
        repaired.removed += executed(
            change, QStringLiteral("delete from %1 X where char_length(X.PAIR) <> 2 or char_length(X.NEXT_CHAR) > 1 "
                                   "or not exists (select 1 from %2 K where K.%3 = X.%4 and "
                                   "position(X.PAIR || X.NEXT_CHAR, K.%5) > 0)")
                        .arg(ident(t.pairs), ident(t.table), ident(t.key), ident(t.pairKey), ident(t.text)));
        repaired.removed += executed(change, QStringLiteral("delete from %1 X where exists (select 1 from %1 Y where "
                                                            "Y.%2 = X.%2 and %3 and Y.RDB$DB_KEY < X.RDB$DB_KEY)")
                                                 .arg(ident(t.pairs), ident(t.pairKey), sameTriple("Y", "X")));
        // POSITION takes some characters for others (in SJIS_0208 every
        // NEC row 13 one for any other): what is left stray then is found
        // against TEXT_PAIRS itself, row by row, which is slower.
        if (countTable(change, t).stray > 0) {
            repaired.removed +=
                executed(change, QStringLiteral("delete from %1 X where not exists (select 1 from %2 K left join "
                                                "TEXT_PAIRS(K.%3) P on 1 = 1 where K.%4 = X.%5 and %6)")
                                     .arg(ident(t.pairs), ident(t.table), ident(t.text), ident(t.key), ident(t.pairKey),
                                          sameTriple("X", "P")));
        }
        repaired.added += fillMissing(change, t, progress);
    }
    change.commit();
    return repaired;
}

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
    const bool isRecorded = form.record == QLatin1String("TRIPLES");
    if (form.missing.size() == schemaStatements().size() && !isRecorded) {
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
    if (form.earlier()) {
        const QString names = (form.earlierTables + form.earlierTriggers
                               + (form.earlierProcedure ? QStringList{QStringLiteral("TEXT_PAIRS")} : QStringList()))
                                  .join(QStringLiteral(", "));
        found.append(
            {L::Warning,
             QStringLiteral("文字対の索引: 以前の形式 (次の文字のない文字対) です: %1 (upgrade が新しい形式に変換し、"
                            "文字対を入れ直します)")
                 .arg(names),
             QStringLiteral("Pair index: in the earlier form (pairs without their next character): %1 (upgrade "
                            "converts it to the new form and fills the pairs again)")
                 .arg(names)});
        return found;
    }
    if (!form.missing.isEmpty()) {
        static const QRegularExpression object(QStringLiteral("^CREATE\\s+\\w+\\s+(\\w+)"),
                                               QRegularExpression::CaseInsensitiveOption);
        QStringList names;
        for (const QString &statement : form.missing)
            names.append(object.match(statement.trimmed()).captured(1));
        const QString list = names.join(QStringLiteral(", "));
        found.append(
            {L::Warning,
             QStringLiteral("文字対の索引: %1 がありません (upgrade が作り、文字対を入れ直します)").arg(list),
             QStringLiteral("Pair index: %1 missing (upgrade makes them and fills the pairs again)").arg(list)});
        return found;
    }
    if (!isRecorded) {
        // PAIRS: the searches use the pairs of the rows, not yet their
        // next characters.
        const bool pairs = form.record == QLatin1String("PAIRS");
        found.append(
            {L::Warning,
             pairs
                 ? QStringLiteral("文字対の索引: 表はありますが記録は SHORT_TEXT_INDEX=PAIRS のままで、検索は次の文字を"
                                  "使いません (upgrade が文字対を入れて TRIPLES と記録します)")
                 : QStringLiteral("文字対の索引: 表はありますが SHORT_TEXT_INDEX=TRIPLES の記録がなく、検索には使われ"
                                  "ません (upgrade が文字対を入れて記録します)"),
             pairs ? QStringLiteral("Pair index: the tables are there, but the record is still "
                                    "SHORT_TEXT_INDEX=PAIRS and the searches do not use the next characters "
                                    "(upgrade fills the pairs and records TRIPLES)")
                   : QStringLiteral("Pair index: the tables are there, but without the record "
                                    "SHORT_TEXT_INDEX=TRIPLES the searches do not use them (upgrade fills the pairs "
                                    "and records it)")});
        return found;
    }
    QStringList ja, en, damageJa, damageEn;
    bool missingPairs = false;
    for (const TableCounts &c : compare(connection)) {
        missingPairs = missingPairs || c.missing > 0;
        ja.append(QStringLiteral("%1 %2 行").arg(c.ja, grouped(c.rows)));
        en.append(QStringLiteral("%1 %2 rows").arg(c.en, grouped(c.rows)));
        if (c.missing > 0 || c.stray > 0) {
            damageJa.append(QStringLiteral("%1の文字対の不足 %2 件、余分 %3 件").arg(c.ja).arg(c.missing).arg(c.stray));
            damageEn.append(QStringLiteral("%1: %2 pair(s) missing, %3 stray").arg(c.en).arg(c.missing).arg(c.stray));
        }
    }
    if (damageJa.isEmpty()) {
        found.append({L::Ok, QStringLiteral("文字対の索引: 揃っています (%1)").arg(ja.join(QStringLiteral("、"))),
                      QStringLiteral("Pair index: complete (%1)").arg(en.join(QStringLiteral(", ")))});
    } else {
        // A missing pair hides its row from the searches; a stray one only
        // makes them look at a row more.
        found.append({L::Warning,
                      QStringLiteral("文字対の索引: %1 (%2extract が直します)")
                          .arg(damageJa.join(QStringLiteral("、")),
                               missingPairs ? QStringLiteral("検索で見つからない行があります。") : QString()),
                      QStringLiteral("Pair index: %1 (%2extract repairs it)")
                          .arg(damageEn.join(QStringLiteral("; ")),
                               missingPairs ? QStringLiteral("searches may miss rows; ") : QString())});
    }
    return found;
}

} // namespace ShortTextPairs
} // namespace Admin
