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

QMutex g_lock;
// By connection, for its present attachment only: another attachment may
// be another database under the same name.
QHash<QString, Kept> g_kept;
int g_decodings = 0;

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
    std::sort(keys.begin(), keys.end());
    return keys;
}

std::shared_ptr<const State> decode(Transaction &transaction)
{
    auto state = std::make_shared<State>();
    state->current = ContentIndex::searchBatches(transaction);
    PreparedStatement dates(
        transaction, QStringLiteral("select BATCH, IDS from CONTENT_POSTINGS where GRAM = :GRAM order by BATCH, PART"));
    ParameterValues params;
    params.set(QStringLiteral("GRAM"), qlonglong(ContentPostings::kDocumentDates));
    dates.execute(params);
    state->postingBatches = QStringLiteral(",");
    int lastBatch = 0;
    const QHash<int, int> &current = state->current;
    while (dates.fetch()) {
        // Every batch with entries gives its documents' dates.
        const int batch = dates.value(0).toInt();
        if (batch != lastBatch)
            state->postingBatches += QString::number(batch) + QLatin1Char(',');
        lastBatch = batch;
        const QByteArray bytes = dates.value(1).toByteArray();
        if (current.isEmpty())
            ContentPostings::decode(bytes, false, state->dates);
        else
            ContentPostings::decode(bytes, false, state->dates,
                                    [&current, batch](int id) { return current.value(id, batch) != batch; });
    }
    state->dates.sortById();
    state->waiting = ContentIndex::waitingTexts(transaction, current);
    state->waitingFolded = state->waiting;
    for (ContentIndex::WaitingText &waiting : state->waitingFolded) {
        for (QChar &c : waiting.text) {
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
    {
        QMutexLocker locked(&g_lock);
        const auto found = g_kept.constFind(name);
        if (found != g_kept.cend() && found->attachment == attachment && found->keys == keys)
            return found->state;
    }
    std::shared_ptr<const State> state = decode(transaction);
    QMutexLocker locked(&g_lock);
    ++g_decodings;
    // Entries of connections closed long ago go now and then.
    if (g_kept.size() > 8 && !g_kept.contains(name))
        g_kept.clear();
    g_kept.insert(name, {attachment, std::move(keys), state});
    return state;
}

int decodings()
{
    QMutexLocker locked(&g_lock);
    return g_decodings;
}

} // namespace ContentSearchState
