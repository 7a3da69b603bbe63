#pragma once

#include "content/ContentIndex.h"
#include "content/ContentPostings.h"

#include <QHash>
#include <QList>
#include <QString>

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

struct State
{
    // ContentIndex::searchBatches: the documents whose entries count in
    // one batch only, with that batch.
    QHash<int, int> current;
    // The batches with entries, as ",b,b,…,".
    QString postingBatches;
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
