// fumikura-extract: reads one stored file and writes its text (or a picture
// of it) to standard output. Started by the program with limits on time,
// memory and output; a hostile file ends this process, not the program.
//
//   fumikura-extract text FILE NAME         → UTF-8 text; exit 0 text, 4 no text, 3 failed
//   fumikura-extract render FILE NAME PAGE W H → "PAGES n\n" and a PNG; exit 0, 3 failed
//   fumikura-extract ocr-check              → exit 0 when OCR can be used

#include "Extractors.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QImageReader>

#include <cstdio>
#include <unistd.h>

namespace {

void writeAll(const QByteArray &bytes)
{
    const char *data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(STDOUT_FILENO, data, size_t(left));
        if (written <= 0)
            return;
        data += written;
        left -= written;
    }
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    QImageReader::setAllocationLimit(256);
    if (args.value(0) == QLatin1String("ocr-check"))
        return Extract::ocrAvailable() ? 0 : 1;
    if (args.value(0) == QLatin1String("text") && args.size() >= 2) {
        const Extract::Result result = Extract::extract(args.at(1), args.value(2));
        if (result.outcome == Extract::Outcome::Text)
            writeAll(result.text.toUtf8());
        if (!result.reason.isEmpty())
            std::fputs(result.reason.toUtf8().constData(), stderr);
        return result.outcome == Extract::Outcome::Text ? 0 : result.outcome == Extract::Outcome::NoText ? 4 : 3;
    }
    if (args.value(0) == QLatin1String("render") && args.size() >= 6) {
        int pages = 0;
        const QImage image = Extract::render(args.at(1), args.at(2), args.at(3).toInt(), args.at(4).toInt(), args.at(5).toInt(), &pages);
        if (image.isNull())
            return 3;
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        writeAll(QByteArray("PAGES ") + QByteArray::number(pages) + '\n');
        writeAll(png);
        return 0;
    }
    std::fputs("usage: fumikura-extract text FILE NAME | render FILE NAME PAGE W H | ocr-check\n", stderr);
    return 2;
}
