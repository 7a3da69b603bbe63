/*
 * Builds sample documents as byte arrays, some well formed and some hostile, for tests of content
 * reading. The office formats take one path: each text is escaped, wrapped in minimal XML and
 * handed to zip(), which deflates the parts into a temporary file and reads that back. tiff()
 * draws its pages with png(), while rtf() and html() take their code page bytes from encoded().
 * The functions share no state, so they can be called in any order, but those that draw text need
 * a running GUI application for its fonts.
 */
#include "ContentFiles.h"

#include <array>

#include <QBuffer>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QtEndian>

#include <minizip/zip.h>
#include <zlib.h>

#include <iconv.h>

#include <QTemporaryDir>
#include <QFile>

namespace ContentFiles {

QByteArray pdf(const QStringList &pages)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    // Set before the painter starts, because the coordinates below are in these dots: a line step
    // of 60 at 150 dpi is 0.4 inch, about 29 points, or twice the 14-point font.
    writer.setResolution(150);
    QPainter painter(&writer);
    QFont font(QStringLiteral("Noto Sans CJK JP"));
    font.setPointSize(14);
    painter.setFont(font);
    for (int i = 0; i < pages.size(); ++i) {
        // The painter has already opened the first page, so a new one is asked for only from the
        // second entry on; otherwise the PDF would start with a blank page.
        if (i > 0)
            writer.newPage();
        int y = 100;
        for (const QString &line : pages.at(i).split(QLatin1Char('\n'))) {
            painter.drawText(100, y, line);
            y += 60;
        }
    }
    // Ending the painter makes the writer finish the PDF. Without it the bytes would be returned
    // before the closing parts of the file were written.
    painter.end();
    return bytes;
}

// minizip writes to a path here, so the archive is made in a temporary folder and read back.
// Entries keep the order of the list, and names are stored as UTF-8.
QByteArray zip(const QList<QPair<QString, QByteArray>> &entries)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("made.zip"));
    zipFile file = ::zipOpen64(QFile::encodeName(path).constData(), APPEND_STATUS_CREATE);
    for (const auto &[name, data] : entries) {
        zip_fileinfo info{};
        ::zipOpenNewFileInZip64(file, name.toUtf8().constData(), &info, nullptr, 0, nullptr, 0, nullptr,
                                Z_DEFLATED, Z_BEST_SPEED, data.size() > 0x7FFFFFFF ? 1 : 0);
        ::zipWriteInFileInZip(file, data.constData(), unsigned(data.size()));
        ::zipCloseFileInZip(file);
    }
    ::zipClose(file, nullptr);
    // Read only after zipClose, which writes the central directory that readers need to find the
    // entries. The file object is destroyed before the folder, so it is closed by the time the
    // folder is removed.
    QFile made(path);
    made.open(QIODevice::ReadOnly);
    return made.readAll();
}

namespace {

// Turns <, >, & and double quotes into entities, so that text cannot break the XML around it, and
// gives UTF-8, the encoding the XML parts declare or have by default.
QByteArray escaped(const QString &text)
{
    return text.toHtmlEscaped().toUtf8();
}

} // namespace

QByteArray docx(const QStringList &paragraphs)
{
    QByteArray body;
    for (const QString &p : paragraphs)
        body += "<w:p><w:r><w:t>" + escaped(p) + "</w:t></w:r></w:p>";
    const QByteArray document =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
        "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body>"
        + body + "</w:body></w:document>";
    return zip({{QStringLiteral("[Content_Types].xml"), "<?xml version=\"1.0\"?><Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"/>"},
                {QStringLiteral("word/document.xml"), document}});
}

QByteArray odt(const QStringList &paragraphs)
{
    QByteArray body;
    for (const QString &p : paragraphs)
        body += "<text:p>" + escaped(p) + "</text:p>";
    const QByteArray content =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
        "<office:document-content xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
        "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\"><office:body><office:text>"
        + body + "</office:text></office:body></office:document-content>";
    return zip({{QStringLiteral("mimetype"), "application/vnd.oasis.opendocument.text"},
                {QStringLiteral("content.xml"), content}});
}

QByteArray xlsx(const QStringList &cells)
{
    QByteArray strings;
    QByteArray row;
    for (int i = 0; i < cells.size(); ++i) {
        strings += "<si><t>" + escaped(cells.at(i)) + "</t></si>";
        // With t="s" the cell holds no text, only a zero-based index into the shared strings: the
        // first cell holds 0 and the second 1. Both are built in one loop so that index and string
        // stay in step.
        row += "<c r=\"A" + QByteArray::number(i + 1) + "\" t=\"s\"><v>" + QByteArray::number(i) + "</v></c>";
    }
    const QByteArray shared =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
        "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" count=\""
        + QByteArray::number(cells.size()) + "\" uniqueCount=\"" + QByteArray::number(cells.size()) + "\">" + strings + "</sst>";
    const QByteArray sheet =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
        "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData><row r=\"1\">"
        + row + "</row></sheetData></worksheet>";
    return zip({{QStringLiteral("[Content_Types].xml"), "<?xml version=\"1.0\"?><Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"/>"},
                {QStringLiteral("xl/workbook.xml"), "<?xml version=\"1.0\"?><workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"/>"},
                {QStringLiteral("xl/worksheets/sheet1.xml"), sheet},
                {QStringLiteral("xl/sharedStrings.xml"), shared}});
}

// The rows go in exactly as given, so the caller writes the cell XML and must escape it; only the
// shared strings are escaped here. A cell with t="s" must use an index within shared.
QByteArray xlsxSheet(const QByteArray &rows, const QStringList &shared)
{
    QByteArray strings;
    for (const QString &text : shared)
        strings += "<si><t>" + escaped(text) + "</t></si>";
    const QByteArray sheet =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
        "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>"
        + rows + "</sheetData></worksheet>";
    QList<QPair<QString, QByteArray>> entries{
        {QStringLiteral("[Content_Types].xml"),
         "<?xml version=\"1.0\"?><Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"/>"},
        {QStringLiteral("xl/workbook.xml"),
         "<?xml version=\"1.0\"?><workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"/>"},
        {QStringLiteral("xl/worksheets/sheet1.xml"), sheet}};
    // With no shared strings the part is left out altogether, giving a workbook without a string
    // table rather than one with an empty table.
    if (!shared.isEmpty())
        entries.append(
            {QStringLiteral("xl/sharedStrings.xml"),
             "<?xml version=\"1.0\" encoding=\"UTF-8\"?><sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
                 + strings + "</sst>"});
    return zip(entries);
}

namespace {

// Appends the lowest bytes of value, least significant first: 8 in two bytes becomes 08 00. Higher
// bytes are dropped, and bytes must be at most 4, the width of value.
void putLittle(QByteArray &out, quint32 value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.append(char((value >> (8 * i)) & 0xFF));
}

} // namespace

QByteArray tiff(const QStringList &pages)
{
    // Little-endian TIFF, each page one strip of 8-bit grey, its IFD after
    // its pixels, each IFD pointing to the next.
    QByteArray out("II*\0", 4);
    // Offset 4 holds the place of the first IFD. It is zero until a page fills it in, and link
    // remembers which such field the next page must fill.
    const qsizetype firstLink = out.size();
    putLittle(out, 0, 4);
    qsizetype link = firstLink;
    for (const QString &text : pages) {
        const QImage picture = QImage::fromData(png(text)).convertToFormat(QImage::Format_Grayscale8);
        const quint32 pixels = quint32(out.size());
        // Copied row by row because QImage pads its scan lines to a multiple of four bytes, while
        // the strip must hold exactly width bytes a row.
        for (int y = 0; y < picture.height(); ++y)
            out.append(reinterpret_cast<const char *>(picture.constScanLine(y)), picture.width());
        // An IFD must begin at an even offset, so an odd length gets one byte of padding.
        if (out.size() % 2)
            out.append('\0');
        // For the first page of 1400 by 240 pixels, the pixels start at 8 and take 336000 bytes,
        // so the IFD is at 336008. That number is written back into the link field at offset 4.
        const quint32 ifd = quint32(out.size());
        for (int i = 0; i < 4; ++i)
            out[link + i] = char((ifd >> (8 * i)) & 0xFF);
        // TIFF wants the tags in ascending order. Each row is tag, type (3 for SHORT, 4 for LONG)
        // and value. They give the size, 8 bits a sample, no compression, zero as black, and the
        // one strip with its offset and length.
        const QList<std::array<quint32, 3>> tags{{256, 4, quint32(picture.width())},
                                                 {257, 4, quint32(picture.height())},
                                                 {258, 3, 8},
                                                 {259, 3, 1},
                                                 {262, 3, 1},
                                                 {273, 4, pixels},
                                                 {277, 3, 1},
                                                 {278, 4, quint32(picture.height())},
                                                 {279, 4, quint32(picture.width() * picture.height())}};
        putLittle(out, quint32(tags.size()), 2);
        for (const auto &[tag, type, value] : tags) {
            putLittle(out, tag, 2);
            putLittle(out, type, 2);
            // The count is 1 for each tag, so the value fits in the entry itself and needs no
            // offset to data elsewhere.
            putLittle(out, 1, 4);
            putLittle(out, value, 4); // a SHORT sits in the first two bytes
        }
        // The field after the last tag points to the next IFD. It stays zero on the last page,
        // which ends the chain. For the first page it is at 336008 + 2 + 9 * 12 = 336118.
        link = out.size();
        putLittle(out, 0, 4);
    }
    return out;
}

QByteArray pptx(const QStringList &slides)
{
    QList<QPair<QString, QByteArray>> entries{
        {QStringLiteral("[Content_Types].xml"), "<?xml version=\"1.0\"?><Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"/>"},
        {QStringLiteral("ppt/presentation.xml"), "<?xml version=\"1.0\"?><p:presentation xmlns:p=\"http://schemas.openxmlformats.org/presentationml/2006/main\"/>"}};
    // Written in reverse: the pages follow the slides' numbers, not the zip's order.
    for (qsizetype i = slides.size() - 1; i >= 0; --i) {
        QByteArray paragraphs;
        for (const QString &line : slides.at(i).split(QLatin1Char('\n')))
            paragraphs += "<a:p><a:r><a:t>" + escaped(line) + "</a:t></a:r></a:p>";
        const QByteArray slide =
            "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
            "<p:sld xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
            "xmlns:p=\"http://schemas.openxmlformats.org/presentationml/2006/main\"><p:cSld><p:spTree><p:sp><p:txBody>"
            + paragraphs + "</p:txBody></p:sp></p:spTree></p:cSld></p:sld>";
        // The name carries the slide number, so three slides are stored as slide3, slide2, slide1
        // and a reader has to sort them by number.
        entries.append({QStringLiteral("ppt/slides/slide%1.xml").arg(i + 1), slide});
    }
    return zip(entries);
}

QByteArray encoded(const QString &text, const char *charset)
{
    const QByteArray utf8 = text.toUtf8();
    iconv_t cd = ::iconv_open(charset, "UTF-8");
    // Room for four bytes per UTF-8 byte and 16 to spare, so that a conversion to a wider charset
    // still fits in one call.
    QByteArray out(utf8.size() * 4 + 16, Qt::Uninitialized);
    char *in = const_cast<char *>(utf8.constData());
    size_t inLeft = size_t(utf8.size());
    char *to = out.data();
    size_t outLeft = size_t(out.size());
    ::iconv(cd, &in, &inLeft, &to, &outLeft);
    ::iconv_close(cd);
    // iconv lowers outLeft by what it wrote, so the difference is the real length. One ASCII
    // letter gets a buffer of 20, leaves 19 and is cut to 1.
    out.truncate(out.size() - qsizetype(outLeft));
    return out;
}

// Exercises both ways RTF carries Japanese. The text goes in without escaping, so it must hold no
// braces or backslashes of its own.
QByteArray rtf(const QString &text)
{
    // First half as \uN with a ? fallback, second half as code page 932 bytes.
    const qsizetype half = text.size() / 2;
    QByteArray out = "{\\rtf1\\ansi\\ansicpg932\\deff0{\\fonttbl{\\f0\\fnil\\fcharset128 MS Mincho;}}\\uc1 ";
    for (const QChar c : text.left(half))
        out += c.unicode() < 0x80 ? QByteArray(1, char(c.unicode())) : "\\u" + QByteArray::number(c.unicode()) + "?";
    // Encoded as a whole and then walked byte by byte, since a Japanese character takes two bytes
    // in this code page. Escaped bytes are 0x80 or more, so the hex always has the two digits RTF
    // needs.
    for (const char c : encoded(text.mid(half), "CP932"))
        out += uchar(c) < 0x80 ? QByteArray(1, c) : "\\'" + QByteArray::number(uchar(c), 16);
    out += "\\par }";
    return out;
}

QByteArray html(const QString &bodyText)
{
    // The body is in the code page the meta tag declares, so a reader must heed the tag to get the
    // text right. The named and the numeric reference at the end should be decoded to an ampersand
    // and one kanji.
    return "<!DOCTYPE html><html><head><meta charset=\"Shift_JIS\"><title>t</title><style>p{color:red}</style>"
           "<script>var hidden='スクリプト';</script></head><body><p>"
        + encoded(bodyText.toHtmlEscaped(), "CP932") + "&amp;&#x6771;</p></body></html>";
}

QByteArray png(const QString &text)
{
    QImage image(1400, 240, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    QFont font(QStringLiteral("Noto Sans CJK JP"));
    // Given in pixels, not points, so the letters have the same height whatever resolution the
    // image reports.
    font.setPixelSize(72);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(QRect(40, 40, 1340, 160), Qt::AlignLeft | Qt::AlignVCenter, text);
    // The painter must be finished with the image before it is saved.
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QByteArray zipBomb()
{
    // 1 GB of one letter deflates to about 1 MB; streamed in, not held.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bomb.zip"));
    zipFile file = ::zipOpen64(QFile::encodeName(path).constData(), APPEND_STATUS_CREATE);
    zip_fileinfo info{};
    ::zipOpenNewFileInZip64(file, "word/document.xml", &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, Z_BEST_SPEED, 1);
    const QByteArray head = "<?xml version=\"1.0\"?><w:document xmlns:w=\"urn:w\"><w:body><w:p><w:r><w:t>";
    ::zipWriteInFileInZip(file, head.constData(), unsigned(head.size()));
    // One block of 4 MiB is written 256 times, which makes 1 GiB of text while only the block is
    // held in memory.
    const QByteArray block(4 * 1024 * 1024, 'a');
    for (int i = 0; i < 256; ++i)
        ::zipWriteInFileInZip(file, block.constData(), unsigned(block.size()));
    ::zipCloseFileInZip(file);
    ::zipClose(file, nullptr);
    QFile made(path);
    made.open(QIODevice::ReadOnly);
    return made.readAll();
}

// Each entity stands for ten of the one before: lol1 is 10 copies of "lol", lol2 is 100, and lol9
// is 1,000,000,000, about 3 GB of text from a file of a few hundred bytes a level at most.
QByteArray entityBomb()
{
    QByteArray dtd = "<?xml version=\"1.0\"?><!DOCTYPE lolz [<!ENTITY lol \"lol\">";
    dtd += "<!ENTITY lol1 \"&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;\">";
    for (int i = 2; i <= 9; ++i) {
        QByteArray refs;
        for (int k = 0; k < 10; ++k)
            refs += "&lol" + QByteArray::number(i - 1) + ";";
        dtd += "<!ENTITY lol" + QByteArray::number(i) + " \"" + refs + "\">";
    }
    dtd += "]><w:document xmlns:w=\"urn:w\"><w:body><w:p><w:r><w:t>&lol9;</w:t></w:r></w:p></w:body></w:document>";
    return zip({{QStringLiteral("word/document.xml"), dtd}});
}

QByteArray hugePng()
{
    // A valid 1-bit grey PNG of 50,000 × 50,000: about 312 MB of rows,
    // deflated row by row.
    const quint32 side = 50000;
    // Builds one PNG chunk: a big-endian length that counts the data only, the four-letter type,
    // the data, and a CRC that runs over type and data but not the length.
    const auto chunk = [](const QByteArray &type, const QByteArray &data) {
        QByteArray out(4, '\0');
        qToBigEndian(quint32(data.size()), out.data());
        out += type + data;
        QByteArray crc(4, '\0');
        qToBigEndian(quint32(::crc32(::crc32(0, reinterpret_cast<const Bytef *>(type.constData()), 4),
                                     reinterpret_cast<const Bytef *>(data.constData()), uInt(data.size()))),
                     crc.data());
        return out + crc;
    };
    // The last three bytes stay zero, which stands for deflate compression, the standard filters
    // and no interlacing.
    QByteArray ihdr(13, '\0');
    qToBigEndian(side, ihdr.data());
    qToBigEndian(side, ihdr.data() + 4);
    ihdr[8] = 1;  // bit depth
    ihdr[9] = 0;  // grey
    z_stream z{};
    ::deflateInit(&z, Z_BEST_SPEED);
    // One filter byte and then eight pixels a byte: 1 + 6250 = 6251 bytes, times 50,000 rows gives
    // 312,550,000. The same row is fed each time.
    const QByteArray row(1 + (side + 7) / 8, '\0');
    QByteArray idat;
    QByteArray out(1 << 16, Qt::Uninitialized);
    for (quint32 y = 0; y < side; ++y) {
        z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(row.constData()));
        z.avail_in = uInt(row.size());
        // Only the last row finishes the stream; finishing earlier would end the image data before
        // all rows were in.
        const int flush = y + 1 == side ? Z_FINISH : Z_NO_FLUSH;
        // A full output buffer means deflate may have more to give, so it is emptied into idat and
        // deflate is called again before the next row.
        do {
            z.next_out = reinterpret_cast<Bytef *>(out.data());
            z.avail_out = uInt(out.size());
            ::deflate(&z, flush);
            idat.append(out.constData(), out.size() - qsizetype(z.avail_out));
        } while (z.avail_out == 0 || (flush == Z_FINISH && z.avail_in > 0));
    }
    ::deflateEnd(&z);
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", ihdr) + chunk("IDAT", idat) + chunk("IEND", {});
}

QByteArray malformedPdf()
{
    QByteArray bytes = "%PDF-1.7\n1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n2 0 obj << /Kids [3 0 R 3 0 R";
    // Fixed arithmetic instead of random bytes, so each run gets the same rubbish: it starts 0,
    // 138, 25 and stays within 0 to 250.
    for (int i = 0; i < 2000; ++i)
        bytes += char((i * 7919) % 251);
    return bytes + "\ntrailer << /Root 1 0 R /Size 999999999 >>\nstartxref\n-5\n%%EOF";
}

} // namespace ContentFiles
