#pragma once

#include <QByteArray>
#include <QList>

class BlobStatement;
class Connection;
namespace FirebirdClient {
class Transaction;
}

// The SHA-256 of stored files (DOCUMENT_HASHES), by which intake tells a
// file that is stored already. A database without the table (not upgraded
// yet) has no hashes: nothing is looked up or stored there.
namespace HashQueries {

// Whether the database has the table.
bool available(Connection &connection);
bool available(FirebirdClient::Transaction &transaction);

// The lowest number of a document whose stored file has this hash (hex, as
// hexText gives it); 0 when none.
int documentWithHash(Connection &connection, const QByteArray &hexHash);

// Records the hash of a document being stored by intake, in the intake's
// own transaction, and returns the lowest number of another document with
// that hash (0 when none): one statement, so a duplicate costs intake no
// more than a new file.
int keepHash(BlobStatement &intake, int documentId, const QByteArray &hexHash);

// Records a document's hash unless the document is gone or has one.
void storeHash(FirebirdClient::Transaction &transaction, int documentId, const QByteArray &hexHash);

// Documents without a hash, ascending, after afterId (at most limit).
QList<int> withoutHash(Connection &connection, int afterId, int limit);

// Reads one document's stored file and records its hash; false when the
// document is gone.
bool hashStoredFile(Connection &connection, int documentId);

} // namespace HashQueries
