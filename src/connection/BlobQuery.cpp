/*
 * Runs the query once in the constructor, keeps its first row and serves that row's columns on
 * request. Text comes straight from the fetched row, while the blob calls each open a reader on
 * the row's blob id inside the same transaction.
 */
#include "connection/BlobQuery.h"

#include "connection/FirebirdClient.h"
#include "core/AppError.h"

using namespace FirebirdClient;

struct BlobQuery::Private
{
    Private(Connection &connection, const QString &sql)
        : transaction(connection, Transaction::Kind::ReadSnapshot)
        , statement(transaction, sql)
    {
    }

    // The row's blob of that column; none when it is NULL or there is no row.
    std::unique_ptr<BlobReader> openBlob(const QString &name)
    {
        const int column = statement.column(name);
        // The type is checked before the row, so a column that is no blob throws even when the
        // query found nothing.
        if (!statement.isBlob(column))
            throw DatabaseError(QStringLiteral("列 '%1' は BLOB ではありません").arg(name));
        if (!found || statement.isNull(column))
            return nullptr;
        return std::make_unique<BlobReader>(transaction, statement.blobId(column));
    }

    // Declared before the statement, which is prepared in it: members are built in this order and
    // destroyed in reverse.
    Transaction transaction;
    PreparedStatement statement;
    bool found = false;
};

BlobQuery::BlobQuery(Connection &connection, const QString &sql, const ParameterValues &params)
    : d(std::make_unique<Private>(connection, sql))
{
    d->statement.execute(params);
    d->found = d->statement.fetch();
}

BlobQuery::~BlobQuery() = default;

bool BlobQuery::found() const
{
    return d->found;
}

QString BlobQuery::text(const QString &column) const
{
    const int index = d->statement.column(column);
    if (!d->found || d->statement.isNull(index))
        return QString();
    const QVariant value = d->statement.value(index);
    if (value.typeId() != QMetaType::QString)
        throw DatabaseError(QStringLiteral("列 '%1' は文字列ではありません").arg(column));
    return value.toString();
}

qint64 BlobQuery::blobSize(const QString &column)
{
    const std::unique_ptr<BlobReader> blob = d->openBlob(column);
    return blob ? blob->totalLength() : 0;
}

void BlobQuery::readBlob(const QString &column, const std::function<void(const char *, qsizetype)> &sink)
{
    const std::unique_ptr<BlobReader> blob = d->openBlob(column);
    // With a NULL blob or no row, sink is not called at all.
    if (blob)
        blob->readAll(sink);
}
