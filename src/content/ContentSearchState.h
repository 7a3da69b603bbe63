#pragma once

#include "content/ContentIndex.h"
#include "content/ContentPostings.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace FirebirdClient {
class Transaction;
}

// What every search needs of the index's rows of lists (each batch's
// documents, their dates, the marks of batches not indexed yet), decoded
// once and kept while those rows stay exactly as they were. A search reads
// only their keys and record versions (the transaction that wrote each
// row): any batch written, merged or dropped, by whichever workstation,
// changes them, so the next search decodes them again.
namespace ContentSearchState {

// A batch's rows of grams (keys >= 0), read whole: a batch is never
// changed in place (a merge writes its rows anew), so they stay valid
// while the batch's rows of lists do.
struct BatchRows
{
    std::vector<qint64> keys; // ascending; a key's parts in order
    std::vector<QByteArray> rows;
    qint64 bytes = 0;
    qint64 version = 0; // of the batch's first row of dates

    // The rows that hold `gram` (those of the greatest key at or below
    // it), with their key, in part order.
    void forRowsOf(qint64 gram, const std::function<void(qint64 key, const QByteArray &row)> &each) const;
};

// The smaller batches are kept whole, up to this many bytes in all, so a
// search probes the database only for the large ones: what one document
// at a time leaves (many small batches beside a few large ones) then costs
// about what the same documents packed into one batch do.
constexpr qint64 kKeptBatchBytes = 32 * 1024 * 1024;
// Another budget (0: every batch probed, as the tests compare both ways);
// states kept so far are dropped.
void setKeptBatchBytes(qint64 bytes);
// Batches of more documents than this are always probed.
constexpr int kKeptBatchDocuments = 600;

struct State
{
    // ContentIndex::searchBatches: the documents whose entries count in
    // one batch only, with that batch.
    QHash<int, int> current;
    // The batches with entries read by probes, as ",b,b,…,".
    QString postingBatches;
    // The batches with entries kept whole.
    QHash<int, std::shared_ptr<const BatchRows>> keptBatches;
    // The registration dates (counts) of the documents whose entries count.
    ContentPostings::List dates;
    // The texts not indexed yet (ContentIndex::waitingTexts), ascending,
    // and the same with hiragana turned into katakana (a search that folds
    // kana looks for the word so folded). Every way a stored text or text
    // block changes writes a batch, so they change with the rows of lists.
    QList<ContentIndex::WaitingText> waiting;
    QList<ContentIndex::WaitingText> waitingFolded;
};

// The state as the transaction sees it; kept per attachment of its
// connection.
std::shared_ptr<const State> read(FirebirdClient::Transaction &transaction);

// How often read() has decoded the rows since the process started.
int decodings();

} // namespace ContentSearchState
