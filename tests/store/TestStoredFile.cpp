/*
 * Checks reading a stored document back out of the database through StoredFile: its name, size and
 * bytes, a cancelled write, a row without bytes and a number that has no row. Each test inserts
 * its row with insertDocument, which returns the new number, and opens a StoredFile for that
 * number on the same check connection. Target files go into a temporary folder that disappears
 * with the test.
 */
#include "TestDatabase.h"

#include "connection/Connection.h"
#include "connection/Statement.h"
#include "core/ReplacingFile.h"
#include "store/StoredFile.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class TestStoredFile : public QObject
{
    Q_OBJECT

private slots:
    void readsNameSizeAndBytes();
    void cancelLeavesEarlierFile();
    void rowWithoutBytes();
    void unknownNumberFindsNothing();

private:
    // A document row; data is left NULL when empty.
    static int insertDocument(TestDatabase &db, const QString &fileName, const QByteArray &data);
    static QByteArray sampleBytes(int size);
};

int TestStoredFile::insertDocument(TestDatabase &db, const QString &fileName, const QByteArray &data)
{
    Statement insert(db.check());
    insert.setSql(QStringLiteral("insert into DOCUMENTS (FILE_NAME, USER_NAME, DATA_FILE) "
                                 "values (:FILE_NAME, 'tanaka', :DATA_FILE)"));
    insert.setParam(QStringLiteral("FILE_NAME"), fileName);
    // An invalid QVariant is bound as NULL, which gives rowWithoutBytes a row with a name but no
    // data.
    insert.setParam(QStringLiteral("DATA_FILE"), data.isEmpty() ? QVariant() : QVariant(data));
    insert.execute();
    // Numbers increase and nothing else writes to this test's database, so the highest one belongs
    // to the row just inserted.
    return db.scalar(QStringLiteral("select max(ID) from DOCUMENTS")).toInt();
}

// The i / 256 term shifts each block of 256 bytes by one against the block before: byte 0 is 0,
// byte 256 is (1792 + 1) & 0xff = 1. Neighbouring blocks differ, so a piece that is lost, repeated
// or out of place shows up in a comparison.
QByteArray TestStoredFile::sampleBytes(int size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        bytes[i] = char((i * 7 + i / 256) & 0xff);
    return bytes;
}

// More than one segment, so the read goes on past the first piece.
void TestStoredFile::readsNameSizeAndBytes()
{
    TestDatabase db;
    const QByteArray bytes = sampleBytes(70000);
    const int id = insertDocument(db, QStringLiteral("議事録.doc"), bytes);
    QTemporaryDir folder;
    const QString target = folder.path() + QStringLiteral("/out.doc");
    {
        // The inner scope ends the StoredFile before the written file is opened and compared.
        StoredFile stored(db.check(), id);
        QVERIFY(stored.hasBytes());
        QCOMPARE(stored.size(), qint64(bytes.size()));
        QCOMPARE(stored.fileName(), QStringLiteral("議事録.doc"));
        QVERIFY(stored.writeTo(target));
    }
    QFile written(target);
    QVERIFY(written.open(QIODevice::ReadOnly));
    QVERIFY(written.readAll() == bytes);
}

void TestStoredFile::cancelLeavesEarlierFile()
{
    TestDatabase db;
    const int id = insertDocument(db, QStringLiteral("a.bin"), sampleBytes(70000));
    QTemporaryDir folder;
    const QString target = folder.path() + QStringLiteral("/a.bin");
    {
        // Leaving this scope closes the file, so its content is on disk before writeTo meets it.
        QFile earlier(target);
        QVERIFY(earlier.open(QIODevice::WriteOnly));
        earlier.write("earlier");
    }
    StoredFile stored(db.check(), id);
    // The callback refuses to go on at its first report. writeTo must then return false and leave
    // the target with its old content, not a partial one.
    QVERIFY(!stored.writeTo(target, ReplacingFile::Links::Follow, [](qint64) { return false; }));
    QFile kept(target);
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), QByteArray("earlier"));
}

void TestStoredFile::rowWithoutBytes()
{
    TestDatabase db;
    const int id = insertDocument(db, QStringLiteral("empty.txt"), QByteArray());
    const StoredFile stored(db.check(), id);
    QVERIFY(!stored.hasBytes());
    QCOMPARE(stored.fileName(), QStringLiteral("empty.txt"));
}

void TestStoredFile::unknownNumberFindsNothing()
{
    TestDatabase db;
    // The database is fresh and has no documents, so any number would do. A missing row is no
    // error here: the object is built, with no bytes and an empty name.
    const StoredFile stored(db.check(), 12345);
    QVERIFY(!stored.hasBytes());
    QVERIFY(stored.fileName().isEmpty());
}

QTEST_MAIN(TestStoredFile)

#include "TestStoredFile.moc"
