#pragma once

// Statements, transactions and blobs on a connection's attachment, through
// the Firebird client's object interface. Only the connection folder (and
// tests that must hold a transaction open) include this.

#include "connection/FirebirdApi.h"
#include "connection/SqlParameters.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <vector>

class Connection;

namespace FirebirdClient {

// One transaction on a connection's attachment (attached first if needed).
// A failed call throws DatabaseError with the client's text and codes; a
// lost attachment is told to the connection. A transaction that cannot
// start because the attachment was lost (the server restarted) attaches
// anew once and starts again: nothing had been done on it. Rolled back
// unless committed.
class Transaction
{
public:
    enum class Kind {
        // Read only, one consistent view: a blob found stays readable however
        // long the window waits, and the engine checks each row against the
        // view taken at the start instead of the current state of others.
        ReadSnapshot,
        Write, // read committed, waits for a concurrent change
    };
    Transaction(Connection &connection, Kind kind);
    ~Transaction();
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;

    void commit();
    Firebird::ITransaction *get() const { return m_transaction; }
    Connection &connection() const { return m_connection; }

    // Runs call with a status; a client error is noted and thrown as
    // DatabaseError.
    template <typename Call>
    auto run(Call &&call)
    {
        FirebirdApi::Status status;
        try {
            return call(status.get());
        } catch (const Firebird::FbException &error) {
            fail(error);
        }
    }
    [[noreturn]] void fail(const Firebird::FbException &error);

private:
    Firebird::ITransaction *start(Kind kind);

    Connection &m_connection;
    Firebird::ITransaction *m_transaction = nullptr;
};

// A prepared statement in a transaction with ":Name" parameters (matched
// without regard to case), bound by the type the database describes for
// each: texts in the attachment's character set with their length checked
// against the column, dates as dates or as the date text "yyyy/MM/dd"
// where the column is text, numbers, NULL, texts and bytes into blobs.
class PreparedStatement
{
public:
    // Kept: prepared once an attachment and kept by the connection for the
    // next transaction (for statements run on every search); Once: freed
    // at the end.
    enum class Reuse { Once, Kept };
    PreparedStatement(Transaction &transaction, const QString &sql, Reuse reuse = Reuse::Once);
    ~PreparedStatement();
    PreparedStatement(const PreparedStatement &) = delete;
    PreparedStatement &operator=(const PreparedStatement &) = delete;

    // Binds and runs; a query opens its cursor. blobs gives blob ids for
    // parameters by (upper-case) name.
    void execute(const ParameterValues &params, const QHash<QString, ISC_QUAD> &blobs = {});
    // The next row; false at the end.
    bool fetch();
    qint64 affectedRows();

    int columnCount() const { return int(m_columns.size()); }
    QString columnName(int column) const { return m_columns.at(size_t(column)).name; }
    // The output column of that name, without regard to case; throws
    // DatabaseError for an unknown one.
    int column(const QString &name) const;
    bool isNull(int column) const;
    bool isBlob(int column) const;
    ISC_QUAD blobId(int column) const;
    // The current row's value: texts decoded (CHAR without its pad blanks),
    // text blobs read whole with their stored line breaks turned into the
    // windows' own, binary blobs as bytes, dates as QDate.
    QVariant value(int column);
    // A text blob's stored bytes, not decoded (see TextBlobs::Stored).
    bool isTextBlob(int column) const;

private:
    struct Column
    {
        QString name;
        unsigned type = 0;
        int subType = 0;
        int scale = 0;
        unsigned length = 0;
        unsigned charSet = 0;
        unsigned offset = 0;
        unsigned nullOffset = 0;
    };

    Transaction &m_transaction;
    Firebird::IStatement *m_statement = nullptr;
    QByteArray m_keptText; // the connection keeps it (Reuse::Kept)
    int m_attachmentNumber = 0;
    Firebird::IResultSet *m_cursor = nullptr;
    Firebird::IMessageMetadata *m_output = nullptr;
    QStringList m_names;
    std::vector<Column> m_columns;
    std::vector<unsigned char> m_row;
    bool m_isQuery = false;
    bool m_singleRowPending = false;
};

// A new blob written in segments.
class BlobWriter
{
public:
    explicit BlobWriter(Transaction &transaction);
    ~BlobWriter();
    BlobWriter(const BlobWriter &) = delete;
    BlobWriter &operator=(const BlobWriter &) = delete;
    void write(const char *data, qsizetype size);
    // Closes the blob; its id is then given to a statement.
    ISC_QUAD close();

private:
    Transaction &m_transaction;
    Firebird::IBlob *m_blob = nullptr;
    ISC_QUAD m_id{};
};

// A stored blob read in segments.
class BlobReader
{
public:
    BlobReader(Transaction &transaction, ISC_QUAD id);
    ~BlobReader();
    BlobReader(const BlobReader &) = delete;
    BlobReader &operator=(const BlobReader &) = delete;
    qint64 totalLength();
    // Hands every segment to sink.
    void readAll(const std::function<void(const char *, qsizetype)> &sink);

private:
    Transaction &m_transaction;
    Firebird::IBlob *m_blob = nullptr;
};

// Every row of a query, in a read transaction of its own.
struct RowSet
{
    QStringList columns; // upper case
    QList<QList<QVariant>> rows;
    QList<bool> storedText; // columns whose text blobs are left as stored bytes
};
// Decoded: text blobs as QString. Stored: text blobs as the bytes the
// database keeps, for a reader that shows one row's text at a time and
// decodes it then (showStoredText), not ten thousand rows' on fetch.
enum class TextBlobs { Decoded, Stored };
RowSet fetchAll(Connection &connection, const QString &sql, const ParameterValues &params,
                TextBlobs textBlobs = TextBlobs::Decoded);
// A stored text blob's bytes as the windows show them.
QString showStoredText(const Connection &connection, const QByteArray &stored);

// A change statement, committed at once; the number of rows it changed.
int executeChange(Connection &connection, const QString &sql, const ParameterValues &params);

} // namespace FirebirdClient
