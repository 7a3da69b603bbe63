/*
 * Checks that a blob written in pieces by BlobStatement and read in pieces by BlobQuery keeps its
 * bytes, and that failed or abandoned work leaves no row. Each test makes its own TestDatabase, so
 * counts and selects without a condition see only that test's rows. store() inserts one row named
 * doc and readBack() fetches it by that name; the round trip also compares the result with a
 * whole-value read through db.scalar().
 */
#include "TestDatabase.h"

#include "connection/BlobQuery.h"
#include "connection/BlobStatement.h"
#include "connection/Connection.h"
#include "core/AppError.h"

#include <QDate>
#include <QTest>

// Blobs written and read in segments, beside the whole-value reads of
// Statement on the same connection.
class TestBlobStreams : public QObject
{
    Q_OBJECT

private slots:
    void roundTripAcrossSegmentEdges_data();
    void roundTripAcrossSegmentEdges();
    void parametersOfEveryKindReachTheRow();
    void nothingIsStoredUnlessExecuted();
    void errorsCarryTheClientText_data();
    void errorsCarryTheClientText();

private:
    static const QString kInsert;
    static ParameterValues row(const QString &fileName);
    static void store(TestDatabase &db, const QByteArray &bytes, qsizetype piece);
    static QByteArray readBack(TestDatabase &db, const QString &fileName, qint64 *size = nullptr);
};

// The values for :f, :u and :d come from row(). :data is the blob, and its name goes to execute()
// separately.
const QString TestBlobStreams::kInsert = QStringLiteral(
    "insert into documents (file_name, user_name, registered_date, data_file) values (:f, :u, :d, :data)");

ParameterValues TestBlobStreams::row(const QString &fileName)
{
    ParameterValues params;
    params.set(QStringLiteral("f"), fileName);
    params.set(QStringLiteral("u"), QStringLiteral("taro"));
    params.set(QStringLiteral("d"), QDate(2004, 2, 29));
    return params;
}

// Empty bytes never enter the loop, so execute() runs without any write() and must still store an
// empty blob.
void TestBlobStreams::store(TestDatabase &db, const QByteArray &bytes, qsizetype piece)
{
    BlobStatement insert(db.check());
    // The last piece is cut to what is left: 300001 bytes in pieces of 200000 become writes of
    // 200000 and 100001.
    for (qsizetype at = 0; at < bytes.size(); at += piece)
        insert.write(bytes.constData() + at, std::min(piece, bytes.size() - at));
    // DATA in capitals against :data in the statement also checks that the blob parameter is
    // matched without regard to case.
    insert.execute(kInsert, row(QStringLiteral("doc")), QStringLiteral("DATA"));
}

QByteArray TestBlobStreams::readBack(TestDatabase &db, const QString &fileName, qint64 *size)
{
    ParameterValues params;
    // F against :f, and the two spellings of DATA_FILE below, check that names match in either
    // case.
    params.set(QStringLiteral("F"), fileName);
    BlobQuery query(db.check(), QStringLiteral("select data_file, file_name from documents where file_name = :f"),
                    params);
    // The size is asked for before the first read, so it cannot come from counting the bytes
    // delivered.
    if (size)
        *size = query.blobSize(QStringLiteral("DATA_FILE"));
    QByteArray bytes;
    // The callback may run once per segment, so it appends and never assigns.
    query.readBlob(QStringLiteral("data_file"), [&](const char *data, qsizetype n) { bytes.append(data, n); });
    return bytes;
}

void TestBlobStreams::roundTripAcrossSegmentEdges_data()
{
    QTest::addColumn<int>("bytes");
    QTest::addColumn<int>("piece");
    QTest::newRow("empty") << 0 << 1024;
    QTest::newRow("one byte") << 1 << 1024;
    // A segment length is a 16-bit number, so 65535 bytes is the most one segment can carry. The
    // next row, at 65536, needs a second segment for its last byte.
    QTest::newRow("one whole segment") << 65535 << 65535;
    QTest::newRow("a segment and a byte") << 65536 << 65536;
    QTest::newRow("pieces larger than a segment") << 300001 << 200000;
    QTest::newRow("small pieces") << 70000 << 999;
}

void TestBlobStreams::roundTripAcrossSegmentEdges()
{
    QFETCH(int, bytes);
    QFETCH(int, piece);
    TestDatabase db;
    QByteArray data(bytes, Qt::Uninitialized);
    // The i / 251 term keeps the pattern from repeating every 256 bytes: byte 0 is 0 but byte 256
    // is 1. A lost, doubled or swapped segment therefore shows up in the comparison.
    for (int i = 0; i < bytes; ++i)
        data[i] = char((i * 131 + i / 251) & 0xff);
    store(db, data, piece);
    // Starts at -1 so that a size never filled in cannot pass for the empty blob's 0.
    qint64 size = -1;
    QVERIFY(readBack(db, QStringLiteral("doc"), &size) == data);
    QCOMPARE(size, qint64(bytes));
    // A whole-value read sees the same bytes.
    QVERIFY(db.scalar(QStringLiteral("select data_file from documents")).toByteArray() == data);
}

void TestBlobStreams::parametersOfEveryKindReachTheRow()
{
    TestDatabase db;
    ParameterValues params = row(QStringLiteral("議事録 ①.txt"));
    // Replaces the user name that row() set; an invalid QVariant has to arrive as NULL, not as an
    // empty text.
    params.set(QStringLiteral("u"), QVariant()); // NULL
    {
        BlobStatement insert(db.check());
        insert.write("x", 1);
        insert.execute(kInsert, params, QStringLiteral("data"));
    }
    QCOMPARE(db.scalar(QStringLiteral("select file_name from documents")).toString(), QStringLiteral("議事録 ①.txt"));
    QVERIFY(db.scalar(QStringLiteral("select user_name from documents")).isNull());
    QCOMPARE(db.scalar(QStringLiteral("select registered_date from documents")).toDate(), QDate(2004, 2, 29));

    // Reads the generated key back so that the next query can bind a number instead of a text.
    const int id = db.scalar(QStringLiteral("select id from documents")).toInt();
    ParameterValues byNumber;
    byNumber.set(QStringLiteral("id"), id);
    BlobQuery query(db.check(), QStringLiteral("select data_file, file_name from documents where id = :ID"), byNumber);
    QVERIFY(query.found());
    QCOMPARE(query.text(QStringLiteral("FILE_NAME")), QStringLiteral("議事録 ①.txt"));
    // Only one row exists, so id + 1 matches nothing.
    byNumber.set(QStringLiteral("id"), id + 1);
    BlobQuery none(db.check(), QStringLiteral("select data_file, file_name from documents where id = :ID"), byNumber);
    QVERIFY(!none.found());
    // Without a row the getters give 0 and an empty string instead of throwing, so callers have to
    // ask found() to tell this from an empty document.
    QCOMPARE(none.blobSize(QStringLiteral("DATA_FILE")), qint64(0));
    QCOMPARE(none.text(QStringLiteral("FILE_NAME")), QString());
}

void TestBlobStreams::nothingIsStoredUnlessExecuted()
{
    TestDatabase db;
    {
        BlobStatement insert(db.check());
        // The bytes are written but execute() is never called; leaving the scope must drop them.
        insert.write("abandoned", 9);
    }
    QCOMPARE(db.scalar(QStringLiteral("select count(*) from documents")).toInt(), 0);
    // A statement the database refuses stores nothing either.
    try {
        BlobStatement insert(db.check());
        insert.write("refused", 7);
        insert.execute(QStringLiteral("insert into documents (no_such_column, data_file) values (:f, :data)"),
                       row(QStringLiteral("doc")), QStringLiteral("data"));
        // QFAIL records the failure and leaves the test; it is reached only if execute() did not
        // throw.
        QFAIL("a statement with an unknown column ran");
    } catch (const DatabaseError &) {
    }
    QCOMPARE(db.scalar(QStringLiteral("select count(*) from documents")).toInt(), 0);
    // The connection goes on working after both.
    store(db, "kept", 4);
    QCOMPARE(readBack(db, QStringLiteral("doc")), QByteArray("kept"));
}

// Each row names a statement, the column to ask for and a word the error must contain. The last
// two rows are valid SQL that fails only because of the column asked for.
void TestBlobStreams::errorsCarryTheClientText_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("expected");
    QTest::newRow("unknown table") << "select data_file from no_such_table" << "DATA_FILE" << "NO_SUCH_TABLE";
    QTest::newRow("missing parameter") << "select data_file from documents where id = :missing" << "DATA_FILE"
                                       << "MISSING";
    QTest::newRow("unknown column name") << "select data_file from documents" << "OTHER" << "OTHER";
    QTest::newRow("not a blob") << "select file_name from documents" << "FILE_NAME" << "FILE_NAME";
}

void TestBlobStreams::errorsCarryTheClientText()
{
    QFETCH(QString, sql);
    QFETCH(QString, column);
    QFETCH(QString, expected);
    TestDatabase db;
    store(db, "data", 4);
    try {
        BlobQuery query(db.check(), sql, ParameterValues());
        // Some rows may already fail in the constructor and others only here, so both calls sit
        // inside the try.
        query.blobSize(column);
        QFAIL("the query was accepted");
    } catch (const DatabaseError &error) {
        QVERIFY2(error.text().contains(expected, Qt::CaseInsensitive), qPrintable(error.text()));
    }
    // The row stored before the error must still be readable on the same connection.
    QCOMPARE(readBack(db, QStringLiteral("doc")), QByteArray("data"));
}

QTEST_MAIN(TestBlobStreams)

#include "TestBlobStreams.moc"
