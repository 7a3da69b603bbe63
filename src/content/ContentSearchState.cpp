/*
 * Gives each search an in-memory picture of the index: which batch counts for a document, the
 * dates, small batches kept whole, the names of the rest and the texts still waiting. A read first
 * fetches only the keys and record versions of the negative-key rows; if they equal those kept for
 * the connection's attachment, the earlier state is returned as it is. Otherwise a new one is
 * decoded, taking over unchanged batches from its predecessor. States are shared and const, so
 * replacing one leaves running searches undisturbed.
 */
#include "content/ContentSearchState.h"

#include "connection/Connection.h"
#include "connection/FirebirdClient.h"

#include <QMutex>

#include <algorithm>
#include <array>

namespace ContentSearchState {

namespace {

using FirebirdClient::PreparedStatement;
using FirebirdClient::Transaction;
using Reuse = FirebirdClient::PreparedStatement::Reuse;

// A row of lists: GRAM, BATCH, PART and its record version.
using Key = std::array<qint64, 4>;

struct Kept
{
    int attachment = 0;
    std::vector<Key> keys;
    std::shared_ptr<const State> state;
};

// Guards the three variables below; it is not held while the database is read.
QMutex g_lock;
// By connection, for its present attachment only: another attachment may
// be another database under the same name.
QHash<QString, Kept> g_kept;
int g_decodings = 0;
qint64 g_keptBatchBytes = kKeptBatchBytes;

// The fingerprint of the index. Rewriting a row changes its record version, but a change to rows
// of grams (keys >= 0) alone does not show here, so a writer must also touch a row with a negative
// key.
std::vector<Key> readKeys(Transaction &transaction)
{
    PreparedStatement query(transaction,
                            QStringLiteral("select GRAM, BATCH, PART, RDB$RECORD_VERSION from CONTENT_POSTINGS "
                                           "where GRAM in (-1, -2, -3)"),
                            Reuse::Kept);
    query.execute({});
    std::vector<Key> keys;
    while (query.fetch())
        keys.push_back({query.value(0).toLongLong(), query.value(1).toLongLong(), query.value(2).toLongLong(),
                        query.value(3).toLongLong()});
    // The query has no order, and the caller compares the vectors element by element.
    std::sort(keys.begin(), keys.end());
    return keys;
}

// Keys and rows run in parallel, ascending by gram, as the binary search in forRowsOf needs; a
// gram with several parts repeats its key.
std::shared_ptr<const BatchRows> readBatch(Transaction &transaction, int batch, qint64 version)
{
    PreparedStatement rows(transaction,
                           QStringLiteral("select GRAM, IDS from CONTENT_POSTINGS where BATCH = :BATCH and GRAM >= 0 "
                                          "order by GRAM, PART"),
                           Reuse::Kept);
    ParameterValues params;
    params.set(QStringLiteral("BATCH"), batch);
    rows.execute(params);
    auto kept = std::make_shared<BatchRows>();
    kept->version = version;
    while (rows.fetch()) {
        kept->keys.push_back(rows.value(0).toLongLong());
        kept->rows.push_back(rows.value(1).toByteArray());
        kept->bytes += kept->rows.back().size();
    }
    return kept;
}

// Which batches with entries are kept whole, the smaller first, within
// the budget; those kept already and unchanged are not read again.
void keepSmallBatches(Transaction &transaction, const std::vector<Key> &keys, const State *previous,
                      const std::vector<std::pair<int, int>> &documentsAndBatch, State &state)
{
    QHash<int, qint64> versions;
    for (const Key &key : keys) {
        // The first date row's version stands for the whole batch.
        if (key[0] == ContentPostings::kDocumentDates && key[2] == 0)
            versions.insert(int(key[1]), key[3]);
    }
    const qint64 budget = [] {
        QMutexLocker locked(&g_lock);
        return g_keptBatchBytes;
    }();
    qint64 total = 0;
    // Index bytes a document, as the batches read so far show.
    double perDocument = 16 * 1024;
    for (const auto &[documents, batch] : documentsAndBatch) {
        const qint64 version = versions.value(batch, -1);
        std::shared_ptr<const BatchRows> rows;
        if (previous) {
            const auto found = previous->keptBatches.constFind(batch);
            if (found != previous->keptBatches.cend() && (*found)->version == version)
                rows = *found;
        }
        if (!rows && documents <= kKeptBatchDocuments && total + documents * perDocument <= budget)
            rows = readBatch(transaction, batch, version);
        // The estimate can be too low, so the real size is checked as well. Stopping leaves this
        // batch and the larger ones after it to be probed by statement.
        if (!rows || total + rows->bytes > budget)
            break;
        total += rows->bytes;
        perDocument = std::max(perDocument, double(rows->bytes) / std::max(1, documents));
        state.keptBatches.insert(batch, rows);
    }
}

std::shared_ptr<const State> decode(Transaction &transaction, const std::vector<Key> &keys, const State *previous)
{
    auto state = std::make_shared<State>();
    state->current = ContentIndex::searchBatches(transaction);
    PreparedStatement dates(
        transaction, QStringLiteral("select BATCH, IDS from CONTENT_POSTINGS where GRAM = :GRAM order by BATCH, PART"));
    ParameterValues params;
    params.set(QStringLiteral("GRAM"), qlonglong(ContentPostings::kDocumentDates));
    dates.execute(params);
    // Every batch with entries gives its documents' dates.
    std::vector<std::pair<int, int>> documentsAndBatch;
    const QHash<int, int> &current = state->current;
    while (dates.fetch()) {
        const int batch = dates.value(0).toInt();
        // Rows come ordered by batch, so the parts of one batch are adjacent and share an entry.
        if (documentsAndBatch.empty() || documentsAndBatch.back().second != batch)
            documentsAndBatch.push_back({0, batch});
        int &documents = documentsAndBatch.back().first;
        const QByteArray bytes = dates.value(1).toByteArray();
        ContentPostings::decode(bytes, false, state->dates, [&current, &documents, batch](int id) {
            // Counted before the test, so superseded entries add to the batch's size too.
            ++documents;
            // With current {7: 4}, batch 2's entry for document 7 is dropped and batch 4's stays;
            // a document missing from the map counts in any batch.
            return !current.isEmpty() && current.value(id, batch) != batch;
        });
    }
    state->dates.sortById();
    std::vector<std::pair<int, int>> bySize = documentsAndBatch;
    std::sort(bySize.begin(), bySize.end());
    keepSmallBatches(transaction, keys, previous, bySize, *state);
    // The form the SQL block parses, such as ",3,8,"; a lone comma means no batch is left to
    // probe.
    state->postingBatches = QStringLiteral(",");
    for (const auto &[documents, batch] : documentsAndBatch) {
        if (!state->keptBatches.contains(batch))
            state->postingBatches += QString::number(batch) + QLatin1Char(',');
    }
    state->waiting = ContentIndex::waitingTexts(transaction, current);
    state->waitingFolded = state->waiting;
    for (ContentIndex::WaitingText &waiting : state->waitingFolded) {
        for (QChar &c : waiting.text) {
            // Hiragana to katakana, one character for one: 0x3042 becomes 0x30A2.
            if (c.unicode() >= 0x3041 && c.unicode() <= 0x3096)
                c = QChar(char16_t(c.unicode() + 0x60));
        }
    }
    return state;
}

} // namespace

std::shared_ptr<const State> read(Transaction &transaction)
{
    Connection &connection = transaction.connection();
    const QString name = connection.connectionName();
    const int attachment = connection.attachmentNumber();
    std::vector<Key> keys = readKeys(transaction);
    std::shared_ptr<const State> previous;
    {
        // Released before decoding, so two threads may build the same state; the later one stays
        // in the map.
        QMutexLocker locked(&g_lock);
        const auto found = g_kept.constFind(name);
        if (found != g_kept.cend() && found->attachment == attachment) {
            if (found->keys == keys)
                return found->state;
            // Holding this pointer keeps the old state alive while decode borrows from it, even if
            // another thread replaces the entry.
            previous = found->state;
        }
    }
    std::shared_ptr<const State> state = decode(transaction, keys, previous.get());
    QMutexLocker locked(&g_lock);
    ++g_decodings;
    // Entries of connections closed long ago go now and then.
    if (g_kept.size() > 8 && !g_kept.contains(name))
        g_kept.clear();
    g_kept.insert(name, {attachment, std::move(keys), state});
    return state;
}

// With keys 10, 50, 50, 90, gram 60 gives both rows of 50 and gram 5 gives none. The rows need not
// contain the gram; the caller checks with entriesOf.
void BatchRows::forRowsOf(qint64 gram, const std::function<void(qint64, const QByteArray &)> &each) const
{
    const auto above = std::upper_bound(keys.begin(), keys.end(), gram);
    if (above == keys.begin())
        return;
    const qint64 key = *(above - 1);
    for (auto at = std::lower_bound(keys.begin(), above, key); at != above; ++at)
        each(key, rows[size_t(at - keys.begin())]);
}

void setKeptBatchBytes(qint64 bytes)
{
    QMutexLocker locked(&g_lock);
    g_keptBatchBytes = bytes;
    // Without this, unchanged keys would go on returning states built under the old budget.
    g_kept.clear();
}

int decodings()
{
    QMutexLocker locked(&g_lock);
    return g_decodings;
}

} // namespace ContentSearchState
