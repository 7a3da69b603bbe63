/*
 * Keeps one SHA-256 per document and looks documents up by it. Hashes arrive on two paths: intake
 * records one while storing a document, and for documents without one, withoutHash() lists the
 * numbers and hashStoredFile() reads the file and fills the gap. Both lookups for duplicates
 * ignore hash rows whose document no longer exists. Hashes are compared as text, so both paths
 * must use the same hex spelling; the one made here is lower case.
 */
#include "data/registration/HashQueries.h"

#include "connection/BlobStatement.h"
#include "connection/FirebirdClient.h"

#include <QCryptographicHash>

using FirebirdClient::PreparedStatement;
using FirebirdClient::Transaction;

namespace HashQueries {

namespace {

const QString kTableQuery =
    QStringLiteral("select count(*) from RDB$RELATIONS where RDB$RELATION_NAME = 'DOCUMENT_HASHES'");

} // namespace

bool available(Connection &connection)
{
    return FirebirdClient::fetchAll(connection, kTableQuery, {}).rows.value(0).value(0).toInt() > 0;
}

// Asks inside the caller's transaction instead of through the connection.
bool available(Transaction &transaction)
{
    PreparedStatement query(transaction, kTableQuery);
    query.execute({});
    return query.fetch() && query.value(0).toInt() > 0;
}

int documentWithHash(Connection &connection, const QByteArray &hexHash)
{
    ParameterValues params;
    params.set(QStringLiteral("SHA256"), QString::fromLatin1(hexHash));
    // Through the index on the hash first, then each document by its key.
    const auto rows =
        FirebirdClient::fetchAll(connection,
                                 QStringLiteral("select min(H.ID) from DOCUMENT_HASHES H where H.SHA256 = :SHA256 "
                                                "and exists (select 1 from DOCUMENTS D where D.ID = H.ID)"),
                                 params);
    // min() over no rows is null, which reads as 0.
    return rows.rows.value(0).value(0).toInt();
}

// The select runs before the insert, so the new document cannot be reported as its own duplicate.
// If documents 12 and 40 already have the hash and 57 is being stored, the result is 12 and 57
// still gets its row. SUSPEND hands the result row out; without it the block would return nothing
// to fetch.
int keepHash(BlobStatement &intake, int documentId, const QByteArray &hexHash)
{
    ParameterValues params;
    params.set(QStringLiteral("SHA256"), QString::fromLatin1(hexHash));
    params.set(QStringLiteral("ID"), documentId);
    return intake
        .fetchValue(QStringLiteral("EXECUTE BLOCK (NEW_ID TYPE OF COLUMN DOCUMENT_HASHES.ID = :ID, "
                                   "  HASH TYPE OF COLUMN DOCUMENT_HASHES.SHA256 = :SHA256) "
                                   "RETURNS (DUPLICATE INTEGER) AS "
                                   "BEGIN "
                                   "  SELECT MIN(H.ID) FROM DOCUMENT_HASHES H WHERE H.SHA256 = : HASH "
                                   "    AND EXISTS (SELECT 1 FROM DOCUMENTS D WHERE D.ID = H.ID) INTO : DUPLICATE; "
                                   "  INSERT INTO DOCUMENT_HASHES (ID, SHA256) VALUES (: NEW_ID, : HASH); "
                                   "  SUSPEND; "
                                   "END"),
                    params)
        .toInt();
}

// The source of the merge is the document's own row: if the document is gone there is nothing to
// insert, and if a hash exists the match leaves it unchanged. Repeating the call is therefore
// harmless.
void storeHash(Transaction &transaction, int documentId, const QByteArray &hexHash)
{
    PreparedStatement insert(
        transaction, QStringLiteral("merge into DOCUMENT_HASHES H using (select ID from DOCUMENTS where ID = :ID) D "
                                    "on H.ID = D.ID when not matched then insert (ID, SHA256) values (D.ID, :SHA256)"));
    ParameterValues params;
    params.set(QStringLiteral("SHA256"), QString::fromLatin1(hexHash));
    params.set(QStringLiteral("ID"), documentId);
    insert.execute(params);
}

// Made for going through the documents in portions, with the last number returned as the next
// afterId. If 3, 5, 8 and 9 lack a hash, afterId 3 and limit 2 give 5 and 8, then afterId 8 gives
// 9.
QList<int> withoutHash(Connection &connection, int afterId, int limit)
{
    ParameterValues params;
    params.set(QStringLiteral("AFTER"), afterId);
    const auto rows = FirebirdClient::fetchAll(
        connection,
        QStringLiteral("select first %1 D.ID from DOCUMENTS D where D.ID > :AFTER and not exists "
                       "(select 1 from DOCUMENT_HASHES H where H.ID = D.ID) order by D.ID")
            .arg(limit),
        params);
    QList<int> ids;
    for (const auto &row : rows.rows)
        ids.append(row.value(0).toInt());
    return ids;
}

bool hashStoredFile(Connection &connection, int documentId)
{
    // One write transaction covers both reading the file and recording its hash.
    Transaction transaction(connection, Transaction::Kind::Write);
    PreparedStatement query(transaction, QStringLiteral("select DATA_FILE from DOCUMENTS where ID = :ID"));
    ParameterValues params;
    params.set(QStringLiteral("ID"), documentId);
    query.execute(params);
    if (!query.fetch())
        return false;
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // A document with a null file gets the hash of empty input, so withoutHash() does not list it
    // again.
    if (!query.isNull(0)) {
        FirebirdClient::BlobReader reader(transaction, query.blobId(0));
        // The file is hashed in the pieces the reader hands over, without being gathered into one
        // buffer here.
        reader.readAll([&hash](const char *data, qsizetype size) { hash.addData(QByteArrayView(data, size)); });
    }
    storeHash(transaction, documentId, hash.result().toHex());
    transaction.commit();
    return true;
}

} // namespace HashQueries
