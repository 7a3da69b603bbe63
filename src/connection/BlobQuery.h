#pragma once

#include "connection/SqlParameters.h"

#include <QString>

#include <functional>
#include <memory>

class Connection;

// A query of one row whose blob column is read in segments, on the
// connection's own attachment: a 100 MB file never costs 100 MB of memory,
// nor the time to touch it before its first byte is written anywhere.
//
// The row is read in a read-only snapshot transaction of its own that stays
// open until the object goes. Parameters are ":Name" as in Statement (whole
// numbers, texts, dates). Errors throw DatabaseError with the client's text.
class BlobQuery
{
public:
    BlobQuery(Connection &connection, const QString &sql, const ParameterValues &params);
    ~BlobQuery();
    BlobQuery(const BlobQuery &) = delete;
    BlobQuery &operator=(const BlobQuery &) = delete;

    bool found() const;
    // A text column of the row (VARCHAR or CHAR); null when it is NULL.
    QString text(const QString &column) const;
    // The blob column's length in bytes; 0 when it is NULL.
    qint64 blobSize(const QString &column);
    // Hands the blob column to sink one segment after another.
    void readBlob(const QString &column, const std::function<void(const char *, qsizetype)> &sink);

private:
    struct Private;
    std::unique_ptr<Private> d;
};
