#include "data/search/PairIndex.h"

#include "connection/Statement.h"

#include <QSet>

#include <algorithm>

namespace PairIndex {

namespace {

// A count stops here: a pair in fewer rows is rare enough to drive a
// lookup at once, whatever the table's size.
constexpr int kCountedRows = 1000;
// Beyond this share of the rows, reading each candidate by its key costs
// more than reading the table through.
constexpr double kMostShare = 0.2;
// A long word needs only a few of its pairs to find a rare one.
constexpr int kMostPairsAWord = 8;

struct SourceNames
{
    const char *pairs;
    const char *key;
    const char *table;
    const char *tableKey;
};

SourceNames namesOf(Source source)
{
    switch (source) {
    case Source::KeyWords: return {"KEY_WORD_PAIRS", "KEYWORD_NO", "KEY_WORDS", "KEYWORD_NO"};
    case Source::FileNames: return {"FILE_NAME_PAIRS", "DOCUMENT_ID", "DOCUMENTS", "ID"};
    case Source::NoteTitles: return {"MEMO_TITLE_PAIRS", "NOTE_NO", "MEMO", "INPUTNO"};
    }
    return {};
}

// The property is read by a dynamic statement: an older database has no
// FUMIKURA_PROPERTIES, and a statement naming it would not prepare.
const char *const kReadiness =
    "EXECUTE BLOCK RETURNS (CHARACTER_SET VARCHAR(63), FORM VARCHAR(255)) AS "
    "BEGIN "
    "  SELECT TRIM(RDB$CHARACTER_SET_NAME) FROM RDB$DATABASE INTO : CHARACTER_SET; "
    "  IF (EXISTS (SELECT 1 FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = 'FUMIKURA_PROPERTIES')) THEN "
    "    EXECUTE STATEMENT 'SELECT PROPERTY_VALUE FROM FUMIKURA_PROPERTIES WHERE PROPERTY_NAME = ''SHORT_TEXT_INDEX''' "
    "      INTO : FORM; "
    "  SUSPEND; "
    "END";

bool indexReady(Connection &connection)
{
    Statement readiness(connection);
    readiness.setSql(QString::fromLatin1(kReadiness));
    readiness.open();
    const QString characterSet = readiness.value(0).toString();
    if (characterSet.isEmpty() || characterSet == QLatin1String("NONE") || characterSet == QLatin1String("OCTETS"))
        return false;
    return readiness.value(1).toString() == QLatin1String("PAIRS");
}

QStringList chosenPairs(const QStringList &pairs)
{
    if (pairs.size() <= kMostPairsAWord)
        return pairs;
    QStringList chosen;
    for (int i = 0; i < kMostPairsAWord; ++i)
        chosen << pairs.at(int(qsizetype(i) * (pairs.size() - 1) / (kMostPairsAWord - 1)));
    return chosen;
}

struct Count
{
    int rows = 0;    // up to kCountedRows
    qint64 last = 0; // key of the last row counted
};

} // namespace

QStringList pairsOf(const QString &word)
{
    QStringList pairs;
    QSet<QString> seen;
    const QList<uint> characters = word.toUcs4();
    for (qsizetype i = 0; i + 1 < characters.size(); ++i) {
        const uint a = characters.at(i);
        const uint b = characters.at(i + 1);
        if (a == '%' || a == '_' || b == '%' || b == '_')
            continue;
        const uint both[] = {a, b};
        const QString pair = QString::fromUcs4(reinterpret_cast<const char32_t *>(both), 2);
        if (!seen.contains(pair)) {
            seen.insert(pair);
            pairs << pair;
        }
    }
    return pairs;
}

QString pairTable(Source source) { return QString::fromLatin1(namesOf(source).pairs); }

QString keyColumn(Source source) { return QString::fromLatin1(namesOf(source).key); }

QList<Lookup> lookups(Connection &connection, Source source, const QStringList &words)
{
    QList<Lookup> result(words.size());
    QList<QStringList> wordPairs;
    QStringList distinct;
    for (const QString &word : words) {
        wordPairs << chosenPairs(pairsOf(word));
        for (const QString &pair : wordPairs.last())
            if (!distinct.contains(pair))
                distinct << pair;
    }
    if (distinct.isEmpty() || !indexReady(connection))
        return result;

    // The first rows of each pair in key order: fewer than kCountedRows is
    // an exact count; otherwise the key reached estimates the share (keys
    // are numbered as rows come). One statement for all pairs.
    const SourceNames names = namesOf(source);
    Statement counts(connection);
    counts.addLine(QStringLiteral("SELECT -1, 0, MIN(%1) FROM %2 ")
                       .arg(QLatin1String(names.tableKey), QLatin1String(names.table)));
    for (qsizetype i = 0; i < distinct.size(); ++i) {
        const QString param = QStringLiteral("P%1").arg(i);
        counts.addLine(QStringLiteral("UNION ALL SELECT %1, COUNT(*), MAX(K) FROM (SELECT FIRST %2 %3 AS K FROM %4 "
                                      "WHERE PAIR = :%5 ORDER BY PAIR, %3) ")
                           .arg(i)
                           .arg(kCountedRows)
                           .arg(QLatin1String(names.key), QLatin1String(names.pairs), param));
        counts.setParam(param, distinct.at(i));
    }
    counts.open();
    qint64 firstKey = 0;
    QList<Count> byPair(distinct.size());
    for (counts.first(); !counts.eof(); counts.next()) {
        const int at = counts.value(0).toInt();
        if (at < 0)
            firstKey = counts.value(2).toLongLong();
        else
            byPair[at] = {counts.value(1).toInt(), counts.value(2).toLongLong()};
    }

    const auto shareOf = [&](const Count &count) {
        if (count.rows < kCountedRows)
            return 0.0; // rare in any table
        const qint64 span = std::max<qint64>(1, count.last - firstKey + 1);
        return std::min(1.0, double(kCountedRows) / double(span));
    };
    for (qsizetype w = 0; w < words.size(); ++w) {
        Lookup best;
        Count bestCount;
        for (const QString &pair : wordPairs.at(w)) {
            const Count count = byPair.at(distinct.indexOf(pair));
            const bool better = best.pair.isEmpty() || count.rows < bestCount.rows
                                || (count.rows == bestCount.rows && count.last > bestCount.last);
            if (better) {
                best.pair = pair;
                bestCount = count;
            }
        }
        if (best.pair.isEmpty())
            continue;
        best.share = shareOf(bestCount);
        if (best.share > kMostShare)
            best.pair.clear();
        result[w] = best;
    }
    return result;
}

} // namespace PairIndex
