#pragma once

#include "content/ContentExtraction.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QString>

#include <functional>
#include <vector>

class Connection;
namespace FirebirdClient {
class Transaction;
}

// The stored text of documents and its index of character pairs, kept in
// the database itself (DOCUMENT_CONTENT, CONTENT_POSTINGS): every
// workstation shares it through the server, and text and index change in
// one transaction.
namespace ContentIndex {

// Missing: no content tables (an older database); Older: tables whose
// index is in an earlier posting format (document ids only), which extract
// rebuilds; Current: the format of ContentPostings, recorded in
// FUMIKURA_PROPERTIES.
enum class Form { Missing, Older, Current };
Form form(Connection &connection);

// Whether there is content search: the tables with an index of the current
// form.
bool available(Connection &connection);

// Records the current form when both content tables are still empty (just
// made); false when there is something to rebuild first.
bool recordFormIfEmpty(Connection &connection);

// Writes the whole index again from the stored texts and records the
// current form, in one transaction; progress(done, total). Returns the
// documents indexed.
int rebuild(Connection &connection, const std::function<void(int, int)> &progress = {});

// Documents indexed again since the last pack, with the batch that now
// holds their entries (their entries in other batches no longer count).
QHash<int, int> currentBatches(FirebirdClient::Transaction &transaction);

// The same for what a search needs, without a table of every document:
// only documents listed by more than one batch, by a batch not indexed yet
// (the waiting texts), or by a batch newer than a whole rewrite (whose
// entries name no documents). Any other document's entries count where
// they are.
QHash<int, int> searchBatches(FirebirdClient::Transaction &transaction);

struct Entry
{
    int id = 0;
    ContentExtraction::State state = ContentExtraction::State::Failed;
    QString text;
    QString reason;
    // The stored file's SHA-256 (hex), read on the way; recorded where the
    // document has none (stored by an older workstation).
    QByteArray sha256{};
};

// Fewer documents than this are stored as a batch whose texts a search
// reads (the waiting texts); once as many wait, the background indexes
// them as one batch.
constexpr int kTextsIndexedTogether = 32;

// Stores the entries (ascending or not) as one new batch, in one
// transaction: indexed together with each document's text block, or, for
// fewer than kTextsIndexedTogether, left for a search to read. Returns the
// number of index rows written.
int store(Connection &connection, QList<Entry> entries);

// Indexes a document again with its stored text and its current text block
// (after the text block changed), as a batch that waits to be indexed.
void reindex(Connection &connection, int id);

// A document whose entries are not in the index yet: the text the index
// would hold of it (file and text block, normalised without folding kana)
// and its registration date.
struct WaitingText
{
    int id = 0;
    QString text;
    QDate registered;
};
// Those of the documents current (see currentBatches) in a batch that is
// not indexed yet, ascending.
QList<WaitingText> waitingTexts(FirebirdClient::Transaction &transaction, const QHash<int, int> &current);
// Those documents' ids, ascending.
std::vector<int> waitingDocuments(FirebirdClient::Transaction &transaction, const QHash<int, int> &current);
// The texts of those documents (waitingDocuments of the same current).
QList<WaitingText> waitingTexts(FirebirdClient::Transaction &transaction, const QHash<int, int> &current,
                                const std::vector<int> &ids);
// The same for the documents given (ascending); those gone are left out.
QList<WaitingText> textsOf(FirebirdClient::Transaction &transaction, const std::vector<int> &ids);

// Indexes the waiting texts as one batch when at least minimum wait; one
// transaction. True when it wrote one.
bool indexWaitingTexts(Connection &connection, int minimum = kTextsIndexedTogether);

// A document waiting for extraction (intake stores the file first).
void markWaiting(Connection &connection, int id);

// Documents marked waiting, ascending.
QList<int> waiting(Connection &connection);

// Documents to extract: without a content row, or waiting (and failed ones
// too when retryFailed), ascending, after afterId.
QList<int> toExtract(Connection &connection, int afterId, int limit, bool retryFailed);

struct Counts
{
    int documents = 0;
    int waiting = 0;   // no row or state waiting
    int text = 0;
    int noText = 0;
    int failed = 0;
    qint64 textBytes = 0;
};
// Reads every row (the administration tool's figures).
Counts counts(Connection &connection);

// What the search page says is not searchable yet: waiting and failed
// documents, counted through the index on STATE (every document gets its
// row when it is inserted), so a search reads no other row for it.
struct Pending
{
    int waiting = 0;
    int failed = 0;
};
Pending pending(Connection &connection);

// Entries that do not match the documents: content rows of documents that
// are gone, documents gone whose index entries still count, documents
// without a content row (both from before the database's triggers).
struct Strays
{
    int contentRows = 0;
    int indexed = 0;
    int withoutRow = 0;
    bool any() const { return contentRows + indexed + withoutRow > 0; }
};
Strays strays(Connection &connection);
// Removes them in one transaction (rows go, index entries stop counting
// until the next merge drops them, missing rows are added as waiting);
// returns what it found.
Strays repair(Connection &connection);

// The state of one document; Waiting also when it has no row yet.
ContentExtraction::State state(Connection &connection, int id, QString *reason = nullptr);

// Extracts one document's stored file in the child (nothing stored yet);
// false when the document is gone.
bool extractEntry(Connection &connection, int id, Entry *entry);
// The same, stored at once as a batch of its own.
ContentExtraction::State extractDocument(Connection &connection, int id);

// Merges small batches in the background (what one-at-a-time intake
// leaves): first the waiting texts, indexed as one batch once
// kTextsIndexedTogether wait; then, whenever kMergeWidth batches list documents in numbers of the
// same order (1–7, 8–63, 64–511, …), the oldest of them become one, under
// the number of the newest, so which entry of a document counts stays as
// it was; entries of documents indexed again or deleted are dropped. One
// short transaction a merge; another workstation merging the same batches
// at the same time makes this one give way. Returns the merges made.
constexpr int kMergeWidth = 8;
int mergeBatches(Connection &connection);

// Packs what an extraction of many documents left, as the background
// does but to the end: every waiting text indexed, then batches merged
// eight of one order at a time, each merge a transaction of its own whose
// replaced rows are freed before the next, so the file grows by little
// more than the index (compact holds the old rows and the new at once).
// Errors throw. Returns the merges made.
int pack(Connection &connection);

// Rewrites the whole index as one batch (many small batches of single
// intakes make it larger and slower to read), waiting texts included. One
// transaction.
void compact(Connection &connection);

} // namespace ContentIndex
