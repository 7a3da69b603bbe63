/*
 * Streams bytes into a new blob, then stores the blob's id through a statement, all in one write
 * transaction. Calls to write() come first; run() closes the blob, executes the main statement,
 * reads the key and runs the following statements in the order they were added. execute() is run()
 * plus commit().
 */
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
    QList<QPair<QString, ParameterValues>> following;
    QString keySql;
    ParameterValues keyParams;
    QString keyName;
    QVariant key;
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

void BlobStatement::setKeyQuery(const QString &sql, const ParameterValues &params, const QString &keyName)
{
    d->keySql = sql;
    d->keyParams = params;
    d->keyName = keyName;
}

QVariant BlobStatement::key() const { return d->key; }

void BlobStatement::addFollowing(const QString &sql, const ParameterValues &params)
{
    d->following.append({sql, params});
}

void BlobStatement::execute(const QString &sql, const ParameterValues &params, const QString &blobParameter)
{
    run(sql, params, blobParameter);
    commit();
}

void BlobStatement::run(const QString &sql, const ParameterValues &params, const QString &blobParameter)
{
    // Closing yields the id that the statement binds, so all bytes must have been written by now.
    const ISC_QUAD id = d->blob.close();
    PreparedStatement statement(d->transaction, sql);
    statement.execute(params, {{blobParameter.toUpper(), id}});
    if (!d->keySql.isEmpty()) {
        PreparedStatement query(d->transaction, d->keySql);
        query.execute(d->keyParams);
        // When the key query finds no row, the key stays as it was, an invalid QVariant on a first
        // run, and the following statements are still run with it.
        if (query.fetch())
            d->key = query.value(0);
    }
    for (auto &[text, values] : d->following) {
        if (!d->keyName.isEmpty())
            values.set(d->keyName, d->key);
        PreparedStatement(d->transaction, text).execute(values);
    }
}

QVariant BlobStatement::fetchValue(const QString &sql, const ParameterValues &params)
{
    PreparedStatement query(d->transaction, sql);
    query.execute(params);
    // No row gives an invalid QVariant instead of an error.
    return query.fetch() ? query.value(0) : QVariant();
}

void BlobStatement::commit() { d->transaction.commit(); }
