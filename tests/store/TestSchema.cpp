/*
 * Checks what the database schema and the Statement class promise to the rest of the program:
 * column defaults, increasing document numbers, the length limit of a file name, and names that
 * match in any mix of case. Each test makes its own TestDatabase, so it starts from fresh tables
 * and may rely on exact row counts and numbers. Statements run on the connection that check()
 * returns, while exec() and scalar() serve the one-line cases.
 */
#include "TestDatabase.h"

#include "connection/Connection.h"
#include "connection/Statement.h"

#include <QDate>
#include <QTest>

class TestSchema : public QObject
{
    Q_OBJECT

private slots:
    void newUserIsLoggedOff();
    void documentNumbersIncrease();
    void fileNameHoldsFiveHundredCharacters();
    void columnDefaults();
    void mixedCaseFindsTablesAndParameters();
};

void TestSchema::newUserIsLoggedOff()
{
    TestDatabase db;
    db.exec(QStringLiteral("insert into USER_REGISTRY (USER_NAME, NAME) values ('u', 'n')"));
    QCOMPARE(db.scalar(QStringLiteral("select USER_LOG_IN from USER_REGISTRY")).toInt(), 0);
    // toInt() gives 0 for NULL too, so the comparison above can't tell a stored default from a
    // missing one; this line does.
    QVERIFY(!db.scalar(QStringLiteral("select USER_LOG_IN from USER_REGISTRY")).isNull());
}

void TestSchema::documentNumbersIncrease()
{
    TestDatabase db;
    Statement insert(db.check());
    insert.setSql(QStringLiteral("insert into documents (user_name, file_name) values (:u, :f)"));
    // In a fresh database the three rows get the numbers 1, 2 and 3, so the highest is 3 for user
    // a and 2 for user b.
    for (const char *user : {"a", "b", "a"}) {
        insert.setParam(QStringLiteral("u"), QString::fromLatin1(user));
        insert.setParam(QStringLiteral("f"), QStringLiteral("x"));
        insert.execute();
    }
    Statement query(db.check());
    query.setSql(QStringLiteral("select max(id) as m from documents where user_name = :u"));
    // The SQL says :u and the column is named m; setting U and reading M shows that both are
    // looked up without regard to case.
    query.setParam(QStringLiteral("U"), QStringLiteral("a"));
    query.open();
    QCOMPARE(query.value(QStringLiteral("M")).toInt(), 3);
    query.setParam(QStringLiteral("U"), QStringLiteral("b"));
    // Opened again with a new parameter value and no close() in between; the result must be that
    // of the new value.
    query.open();
    QCOMPARE(query.value(QStringLiteral("m")).toInt(), 2);
}

void TestSchema::fileNameHoldsFiveHundredCharacters()
{
    TestDatabase db;
    const QString name(500, QChar(0x6587)); // 500 kanji: 1500 bytes of UTF-8
    Statement insert(db.check());
    insert.setSql(QStringLiteral("insert into DOCUMENTS (FILE_NAME) values (:FILE_NAME)"));
    insert.setParam(QStringLiteral("file_name"), name);
    insert.execute();
    QCOMPARE(db.scalar(QStringLiteral("select FILE_NAME from DOCUMENTS")).toString(), name);

    // 501 ASCII letters take far fewer bytes than the 500 kanji accepted above, so the limit
    // counts characters, not bytes. The parameter is replaced on the same statement, and the
    // failure must arrive as an exception.
    insert.setParam(QStringLiteral("file_name"), QString(501, QLatin1Char('x')));
    QVERIFY_THROWS_EXCEPTION(std::exception, insert.execute());
}

void TestSchema::columnDefaults()
{
    TestDatabase db;
    db.exec(QStringLiteral("insert into DOCUMENTS (FILE_NAME) values ('f')"));
    QCOMPARE(db.scalar(QStringLiteral("select SECRET from DOCUMENTS")).toString(), QStringLiteral("0"));
    QCOMPARE(db.scalar(QStringLiteral("select INOUT from DOCUMENTS")).toString(), QStringLiteral("1"));
    // This column has no default, so a row that doesn't mention it holds NULL, not an empty text.
    QVERIFY(db.scalar(QStringLiteral("select TEXT_FILE from DOCUMENTS")).isNull());
}

void TestSchema::mixedCaseFindsTablesAndParameters()
{
    TestDatabase db;
    Statement insert(db.check());
    insert.addLine(QStringLiteral("Insert Into Memo "));
    insert.addLine(QStringLiteral("(Title, Memo, User_Name, Ts) "));
    insert.addLine(QStringLiteral("Values (:Title, :Memo, :user_name, :TS)"));
    // Each parameter is set in a different case from the one it has in the SQL text.
    insert.setParam(QStringLiteral("TITLE"), QStringLiteral("題"));
    insert.setParam(QStringLiteral("memo"), QStringLiteral("本文\r\n二行目"));
    insert.setParam(QStringLiteral("USER_NAME"), QStringLiteral("u"));
    insert.setParam(QStringLiteral("ts"), QDate(2024, 2, 29));
    QCOMPARE(insert.execute(), 1);

    Statement query(db.check());
    query.setSql(QStringLiteral("select inputno,title,memo,ts from memo "));
    query.open();
    QCOMPARE(query.recordCount(), 1);
    QCOMPARE(query.value(QStringLiteral("Title")).toString(), QStringLiteral("題"));
    // Stored with CR LF, shown with the field's own line break.
    QCOMPARE(query.value(QStringLiteral("MEMO")).toString(), QStringLiteral("本文\n二行目"));
    QCOMPARE(query.value(QStringLiteral("ts")).toDate(), QDate(2024, 2, 29));
}

QTEST_MAIN(TestSchema)

#include "TestSchema.moc"
