/*
 * Checks that text extraction runs behind intake and leaves the right state in the database. One
 * test takes files in through the real window and waits for the background reader, another checks
 * which documents are picked for extraction, and the last starts a second main window to see that
 * waiting documents are taken up. The background reader is a single shared instance, so tests that
 * use it watch its signal, wait until it is idle and only then look at the results.
 */
#include "ContentFiles.h"
#include "RegistrationFixture.h"

#include "connection/Connection.h"
#include "content/BackgroundExtraction.h"
#include "content/ContentExtraction.h"
#include "content/ContentIndex.h"
#include "content/ContentQueries.h"
#include "app/Session.h"
#include "app/TMainForm.h"
#include "registration/TRegistrationForm.h"

#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using ContentExtraction::State;

// Intake stores the file and opens its window at once; the text is read
// after, off the window's thread.
class TestBackgroundExtraction : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this once before the tests, so the extraction program is known before any file
    // is read.
    void initTestCase() { ContentExtraction::setProgram(QStringLiteral(FUMIKURA_EXTRACT)); }

    void intakeQueuesTextThatIsFoundAfterwards_data();
    void intakeQueuesTextThatIsFoundAfterwards();
    void waitingDocumentsAreWhatExtractTakes();
    void nextStartReadsWhatWasLeftWaiting();
};

// One file that can be read and one that must be refused. The bomb is named as a DOCX, so it goes
// the same way as the real one and has to end as Failed, not hang the reader.
void TestBackgroundExtraction::intakeQueuesTextThatIsFoundAfterwards_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<int>("state");
    QTest::newRow("docx") << ContentFiles::docx({QStringLiteral("来期の採用計画について")}) << QStringLiteral("採用.docx") << int(State::Text);
    QTest::newRow("zip bomb") << ContentFiles::zipBomb() << QStringLiteral("bomb.docx") << int(State::Failed);
}

void TestBackgroundExtraction::intakeQueuesTextThatIsFoundAfterwards()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, fileName);
    QFETCH(int, state);
    LoggedOnApp app;
    // Set up before intake, since extraction may finish at once and a later spy would miss the
    // signal.
    QSignalSpy done(&BackgroundExtraction::instance(), &BackgroundExtraction::extracted);
    TRegistrationForm *form = app.intake(app.writeFile(fileName, bytes));
    QVERIFY(form);
    // Intake has just stored the document, so the highest ID is its own.
    const int id = app.value(QStringLiteral("select max(ID) from DOCUMENTS")).toInt();
    // Marked before the window opened: waiting, or already read.
    QVERIFY(app.count(QStringLiteral("select count(*) from DOCUMENT_CONTENT where ID = %1").arg(id)) == 1);

    QVERIFY(BackgroundExtraction::instance().waitUntilIdle(120000));
    // The signal may still be on its way when the reader is idle, so this keeps the event loop
    // running until it arrives. Exactly one is expected for one file.
    QTRY_COMPARE(done.size(), 1);
    QCOMPARE(done.at(0).at(0).toInt(), id);
    QCOMPARE(done.at(0).at(1).toInt(), state);
    QCOMPARE(ContentIndex::state(app.db.check(), id), State(state));
    // The word is only in the DOCX, so the search must give one hit there and none for the failed
    // file.
    const auto found = ContentQueries::search(app.db.check(), QStringLiteral("採用計画"));
    QCOMPARE(found.hits.size(), state == int(State::Text) ? 1 : 0);
}

void TestBackgroundExtraction::waitingDocumentsAreWhatExtractTakes()
{
    LoggedOnApp app;
    Connection &connection = app.db.check();
    const int a = app.addDocument(QStringLiteral("a.txt"), QByteArray("first"));
    const int b = app.addDocument(QStringLiteral("b.txt"), QByteArray("second"));
    const int c = app.addDocument(QStringLiteral("c.txt"), QByteArray("third"));
    // One document in each state: a is read, b has failed and c is waiting.
    ContentIndex::store(connection, {{a, State::Text, QStringLiteral("first"), {}},
                                     {b, State::Failed, QString(), QStringLiteral("broken")}});
    ContentIndex::markWaiting(connection, c);
    // Without the last flag only the waiting document is chosen. With it the failed one is tried
    // again too, in order of ID, while the one already read is left out both times.
    QCOMPARE(ContentIndex::toExtract(connection, 0, 100, false), QList<int>{c});
    QCOMPARE(ContentIndex::toExtract(connection, 0, 100, true), (QList<int>{b, c}));
    const ContentIndex::Counts counts = ContentIndex::counts(connection);
    QCOMPARE(counts.text, 1);
    QCOMPARE(counts.failed, 1);
    QCOMPARE(counts.waiting, 1);
}

void TestBackgroundExtraction::nextStartReadsWhatWasLeftWaiting()
{
    LoggedOnApp app;
    Connection &connection = app.db.check();
    // Stored and marked as intake does, but the program ended before the
    // extraction thread got to it.
    const int id = app.addDocument(QStringLiteral("memo.docx"), ContentFiles::docx({QStringLiteral("棚卸しの手順書")}));
    ContentIndex::markWaiting(connection, id);
    QCOMPARE(ContentIndex::state(connection, id), State::Waiting);

    // The next start: a main window connects to the same database.
    QSignalSpy done(&BackgroundExtraction::instance(), &BackgroundExtraction::extracted);
    TMainForm next;
    next.findChild<QPushButton *>(QStringLiteral("ConnectButton"))->click();
    // Checked first, so that a failed connection is not mistaken for a failed extraction.
    QVERIFY(next.session().mainConnection().isOpen());
    QVERIFY(BackgroundExtraction::instance().waitUntilIdle(120000));
    QTRY_COMPARE(done.size(), 1);
    QCOMPARE(done.at(0).at(0).toInt(), id);
    QCOMPARE(ContentIndex::state(connection, id), State::Text);
    // The state alone would not show that the text was stored, so a word from the document is
    // searched for as well.
    QCOMPARE(ContentQueries::search(connection, QStringLiteral("手順書")).hits.size(), 1);
}

QTEST_MAIN(TestBackgroundExtraction)
#include "TestBackgroundExtraction.moc"
