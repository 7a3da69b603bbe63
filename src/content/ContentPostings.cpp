#include "content/ContentPostings.h"

#include <QByteArray>

#include <algorithm>
#include <numeric>

namespace ContentPostings {

void appendVarint(std::string &out, quint32 value)
{
    while (value >= 0x80) {
        out.push_back(char((value & 0x7F) | 0x80));
        value >>= 7;
    }
    out.push_back(char(value));
}

void GramEncoder::appendEntry(int id, int count, const int *positions)
{
    const auto encode = [&] {
        m_entry.clear();
        appendVarint(m_entry, quint32(id - m_lastId));
        appendVarint(m_entry, quint32(count));
        if (positions) {
            int last = 0;
            for (int i = 0; i < count; ++i) {
                appendVarint(m_entry, quint32(positions[i] - last));
                last = positions[i];
            }
        }
    };
    encode();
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
    for (int from = 0; from < count; from += kChunk)
        appendEntry(id, std::min(kChunk, count - from), positions + from);
}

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
    return date.isValid() && date >= kDayZero ? int(kDayZero.daysTo(date)) + 1 : 0;
}

QDate dateOfDay(int number)
{
    return number > 0 ? kDayZero.addDays(number - 1) : QDate();
}

void BatchBuilder::add(int id, const QString &normalizedText, const QDate &registered)
{
    m_documents.append(id, 1, nullptr);
    m_dates.append(id, dayNumber(registered), nullptr);
    m_scratch.clear();
    const char16_t *text = reinterpret_cast<const char16_t *>(normalizedText.constData());
    const qsizetype n = normalizedText.size();
    char32_t previous = 0;
    int position = 0;
    for (qsizetype i = 0; i < n; ++i, ++position) {
        char32_t c = text[i];
        if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(text[i + 1])) {
            c = QChar::surrogateToUcs4(char16_t(c), text[i + 1]);
            ++i;
        }
        // The normalised form has one kind of blank; everything else is
        // part of a word.
        if (c == U' ') {
            previous = 0;
            continue;
        }
        m_scratch.push_back({qint64(c), position});
        if (previous)
            m_scratch.push_back({pairKey(previous, c), position - 1});
        previous = c;
    }
    // Positions were appended ascending: a stable sort by gram keeps them so.
    std::stable_sort(m_scratch.begin(), m_scratch.end(), [](const GramAt &a, const GramAt &b) { return a.gram < b.gram; });
    for (size_t from = 0; from < m_scratch.size();) {
        const qint64 gram = m_scratch[from].gram;
        size_t to = from + 1;
        while (to < m_scratch.size() && m_scratch[to].gram == gram)
            ++to;
        GramEncoder &encoder = m_grams[gram];
        if (isPair(gram)) {
            m_positions.clear();
            for (size_t k = from; k < to; ++k)
                m_positions.push_back(m_scratch[k].position);
            encoder.append(id, int(to - from), m_positions.data());
        } else {
            encoder.append(id, int(to - from), nullptr);
        }
        from = to;
    }
}

std::vector<BatchBuilder::Row> BatchBuilder::finish()
{
    std::vector<qint64> grams;
    grams.reserve(m_grams.size());
    for (const auto &entry : m_grams)
        grams.push_back(entry.first);
    std::sort(grams.begin(), grams.end());
    std::vector<Row> rows;
    rows.reserve(grams.size() + grams.size() / 4);
    int part = 0;
    for (std::string &bytes : m_dates.take())
        rows.push_back({kDocumentDates, part++, std::move(bytes)});
    part = 0;
    for (std::string &bytes : m_documents.take())
        rows.push_back({kBatchDocuments, part++, std::move(bytes)});
    for (const qint64 gram : grams) {
        part = 0;
        for (std::string &bytes : m_grams[gram].take())
            rows.push_back({gram, part++, std::move(bytes)});
    }
    m_grams.clear();
    return rows;
}

namespace {

inline quint32 readVarint(const quint8 *&p, const quint8 *end)
{
    quint32 value = 0;
    int shift = 0;
    while (p < end) {
        const quint8 b = *p++;
        if (shift < 32)
            value |= quint32(b & 0x7F) << shift;
        if (!(b & 0x80))
            break;
        shift += 7;
    }
    return value;
}

} // namespace

void decode(const QByteArray &bytes, bool pair, List &into, const std::function<bool(int)> &skip)
{
    const auto *p = reinterpret_cast<const quint8 *>(bytes.constData());
    const quint8 *end = p + bytes.size();
    quint32 id = 0;
    while (p < end) {
        id += readVarint(p, end);
        const int count = int(readVarint(p, end));
        const bool keep = !skip || !skip(int(id));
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
        for (int i = 0; i < count && p < end; ++i) {
            position += int(readVarint(p, end));
            if (keep)
                into.positions.push_back(position);
        }
        if (keep)
            into.offsets.back() = int(into.positions.size());
    }
}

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
        sorted.positions.insert(sorted.positions.end(), positions.begin() + offsets[k], positions.begin() + offsets[k + 1]);
        sorted.offsets.push_back(int(sorted.positions.size()));
    }
    *this = std::move(sorted);
}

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
        if (takeA && takeB)
            std::inplace_merge(out.positions.begin() + qsizetype(from), out.positions.begin() + qsizetype(from) + (a.offsets[i] - a.offsets[i - 1]),
                               out.positions.end());
        out.counts.push_back(count);
        out.offsets.push_back(int(out.positions.size()));
    }
    return out;
}

} // namespace ContentPostings
