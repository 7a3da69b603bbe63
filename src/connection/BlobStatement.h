#pragma once

#include "connection/SqlParameters.h"

#include <QString>

#include <memory>

class Connection;

// A change statement with one blob parameter whose bytes are handed over in
// pieces before the statement runs: a file goes into the database without
// ever being held in memory whole. Runs on the connection's own attachment,
// in a transaction of its own: nothing is stored unless execute() succeeds. Errors throw DatabaseError with the client's text.
class BlobStatement
{
public:
    explicit BlobStatement(Connection &connection);
    // Rolls back unless executed.
    ~BlobStatement();
    BlobStatement(const BlobStatement &) = delete;
    BlobStatement &operator=(const BlobStatement &) = delete;

    // The blob's next bytes.
    void write(const char *data, qsizetype size);
    // Statements run after the main one, in the same transaction, before
    // the commit: what is stored together with the row or not at all. The
    // key query runs first; the first column of its row is given to each
    // following statement as the parameter keyName, and is key() afterwards.
    void setKeyQuery(const QString &sql, const ParameterValues &params, const QString &keyName);
    void addFollowing(const QString &sql, const ParameterValues &params);
    QVariant key() const;
    // Runs the statement with the blob as the parameter blobParameter and
    // the other ":Name" parameters from params, and commits.
    void execute(const QString &sql, const ParameterValues &params, const QString &blobParameter);
    // execute() in two steps, for work that may still decide against the
    // row: run() leaves the transaction open for fetchValue(); nothing is
    // stored unless commit() follows.
    void run(const QString &sql, const ParameterValues &params, const QString &blobParameter);
    // The first column of the first row of a statement in the same transaction.
    QVariant fetchValue(const QString &sql, const ParameterValues &params);
    void commit();

private:
    struct Private;
    std::unique_ptr<Private> d;
};
