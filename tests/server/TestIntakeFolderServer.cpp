/*
 * Lets two threads, each with its own connection, empty one folder into one server database at the
 * same time. Afterwards the counts the threads returned, the rows in the database and the files
 * moved to the subfolder must all agree with what was written.
 */
#include "ServerFixture.h"

#include "connection/Connection.h"
#include "data/intakefolder/IntakeFolder.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <latch>
#include <thread>

// Two workstations watch one folder with one database on the server: each
// file becomes one document, whoever takes it.
class TestIntakeFolderServer : public QObject
{
    Q_OBJECT

private slots:
    void twoWatchersStoreEachFileOnce();
};

void TestIntakeFolderServer::twoWatchersStoreEachFileOnce()
{
    REQUIRE_TEST_SERVER();
    ServerDatabase db;
    QTemporaryDir dir;
    constexpr int kFiles = 40;
    QSet<QByteArray> written;
    for (int i = 0; i < kFiles; ++i) {
        // Each file has contents of its own, file 3 for example 1003 times the digit 3, so the set
        // holds 40 entries and a mixed-up or damaged file shows.
        const QByteArray bytes = QByteArray::number(i).repeated(1000 + i);
        QFile file(dir.filePath(QStringLiteral("scan%1.pdf").arg(i, 3, 10, QLatin1Char('0'))));
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
        written.insert(bytes);
    }

    // Each workstation on its own thread with its own attachment, as two
    // machines would be; both start together.
    const ConnectionParams params = db.check().params();
    // Holds each thread until both have connected, so that they really compete for the same files.
    std::latch start(2);
    std::atomic<int> failures{0};
    // Each thread adds to its own element and the sum is read after both joins, so no atomic is
    // needed.
    int taken[2] = {0, 0};
    auto watch = [&](int n) {
        try {
            Connection connection(QStringLiteral("WS%1").arg(n));
            connection.params() = params;
            connection.open();
            IntakeFolder folder(connection, dir.path(), QStringLiteral("ws%1").arg(n), QStringLiteral("user%1").arg(n),
                                {QStringLiteral("複合機")});
            start.arrive_and_wait();
            // Until the folder is empty, and one look more.
            for (int pass = 0; pass < 200; ++pass) {
                taken[n] += int(folder.scanOnce().size());
                // At least four passes are made even when the folder is already empty, and 200 is
                // the limit if it never becomes so.
                if (QDir(dir.path()).entryList(QDir::Files).isEmpty() && pass > 2)
                    break;
            }
        } catch (...) {
            // An exception leaving a thread's function would end the program, so it is counted
            // here and checked after the joins.
            ++failures;
        }
    };
    std::thread first(watch, 0);
    std::thread second(watch, 1);
    first.join();
    second.join();
    QCOMPARE(failures.load(), 0);

    // A file taken by both would push the sum above 40, and a lost one would leave it below.
    QCOMPARE(taken[0] + taken[1], kFiles);
    QCOMPARE(db.scalar(QStringLiteral("select count(*) from DOCUMENTS")).toInt(), kFiles);
    QCOMPARE(db.scalar(QStringLiteral("select count(distinct FILE_NAME) from DOCUMENTS")).toInt(), kFiles);
    QCOMPARE(db.scalar(QStringLiteral("select count(*) from KEY_WORDS")).toInt(), kFiles);
    QCOMPARE(db.scalar(QStringLiteral("select count(*) from DOCUMENT_HASHES")).toInt(), kFiles);
    const QStringList stored = QDir(dir.filePath(QStringLiteral("登録済み"))).entryList(QDir::Files);
    QCOMPARE(stored.size(), kFiles);
    QSet<QByteArray> moved;
    for (const QString &name : stored) {
        QFile file(QDir(dir.filePath(QStringLiteral("登録済み"))).filePath(name));
        QVERIFY(file.open(QIODevice::ReadOnly));
        moved.insert(file.readAll());
    }
    // Compares contents instead of names, so the moved files may have been renamed but not
    // altered.
    QCOMPARE(moved, written);
    QVERIFY(!QDir(dir.filePath(QStringLiteral("登録できません"))).exists());
    qInfo("taken by the first workstation: %d, by the second: %d", taken[0], taken[1]);
}

QTEST_MAIN(TestIntakeFolderServer)
#include "TestIntakeFolderServer.moc"
