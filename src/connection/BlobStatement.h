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
    // Runs the statement with the blob as the parameter blobParameter and
    // the other ":Name" parameters from params, and commits.
    void execute(const QString &sql, const ParameterValues &params, const QString &blobParameter);

private:
    struct Private;
    std::unique_ptr<Private> d;
};
