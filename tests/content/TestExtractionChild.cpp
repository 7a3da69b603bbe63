#include "ContentFixture.h"
#include "TestDatabase.h"

#include "content/BackgroundExtraction.h"
#include "content/ContentExtraction.h"
#include "content/ContentIndex.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <unistd.h>

using ContentExtraction::State;

// The extraction child (here a script standing in for it) holds nothing of
// the program: no descriptor of the embedded database, no process that
// outlives its limit, no file in the temporary folder once it has ended.
class TestExtractionChild : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup() { ContentExtraction::setProgram(QString()); }

    void childHoldsNoDescriptorOfTheDatabase();
    void childAtItsLimitEndsWithWhatItStarted();
    void leftoversOfAKilledProgramGoAtTheNextStart();
    void endingProgramStopsItsChildAndLeavesTheDocumentWaiting();
    void backgroundExtractionHoldsNoAttachmentWhenIdle_data();
    void backgroundExtractionHoldsNoAttachmentWhenIdle();

private:
    QString script(const QString &name, const QByteArray &body);
    QTemporaryDir m_dir;
};

void TestExtractionChild::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // The work folders go to a cache folder of this test alone.
    qputenv("XDG_CACHE_HOME", m_dir.filePath(QStringLiteral("cache")).toUtf8());
}

QString TestExtractionChild::script(const QString &name, const QByteArray &body)
{
    const QString path = m_dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write("#!/bin/sh\n" + body) < 0)
        return QString();
    file.close();
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

// Neither gone nor only a zombie waiting for whoever adopted it.
static bool running(const QString &pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    return !QString::fromLatin1(stat.readAll()).section(QLatin1Char(')'), 1).trimmed().startsWith(QLatin1Char('Z'));
}

static QStringList descriptorTargets(const QString &pid)
{
    QStringList targets;
    const QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
    for (const QString &fd : fds.entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System))
        targets.append(QFile::symLinkTarget(fds.filePath(fd)));
    return targets;
}

void TestExtractionChild::childHoldsNoDescriptorOfTheDatabase()
{
    TestDatabase db;
    const int id = storeDocument(db.check(), QByteArray("本文"), QStringLiteral("a.txt"));
    QVERIFY(id > 0);
    // This process holds the database open (embedded), and so would the
    // child if it inherited our descriptors.
    const QString database = QFileInfo(db.path()).canonicalFilePath();
    QVERIFY(descriptorTargets(QStringLiteral("self")).contains(database));

    // The child lists its own descriptors and its process group.
    const QString exe =
        script(QStringLiteral("list-fds"), "for f in /proc/$$/fd/*; do echo \"fd $(readlink \"$f\")\"; done\n"
                                           "echo \"pid $$ group $(cut -d' ' -f5 /proc/$$/stat)\"\n");
    ContentExtraction::setProgram(exe);
    const auto extracted = ContentExtraction::extractFile(db.path(), QStringLiteral("a.txt"));
    QCOMPARE(extracted.state, State::Text);
    const QStringList lines = extracted.text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QVERIFY2(lines.filter(QStringLiteral("fd pipe:")).size() >= 1, qPrintable(extracted.text));
    for (const QString &line : lines.filter(QStringLiteral("fd "))) {
        QVERIFY2(!line.contains(database), qPrintable(line));
        QVERIFY2(!line.contains(QStringLiteral("fb_lock")) && !line.contains(QStringLiteral("firebird")),
                 qPrintable(line));
    }
    const QStringList own = lines.filter(QStringLiteral("pid ")).value(0).split(QLatin1Char(' '));
    QCOMPARE(own.size(), 4);
    QCOMPARE(own.at(3), own.at(1)); // a process group of its own
}

void TestExtractionChild::childAtItsLimitEndsWithWhatItStarted()
{
    // The child starts a long helper (as the reader starts Tesseract),
    // leaves a file in its temporary folder and outlives its limit.
    const QString mark = m_dir.filePath(QStringLiteral("helper.pid"));
    qputenv("FUMIKURA_TEST_MARK", mark.toUtf8());
    const QString exe = script(QStringLiteral("slow"), "echo page > \"$TMPDIR/page.png\"\n"
                                                       "sleep 300 &\n"
                                                       "echo $! > \"$FUMIKURA_TEST_MARK\"\n"
                                                       "sleep 300\n");
    ContentExtraction::setProgram(exe);
    ContentExtraction::Limits limits;
    limits.seconds = 2;
    const auto extracted = ContentExtraction::extractFile(exe, QStringLiteral("a.pdf"), limits);
    QCOMPARE(extracted.state, State::Failed);
    QFile file(mark);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString helper = QString::fromLatin1(file.readAll()).trimmed();
    QVERIFY(helper.toInt() > 0);
    QTRY_VERIFY_WITH_TIMEOUT(!running(helper), 10000);
    QCOMPARE(QDir(ContentExtraction::workRoot()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList());
}

void TestExtractionChild::leftoversOfAKilledProgramGoAtTheNextStart()
{
    // A program that was killed (kill -9) while its child ran: its work
    // folder with the copy of a stored file and a page picture stays.
    QProcess ended;
    ended.start(QStringLiteral("/bin/true"));
    QVERIFY(ended.waitForStarted());
    const qint64 deadPid = ended.processId();
    QVERIFY(ended.waitForFinished());
    const QDir root(ContentExtraction::workRoot());
    QVERIFY(root.mkpath(QStringLiteral("%1-Ab12Cd/sub").arg(deadPid)));
    for (const QString &name : {QStringLiteral("stored"), QStringLiteral("sub/page.png")}) {
        QFile file(root.filePath(QStringLiteral("%1-Ab12Cd/%2").arg(deadPid).arg(name)));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("x");
    }
    // A run of this program, still going, keeps its folder.
    ContentExtraction::WorkFolder running;
    QVERIFY(running.isValid());

    QCOMPARE(ContentExtraction::removeLeftovers(), 1);
    QCOMPARE(root.entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
             QStringList{QFileInfo(running.path()).fileName()});
}

void TestExtractionChild::endingProgramStopsItsChildAndLeavesTheDocumentWaiting()
{
    TestDatabase db;
    Connection &connection = db.check();
    const int id = storeDocument(connection, QByteArray("本文"), QStringLiteral("a.txt"));
    const QString mark = m_dir.filePath(QStringLiteral("reader.pid"));
    QFile::remove(mark);
    qputenv("FUMIKURA_TEST_MARK", mark.toUtf8());
    ContentExtraction::setProgram(script(QStringLiteral("reading"), "sleep 300 &\n"
                                                                    "echo $! > \"$FUMIKURA_TEST_MARK\"\n"
                                                                    "sleep 300\n"));
    BackgroundExtraction::instance().queue(connection, id);
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(mark).size() > 0, 20000);

    // The program ends while the child reads (its limit is 20 s away).
    delete &BackgroundExtraction::instance();
    QCOMPARE(ContentIndex::state(connection, id), State::Waiting);
    QFile file(mark);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString helper = QString::fromLatin1(file.readAll()).trimmed();
    QTRY_VERIFY_WITH_TIMEOUT(!running(helper), 10000);
}

void TestExtractionChild::backgroundExtractionHoldsNoAttachmentWhenIdle_data()
{
    QTest::addColumn<bool>("contentTables");
    QTest::newRow("with the content tables") << true;
    QTest::newRow("an older database without them") << false;
}

void TestExtractionChild::backgroundExtractionHoldsNoAttachmentWhenIdle()
{
    QFETCH(bool, contentTables);
    TestDatabase db;
    Connection &connection = db.check();
    if (!contentTables) {
        for (const char *drop : {"drop trigger DOCUMENTS_CONTENT_AI", "drop trigger DOCUMENTS_CONTENT_AD",
                                 "drop table CONTENT_POSTINGS", "drop table DOCUMENT_CONTENT"})
            db.exec(QString::fromLatin1(drop));
    }
    const int id = storeDocument(connection, QByteArray("議事録の本文"), QStringLiteral("a.txt"));
    const QString attachments = QStringLiteral("select count(*) from MON$ATTACHMENTS where MON$SYSTEM_FLAG = 0");
    const int before = db.scalar(attachments).toInt();
    QVERIFY(before >= 1);
    ContentExtraction::setProgram(QStringLiteral(FUMIKURA_EXTRACT));
    BackgroundExtraction::instance().queue(connection, id);
    BackgroundExtraction::instance().resumeWaiting(connection);
    QVERIFY(BackgroundExtraction::instance().waitUntilIdle(120000));
    QCOMPARE(db.scalar(attachments).toInt(), before);
    if (contentTables)
        QCOMPARE(ContentIndex::state(connection, id), State::Text);
}

QTEST_MAIN(TestExtractionChild)
#include "TestExtractionChild.moc"
