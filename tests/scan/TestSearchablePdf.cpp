/*
 * Renders pages of text, saves them as JPEG files, has SearchablePdf::make() bind them into one
 * PDF, and opens the result with Poppler to compare it with the words that were drawn. The cancel
 * test runs make() on a second thread instead, stops it through the shared atomic flag, and then
 * looks for leftovers: the PDF, working directories and child processes. The tests share one
 * temporary directory, so each uses file names of its own.
 */
#include "ScanFixture.h"

#include "content/ContentExtraction.h"
#include "core/AppError.h"
#include "data/scan/ScanWorker.h"
#include "data/scan/SearchablePdf.h"

#include <poppler-qt6.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImageWriter>
#include <QTemporaryDir>
#include <QTest>

#include <thread>

// Scanned pages into one PDF with a text layer, by Tesseract.
class TestSearchablePdf : public QObject
{
    Q_OBJECT

private slots:
    void pagesInOrderWithTextLayer();
    void japaneseTextInTheLayer();
    void cancelLeavesNothing();

private:
    QString writePage(const QImage &page, const QString &name);
    QTemporaryDir m_dir;
};

namespace {

// An empty rectangle asks Poppler for the text of the whole page. A page that cannot be had gives
// an empty string, which then fails the caller's contains().
QString pageText(Poppler::Document &document, int index)
{
    std::unique_ptr<Poppler::Page> page = document.page(index);
    return page ? page->text(QRectF()) : QString();
}

// Children of this process still alive (a cancelled Tesseract must not be).
QStringList ownChildren()
{
    QStringList children;
    const QString self = QString::number(QCoreApplication::applicationPid());
    for (const QString &pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        // Directories under /proc that are not processes have no such file to open, and a process
        // may end between the listing and this line.
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QString line = QString::fromUtf8(stat.readAll());
        // The name in parentheses may itself hold blanks or parentheses, so splitting starts after
        // the last one. From "812 (tesseract) R 640 ..." this leaves "R", "640" and so on, with
        // the parent's number at index 1. A child that has ended but was not waited for still has
        // its entry and counts.
        const QStringList after = line.mid(line.lastIndexOf(QLatin1Char(')')) + 2).split(QLatin1Char(' '));
        if (after.size() > 1 && after.at(1) == self)
            children.append(line.section(QLatin1Char(' '), 1, 1));
    }
    return children;
}

} // namespace

QString TestSearchablePdf::writePage(const QImage &page, const QString &name)
{
    const QString file = m_dir.filePath(name);
    QImageWriter writer(file, "jpeg");
    writer.setQuality(ScanWorker::kJpegQuality);
    // QVERIFY returns without a value and so cannot be used in a function that returns a string; a
    // failed write is thrown.
    if (!writer.write(page))
        throw std::runtime_error("cannot write a page");
    return file;
}

void TestSearchablePdf::pagesInOrderWithTextLayer()
{
    const QStringList words{QStringLiteral("Harbour"), QStringLiteral("Meadow"), QStringLiteral("Lantern")};
    QStringList files;
    for (int i = 0; i < words.size(); ++i)
        files.append(writePage(textPage({words.at(i) + QStringLiteral(" Report")}, 150, 60),
                               QStringLiteral("order-%1.jpg").arg(i)));
    // The order the user chose, not the order of scanning.
    const QStringList chosen{files.at(2), files.at(0), files.at(1)};
    // Must be permuted exactly as the files above: 2, 0, 1.
    const QStringList expected{words.at(2), words.at(0), words.at(1)};
    const QString pdf = m_dir.filePath(QStringLiteral("スキャン_order.pdf"));
    QList<int> reported;
    std::atomic<bool> cancel{false};
    const SearchablePdf::Made made = SearchablePdf::make(
        chosen, pdf, [&](int page, int pages) { reported.append(page * 100 + pages); }, cancel);
    QVERIFY(!made.cancelled);
    // Page and total are packed into one number, so 203 is page 2 of 3. The list proves that each
    // page is reported once, in order and with the right total.
    QCOMPARE(reported, (QList<int>{103, 203, 303}));

    std::unique_ptr<Poppler::Document> document = Poppler::Document::load(pdf);
    QVERIFY(document);
    QCOMPARE(document->numPages(), 3);
    // A form feed parts the pages. One after the last page would leave an empty fourth piece,
    // hence "at least 3" below.
    const QStringList texts = made.text.split(QLatin1Char('\f'));
    QVERIFY2(texts.size() >= 3, qPrintable(made.text));
    for (int i = 0; i < 3; ++i) {
        QVERIFY2(pageText(*document, i).contains(expected.at(i)), qPrintable(pageText(*document, i)));
        QVERIFY2(texts.at(i).contains(expected.at(i)), qPrintable(texts.at(i)));
        // A4 from the pictures' own resolution, in points.
        const QSizeF size = document->page(i)->pageSizeF();
        // 210 x 297 mm at 72 points to the inch is about 595.3 x 841.9.
        QVERIFY2(qAbs(size.width() - 595) < 3 && qAbs(size.height() - 842) < 3,
                 qPrintable(QStringLiteral("%1x%2").arg(size.width()).arg(size.height())));
    }
    // The pictures go in as they are: the PDF is about their size.
    qint64 pictures = 0;
    for (const QString &file : files)
        pictures += QFileInfo(file).size();
    // 200 KiB is the room left for everything that is not a picture.
    QVERIFY2(QFileInfo(pdf).size() < pictures + 200 * 1024,
             qPrintable(QStringLiteral("%1 vs %2").arg(QFileInfo(pdf).size()).arg(pictures)));
}

void TestSearchablePdf::japaneseTextInTheLayer()
{
    const QString file = writePage(textPage({QStringLiteral("東京都千代田区丸の内"),
                                             QStringLiteral("文書管理の試験です"), QStringLiteral("Invoice 2026")},
                                            300, 60),
                                   QStringLiteral("japanese.jpg"));
    const QString pdf = m_dir.filePath(QStringLiteral("japanese.pdf"));
    std::atomic<bool> cancel{false};
    const SearchablePdf::Made made = SearchablePdf::make({file}, pdf, {}, cancel);
    QVERIFY2(made.text.contains(QStringLiteral("丸の内")), qPrintable(made.text));
    QVERIFY2(made.text.contains(QStringLiteral("文書管理")), qPrintable(made.text));
    QVERIFY2(made.text.contains(QStringLiteral("Invoice")), qPrintable(made.text));
    std::unique_ptr<Poppler::Document> document = Poppler::Document::load(pdf);
    QVERIFY(document);
    QString layer = pageText(*document, 0);
    // Extraction may put blanks between the characters, so the layer is compared without them; the
    // text returned by make() is compared as it is.
    layer.remove(QLatin1Char(' '));
    QVERIFY2(layer.contains(QStringLiteral("文書管理")), qPrintable(layer));
}

void TestSearchablePdf::cancelLeavesNothing()
{
    QStringList files;
    for (int i = 0; i < 6; ++i)
        files.append(
            writePage(textPage({QStringLiteral("Cancelled page %1").arg(i)}, 300), QStringLiteral("c-%1.jpg").arg(i)));
    const QString pdf = m_dir.filePath(QStringLiteral("cancelled.pdf"));
    // Listed before make() starts, so directories that were already there do not count as
    // leftovers.
    const QStringList before = QDir(ContentExtraction::workRoot()).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    std::atomic<bool> cancel{false};
    std::atomic<int> started{0};
    // Written by the thread below and not atomic: read it only after join().
    SearchablePdf::Made made;
    std::thread work([&] {
        made = SearchablePdf::make(
            files, pdf, [&](int page, int) { started = page; }, cancel);
    });
    // Cancelling waits for the first progress report, so that it meets work under way and not a
    // call that has yet to begin.
    QTRY_VERIFY_WITH_TIMEOUT(started.load() >= 1, 60000);
    QVERIFY(!ownChildren().isEmpty()); // Tesseract is running
    cancel = true;
    work.join();
    QVERIFY(made.cancelled);
    QVERIFY(!QFile::exists(pdf));
    QCOMPARE(QDir(ContentExtraction::workRoot()).entryList(QDir::Dirs | QDir::NoDotAndDotDot), before);
    // Ended processes may take a moment to vanish from /proc, so this check is repeated for up to
    // five seconds.
    QTRY_VERIFY_WITH_TIMEOUT(ownChildren().isEmpty(), 5000);
}

// The class with Q_OBJECT lives in a source file, so its moc output has to be included below.
QTEST_MAIN(TestSearchablePdf)
#include "TestSearchablePdf.moc"
