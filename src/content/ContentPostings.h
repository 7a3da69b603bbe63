#pragma once

#include <QByteArrayView>
#include <QDate>
#include <QString>
#include <QtGlobal>

#include <functional>
#include <string>
#include <vector>

// The rows of CONTENT_POSTINGS. A row (GRAM, BATCH, PART) holds, for each
// document of the batch whose text has the gram, in ascending order:
// varint(id − the row's previous id, from 0), varint(n), and for a pair of
// characters n varints of its positions (characters from the start of the
// normalised text; the first as it is, then the gaps); for a single
// character n is its count and nothing follows. A document's positions may
// go on in the next row of the same gram and batch. With the positions, the
// phrase check and the count of occurrences need no document's text.
namespace ContentPostings {

// Keys: a character's code, or a pair (first << 21 | second).
constexpr qint64 kPairBase = qint64(1) << 21;
inline bool isPair(qint64 gram) { return gram >= kPairBase; }
inline qint64 pairKey(char32_t first, char32_t second) { return (qint64(first) << 21) | qint64(second); }
// The key of the row that lists the documents a batch indexed: their older
// batches' entries no longer count.
constexpr qint64 kBatchDocuments = -1;
// The key of the rows that give each document's registration date (the
// count: days since 1900-01-01 plus one, 0 for none), so that ranking needs
// no row of DOCUMENTS. The date is set at intake and not changed after.
constexpr qint64 kDocumentDates = -2;
// The key of the row that marks a batch whose documents' texts are not
// indexed yet (intake's small batches): a search reads their texts
// instead, and the background writes them as one batch once enough of
// them wait, so single documents never cost a row per character pair.
constexpr qint64 kTextNotIndexed = -3;
int dayNumber(const QDate &date);
QDate dateOfDay(int number);

// A row's bytes stay well inside the column.
constexpr int kPartBytes = 7900;
// A row of grams: its entries and the header that finds them.
constexpr int kRowBytes = 7990;

// Rows of grams (keys >= 0) hold the entries of several grams in key
// order, so a batch has a row for about every 8 KB of its index, not one
// for each pair: varint(k), then k times varint(gram − the previous, the
// first from the row's key) and varint(its bytes), then their entries. A
// gram whose entries fill more than a row has rows of its own, keyed by
// itself (PART 0, 1, …, one gram each). The rows of a batch that hold a
// gram are those of the greatest key at or below it. Negative keys are
// rows of one list each, without the header.
class RowGrouper
{
public:
    using Emit = std::function<void(qint64 key, int part, std::string &&bytes)>;
    explicit RowGrouper(Emit output);
    // Grams ascending; parts as GramEncoder::take gives them.
    void add(qint64 gram, std::vector<std::string> &&parts);
    // Writes the row being filled.
    void finish();

private:
    Emit m_emit;
    std::vector<std::pair<qint64, std::string>> m_members;
    size_t m_bytes = 0;
};

// The grams of a row (key >= 0) and their entries, in order; false when
// each(gram, entries) returns false.
bool forEachGram(qint64 key, QByteArrayView row, const std::function<bool(qint64, QByteArrayView)> &each);
// One gram's entries in a row; empty when the row does not hold it.
QByteArrayView entriesOf(qint64 key, QByteArrayView row, qint64 gram);

void appendVarint(std::string &out, quint32 value);

// One gram's entries of one batch, split into rows as they fill.
class GramEncoder
{
public:
    // Ascending ids; positions ascending (a pair) or null (a single
    // character, count only).
    void append(int id, int count, const int *positions);
    // The rows so far and the one being filled; clears.
    std::vector<std::string> take();

private:
    void appendEntry(int id, int count, const int *positions);
    std::vector<std::string> m_full;
    std::string m_current;
    std::string m_entry;
    int m_lastId = 0;
};

// A batch's postings, built a document at a time in ascending id order.
class BatchBuilder
{
public:
    void add(int id, const QString &normalizedText, const QDate &registered);
    struct Row
    {
        qint64 gram;
        int part;
        std::string bytes;
    };
    // Every row, by gram and part (the primary key's order); clears.
    std::vector<Row> finish();

private:
    GramEncoder &encoder(qint64 gram);
    void addSorted(int id);

    // The batch's grams: an open-addressed table of keys (kNoGram where
    // free) to their encoders, cheaper than a node per gram.
    static constexpr qint64 kNoGram = -1;
    std::vector<qint64> m_keys;
    std::vector<quint32> m_slots;
    std::vector<GramEncoder> m_encoders;
    std::vector<qint64> m_order; // m_encoders' grams
    GramEncoder m_documents;
    GramEncoder m_dates;
    // One document's grams with their positions, sorted together.
    std::vector<quint64> m_packed;
    std::vector<quint64> m_spare;
    std::vector<std::pair<qint64, int>> m_wide;
    std::vector<int> m_positions;
};

// One gram's decoded entries: ascending ids, each with its count and, for a
// pair, its positions (positions[offsets[i]] up to positions[offsets[i + 1]]).
struct List
{
    std::vector<int> ids;
    std::vector<int> counts;
    std::vector<int> offsets{0};
    std::vector<int> positions;

    qsizetype size() const { return qsizetype(ids.size()); }
    bool empty() const { return ids.empty(); }
    // Puts entries appended from several batches in id order.
    void sortById();
};

// Appends a row's entries, leaving out those skip(id) refuses; an entry
// that goes on from the previous one (same id) is joined to it.
void decode(QByteArrayView bytes, bool pair, List &into, const std::function<bool(int)> &skip = {});

// The entries of either list (kana variants of one gram); a document in
// both gets the positions of both.
List unite(const List &a, const List &b);

} // namespace ContentPostings
