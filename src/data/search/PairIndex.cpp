#include "data/search/PairIndex.h"

#include "connection/Statement.h"
#include "connection/TextCodec.h"
#include "core/AppError.h"

#include <QSet>

#include <algorithm>

namespace PairIndex {

namespace {

// A count stops here: a pair in fewer rows is rare enough to drive a
// lookup at once, whatever the table's size.
constexpr int kCountedRows = 1000;
// Beyond this share of the rows, reading each candidate by its key costs
// about what reading the table through does (measured at a million
// documents: a tenth of the rows took 0.7 to 1.1 times the scan).
constexpr double kMostShare = 0.05;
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

// "Table unknown": a database from before the pair index.
constexpr qint64 kTableUnknown = 335544580;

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

// Characters that older databases (SJIS_0208) hold in the NEC rows of code
// page 932 (lead bytes 0x87, 0xED, 0xEE: ①, ㈱, №, NEC-selected IBM
// kanji): the engine cannot tell them apart under LIKE there, so a pair
// holding one names too few rows. Characters code page 932 lacks are left
// out too; in a UTF8 database that costs only selectivity.
bool alikeUnderLike(uint character)
{
    static const TextCodec shiftJis(TextCodec::Kind::ShiftJis);
    if (character < 0x80)
        return false;
    QByteArray bytes;
    try {
        bytes = shiftJis.encode(QString::fromUcs4(reinterpret_cast<const char32_t *>(&character), 1), QString());
    } catch (const AppError &) {
        return true;
    }
    const auto lead = bytes.isEmpty() ? uchar(0) : uchar(bytes.at(0));
    return lead == 0x87 || lead == 0xED || lead == 0xEE;
}

QStringList pairsOf(const QString &word)
{
    QStringList pairs;
    QSet<QString> seen;
    const QList<uint> characters = word.toUcs4();
    for (qsizetype i = 0; i + 1 < characters.size(); ++i) {
        const uint a = characters.at(i);
        const uint b = characters.at(i + 1);
        if (a == '%' || a == '_' || b == '%' || b == '_' || alikeUnderLike(a) || alikeUnderLike(b))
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
    if (distinct.isEmpty())
        return result;

    // The first rows of each pair in key order: fewer than kCountedRows is
    // an exact count; otherwise the key reached estimates the share (keys
    // are numbered as rows come). One statement for all pairs.
    const SourceNames names = namesOf(source);
    Statement counts(connection);
    // With them, in the same round trip: whether the index is complete,
    // and whether the database counts characters as the pairs do.
    counts.addLine(QStringLiteral("SELECT -3, COUNT(*), 0 FROM FUMIKURA_PROPERTIES "
                                  "WHERE PROPERTY_NAME = 'SHORT_TEXT_INDEX' AND PROPERTY_VALUE = 'PAIRS' "));
    counts.addLine(QStringLiteral("UNION ALL SELECT -2, COUNT(*), 0 FROM RDB$DATABASE "
                                  "WHERE RDB$CHARACTER_SET_NAME NOT IN ('NONE', 'OCTETS') "));
    counts.addLine(QStringLiteral("UNION ALL SELECT -1, 0, MIN(%1) FROM %2 ")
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
    try {
        counts.open();
    } catch (const DatabaseError &e) {
        if (e.hasCode(kTableUnknown))
            return result;
        throw;
    }
    qint64 firstKey = 0;
    bool complete = false, characters = false;
    QList<Count> byPair(distinct.size());
    for (counts.first(); !counts.eof(); counts.next()) {
        const int at = counts.value(0).toInt();
        if (at == -3)
            complete = counts.value(1).toInt() > 0;
        else if (at == -2)
            characters = counts.value(1).toInt() > 0;
        else if (at == -1)
            firstKey = counts.value(2).toLongLong();
        else
            byPair[at] = {counts.value(1).toInt(), counts.value(2).toLongLong()};
    }
    if (!complete || !characters)
        return result;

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
        best.rows = bestCount.rows;
        if (best.share > kMostShare)
            best.pair.clear();
        result[w] = best;
    }
    return result;
}

} // namespace PairIndex
