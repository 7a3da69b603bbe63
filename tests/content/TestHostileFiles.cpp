/*
 * Feeds harmful files, and readers that hang or outgrow their memory, to the extraction child and
 * checks that the damage ends there. Files go in through the database, as bytes or as a path, and
 * come back as a state with a reason, or as a picture that is null on failure. Nearly every test
 * then reads a good file by the same route, which shows that the failure left nothing broken
 * behind. The child program is a process-wide setting, so the test that swaps it has to put it
 * back.
 */
#include "ContentFiles.h"
#include "ContentFixture.h"
#include "TestDatabase.h"

#include "content/ContentExtraction.h"
#include "content/ContentIndex.h"
#include "content/ContentQueries.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using ContentExtraction::State;

// Files made to hurt a reader end as "failed" for that document alone:
// the test process (the program's stand-in) goes on, and the next
// document is read as usual.
class TestHostileFiles : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { ContentExtraction::setProgram(QStringLiteral(FUMIKURA_EXTRACT)); }

    void hostileFileFailsAloneAndTheNextIsRead_data();
    void hostileFileFailsAloneAndTheNextIsRead();
    void childOverItsTimeIsStopped();
    void childOverItsMemoryIsStopped();
    void previewOfHostileFilesIsNoPicture_data();
    void previewOfHostileFilesIsNoPicture();
};

// An empty reasonPart means that only the failure is checked, not its wording.
void TestHostileFiles::hostileFileFailsAloneAndTheNextIsRead_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("reasonPart");

    const QByteArray goodPdf = ContentFiles::pdf({QStringLiteral("正常な文書の本文")});
    QTest::newRow("zip bomb") << ContentFiles::zipBomb() << QStringLiteral("bomb.docx") << QStringLiteral("larger than");
    QTest::newRow("XML entity bomb") << ContentFiles::entityBomb() << QStringLiteral("lol.docx") << QStringLiteral("document type declaration");
    // A PDF keeps its cross-reference table and trailer at the end, so the first third lacks what
    // a reader needs to find the objects.
    QTest::newRow("truncated PDF") << goodPdf.left(goodPdf.size() / 3) << QStringLiteral("cut.pdf") << QString();
    QTest::newRow("malformed PDF") << ContentFiles::malformedPdf() << QStringLiteral("bad.pdf") << QString();
    QTest::newRow("50000x50000 image") << ContentFiles::hugePng() << QStringLiteral("huge.png") << QStringLiteral("too large");
}

// Both documents are stored before either is read, so the good one is already there when the bad
// one fails.
void TestHostileFiles::hostileFileFailsAloneAndTheNextIsRead()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, fileName);
    QFETCH(QString, reasonPart);
    TestDatabase db;
    Connection &connection = db.check();
    const int bad = storeDocument(connection, bytes, fileName);
    const int good = storeDocument(connection, ContentFiles::docx({QStringLiteral("無害な議事録")}), QStringLiteral("good.docx"));

    const State state = ContentIndex::extractDocument(connection, bad);
    QString reason;
    QCOMPARE(state, State::Failed);
    // The state returned and the state kept in the database must agree; the reason is read from
    // the database, where it was saved with the failure.
    QCOMPARE(ContentIndex::state(connection, bad, &reason), state);
    if (!reasonPart.isEmpty())
        QVERIFY2(reason.contains(reasonPart), qPrintable(reason));

    QCOMPARE(ContentIndex::extractDocument(connection, good), State::Text);
    // The word searched for stands only in the good document, so one hit proves its text was
    // indexed and that the failed one added nothing.
    const auto found = ContentQueries::search(connection, QStringLiteral("無害"));
    QCOMPARE(found.hits.size(), 1);
    QCOMPARE(found.hits.at(0).id, good);
    // The failed one is counted as failed, not waiting.
    const ContentIndex::Counts counts = ContentIndex::counts(connection);
    QCOMPARE(counts.waiting, 0);
    QCOMPARE(counts.failed, 1);
}

// Replaces the reader with a script that sleeps 600 s under a limit of 1 s, so only the limit can
// end it in time.
void TestHostileFiles::childOverItsTimeIsStopped()
{
    // A reader that never ends, standing in for a file that makes one hang.
    QTemporaryDir dir;
    const QString hang = dir.filePath(QStringLiteral("hang.sh"));
    QFile script(hang);
    QVERIFY(script.open(QIODevice::WriteOnly));
    // With exec the shell turns into the sleep itself, so stopping the child leaves no second
    // process behind.
    script.write("#!/bin/sh\nexec sleep 600\n");
    // Closed before it is run: this writes out the buffer, and Linux refuses to execute a file
    // still open for writing.
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::ExeOwner);
    ContentExtraction::setProgram(hang);
    ContentExtraction::Limits limits;
    limits.seconds = 1;
    const auto extracted = ContentExtraction::extractBytes("anything", QStringLiteral("a.txt"), limits);
    // Put back before the checks, because a failing check returns from the function at once and
    // would leave the sleeping script to the tests that follow.
    ContentExtraction::setProgram(QStringLiteral(FUMIKURA_EXTRACT));
    QCOMPARE(extracted.state, State::Failed);
    QVERIFY2(extracted.reason.contains(QLatin1String("longer than 1 s")), qPrintable(extracted.reason));
}

void TestHostileFiles::childOverItsMemoryIsStopped()
{
    // 40 MB of UTF-8 text needs far more than 128 MB to decode and hold.
    QByteArray text;
    text.reserve(40 * 1024 * 1024);
    // Each line is 8 characters of 3 bytes plus 12 of one byte, 36 bytes in all. The loop ends
    // after 1165085 lines, 20 bytes past 40 MB.
    while (text.size() < 40 * 1024 * 1024)
        text += "長い行のテキスト 0123456789\n";
    ContentExtraction::Limits limits;
    limits.memoryBytes = qint64(128) * 1024 * 1024;
    const auto extracted = ContentExtraction::extractBytes(text, QStringLiteral("big.txt"), limits);
    QCOMPARE(extracted.state, State::Failed);
    // No partial text is handed on with the failure.
    QVERIFY(extracted.text.isEmpty());
    // Under the same limit a small text is read: the limit stopped the
    // large one, not the child as such.
    const auto small = ContentExtraction::extractBytes(text.left(64 * 1024), QStringLiteral("small.txt"), limits);
    // 64 KB is 1820 lines and 16 bytes, so the sample ends one byte into a character. That cut
    // still has to count as text.
    QCOMPARE(small.state, State::Text);
}

void TestHostileFiles::previewOfHostileFilesIsNoPicture_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("fileName");
    QTest::newRow("50000x50000 image") << ContentFiles::hugePng() << QStringLiteral("huge.png");
    QTest::newRow("malformed PDF") << ContentFiles::malformedPdf() << QStringLiteral("bad.pdf");
}

// Rendering takes another path than text extraction, so it needs its own proof that a bad file
// yields a null picture and the next one is drawn.
void TestHostileFiles::previewOfHostileFilesIsNoPicture()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, fileName);
    QTemporaryDir dir;
    // The path has no extension, like a stored copy; the document's name is passed separately.
    QFile file(dir.filePath(QStringLiteral("stored")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.close();
    const auto rendered = ContentExtraction::renderFile(file.fileName(), fileName, 0, QSize(300, 400));
    QVERIFY(rendered.image.isNull());
    // A good file still renders afterwards.
    QFile good(dir.filePath(QStringLiteral("good")));
    QVERIFY(good.open(QIODevice::WriteOnly));
    good.write(ContentFiles::pdf({QStringLiteral("表紙"), QStringLiteral("二頁目")}));
    good.close();
    // Pages count from 0, so 1 asks for the second page.
    const auto picture = ContentExtraction::renderFile(good.fileName(), QStringLiteral("good.pdf"), 1, QSize(300, 400));
    QVERIFY(!picture.image.isNull());
    QCOMPARE(picture.pageCount, 2);
    // The size passed is a box to fit into, not an exact size.
    QVERIFY(picture.image.width() <= 300 && picture.image.height() <= 400);
}

QTEST_MAIN(TestHostileFiles)
#include "TestHostileFiles.moc"
