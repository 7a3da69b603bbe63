#pragma once

#include "content/ContentExtraction.h"

#include <QList>
#include <QString>

class Connection;

// The stored text of documents and its index of character pairs, kept in
// the database itself (DOCUMENT_CONTENT, CONTENT_POSTINGS): every
// workstation shares it through the server, and text and index change in
// one transaction.
namespace ContentIndex {

// Whether the database has the content tables (an older one may not: then
// there is no content search).
bool available(Connection &connection);

struct Entry
{
    int id = 0;
    ContentExtraction::State state = ContentExtraction::State::Failed;
    QString text;
    QString reason;
};

// Stores the entries (ascending or not) and indexes their text together
// with each document's text block, as one new batch, in one transaction.
// Returns the number of index rows written.
int store(Connection &connection, QList<Entry> entries);

// Indexes a document again with its stored text and its current text block
// (after the text block changed).
void reindex(Connection &connection, int id);

// A document waiting for extraction (intake stores the file first).
void markWaiting(Connection &connection, int id);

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
Counts counts(Connection &connection);

// The state of one document; Waiting also when it has no row yet.
ContentExtraction::State state(Connection &connection, int id, QString *reason = nullptr);

// Extracts one document's stored file in the child (nothing stored yet);
// false when the document is gone.
bool extractEntry(Connection &connection, int id, Entry *entry);
// The same, stored at once as a batch of its own.
ContentExtraction::State extractDocument(Connection &connection, int id);

// Rewrites the whole index as one batch (many small batches of single
// intakes make it larger and slower to read). One transaction.
void compact(Connection &connection);

} // namespace ContentIndex
