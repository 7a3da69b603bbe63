/*
 * Calls the registration statements directly on a test connection and reads the tables back to see
 * what they did. A test writes a small file, has intakeFile store it and uses the number it
 * returns for the keyword, text and lookup calls that follow. Failures arrive as exceptions,
 * FileError for the file and DatabaseError for a missing row, while storeText reports by its count
 * of rows.
 */
#include "TestDatabase.h"

#include "connection/Connection.h"
#include "core/AppError.h"
#include "data/registration/RegistrationQueries.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include "CheckQuery.h"
#include <QTemporaryDir>
#include <QTest>

using namespace RegistrationQueries;

// The statements without any window, as a tool or a benchmark calls them.
class TestRegistrationQueries : public QObject
{
    Q_OBJECT

private slots:
    void fileOwnName_data();
    void fileOwnName();
    void intakeStoresAndReturnsTheNewNumber();
    void latestNumberIsPerUser();
    void unreadableFileStoresNothing_data();
    void unreadableFileStoresNothing();
    void keywordsAndTextRoundTrip();

private:
    // The connection belongs to db, so the reference is good only while db lives.
    static Connection &mainConnection(TestDatabase &db) { return db.check(); }
    static QString write(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes);
};

// Returns the full path, or an empty one if the file cannot be created. The file is closed on
// return, so its bytes are on hand for the statement that reads it next.
QString TestRegistrationQueries::write(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes)
{
    const QString path = dir.path() + QLatin1Char('/') + name;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    file.write(bytes);
    return path;
}

void TestRegistrationQueries::fileOwnName_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("name");
    // QtTest turns these plain literals into QString to fit the columns.
    QTest::newRow("plain") << "/home/u/doc.pdf" << "doc.pdf";
    QTest::newRow("no folder") << "doc.pdf" << "doc.pdf";
    // Backslash and colon are ordinary name characters on this platform.
    QTest::newRow("backslash and colon") << "/tmp/a\\b:c.txt" << "a\\b:c.txt";
    QTest::newRow("no extension") << "/tmp/README" << "README";
}

void TestRegistrationQueries::fileOwnName()
{
    QFETCH(QString, path);
    QFETCH(QString, name);
    QCOMPARE(RegistrationQueries::fileOwnName(path), name);
}

void TestRegistrationQueries::intakeStoresAndReturnsTheNewNumber()
{
    TestDatabase db;
    QTemporaryDir dir;
    QByteArray bytes;
    // 7 is odd, so i * 7 % 256 goes through all 256 byte values, zero included, before it repeats:
    // 0, 7, 14 and so on. Treating the data as text would damage it. 70000 bytes are also more
    // than the 65535 that one Firebird blob segment can hold.
    for (int i = 0; i < 70000; ++i)
        bytes.append(char(i * 7 % 256));
    const QString path = write(dir, QStringLiteral("Ⅳ報告.bin"), bytes);

    const int first = intakeFile(mainConnection(db), path, QStringLiteral("hanako"));
    // The same file a second time is simply stored again under a higher number; intakeFile does
    // not refuse duplicates as the intake folder does.
    const int second = intakeFile(mainConnection(db), path, QStringLiteral("hanako"));
    QVERIFY(second > first);

    CheckQuery query(db.check());
    QVERIFY(query.exec(QStringLiteral("select data_file, file_name, address_of_file, user_name, data_code, "
                                      "registered_date, ts from documents where id = %1")
                           .arg(first)));
    QVERIFY(query.next());
    QCOMPARE(query.value(0).toByteArray(), bytes);
    // The Roman numeral is replaced by a full-width question mark in the name, while the path in
    // the next column keeps it.
    QCOMPARE(query.value(1).toString(), QStringLiteral("？報告.bin"));
    QCOMPARE(query.value(2).toString(), path);
    QCOMPARE(query.value(3).toString(), QStringLiteral("hanako"));
    QCOMPARE(query.value(4).toString(), QStringLiteral("code"));
    QCOMPARE(query.value(5).toDate(), QDate::currentDate());
    QCOMPARE(query.value(6).toDate(), QDate::currentDate());
}

void TestRegistrationQueries::latestNumberIsPerUser()
{
    TestDatabase db;
    QTemporaryDir dir;
    const QString path = write(dir, QStringLiteral("a.txt"), "a");
    const int mine = intakeFile(mainConnection(db), path, QStringLiteral("taro"));
    const int theirs = intakeFile(mainConnection(db), path, QStringLiteral("jiro"));
    QVERIFY(theirs > mine);
    // jiro's document is the newer one, so a maximum taken over all users would give the wrong
    // number here.
    QCOMPARE(latestDocumentNumber(mainConnection(db), QStringLiteral("taro")), mine);
    // A user without documents is an error, not number 0.
    QVERIFY_THROWS_EXCEPTION(DatabaseError, latestDocumentNumber(mainConnection(db), QStringLiteral("nobody")));
}

void TestRegistrationQueries::unreadableFileStoresNothing_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("missing") << QStringLiteral("missing.pdf");
    // Opens, then its first read fails: the blob is begun and must go.
    QTest::newRow("read fails") << QStringLiteral("/proc/self/mem");
}

void TestRegistrationQueries::unreadableFileStoresNothing()
{
    QFETCH(QString, path);
    TestDatabase db;
    QTemporaryDir dir;
    // filePath returns an absolute path unchanged, so the /proc row stays as it is and the missing
    // file is looked for in the temporary directory.
    const QString fullPath = QDir(dir.path()).filePath(path);
    try {
        // QFAIL is reached only if nothing was thrown. An exception other than FileError is not
        // caught here and fails the test too.
        storeFile(mainConnection(db), fullPath, QStringLiteral("taro"));
        QFAIL("an unreadable file was stored");
    } catch (const FileError &error) {
        QVERIFY2(error.text().contains(fullPath), qPrintable(error.text()));
    }
    // A blob already begun must not leave a document row behind.
    QCOMPARE(db.scalar(QStringLiteral("select count(*) from documents")).toInt(), 0);
    // The connection goes on working.
    const int id = intakeFile(mainConnection(db), write(dir, QStringLiteral("b.txt"), "b"), QStringLiteral("taro"));
    QCOMPARE(db.scalar(QStringLiteral("select data_file from documents where id = %1").arg(id)).toByteArray(),
             QByteArray("b"));
}

void TestRegistrationQueries::keywordsAndTextRoundTrip()
{
    TestDatabase db;
    QTemporaryDir dir;
    const int id = intakeFile(mainConnection(db), write(dir, QStringLiteral("t.txt"), "x"), QStringLiteral("taro"));

    // A leap day far from today: the date given must be stored, not the current one.
    insertKeyword(mainConnection(db), id, QStringLiteral("見積"), QStringLiteral("taro"), QDate(2004, 2, 29));
    // The table holds this one keyword, so the maximum is its number; deleting goes by that number
    // and not by the document's.
    const int keywordNo = db.scalar(QStringLiteral("select max(keyword_no) from key_words")).toInt();
    QCOMPARE(db.scalar(QStringLiteral("select ts from key_words")).toDate(), QDate(2004, 2, 29));
    deleteKeyword(mainConnection(db), keywordNo);
    QCOMPARE(db.scalar(QStringLiteral("select count(*) from key_words")).toInt(), 0);

    // A document without text reads as an empty string and does not throw.
    QCOMPARE(storedText(mainConnection(db), id), QString());
    const QString text = QStringLiteral("一行目\n二行目\n");
    // The result is the number of documents changed: 1 for this one, and 0 for id + 100 below,
    // which belongs to no document.
    QCOMPARE(storeText(mainConnection(db), id, text), 1);
    QCOMPARE(storedText(mainConnection(db), id), text);
    QCOMPARE(storeText(mainConnection(db), id + 100, text), 0);
}

QTEST_MAIN(TestRegistrationQueries)

#include "TestRegistrationQueries.moc"
