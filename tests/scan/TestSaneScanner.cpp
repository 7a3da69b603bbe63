/*
 * Checks the SANE scanner against SANE's own test backend at two levels. The first tests call the
 * scanner directly in the test's thread: list, open, configure, then ask for pages until the
 * outcome is no longer a page. The later ones put it in a worker on a second thread, post requests
 * to it and watch its signals through spies. Each test writes the backend's configuration before
 * it makes a scanner, since SANE reads it on starting.
 */
#include "ScanFixture.h"

#include "data/scan/SaneScanner.h"
#include "data/scan/ScanWorker.h"

#include <QDir>
#include <QImageReader>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

// The real SANE path, with SANE's test backend as the scanner.
class TestSaneScanner : public QObject
{
    Q_OBJECT

private slots:
    void listsTheTestDevices();
    void noBackendListsNoDevice();
    void feederGivesPagesUntilEmpty_data();
    void feederGivesPagesUntilEmpty();
    void glassGivesOnePageAScan_data();
    void glassGivesOnePageAScan();
    void cancelMidPageDropsThatPage();
};

namespace {

// A worker in a thread of its own, as the window runs it.
struct WorkerThread
{
    // Declared before the worker, whose constructor takes the path. Members go in reverse order,
    // so the folder outlives the thread and the worker.
    QTemporaryDir pages;
    QThread thread;
    // Owned here and deleted by hand in the destructor, once its thread has stopped.
    ScanWorker *worker;

    explicit WorkerThread(std::unique_ptr<Scanner> scanner)
        : worker(new ScanWorker(std::move(scanner), pages.path()))
    {
        // The move comes before any request is posted, so that queued calls run in the new thread
        // and not in the test's.
        worker->moveToThread(&thread);
        thread.start();
    }
    // The order matters. Cancel is called directly because a thread busy with a scan would not get
    // to a queued request; quit takes effect when the event loop is reached again; and only after
    // wait can the worker be deleted from this thread.
    ~WorkerThread()
    {
        worker->cancel();
        thread.quit();
        thread.wait();
        delete worker;
    }
    // Returns at once. The request runs later in the worker's thread, after those posted before
    // it, so it must capture what it needs by value.
    template <class Request>
    void post(Request request)
    {
        QMetaObject::invokeMethod(worker, std::move(request), Qt::QueuedConnection);
    }
};

} // namespace

void TestSaneScanner::listsTheTestDevices()
{
    SaneTestBackend backend;
    SaneScanner scanner;
    const QList<Scanner::Device> devices = scanner.devices();
    // Two devices, as number_of_devices in the fixture's defaults asks for; they are test:0 and
    // test:1.
    QCOMPARE(devices.size(), 2);
    QCOMPARE(devices.at(0).name, QStringLiteral("test:0"));
    const Scanner::Capabilities capabilities = scanner.open(devices.at(0).name);
    QVERIFY(capabilities.colour);
    QVERIFY(capabilities.grey);
    QVERIFY(capabilities.glass);
    QVERIFY(capabilities.feeder);
    QVERIFY(!capabilities.duplex); // the test backend has no duplex source
    QCOMPARE(capabilities.resolutions, (QList<int>{75, 100, 150, 200, 300, 400, 600}));
}

// SANE itself starts here but its dll.conf names no backend. That has to give an empty list, not
// an exception.
void TestSaneScanner::noBackendListsNoDevice()
{
    SaneTestBackend backend({}, false);
    SaneScanner scanner;
    QVERIFY(scanner.devices().isEmpty());
}

void TestSaneScanner::feederGivesPagesUntilEmpty_data()
{
    QTest::addColumn<bool>("colour");
    QTest::addColumn<int>("resolution");
    QTest::newRow("colour 75 dpi") << true << 75;
    QTest::newRow("grey 100 dpi") << false << 100;
}

void TestSaneScanner::feederGivesPagesUntilEmpty()
{
    QFETCH(bool, colour);
    QFETCH(int, resolution);
    SaneTestBackend backend;
    SaneScanner scanner;
    scanner.open(QStringLiteral("test:0"));
    Scanner::Settings settings;
    settings.device = QStringLiteral("test:0");
    settings.resolution = resolution;
    settings.colour = colour;
    settings.feeder = true;
    // The device is opened first and then configured; the page calls below all use this one
    // configuration.
    scanner.configure(settings);
    int pages = 0;
    QImage page;
    // Declared outside the loop because the outcome that ends it is checked afterwards.
    Scanner::Outcome outcome;
    qint64 lastDone = 0;
    while ((outcome = scanner.scanPage(&page, [&](qint64 done, qint64) { lastDone = done; }))
           == Scanner::Outcome::Page) {
        ++pages;
        // Stops a feeder that never runs out. The limit is twice the ten pages expected, and a
        // failed check leaves the test.
        QVERIFY(pages <= 20);
        // The whole area the backend has (200 mm square, below A4).
        const int side = int(200 / 25.4 * resolution);
        // At 75 dpi 200 mm is 590 pixels, at 100 dpi 787. Two pixels either way allow for rounding
        // in the backend.
        QVERIFY2(qAbs(page.width() - side) <= 2, qPrintable(QString::number(page.width())));
        QVERIFY2(qAbs(page.height() - side) <= 2, qPrintable(QString::number(page.height())));
        // Rounded because the image holds whole dots per metre: 75 dpi becomes 2953, which is
        // 75.006 on the way back.
        QCOMPARE(qRound(page.dotsPerMeterX() * 0.0254), resolution);
        QCOMPARE(page.format(), colour ? QImage::Format_RGB888 : QImage::Format_Grayscale8);
        // The colour pattern must really hold colours, so a grey picture stored as RGB would fail
        // here.
        QCOMPARE(page.allGray(), !colour);
        QVERIFY(lastDone >= qint64(page.width()) * page.height());
    }
    QCOMPARE(outcome, Scanner::Outcome::NoMorePages);
    QCOMPARE(pages, 10); // the test backend's feeder holds ten sheets
}

void TestSaneScanner::glassGivesOnePageAScan_data()
{
    QTest::addColumn<bool>("colour");
    QTest::newRow("colour") << true;
    QTest::newRow("grey") << false;
}

void TestSaneScanner::glassGivesOnePageAScan()
{
    QFETCH(bool, colour);
    SaneTestBackend backend;
    WorkerThread run(std::make_unique<SaneScanner>());
    // The spies are connected before the first request is posted, so a quick answer is not missed.
    QSignalSpy opened(run.worker, &ScanWorker::deviceOpened);
    QSignalSpy scanned(run.worker, &ScanWorker::pageScanned);
    QSignalSpy ended(run.worker, &ScanWorker::scanEnded);
    QSignalSpy failed(run.worker, &ScanWorker::failed);
    run.post([w = run.worker] { w->openDevice(QStringLiteral("test:1")); });
    // When the wait runs out, the worker's own failure text, if there is one, becomes the test's
    // message.
    QVERIFY2(opened.wait(60000), failed.isEmpty() ? "no answer" : qPrintable(failed.first().first().toString()));
    Scanner::Settings settings;
    settings.device = QStringLiteral("test:1");
    settings.resolution = 75;
    settings.colour = colour;
    settings.feeder = false;
    // The same settings are scanned twice with the device left open. Each press ends with one page
    // and no cancel, while the spy's total grows from 1 to 2.
    for (int press = 1; press <= 2; ++press) {
        run.post([w = run.worker, settings, press] { w->scan(settings, press); });
        QVERIFY(ended.wait(60000));
        QCOMPARE(ended.last().at(0).toInt(), 1);
        QCOMPARE(ended.last().at(1).toBool(), false);
        QCOMPARE(scanned.size(), press);
    }
    // Written at once as JPEG pictures, each its own file, with a preview.
    const QString first = scanned.at(0).at(0).toString();
    const QString second = scanned.at(1).at(0).toString();
    QVERIFY(first != second);
    for (const QString &file : {first, second}) {
        QImageReader reader(file);
        QCOMPARE(reader.format(), QByteArray("jpeg"));
        // 590 pixels is the backend's 200 mm at 75 dpi.
        QVERIFY(qAbs(reader.size().width() - 590) <= 2);
        // A grey page is kept as one channel.
        QCOMPARE(reader.imageFormat() == QImage::Format_Grayscale8, !colour);
    }
    QCOMPARE(scanned.at(0).at(1).value<QImage>().height(), ScanWorker::kPreviewHeight);
}

void TestSaneScanner::cancelMidPageDropsThatPage()
{
    // A slow page: small reads, each after a pause.
    SaneTestBackend backend({{QStringLiteral("read-limit"), QStringLiteral("true")},
                             {QStringLiteral("read-limit-size"), QStringLiteral("2048")},
                             {QStringLiteral("read-delay"), QStringLiteral("true")},
                             {QStringLiteral("read-delay-duration"), QStringLiteral("50000")}});
    WorkerThread run(std::make_unique<SaneScanner>());
    QSignalSpy opened(run.worker, &ScanWorker::deviceOpened);
    QSignalSpy progress(run.worker, &ScanWorker::pageProgress);
    QSignalSpy scanned(run.worker, &ScanWorker::pageScanned);
    QSignalSpy ended(run.worker, &ScanWorker::scanEnded);
    run.post([w = run.worker] { w->openDevice(QStringLiteral("test:0")); });
    QVERIFY(opened.wait(60000));
    Scanner::Settings settings;
    settings.device = QStringLiteral("test:0");
    settings.resolution = 75;
    settings.feeder = true;
    // Cleared here, before the scan is posted. Clearing later could wipe out the cancel that
    // follows.
    run.worker->clearCancel();
    run.post([w = run.worker, settings] { w->scan(settings, 1); });
    // Waits until part of the page has been read; cancelling sooner would test a scan that had not
    // begun.
    QTRY_VERIFY_WITH_TIMEOUT(!progress.isEmpty(), 20000);
    // Called straight from this thread, as a queued call would wait until the scan was over.
    run.worker->cancel();
    QTRY_VERIFY_WITH_TIMEOUT(!ended.isEmpty(), 20000);
    // The first value is the number of finished pages, the second whether the scan was cancelled.
    QCOMPARE(ended.first().at(0).toInt(), 0);
    QCOMPARE(ended.first().at(1).toBool(), true);
    QVERIFY(scanned.isEmpty());
    // The half-read page leaves no file behind either.
    QVERIFY(QDir(run.pages.path()).isEmpty());
}

QTEST_MAIN(TestSaneScanner)
#include "TestSaneScanner.moc"
