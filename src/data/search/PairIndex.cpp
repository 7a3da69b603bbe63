#include "data/search/PairIndex.h"

#include "connection/Statement.h"
#include "connection/TextCodec.h"
#include "core/AppError.h"

#include <QSet>

#include <algorithm>

namespace PairIndex {

namespace {

// A count stops here: a gram in fewer rows is rare enough to drive a
// lookup at once, whatever the table's size. Each row counted is a record
// read, for every gram of every word of a search.
constexpr int kCountedRows = 250;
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

QList<Gram> chosenGrams(const QList<Gram> &grams)
{
    if (grams.size() <= kMostPairsAWord)
        return grams;
    QList<Gram> chosen;
    for (int i = 0; i < kMostPairsAWord; ++i)
        chosen << grams.at(int(qsizetype(i) * (grams.size() - 1) / (kMostPairsAWord - 1)));
    return chosen;
}

struct Count
{
    int rows = 0;    // up to kCountedRows
    qint64 last = 0; // key of the last row counted
};

// What one round trip tells: the index's form, whether the database counts
// characters, the source's first key and each gram's first rows.
struct Counted
{
    int form = 0; // 0: none recorded, 1: pairs only, 2: triples
    bool characters = false;
    qint64 firstKey = 0;
    QList<Count> byGram;
};

// "Column unknown": an index of the earlier form, without NEXT_CHAR.
constexpr qint64 kColumnUnknown = 335544578;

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

QList<Gram> gramsOf(const QString &word, bool triples)
{
    const QList<uint> characters = word.toUcs4();
    const auto text = [&](qsizetype at, int length) {
        return QString::fromUcs4(reinterpret_cast<const char32_t *>(characters.constData() + at), length);
    };
    QList<Gram> grams;
    const auto add = [&](Gram gram) {
        if (!grams.contains(gram))
            grams << gram;
    };
    qsizetype start = 0;
    for (qsizetype i = 0; i <= characters.size(); ++i) {
        if (i < characters.size()) {
            const uint c = characters.at(i);
            if (c != '%' && c != '_' && !alikeUnderLike(c))
                continue;
        }
        const qsizetype length = i - start;
        if (triples && length >= 3) {
            for (qsizetype at = start; at + 3 <= i; ++at)
                add({text(at, 2), text(at + 2, 1)});
        } else {
            for (qsizetype at = start; at + 2 <= i; ++at)
                add({text(at, 2), QString()});
        }
        start = i + 1;
    }
    return grams;
}

QString pairTable(Source source) { return QString::fromLatin1(namesOf(source).pairs); }

QString keyColumn(Source source) { return QString::fromLatin1(namesOf(source).key); }

namespace {

Counted count(Connection &connection, const SourceNames &names, const QList<Gram> &grams)
{
    // The first rows of each gram in key order: fewer than kCountedRows is
    // an exact count; otherwise the key reached estimates the share (keys
    // are numbered as rows come). One statement for all grams, with, in the
    // same round trip, the index's form and whether the database counts
    // characters as the pairs do.
    Statement counts(connection);
    counts.addLine(
        QStringLiteral("SELECT -3, MAX(IIF(PROPERTY_VALUE = 'TRIPLES', 2, 1)), 0 FROM FUMIKURA_PROPERTIES "
                       "WHERE PROPERTY_NAME = 'SHORT_TEXT_INDEX' AND PROPERTY_VALUE IN ('PAIRS', 'TRIPLES') "));
    counts.addLine(QStringLiteral("UNION ALL SELECT -2, COUNT(*), 0 FROM RDB$DATABASE "
                                  "WHERE RDB$CHARACTER_SET_NAME NOT IN ('NONE', 'OCTETS') "));
    counts.addLine(QStringLiteral("UNION ALL SELECT -1, 0, MIN(%1) FROM %2 ")
                       .arg(QLatin1String(names.tableKey), QLatin1String(names.table)));
    for (qsizetype i = 0; i < grams.size(); ++i) {
        const Gram &gram = grams.at(i);
        const QString param = QStringLiteral("P%1").arg(i);
        const QString next = gram.next.isEmpty() ? QString() : QStringLiteral("AND NEXT_CHAR = :N%1 ").arg(i);
        const QString order = gram.next.isEmpty() ? QStringLiteral("PAIR") : QStringLiteral("PAIR, NEXT_CHAR");
        counts.addLine(QStringLiteral("UNION ALL SELECT %1, COUNT(*), MAX(K) FROM (SELECT FIRST %2 %3 AS K FROM %4 "
                                      "WHERE PAIR = :%5 %6ORDER BY %7, %3) ")
                           .arg(i)
                           .arg(kCountedRows)
                           .arg(QLatin1String(names.key), QLatin1String(names.pairs), param, next, order));
        counts.setParam(param, gram.pair);
        if (!gram.next.isEmpty())
            counts.setParam(QStringLiteral("N%1").arg(i), gram.next);
    }
    counts.open();
    Counted counted;
    counted.byGram.resize(grams.size());
    for (counts.first(); !counts.eof(); counts.next()) {
        const int at = counts.value(0).toInt();
        if (at == -3)
            counted.form = counts.value(1).toInt();
        else if (at == -2)
            counted.characters = counts.value(1).toInt() > 0;
        else if (at == -1)
            counted.firstKey = counts.value(2).toLongLong();
        else
            counted.byGram[at] = {counts.value(1).toInt(), counts.value(2).toLongLong()};
    }
    return counted;
}

} // namespace

QList<Lookup> lookups(Connection &connection, Source source, const QStringList &words)
{
    const SourceNames names = namesOf(source);
    QList<Lookup> result(words.size());
    QList<QList<Gram>> wordGrams;
    QList<Gram> distinct;
    const auto cut = [&](bool triples) {
        wordGrams.clear();
        distinct.clear();
        for (const QString &word : words) {
            wordGrams << chosenGrams(gramsOf(word, triples));
            for (const Gram &gram : wordGrams.last())
                if (!distinct.contains(gram))
                    distinct << gram;
        }
    };
    cut(true);
    if (distinct.isEmpty())
        return result;

    Counted counted;
    const bool withTriples =
        std::any_of(distinct.begin(), distinct.end(), [](const Gram &g) { return !g.next.isEmpty(); });
    try {
        counted = count(connection, names, distinct);
    } catch (const DatabaseError &e) {
        if (e.hasCode(kTableUnknown))
            return result;
        if (!withTriples || !e.hasCode(kColumnUnknown))
            throw;
        counted.form = 1;
    }
    // An index of the earlier form (or one being converted) has every
    // pair, but not yet every triple.
    if (withTriples && counted.form == 1) {
        cut(false);
        if (distinct.isEmpty())
            return result;
        counted = count(connection, names, distinct);
    }
    if (counted.form == 0 || !counted.characters)
        return result;

    const auto shareOf = [&](const Count &count) {
        if (count.rows < kCountedRows)
            return 0.0; // rare in any table
        const qint64 span = std::max<qint64>(1, count.last - counted.firstKey + 1);
        return std::min(1.0, double(kCountedRows) / double(span));
    };
    for (qsizetype w = 0; w < words.size(); ++w) {
        Lookup best;
        Count bestCount;
        for (const Gram &gram : wordGrams.at(w)) {
            const Count count = counted.byGram.at(distinct.indexOf(gram));
            const bool better = !best.usable() || count.rows < bestCount.rows
                                || (count.rows == bestCount.rows && count.last > bestCount.last);
            if (better) {
                best.gram = gram;
                bestCount = count;
            }
        }
        if (!best.usable())
            continue;
        best.share = shareOf(bestCount);
        best.rows = bestCount.rows;
        if (best.share > kMostShare)
            best.gram = {};
        result[w] = best;
    }
    return result;
}

QString condition(const QString &table, const Lookup &lookup, const QString &param)
{
    if (lookup.gram.next.isEmpty())
        return QStringLiteral("%1.PAIR = :%2").arg(table, param);
    return QStringLiteral("%1.PAIR = :%2 AND %1.NEXT_CHAR = :%2_NEXT").arg(table, param);
}

QList<QPair<QString, QVariant>> parameters(const Lookup &lookup, const QString &param)
{
    QList<QPair<QString, QVariant>> params = {{param, lookup.gram.pair}};
    if (!lookup.gram.next.isEmpty())
        params.append({param + QStringLiteral("_NEXT"), lookup.gram.next});
    return params;
}

} // namespace PairIndex
