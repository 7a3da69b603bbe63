#include "connection/BlobQuery.h"

#include "connection/FirebirdClient.h"
#include "desktop/AppError.h"

#include <cstring>

using namespace FirebirdClient;

struct BlobQuery::Private
{
    Private(Connection &connection, const QString &sql)
        : transaction(connection, Transaction::Kind::ReadSnapshot)
        , statement(transaction, sql)
    {
    }

    // The row's blob of that column, opened; 0 when it is NULL or no row.
    isc_blob_handle openBlob(int column)
    {
        const XSQLVAR &var = statement.output()->sqlvar[column];
        if ((var.sqltype & ~1) != SQL_BLOB)
            throw DatabaseError(QStringLiteral("列 '%1' は BLOB ではありません")
                                    .arg(QString::fromUtf8(var.aliasname, var.aliasname_length)));
        if (!found || statement.isNull(column))
            return 0;
        ISC_QUAD id;
        std::memcpy(&id, var.sqldata, sizeof id);
        isc_blob_handle blob = 0;
        transaction.check(transaction.client().openBlob(transaction.status(), transaction.database(),
                                                        transaction.handle(), &blob, &id, 0, nullptr));
        return blob;
    }

    void closeBlob(isc_blob_handle &blob)
    {
        ISC_STATUS_ARRAY ignored;
        transaction.client().closeBlob(ignored, &blob);
    }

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
    const XSQLVAR &var = d->statement.output()->sqlvar[index];
    switch (var.sqltype & ~1) {
    case SQL_VARYING: {
        unsigned short length;
        std::memcpy(&length, var.sqldata, sizeof length);
        return QString::fromUtf8(var.sqldata + 2, length);
    }
    case SQL_TEXT:
        return QString::fromUtf8(var.sqldata, var.sqllen);
    default:
        throw DatabaseError(QStringLiteral("列 '%1' は文字列ではありません").arg(column));
    }
}

qint64 BlobQuery::blobSize(const QString &column)
{
    isc_blob_handle blob = d->openBlob(d->statement.column(column));
    if (!blob)
        return 0;
    const Api &client = d->transaction.client();
    const char items[] = {isc_info_blob_total_length};
    char result[32] = {};
    const ISC_STATUS rc = client.blobInfo(d->transaction.status(), &blob, sizeof items, items, sizeof result, result);
    qint64 size = -1;
    if (rc == 0 && result[0] == isc_info_blob_total_length) {
        const auto bytes = reinterpret_cast<const ISC_UCHAR *>(result);
        const short length = short(client.portableInteger(bytes + 1, 2));
        size = client.portableInteger(bytes + 3, length);
    }
    d->closeBlob(blob);
    d->transaction.check(rc);
    if (size < 0)
        throw DatabaseError(QStringLiteral("BLOB の長さを読めません"));
    return size;
}

void BlobQuery::readBlob(const QString &column, const std::function<void(const char *, qsizetype)> &sink)
{
    isc_blob_handle blob = d->openBlob(d->statement.column(column));
    if (!blob)
        return;
    const Api &client = d->transaction.client();
    std::vector<char> buffer(kSegment);
    try {
        for (;;) {
            unsigned short actual = 0;
            const ISC_STATUS rc = client.getSegment(d->transaction.status(), &blob, &actual, kSegment, buffer.data());
            if (rc != 0 && rc != isc_segment) {
                if (d->transaction.status()[1] == isc_segstr_eof)
                    break;
                d->transaction.check(rc);
            }
            if (actual > 0)
                sink(buffer.data(), actual);
        }
    } catch (...) {
        d->closeBlob(blob);
        throw;
    }
    d->closeBlob(blob);
}
