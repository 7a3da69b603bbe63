#pragma once

#include "data/scan/Scanner.h"

#include <QImage>
#include <QObject>
#include <QStringList>

#include <atomic>
#include <memory>

// The scan window's work off the user-interface thread: it lives in a
// thread of its own and owns the scanner, so no device call and no OCR
// ever holds up a window. Requests are its public functions, called in its
// thread (QMetaObject::invokeMethod); answers are its signals. Each page
// is written at once as a JPEG of quality 75 into the page folder, so only
// small previews stay in memory.
class ScanWorker : public QObject
{
    Q_OBJECT

public:
    ScanWorker(std::unique_ptr<Scanner> scanner, QString pageFolder);
    ~ScanWorker() override;

    // From the requesting thread before a scan or OCR request is posted,
    // so that a cancel pressed at once is not lost.
    void clearCancel();
    // From any thread: stops the scan (the page being read is dropped) or
    // the OCR at once.
    void cancel();

    void listDevices();
    void openDevice(const QString &name);
    // Pages one after another: from the feeder until it is empty, from the
    // glass one page. Pages are numbered on from firstNumber.
    void scan(const Scanner::Settings &settings, int firstNumber);
    void makePdf(const QStringList &pageFiles, const QString &pdfPath);

    static constexpr int kJpegQuality = 75;
    static constexpr int kPreviewHeight = 240;

signals:
    void devicesListed(const QList<Scanner::Device> &devices);
    void noScannerAccess(const QString &reason);
    void deviceOpened(const Scanner::Capabilities &capabilities);
    void pageStarted(int number);
    void pageProgress(int percent);
    void pageScanned(const QString &file, const QImage &preview);
    // pages: how many this scan gave; emptyFeeder: the feeder had none at all.
    void scanEnded(int pages, bool cancelled, bool emptyFeeder);
    void ocrProgress(int page, int pages);
    void pdfMade(const QString &pdfPath, const QString &text);
    void pdfCancelled();
    void failed(const QString &message);

private:
    QString writePage(const QImage &page);

    std::unique_ptr<Scanner> m_scanner;
    QString m_pageFolder;
    std::atomic<bool> m_cancel{false};
    int m_serial = 0;
};
