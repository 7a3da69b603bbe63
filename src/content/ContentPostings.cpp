/*
 * Turns normalised texts into compressed posting rows and reads such rows back. The builder cuts a
 * text into single characters and adjacent pairs, sorts them with their positions, and hands a
 * gram's run to that gram's encoder, which keeps growing from document to document until the batch
 * is finished. Finishing takes the encoders' parts in ascending gram order and lets the grouper
 * put short lists of neighbouring grams into one row. Reading goes the other way: a row is cut
 * into its grams' byte ranges, which decode appends to a list of ids, counts and positions. Lists
 * must be in ascending id order before they are united.
 */
#include "content/ContentPostings.h"

#include <QByteArray>

#include <algorithm>
#include <numeric>
#include <utility>

namespace ContentPostings {

namespace {

void appendVarint64(std::string &out, quint64 value)
{
    // Seven bits a byte, lowest first, with the high bit set on all but the last byte: 300 becomes
    // AC 02.
    while (value >= 0x80) {
        out.push_back(char((value & 0x7F) | 0x80));
        value >>= 7;
    }
    out.push_back(char(value));
}

} // namespace

void appendVarint(std::string &out, quint32 value) { appendVarint64(out, value); }

namespace {

// Writes a varint at out (room for five bytes); returns the end.
inline char *putVarint(char *out, quint32 value)
{
    // Nothing checks the room here; appendEntry sizes its buffer for the longest case beforehand.
    while (value >= 0x80) {
        *out++ = char((value & 0x7F) | 0x80);
        value >>= 7;
    }
    *out++ = char(value);
    return out;
}

} // namespace

// Writes one entry: the gap from the previous id, the count, then the gaps between positions if
// there are any. Gaps are unsigned 32-bit, so an id lower than the previous one wraps round and
// decode's 32-bit sum still restores it, at the cost of five bytes.
void GramEncoder::appendEntry(int id, int count, const int *positions)
{
    const auto encode = [&] {
        // Ten bytes cover the id gap and the count at five each; the string is cut to what was
        // really written at the end.
        m_entry.resize(size_t(10 + (positions ? 5 * count : 0)));
        char *out = m_entry.data();
        out = putVarint(out, quint32(id - m_lastId));
        out = putVarint(out, quint32(count));
        if (positions) {
            int last = 0;
            for (int i = 0; i < count; ++i) {
                out = putVarint(out, quint32(positions[i] - last));
                last = positions[i];
            }
        }
        m_entry.resize(size_t(out - m_entry.data()));
    };
    encode();
    // A part that would grow past kPartBytes is closed first. The entry must then be encoded a
    // second time, because decode starts each part from id 0: document 500 after 498 was written
    // as gap 2, but opens the new part as 500. An entry too large for the limit still goes whole
    // into an empty part.
    if (!m_current.empty() && m_current.size() + m_entry.size() > size_t(kPartBytes)) {
        m_full.push_back(std::move(m_current));
        m_current.clear();
        m_lastId = 0;
        encode();
    }
    m_current += m_entry;
    m_lastId = id;
}

void GramEncoder::append(int id, int count, const int *positions)
{
    // 1,500 positions of at most five bytes each fit in a row.
    constexpr int kChunk = 1500;
    if (!positions || count <= kChunk) {
        appendEntry(id, count, positions);
        return;
    }
    // A longer list becomes several entries of the same id, the later ones with id gap 0 unless a
    // new part begins: 3,200 positions give 1,500, 1,500 and 200. Positions count from 0 again in
    // each, and decode joins them.
    for (int from = 0; from < count; from += kChunk)
        appendEntry(id, std::min(kChunk, count - from), positions + from);
}

// Hands over the parts in the order written and leaves the encoder empty, ready for another list.
std::vector<std::string> GramEncoder::take()
{
    std::vector<std::string> rows = std::move(m_full);
    if (!m_current.empty())
        rows.push_back(std::move(m_current));
    m_full.clear();
    m_current.clear();
    m_lastId = 0;
    return rows;
}

namespace {
const QDate kDayZero(1900, 1, 1);
}

int dayNumber(const QDate &date)
{
    // 1 January 1900 is 1, so that 0 can stand for no date; earlier dates become 0 too and come
    // back as an invalid date.
    return date.isValid() && date >= kDayZero ? int(kDayZero.daysTo(date)) + 1 : 0;
}

QDate dateOfDay(int number)
{
    return number > 0 ? kDayZero.addDays(number - 1) : QDate();
}

namespace {

// Grams are below 2^42, so with positions below 2^22 a gram and its
// position share one 64-bit key and a document's grams sort as plain
// numbers, positions ascending within each gram.
constexpr int kPositionBits = 22;
constexpr quint64 kPositionMask = (quint64(1) << kPositionBits) - 1;

// The low bits of a product depend only on the low bits of the gram, so higher ones are taken. The
// mask works only for a table size that is a power of two.
inline size_t slotOf(qint64 gram, size_t mask)
{
    return size_t((quint64(gram) * 0x9E3779B97F4A7C15ull) >> 20) & mask;
}

// Sorts keys by bytes, least significant first, skipping bytes all keys
// share: quicker than a comparison sort for a document's few thousand.
void radixSort(std::vector<quint64> &keys, std::vector<quint64> &spare)
{
    if (keys.size() < 64) {
        std::sort(keys.begin(), keys.end());
        return;
    }
    // Bits set in all keys and bits set in any key differ exactly where keys vary: 0x1200 and
    // 0x1300 leave 0x0100, so only the second byte needs a pass.
    quint64 all = 0, any = 0;
    all = ~all;
    for (const quint64 key : keys) {
        all &= key;
        any |= key;
    }
    const quint64 varying = all ^ any;
    spare.resize(keys.size());
    for (int shift = 0; shift < 64; shift += 8) {
        if (((varying >> shift) & 0xFF) == 0)
            continue;
        // Counting one place up makes the running sum give where each byte value starts: bytes 1,
        // 0, 1 put value 0 at index 0 and value 1 at index 1.
        size_t counts[257] = {};
        for (const quint64 key : keys)
            ++counts[((key >> shift) & 0xFF) + 1];
        for (int b = 0; b < 256; ++b)
            counts[b + 1] += counts[b];
        // Keys are taken in their present order, so equal bytes keep the order of the earlier
        // passes; the sort depends on that.
        for (const quint64 key : keys)
            spare[counts[(key >> shift) & 0xFF]++] = key;
        keys.swap(spare);
    }
}

} // namespace

// Finds the gram's encoder or makes one, through an open-addressed table. The table holds only
// indexes; m_order and m_encoders run in parallel, so an index names the same gram in both.
GramEncoder &BatchBuilder::encoder(qint64 gram)
{
    // The check comes before the lookup and also builds the first table: 4,096 slots, doubled once
    // 2,048 grams are held. Because half the slots stay free, the probing loops below always meet
    // an empty one.
    if ((m_encoders.size() + 1) * 2 > m_keys.size()) {
        // Grow to keep the table at most half full.
        const size_t size = std::max<size_t>(4096, m_keys.size() * 2);
        m_keys.assign(size, kNoGram);
        m_slots.assign(size, 0);
        // Only the slots are worked out again; the encoders stay where they are.
        for (size_t k = 0; k < m_order.size(); ++k) {
            size_t slot = slotOf(m_order[k], size - 1);
            while (m_keys[slot] != kNoGram)
                slot = (slot + 1) & (size - 1);
            m_keys[slot] = m_order[k];
            m_slots[slot] = quint32(k);
        }
    }
    const size_t mask = m_keys.size() - 1;
    size_t slot = slotOf(gram, mask);
    while (m_keys[slot] != kNoGram) {
        if (m_keys[slot] == gram)
            return m_encoders[m_slots[slot]];
        slot = (slot + 1) & mask;
    }
    m_keys[slot] = gram;
    m_slots[slot] = quint32(m_encoders.size());
    m_order.push_back(gram);
    return m_encoders.emplace_back();
}

// Adds one document to the batch. Its grams are collected in key form, sorted and passed on by
// addSorted, so that an encoder gets a single run for the document.
void BatchBuilder::add(int id, const QString &normalizedText, const QDate &registered)
{
    m_documents.append(id, 1, nullptr);
    // The day number travels in the count field of an entry without positions.
    m_dates.append(id, dayNumber(registered), nullptr);
    const char16_t *text = reinterpret_cast<const char16_t *>(normalizedText.constData());
    const qsizetype n = normalizedText.size();
    // A text of up to 4,194,303 UTF-16 units has positions that fit in 22 bits; a longer one falls
    // back to pairs of gram and position.
    const bool packed = quint64(n) <= kPositionMask;
    // Both must be emptied, since addSorted tells the two forms apart by whether m_wide holds
    // anything.
    m_packed.clear();
    m_wide.clear();
    const auto put = [&](qint64 gram, int position) {
        if (packed)
            m_packed.push_back(quint64(gram) << kPositionBits | quint64(position));
        else
            m_wide.emplace_back(gram, position);
    };
    char32_t previous = 0;
    int position = 0;
    // Positions count characters, not UTF-16 units: a surrogate pair moves i by two and position
    // by one. A lone surrogate is taken as a character of its own.
    for (qsizetype i = 0; i < n; ++i, ++position) {
        char32_t c = text[i];
        if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(text[i + 1])) {
            c = QChar::surrogateToUcs4(char16_t(c), text[i + 1]);
            ++i;
        }
        // The normalised form has one kind of blank; everything else is
        // part of a word.
        if (c == U' ') {
            // A blank uses up a position but ends the run, so no pair spans it: "ab c" gives a at
            // 0, b at 1, ab at 0 and c at 3.
            previous = 0;
            continue;
        }
        put(qint64(c), position);
        if (previous)
            put(pairKey(previous, c), position - 1);
        previous = c;
    }
    if (packed) {
        radixSort(m_packed, m_spare);
    } else {
        std::sort(m_wide.begin(), m_wide.end());
    }
    addSorted(id);
}

// Walks the sorted grams run by run, reading either form through the two accessors below.
void BatchBuilder::addSorted(int id)
{
    const size_t total = m_wide.empty() ? m_packed.size() : m_wide.size();
    const auto gramAt = [this](size_t k) {
        return m_wide.empty() ? qint64(m_packed[k] >> kPositionBits) : m_wide[k].first;
    };
    const auto positionAt = [this](size_t k) {
        return m_wide.empty() ? int(m_packed[k] & kPositionMask) : m_wide[k].second;
    };
    for (size_t from = 0; from < total;) {
        const qint64 gram = gramAt(from);
        size_t to = from + 1;
        while (to < total && gramAt(to) == gram)
            ++to;
        GramEncoder &target = encoder(gram);
        // Only pairs store positions; single characters store how often they occur. The bytes do
        // not say which, so decode has to be told by its pair argument.
        if (isPair(gram)) {
            m_positions.clear();
            for (size_t k = from; k < to; ++k)
                m_positions.push_back(positionAt(k));
            target.append(id, int(to - from), m_positions.data());
        } else {
            target.append(id, int(to - from), nullptr);
        }
        from = to;
    }
}

// Returns the batch's rows, dates first, then the document list, then the grams, and empties the
// builder for the next batch.
std::vector<BatchBuilder::Row> BatchBuilder::finish()
{
    std::vector<size_t> order(m_order.size());
    std::iota(order.begin(), order.end(), size_t(0));
    // RowGrouper writes unsigned gaps between grams, so they must reach it ascending, not in the
    // order they were first met.
    std::sort(order.begin(), order.end(), [this](size_t a, size_t b) { return m_order[a] < m_order[b]; });
    std::vector<Row> rows;
    rows.reserve(order.size() / 16 + 16);
    int part = 0;
    for (std::string &bytes : m_dates.take())
        rows.push_back({kDocumentDates, part++, std::move(bytes)});
    part = 0;
    for (std::string &bytes : m_documents.take())
        rows.push_back({kBatchDocuments, part++, std::move(bytes)});
    RowGrouper grouper([&rows](qint64 key, int part, std::string &&bytes) {
        rows.push_back({key, part, std::move(bytes)});
    });
    for (const size_t k : order)
        grouper.add(m_order[k], m_encoders[k].take());
    // Writes out the last group, which is still held in memory.
    grouper.finish();
    m_keys.clear();
    m_slots.clear();
    m_encoders.clear();
    m_order.clear();
    return rows;
}

namespace {

// The length appendVarint64 would write: 1 for 127, 2 for 128.
size_t varintSize(quint64 value)
{
    size_t n = 1;
    for (; value >= 0x80; value >>= 7)
        ++n;
    return n;
}

} // namespace

RowGrouper::RowGrouper(Emit output)
    : m_emit(std::move(output))
{
}

// Takes one gram's parts; grams must come in ascending order. A single part waits to share a row
// with its neighbours, while a list of several parts gets a row for each.
void RowGrouper::add(qint64 gram, std::vector<std::string> &&parts)
{
    if (parts.empty())
        return;
    if (parts.size() > 1) {
        // The waiting group holds lower grams, so it goes out first to keep the rows in key order.
        finish();
        int part = 0;
        for (std::string &bytes : parts) {
            std::string row;
            // The header of a group of one: count 1, gap 0 and the size, so that forEachGram reads
            // these rows like the others.
            appendVarint64(row, 1);
            appendVarint64(row, 0);
            appendVarint64(row, bytes.size());
            row += bytes;
            m_emit(gram, part++, std::move(row));
        }
        return;
    }
    const qint64 previous = m_members.empty() ? gram : m_members.back().first;
    const size_t grown = varintSize(quint64(gram - previous)) + varintSize(parts.front().size()) + parts.front().size();
    // Room for the count's varint growing too.
    if (!m_members.empty() && m_bytes + grown + 10 > size_t(kRowBytes))
        finish();
    // Worked out again because finish may just have emptied the group; the first member's gap is
    // then 0. m_bytes covers gaps, sizes and entries, but not the leading count.
    const qint64 from = m_members.empty() ? gram : m_members.back().first;
    m_bytes += varintSize(quint64(gram - from)) + varintSize(parts.front().size()) + parts.front().size();
    m_members.emplace_back(gram, std::move(parts.front()));
}

// Writes the waiting group as one row under its first gram: the count, a gap and size for each
// member, then the entries. Grams 100 with 3 bytes and 105 with 4 give 2, 0, 3, 5, 4 and seven
// bytes of entries. Does nothing when no group is waiting.
void RowGrouper::finish()
{
    if (m_members.empty())
        return;
    std::string row;
    row.reserve(m_bytes + 10);
    appendVarint64(row, m_members.size());
    qint64 previous = m_members.front().first;
    for (const auto &[gram, bytes] : m_members) {
        appendVarint64(row, quint64(gram - previous));
        appendVarint64(row, bytes.size());
        previous = gram;
    }
    for (const auto &member : m_members)
        row += member.second;
    m_emit(m_members.front().first, 0, std::move(row));
    m_members.clear();
    m_bytes = 0;
}

namespace {

// Never reads past end: a value cut short returns the bits read so far, and no bytes at all give
// 0. Bits beyond 64 are dropped, though their bytes are still consumed.
inline quint64 readVarint64(const quint8 *&p, const quint8 *end)
{
    quint64 value = 0;
    int shift = 0;
    while (p < end) {
        const quint8 b = *p++;
        if (shift < 64)
            value |= quint64(b & 0x7F) << shift;
        if (!(b & 0x80))
            break;
        shift += 7;
    }
    return value;
}

inline quint32 readVarint(const quint8 *&p, const quint8 *end)
{
    // Most gaps and counts take one byte.
    if (p < end && *p < 0x80)
        return *p++;
    return quint32(readVarint64(p, end));
}

} // namespace

// Calls each with a gram and a view of its entries, and returns false as soon as each does. The
// views point into row, so they last no longer than its bytes.
bool forEachGram(qint64 key, QByteArrayView row, const std::function<bool(qint64, QByteArrayView)> &each)
{
    const auto *p = reinterpret_cast<const quint8 *>(row.data());
    const quint8 *end = p + row.size();
    const quint64 count = readVarint64(p, end);
    // The header first, then the entries it sizes.
    const quint8 *header = p;
    const quint8 *entries = p;
    // The entries begin only after the whole header, so it is skipped over once to find them and
    // then read again alongside.
    for (quint64 k = 0; k < count && entries < end; ++k) {
        readVarint64(entries, end);
        readVarint64(entries, end);
    }
    qint64 gram = key;
    for (quint64 k = 0; k < count && header < end; ++k) {
        gram += qint64(readVarint64(header, end));
        // A size larger than what is left is cut to the end of the row.
        const quint64 size = std::min<quint64>(readVarint64(header, end), quint64(end - entries));
        if (!each(gram, QByteArrayView(reinterpret_cast<const char *>(entries), qsizetype(size))))
            return false;
        entries += size;
    }
    return true;
}

// Grams ascend within a row, so the search stops at the first one not below the wanted gram. The
// result is empty when the row lacks it.
QByteArrayView entriesOf(qint64 key, QByteArrayView row, qint64 gram)
{
    QByteArrayView found;
    forEachGram(key, row, [&found, gram](qint64 g, QByteArrayView entries) {
        if (g == gram)
            found = entries;
        return g < gram;
    });
    return found;
}

// Appends to the list, so a gram's parts can be decoded one after another into the same one. Ids
// count from 0 in each call, and skip drops a document's entries.
void decode(QByteArrayView bytes, bool pair, List &into, const std::function<bool(int)> &skip)
{
    const auto *p = reinterpret_cast<const quint8 *>(bytes.constData());
    const quint8 *end = p + bytes.size();
    quint32 id = 0;
    while (p < end) {
        id += readVarint(p, end);
        const int count = int(readVarint(p, end));
        const bool keep = !skip || !skip(int(id));
        // An entry with the id of the last one kept continues it, as when append split a long list
        // or its pieces fell into two parts.
        const bool joins = keep && !into.ids.empty() && into.ids.back() == int(id);
        if (keep && !joins) {
            into.ids.push_back(int(id));
            into.counts.push_back(0);
            into.offsets.push_back(into.offsets.back());
        }
        if (keep)
            into.counts.back() += count;
        if (!pair)
            continue;
        int position = 0;
        // Positions have no length of their own in the row, so those of a skipped document must
        // still be read to reach the next entry.
        if (!keep) {
            for (int i = 0; i < count && p < end; ++i)
                readVarint(p, end);
            continue;
        }
        // Written in place: a common word's lists hold millions of positions.
        // A position takes a byte at least: a broken count reads no further.
        const size_t most = std::min(size_t(std::max(count, 0)), size_t(end - p));
        const size_t from = into.positions.size();
        into.positions.resize(from + most);
        int *out = into.positions.data() + from;
        size_t i = 0;
        for (; i < most && p < end; ++i) {
            position += int(readVarint(p, end));
            out[i] = position;
        }
        // Gives back the room not used when the bytes ended before the count was reached.
        into.positions.resize(from + i);
        into.offsets.back() = int(into.positions.size());
    }
}

// Brings the list into the order unite needs. The sort is stable and does not join equal ids, so
// their entries stay in the order they were decoded.
void List::sortById()
{
    if (std::is_sorted(ids.begin(), ids.end()))
        return;
    std::vector<int> order(ids.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [this](int a, int b) { return ids[a] < ids[b]; });
    List sorted;
    sorted.ids.reserve(ids.size());
    sorted.counts.reserve(ids.size());
    sorted.offsets.reserve(ids.size() + 1);
    sorted.positions.reserve(positions.size());
    for (const int k : order) {
        sorted.ids.push_back(ids[k]);
        sorted.counts.push_back(counts[k]);
        // Positions move with their document, cut out by the old offsets; a document without any
        // has two equal offsets and copies nothing.
        sorted.positions.insert(sorted.positions.end(), positions.begin() + offsets[k], positions.begin() + offsets[k + 1]);
        sorted.offsets.push_back(int(sorted.positions.size()));
    }
    *this = std::move(sorted);
}

// Merges two lists in ascending id order. A document in both appears once, with its counts added
// and its positions merged: ids 3, 7 and 7, 9 give 3, 7, 9.
List unite(const List &a, const List &b)
{
    if (b.empty())
        return a;
    if (a.empty())
        return b;
    List out;
    const auto copy = [&out](const List &from, size_t k) {
        out.positions.insert(out.positions.end(), from.positions.begin() + from.offsets[k], from.positions.begin() + from.offsets[k + 1]);
    };
    size_t i = 0, j = 0;
    while (i < a.ids.size() || j < b.ids.size()) {
        // An exhausted list leaves the turn to the other; equal ids set both flags, so both lists
        // advance together.
        const bool takeA = j == b.ids.size() || (i < a.ids.size() && a.ids[i] <= b.ids[j]);
        const bool takeB = i == a.ids.size() || (j < b.ids.size() && b.ids[j] <= a.ids[i]);
        const int id = takeA ? a.ids[i] : b.ids[j];
        out.ids.push_back(id);
        int count = 0;
        const size_t from = out.positions.size();
        if (takeA) {
            count += a.counts[i];
            copy(a, i++);
        }
        if (takeB) {
            count += b.counts[j];
            copy(b, j++);
        }
        // The two runs lie one behind the other, each ascending. i has already moved on, so the
        // length of the first is the offset difference just before it. A position found in both is
        // kept twice, in step with the added counts.
        if (takeA && takeB)
            std::inplace_merge(out.positions.begin() + qsizetype(from), out.positions.begin() + qsizetype(from) + (a.offsets[i] - a.offsets[i - 1]),
                               out.positions.end());
        out.counts.push_back(count);
        out.offsets.push_back(int(out.positions.size()));
    }
    return out;
}

} // namespace ContentPostings
