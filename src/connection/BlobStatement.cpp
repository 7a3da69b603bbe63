#include "connection/BlobStatement.h"

#include "connection/FirebirdClient.h"

#include <algorithm>

using namespace FirebirdClient;

struct BlobStatement::Private
{
    explicit Private(Connection &connection)
        : transaction(connection, Transaction::Kind::Write)
    {
        transaction.check(transaction.client().createBlob(transaction.status(), transaction.database(),
                                                          transaction.handle(), &blob, &id, 0, nullptr));
    }

    ~Private()
    {
        ISC_STATUS_ARRAY ignored;
        if (blob)
            transaction.client().cancelBlob(ignored, &blob);
    }

    Transaction transaction;
    isc_blob_handle blob = 0;
    ISC_QUAD id{};
};

BlobStatement::BlobStatement(Connection &connection)
    : d(std::make_unique<Private>(connection))
{
}

BlobStatement::~BlobStatement() = default;

void BlobStatement::write(const char *data, qsizetype size)
{
    const Api &client = d->transaction.client();
    while (size > 0) {
        const auto piece = static_cast<unsigned short>(std::min<qsizetype>(size, kSegment));
        d->transaction.check(client.putSegment(d->transaction.status(), &d->blob, piece, data));
        data += piece;
        size -= piece;
    }
}

void BlobStatement::execute(const QString &sql, const ParameterValues &params, const QString &blobParameter)
{
    d->transaction.check(d->transaction.client().closeBlob(d->transaction.status(), &d->blob));
    PreparedStatement statement(d->transaction, sql);
    statement.execute(params, {{blobParameter.toUpper(), d->id}});
    d->transaction.commit();
}
