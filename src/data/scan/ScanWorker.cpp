/*
 * Carries out scanner jobs and answers with signals, turning exceptions into signals too. scan
 * writes each page to the page folder as a JPEG and hands on its path; makePdf joins such files
 * into one PDF. Both watch m_cancel, which stays set until clearCancel, so that has to be called
 * before a new job.
 */
#include "data/scan/ScanWorker.h"

#include "core/AppError.h"
#include "data/scan/SearchablePdf.h"

#include <QDir>
#include <QImageWriter>

ScanWorker::ScanWorker(std::unique_ptr<Scanner> scanner, QString pageFolder)
    : m_scanner(std::move(scanner))
    , m_pageFolder(std::move(pageFolder))
{
}

ScanWorker::~ScanWorker() = default;

void ScanWorker::clearCancel() { m_cancel = false; }

void ScanWorker::cancel()
{
    // Kept apart from the scanner's own flag, which configure may clear, as SaneScanner does.
    m_cancel = true;
    m_scanner->cancel();
}

void ScanWorker::listDevices()
{
    // Unavailable is caught ahead of the general case: no access to scanners at all has its own
    // signal.
    try {
        emit devicesListed(m_scanner->devices());
    } catch (const Scanner::Unavailable &error) {
        emit noScannerAccess(QString::fromUtf8(error.what()));
    } catch (const std::exception &error) {
        emit failed(QString::fromUtf8(error.what()));
    }
}

void ScanWorker::openDevice(const QString &name)
{
    try {
        emit deviceOpened(m_scanner->open(name));
    } catch (const std::exception &error) {
        emit failed(QStringLiteral("スキャナー「%1」を開けません: %2").arg(name, QString::fromUtf8(error.what())));
    }
}

void ScanWorker::scan(const Scanner::Settings &settings, int firstNumber)
{
    int pages = 0;
    try {
        m_scanner->configure(settings);
        // A cancel that came before the device was ready.
        if (m_cancel) {
            emit scanEnded(0, true, false);
            return;
        }
        for (;;) {
            emit pageStarted(firstNumber + pages);
            int shown = -1;
            QImage page;
            const Scanner::Outcome outcome = m_scanner->scanPage(&page, [&](qint64 done, qint64 total) {
                // With an unknown total the percentage stays 0. 50000 of 90000 bytes give 55, and
                // a signal goes out only when the number changes; shown starts at -1 so that 0 is
                // sent too.
                const int percent = total > 0 ? int(done * 100 / total) : 0;
                if (percent != shown) {
                    shown = percent;
                    emit pageProgress(percent);
                }
            });
            // A page finished just as the cancel came is dropped here, before it is written. The
            // last flag of scanEnded is true only for a feeder that was empty from the start;
            // after three sheets the signal is (3, false, false).
            if (outcome != Scanner::Outcome::Page || m_cancel) {
                const bool cancelled = outcome == Scanner::Outcome::Cancelled || m_cancel;
                emit scanEnded(pages, cancelled, !cancelled && pages == 0 && settings.feeder);
                return;
            }
            const QString file = writePage(page);
            emit pageScanned(file, page.scaledToHeight(kPreviewHeight, Qt::SmoothTransformation));
            ++pages;
            // The glass holds one page, so the job ends here; a feeder goes on until scanPage
            // gives no further page.
            if (!settings.feeder) {
                emit scanEnded(pages, false, false);
                return;
            }
        }
    } catch (const AppError &error) {
        emit failed(error.text());
    } catch (const std::exception &error) {
        emit failed(QStringLiteral("スキャンできませんでした: %1").arg(QString::fromUtf8(error.what())));
    }
    // The pages read before the failure stay in the list.
    emit scanEnded(pages, true, false);
}

QString ScanWorker::writePage(const QImage &page)
{
    // m_serial runs on across scans, so later pages do not overwrite earlier ones of this worker.
    // The seventh page is page-0007.jpg.
    const QString file =
        QDir(m_pageFolder).filePath(QStringLiteral("page-%1.jpg").arg(++m_serial, 4, 10, QLatin1Char('0')));
    QImageWriter writer(file, "jpeg");
    writer.setQuality(kJpegQuality);
    // A grey page stays one channel: a third of the size.
    const QImage image = page.allGray() && page.format() != QImage::Format_Grayscale8
                             ? page.convertToFormat(QImage::Format_Grayscale8)
                             : page;
    if (!writer.write(image))
        throw FileError(QStringLiteral("スキャンしたページを書けません: %1（%2）").arg(file, writer.errorString()));
    return file;
}

void ScanWorker::makePdf(const QStringList &pageFiles, const QString &pdfPath)
{
    try {
        // m_cancel is handed in, so cancel reaches this job as well. A cancel comes back in made,
        // not as an exception.
        const SearchablePdf::Made made = SearchablePdf::make(
            pageFiles, pdfPath, [this](int page, int pages) { emit ocrProgress(page, pages); }, m_cancel);
        if (made.cancelled)
            emit pdfCancelled();
        else
            emit pdfMade(pdfPath, made.text);
    } catch (const AppError &error) {
        emit failed(error.text());
    } catch (const std::exception &error) {
        emit failed(QString::fromUtf8(error.what()));
    }
}
