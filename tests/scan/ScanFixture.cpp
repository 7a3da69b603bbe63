/*
 * Gives scan tests a scanner without hardware, plus pages to put through it. Configuration files
 * steer SANE's test backend for tests of the real SANE path, while a scripted scanner hands out
 * prepared images for tests of the code above it. The page makers draw A4 images with their
 * resolution recorded, and the colour reader measures a stored picture so that a test can tell
 * which page it was.
 */
#include "ScanFixture.h"

#include <QFile>
#include <QFont>
#include <QImageReader>
#include <QPainter>

SaneTestBackend::SaneTestBackend(const QMap<QString, QString> &options, bool listBackend)
{
    // Static, so a later instance rewrites the files in the same folder instead of making a new
    // one.
    static QTemporaryDir folder;
    QMap<QString, QString> all{{QStringLiteral("number_of_devices"), QStringLiteral("2")},
                               {QStringLiteral("test-picture"), QStringLiteral("\"Color pattern\"")},
                               {QStringLiteral("mode"), QStringLiteral("Color")}};
    // An option replaces the default of the same key, so mode set to Gray leaves the single line
    // "mode Gray".
    for (auto it = options.begin(); it != options.end(); ++it)
        all.insert(it.key(), it.value());
    QFile dll(folder.filePath(QStringLiteral("dll.conf")));
    QFile test(folder.filePath(QStringLiteral("test.conf")));
    // Truncating drops the options of an earlier instance. Both files are flushed as they go out
    // of scope, before the caller can start SANE.
    if (!dll.open(QIODevice::WriteOnly | QIODevice::Truncate) || !test.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw std::runtime_error("cannot write the SANE configuration");
    dll.write(listBackend ? "test\n" : "# none\n");
    for (auto it = all.begin(); it != all.end(); ++it)
        test.write((it.key() + QLatin1Char(' ') + it.value() + QLatin1Char('\n')).toUtf8());
    // Without a trailing colon SANE reads this folder only.
    qputenv("SANE_CONFIG_DIR", QFile::encodeName(folder.path()));
}

SaneTestBackend::~SaneTestBackend() = default;

FakeScanner::FakeScanner(Script script, std::shared_ptr<QList<Settings>> configured)
    : m_script(std::move(script))
    , m_configured(std::move(configured))
{
}

QList<Scanner::Device> FakeScanner::devices()
{
    if (m_script.unavailable)
        throw Unavailable("sane_init: no backends");
    return m_script.devices;
}

Scanner::Capabilities FakeScanner::open(const QString &) { return m_script.capabilities; }

// Ends an earlier cancel but leaves m_next alone, so a second scan goes on with the pages left in
// the feeder.
void FakeScanner::configure(const Settings &settings)
{
    m_cancelled = false;
    m_settings = settings;
    if (m_configured)
        m_configured->append(settings);
}

Scanner::Outcome FakeScanner::scanPage(QImage *page, const PageProgress &progress)
{
    if (m_cancelled)
        return Outcome::Cancelled;
    if (!m_settings.feeder) {
        if (m_script.pages.isEmpty())
            throw Failure("no page on the glass");
        *page = m_script.pages.first();
    } else {
        // With three pages the first three calls give a page and the fourth gives NoMorePages, as
        // does each call after it.
        if (m_next >= m_script.pages.size())
            return Outcome::NoMorePages;
        *page = m_script.pages.at(m_next++);
    }
    if (progress)
        progress(1, 1);
    return Outcome::Page;
}

QImage textPage(const QStringList &lines, int dpi, int pixelSize)
{
    // A4 is 210 by 297 mm, cut down to whole pixels: 2480 by 3507 at 300 dpi.
    const int width = int(210 / 25.4 * dpi);
    const int height = int(297 / 25.4 * dpi);
    QImage page(width, height, QImage::Format_RGB888);
    page.fill(Qt::white);
    // QImage keeps dots per metre, so 300 dpi is stored as 11811.
    const int dotsPerMeter = int(dpi / 0.0254 + 0.5);
    page.setDotsPerMeterX(dotsPerMeter);
    page.setDotsPerMeterY(dotsPerMeter);
    QPainter painter(&page);
    QFont font(QStringLiteral("Noto Sans CJK JP"));
    font.setPixelSize(pixelSize > 0 ? pixelSize : dpi / 4); // about 18 pt
    painter.setFont(font);
    painter.setPen(Qt::black);
    const int step = font.pixelSize() * 2;
    // drawText takes y as the baseline, so the first line stands above this height.
    int y = dpi; // an inch from the top
    for (const QString &line : lines) {
        painter.drawText(dpi, y, line);
        y += step;
    }
    return page;
}

QImage flatPage(const QColor &colour, int dpi)
{
    QImage page(int(210 / 25.4 * dpi), int(297 / 25.4 * dpi), QImage::Format_RGB888);
    page.fill(colour);
    const int dotsPerMeter = int(dpi / 0.0254 + 0.5);
    page.setDotsPerMeterX(dotsPerMeter);
    page.setDotsPerMeterY(dotsPerMeter);
    return page;
}

QColor meanColour(const QString &file)
{
    // An unreadable file gives a null image, which stays null through the conversion and comes
    // back as an invalid colour.
    const QImage image = QImageReader(file).read().convertToFormat(QImage::Format_RGB888);
    if (image.isNull())
        return QColor();
    // 64 bits are needed: a white A4 page at 300 dpi sums to about 2.2 billion for each channel,
    // more than a 32-bit int holds.
    qint64 sum[3] = {0, 0, 0};
    for (int y = 0; y < image.height(); ++y) {
        const uchar *line = image.constScanLine(y);
        for (int x = 0; x < image.width(); ++x) {
            for (int c = 0; c < 3; ++c)
                sum[c] += line[x * 3 + c];
        }
    }
    const qint64 pixels = qint64(image.width()) * image.height();
    return QColor(int(sum[0] / pixels), int(sum[1] / pixels), int(sum[2] / pixels));
}
