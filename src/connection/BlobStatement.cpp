#include "connection/BlobStatement.h"

#include "connection/FirebirdClient.h"

using namespace FirebirdClient;

struct BlobStatement::Private
{
    explicit Private(Connection &connection)
        : transaction(connection, Transaction::Kind::Write)
        , blob(transaction)
    {
    }

    Transaction transaction;
    BlobWriter blob;
};

BlobStatement::BlobStatement(Connection &connection)
    : d(std::make_unique<Private>(connection))
{
}

BlobStatement::~BlobStatement() = default;

void BlobStatement::write(const char *data, qsizetype size)
{
    d->blob.write(data, size);
}

void BlobStatement::execute(const QString &sql, const ParameterValues &params, const QString &blobParameter)
{
    const ISC_QUAD id = d->blob.close();
    PreparedStatement statement(d->transaction, sql);
    statement.execute(params, {{blobParameter.toUpper(), id}});
    d->transaction.commit();
}
