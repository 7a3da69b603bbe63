// Scan to a searchable PDF, each figure against its baseline in the same
// run, on A4 pages of rendered Japanese and English text at 300 dpi fed
// through the scan worker as a scanner would give them:
//   size: the program's PDF (JPEG quality 75 pages and Tesseract's text
//         layer) against the same pages as JPEG quality 75 (cjpeg) in a
//         PDF made by img2pdf;
//   OCR:  the program's OCR step (ScanWorker::makePdf) against Tesseract's
//         own command line making a PDF of the same JPEG files, in
//         alternating rounds.
// fumikura-bench-scan [--pages N] [--rounds N] [--smoke]
#include "data/scan/ScanWorker.h"
#include "data/scan/SearchablePdf.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

namespace {

// A scanner that hands over prepared pages from its feeder.
class PageFeeder : public Scanner
{
public:
    explicit PageFeeder(QList<QImage> pages)
        : m_pages(std::move(pages))
    {
    }
    QList<Device> devices() override { return {{QStringLiteral("bench"), QStringLiteral("bench")}}; }
    Capabilities open(const QString &) override { return {}; }
    void configure(const Settings &) override {}
    // Each call gives the next image and moves the index on. With two pages, the first two calls
    // return Page and the third returns NoMorePages without touching *page. The index never goes
    // back, so one feeder serves one pass over its pages.
    Outcome scanPage(QImage *page, const PageProgress &) override
    {
        if (m_next >= m_pages.size())
            return Outcome::NoMorePages;
        *page = m_pages.at(m_next++);
        return Outcome::Page;
    }
    void cancel() override {}
    void close() override {}

private:
    QList<QImage> m_pages;
    int m_next = 0;
};

const QStringList kLines{
    QStringLiteral("令和八年度　第二回　業務改善委員会　議事録"),
    QStringLiteral("一、文書管理の運用について、各課から現状の報告があった。"),
    QStringLiteral("二、紙で届く請求書と納品書は、受付で読み取り、登録する。"),
    QStringLiteral("三、保存期間を過ぎた文書の廃棄は、課長の承認を得て行う。"),
    QStringLiteral("Minutes of the second meeting on office improvement."),
    QStringLiteral("Scanned invoices are registered on the day they arrive."),
    QStringLiteral("四、次回の委員会は十一月十日（火）午後二時から開催する。"),
    QStringLiteral("五、取引先一覧の更新は総務課が担当し、月末までに終える。"),
};

QImage page(int number)
{
    constexpr int dpi = 300;
    // The casts cut off the fraction: 210 mm gives 2480 pixels and 297 mm gives 3507.
    QImage image(int(210 / 25.4 * dpi), int(297 / 25.4 * dpi), QImage::Format_Grayscale8);
    image.fill(Qt::white);
    // QImage keeps its resolution per metre. 300 / 0.0254 is about 11811.02, and adding 0.5 before
    // the cast rounds to the nearest whole number, 11811.
    image.setDotsPerMeterX(int(dpi / 0.0254 + 0.5));
    image.setDotsPerMeterY(int(dpi / 0.0254 + 0.5));
    QPainter painter(&image);
    QFont font(QStringLiteral("Noto Sans CJK JP"));
    font.setPixelSize(44); // about 10.5 pt
    painter.setFont(font);
    painter.setPen(QColor(40, 40, 40));
    int y = 300;
    painter.drawText(250, y, QStringLiteral("ページ %1").arg(number));
    // y moves before the line is drawn, so the last line may sit below the limit that was tested.
    // With a height of 3507 the limit is 3107: the pass entered at 3090 draws at 3180, which makes
    // 32 lines and leaves 327 pixels under the last baseline.
    for (int line = 0; y < image.height() - 400; ++line) {
        y += 90;
        // The page number shifts the start: page 1 begins with entry 1 and page 2 with entry 2,
        // and the remainder brings the index back to 0 after the last entry.
        painter.drawText(250, y, kLines.at((line + number) % kLines.size()));
    }
    return image;
}

// Runs a program to its end and gives the wall-clock seconds, process start included. A failure
// ends the whole benchmark with status 1, so callers use the result without checking it.
double runTimed(const QString &program, const QStringList &arguments, const QString &folder)
{
    QProcess process;
    process.setWorkingDirectory(folder);
    QElapsedTimer timer;
    timer.start();
    process.start(program, arguments);
    // -1 waits without a time limit, since OCR of many pages can take long. The wait also returns
    // false when the program could not be started.
    if (!process.waitForFinished(-1) || process.exitCode() != 0) {
        std::fprintf(stderr, "%s failed: %s\n", qPrintable(program), process.readAllStandardError().constData());
        std::exit(1);
    }
    return double(timer.nsecsElapsed()) / 1e9;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const bool smoke = args.contains(QStringLiteral("--smoke"));
    // --smoke only lowers the defaults; a number given with --pages or --rounds wins over it. With
    // "--smoke --pages 5" the run has five pages and one round.
    const int pages = args.contains(QStringLiteral("--pages"))
                          ? args.value(args.indexOf(QStringLiteral("--pages")) + 1).toInt()
                          : (smoke ? 2 : 10);
    const int rounds = args.contains(QStringLiteral("--rounds"))
                           ? args.value(args.indexOf(QStringLiteral("--rounds")) + 1).toInt()
                           : (smoke ? 1 : 2);
    for (const char *tool : {"tesseract", "img2pdf", "cjpeg"}) {
        if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty()) {
            std::fprintf(stderr, "%s is missing (scripts/install-deps.sh installs it)\n", tool);
            return 1;
        }
    }
    QTemporaryDir dir;
    QList<QImage> images;
    for (int i = 1; i <= pages; ++i)
        images.append(page(i));

    // The program's path: pages through the scan worker, as the window runs it.
    const QString pageFolder = dir.filePath(QStringLiteral("pages"));
    QDir().mkpath(pageFolder);
    ScanWorker worker(std::make_unique<PageFeeder>(images), pageFolder);
    QStringList files;
    // Connected without a context object, the lambda runs directly where the signal is emitted.
    // The count after scan() relies on every page having been signalled by the time it returns.
    QObject::connect(&worker, &ScanWorker::pageScanned,
                     [&](const QString &file, const QImage &) { files.append(file); });
    QString failure;
    QObject::connect(&worker, &ScanWorker::failed, [&](const QString &message) { failure = message; });
    Scanner::Settings settings;
    settings.feeder = true;
    worker.scan(settings, 1);
    if (files.size() != pages) {
        std::fprintf(stderr, "scan gave %lld pages: %s\n", qlonglong(files.size()), qPrintable(failure));
        return 1;
    }

    // The baseline's pages: the same pixels, JPEG quality 75 by cjpeg.
    QStringList baselineJpegs;
    for (int i = 0; i < pages; ++i) {
        const QString pgm = dir.filePath(QStringLiteral("base-%1.pgm").arg(i));
        const QString jpeg = dir.filePath(QStringLiteral("base-%1.jpg").arg(i));
        images.at(i).save(pgm, "PGM");
        runTimed(QStringLiteral("cjpeg"),
                 {QStringLiteral("-quality"), QStringLiteral("75"), QStringLiteral("-outfile"), jpeg, pgm}, dir.path());
        baselineJpegs.append(jpeg);
    }
    const QString baselinePdf = dir.filePath(QStringLiteral("img2pdf.pdf"));
    // img2pdf puts the JPEG data into the PDF without encoding it again, so this size is that of
    // the pictures plus a little PDF structure.
    runTimed(QStringLiteral("img2pdf"), QStringList{QStringLiteral("-o"), baselinePdf} + baselineJpegs, dir.path());

    const QString list = dir.filePath(QStringLiteral("list.txt"));
    {
        // The inner block closes the file, and so writes out its buffer, before tesseract reads
        // it. The list names the worker's page files, so both OCR runs get the same pictures.
        QFile out(list);
        out.open(QIODevice::WriteOnly);
        for (const QString &file : files)
            out.write(QFile::encodeName(file) + '\n');
    }
    QList<double> ours, theirs;
    qint64 pdfSize = 0;
    bool made = false;
    QObject::connect(&worker, &ScanWorker::pdfMade, [&] { made = true; });
    for (int round = 0; round < rounds; ++round) {
        // tesseract adds ".pdf" to the output base "cli", which makes the cli.pdf measured below.
        theirs.append(runTimed(QStringLiteral("tesseract"),
                               {list, dir.filePath(QStringLiteral("cli")), QStringLiteral("-l"),
                                SearchablePdf::languages(), QStringLiteral("pdf")},
                               dir.path()));
        const QString pdf = dir.filePath(QStringLiteral("ours.pdf"));
        // Cleared in each round, or a success in round one would hide a failure in round two.
        made = false;
        QElapsedTimer timer;
        timer.start();
        worker.makePdf(files, pdf);
        ours.append(double(timer.nsecsElapsed()) / 1e9);
        if (!made) {
            std::fprintf(stderr, "the program's PDF failed: %s\n", qPrintable(failure));
            return 1;
        }
        pdfSize = QFileInfo(pdf).size();
    }
    const qint64 baselineSize = QFileInfo(baselinePdf).size();
    const qint64 cliSize = QFileInfo(dir.filePath(QStringLiteral("cli.pdf"))).size();
    // The fastest round is the one least disturbed by other load. The two minima may come from
    // different rounds: 12.0 and 11.4 s against 10.0 and 10.5 s compares 11.4 with 10.0, a ratio
    // of 1.140.
    const double ourTime = *std::min_element(ours.begin(), ours.end());
    const double theirTime = *std::min_element(theirs.begin(), theirs.end());
    std::printf("pages                      %d A4 at 300 dpi, %d round(s)\n", pages, rounds);
    std::printf("PDF size, program          %lld bytes\n", qlonglong(pdfSize));
    std::printf("PDF size, cjpeg+img2pdf    %lld bytes (no text layer)\n", qlonglong(baselineSize));
    std::printf("PDF size, tesseract CLI    %lld bytes\n", qlonglong(cliSize));
    // The goal is only printed: the exit status stays 0 when a ratio is above it.
    std::printf("size ratio                 %.3f (goal <= 1.2)\n", double(pdfSize) / double(baselineSize));
    for (int round = 0; round < rounds; ++round)
        std::printf("OCR round %d                program %.2f s, tesseract CLI %.2f s\n", round + 1, ours.at(round),
                    theirs.at(round));
    std::printf("OCR ratio (best of each)   %.3f (goal <= 1.2)\n", ourTime / theirTime);
    return 0;
}
