/*
 * Checks that a connection keeps prepared statements for later transactions without mixing up
 * their results. countRows() runs one fixed query in a fresh snapshot transaction, and
 * keptStatementCount() then tells how many statements stayed behind. Rows and tables are changed
 * through db.exec() between the runs.
 */
#include "TestDatabase.h"

#include "connection/Connection.h"
#include "connection/FirebirdClient.h"

#include <QTest>

using FirebirdClient::PreparedStatement;
using FirebirdClient::Transaction;

// Statements a connection keeps prepared between transactions: each run
// sees its own transaction's view, two of one text can be open at once,
// and none outlives the attachment.
class TestKeptStatements : public QObject
{
    Q_OBJECT

private slots:
    void eachTransactionSeesItsOwnView();
    void twoOfOneTextAtOnce();
    void freedWithTheAttachment();
};

namespace {

const QString kCount = QStringLiteral("select count(*) from KEPT_ROWS where A >= :LEAST");

// Returns -1 if no row arrives, which no real count can equal. On return query is destroyed before
// transaction, in reverse order of declaration, so the statement is given back while its
// transaction still exists.
int countRows(Connection &connection)
{
    Transaction transaction(connection, Transaction::Kind::ReadSnapshot);
    PreparedStatement query(transaction, kCount, PreparedStatement::Reuse::Kept);
    ParameterValues params;
    // 0 lets in every row the tests insert, whose values start at 1.
    params.set(QStringLiteral("LEAST"), 0);
    query.execute(params);
    if (!query.fetch())
        return -1;
    return query.value(0).toInt();
}

} // namespace

void TestKeptStatements::eachTransactionSeesItsOwnView()
{
    TestDatabase db;
    db.exec(QStringLiteral("create table KEPT_ROWS (A integer)"));
    Connection &connection = db.check();
    QCOMPARE(countRows(connection), 0);
    QCOMPARE(connection.keptStatementCount(), 1);
    db.exec(QStringLiteral("insert into KEPT_ROWS (A) values (1)"));
    db.exec(QStringLiteral("insert into KEPT_ROWS (A) values (2)"));
    // The same statement, run in a later transaction, sees the rows.
    QCOMPARE(countRows(connection), 2);
    QCOMPARE(connection.keptStatementCount(), 1);
}

void TestKeptStatements::twoOfOneTextAtOnce()
{
    TestDatabase db;
    db.exec(QStringLiteral("create table KEPT_ROWS (A integer)"));
    for (int a = 1; a <= 3; ++a)
        db.exec(QStringLiteral("insert into KEPT_ROWS (A) values (%1)").arg(a));
    Connection &connection = db.check();
    const QString sql = QStringLiteral("select A from KEPT_ROWS where A >= :LEAST order by A");
    {
        // The enclosing block ends both statements before the count after it is taken.
        Transaction transaction(connection, Transaction::Kind::ReadSnapshot);
        PreparedStatement outer(transaction, sql, PreparedStatement::Reuse::Kept);
        // Has the same text as outer but needs a statement of its own: executing inner while outer
        // is still being read would otherwise replace outer's open cursor.
        PreparedStatement inner(transaction, sql, PreparedStatement::Reuse::Kept);
        ParameterValues params;
        params.set(QStringLiteral("LEAST"), 1);
        outer.execute(params);
        QList<QPair<int, int>> pairs;
        while (outer.fetch()) {
            const int a = outer.value(0).toInt();
            // Changing params here must not disturb outer, which is still fetching with LEAST = 1.
            // For a = 2 inner returns 2 and 3, so the pair is {2, 2}.
            params.set(QStringLiteral("LEAST"), a);
            inner.execute(params);
            int after = 0;
            while (inner.fetch())
                ++after;
            pairs.append({a, after});
        }
        const QList<QPair<int, int>> expected{{1, 3}, {2, 2}, {3, 1}};
        QCOMPARE(pairs, expected);
    }
    // One of them is kept, the other freed.
    QCOMPARE(connection.keptStatementCount(), 1);
}

void TestKeptStatements::freedWithTheAttachment()
{
    TestDatabase db;
    db.exec(QStringLiteral("create table KEPT_ROWS (A integer)"));
    Connection &connection = db.check();
    QCOMPARE(countRows(connection), 0);
    QCOMPARE(connection.keptStatementCount(), 1);
    // A prepared statement belongs to its attachment, so closing has to drop the kept ones.
    // Nothing here reopens the connection explicitly; the next countRows() does it.
    connection.close();
    QCOMPARE(connection.keptStatementCount(), 0);
    db.exec(QStringLiteral("insert into KEPT_ROWS (A) values (5)"));
    // Prepared again on the new attachment.
    QCOMPARE(countRows(connection), 1);
    QCOMPARE(connection.keptStatementCount(), 1);
    // Let go before the table changes, and the change goes through.
    connection.forgetKeptStatements();
    QCOMPARE(connection.keptStatementCount(), 0);
    db.exec(QStringLiteral("drop table KEPT_ROWS"));
}

QTEST_MAIN(TestKeptStatements)
#include "TestKeptStatements.moc"
