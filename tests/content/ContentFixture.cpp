/*
 * Inserts one document row in a write transaction of its own and returns the ID the database gave
 * it, already committed.
 */
#include "ContentFixture.h"

#include "connection/FirebirdClient.h"

#include <QDate>

int storeDocument(Connection &connection, const QByteArray &bytes, const QString &fileName, const QString &textBlock)
{
    using namespace FirebirdClient;
    Transaction transaction(connection, Transaction::Kind::Write);
    PreparedStatement insert(transaction, QStringLiteral(
        "insert into DOCUMENTS (REGISTERED_DATE, ADDRESS_OF_FILE, FILE_NAME, USER_NAME, DATA_FILE, TEXT_FILE) "
        "values (:D, :A, :F, :U, :DATA, :T) returning ID"));
    ParameterValues params;
    params.set(QStringLiteral("D"), QDate::currentDate());
    params.set(QStringLiteral("A"), QStringLiteral("/tmp/") + fileName);
    params.set(QStringLiteral("F"), fileName);
    params.set(QStringLiteral("U"), QStringLiteral("tester"));
    params.set(QStringLiteral("DATA"), bytes);
    // An empty text block is stored as null, not as an empty string.
    params.set(QStringLiteral("T"), textBlock.isEmpty() ? QVariant() : QVariant(textBlock));
    insert.execute(params);
    // The new ID comes back as a result row of the insert, so it has to be fetched before it can
    // be read.
    insert.fetch();
    const int id = insert.value(0).toInt();
    transaction.commit();
    return id;
}
