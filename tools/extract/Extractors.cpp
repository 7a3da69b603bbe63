/*
 * Turns a file of unknown kind into plain text, or into a picture of one page. extract reads the
 * first 8192 bytes, lets kindOf choose a kind from them, and hands the file to the extractor for
 * that kind; each ends in withText, noText or failed, so a caller can tell a document without text
 * from one that could not be read. Limits on bytes, pages, pixels and characters are applied along
 * the way, before or while the data is expanded. Pages, sheets and slides are parted by form
 * feeds, cells by tabs. Scanned pages and pictures go through the external tesseract program, and
 * render shares the same choice of kind.
 */
#include "Extractors.h"

#include <poppler-qt6.h>
#include <uchardet/uchardet.h>
#include <minizip/unzip.h>

#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <iconv.h>

#include <QStringDecoder>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <memory>

namespace Extract {

namespace {

// 67,108,864 bytes. Holds for RTF, HTML and plain text, which readLimited loads into memory whole;
// a file of exactly this size is still read.
constexpr qint64 kMaxPlainBytes = 64 * 1024 * 1024;

// Failed stands for a file that could not be processed, NoText for one that was but gave nothing.
// The reason is filled for both and left empty when there is text.
Result failed(const QString &reason) { return {Outcome::Failed, {}, reason}; }
Result noText(const QString &reason) { return {Outcome::NoText, {}, reason}; }
// The one way to a Text result. The cut comes before the test for blankness, so a text whose first
// kMaxTextChars UTF-16 units are all white space counts as having none.
Result withText(QString text)
{
    if (text.size() > kMaxTextChars)
        text.truncate(kMaxTextChars);
    if (text.trimmed().isEmpty())
        return noText(QStringLiteral("no text"));
    return {Outcome::Text, text, {}};
}

// glibc iconv; nullopt-like empty flag when a byte sequence is not valid.
bool iconvDecode(const QByteArray &bytes, const char *charset, QString *out)
{
    iconv_t cd = ::iconv_open("UTF-8", charset);
    // An unknown charset name ends here, which matters because names also come from HTML
    // declarations and RTF headers.
    if (cd == iconv_t(-1))
        return false;
    // Three bytes of UTF-8 for each input byte cover the worst case of the charsets tried here: €
    // is one byte in CP1252 and three in UTF-8. Ten input bytes get 46. Should the room still run
    // out, iconv reports an error and the decoding fails.
    QByteArray utf8(bytes.size() * 3 + 16, Qt::Uninitialized);
    char *in = const_cast<char *>(bytes.constData());
    size_t inLeft = size_t(bytes.size());
    char *outPtr = utf8.data();
    size_t outLeft = size_t(utf8.size());
    const size_t rc = ::iconv(cd, &in, &inLeft, &outPtr, &outLeft);
    ::iconv_close(cd);
    // One invalid or cut-off sequence rejects the whole input and leaves out untouched. decodeText
    // depends on this to move on to the next charset.
    if (rc == size_t(-1))
        return false;
    // outLeft is the unused rest: a buffer of 46 bytes with 40 left holds 6 bytes of text.
    utf8.truncate(utf8.size() - qsizetype(outLeft));
    *out = QString::fromUtf8(utf8);
    return true;
}

bool validUtf8(const QByteArray &bytes)
{
    // Stateless makes a sequence cut off at the end an error instead of something to be continued.
    // A text that truly contains U+FFFD is turned down as well and goes on to the other charsets.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(bytes);
    return !decoder.hasError() && !text.contains(QChar(QChar::ReplacementCharacter));
}

// UTF-16 without a byte-order mark: nearly every unit decodes to a
// character of ordinary text (ASCII, Japanese, full-width forms), which
// code page 932 or EUC-JP bytes read in pairs do not.
QString utf16Guess(const QByteArray &bytes)
{
    // UTF-16 comes in pairs of bytes, and fewer than two units are too little to judge by.
    if (bytes.size() < 4 || bytes.size() % 2 != 0)
        return {};
    const qsizetype n = std::min<qsizetype>(bytes.size(), 8192);
    // Returns the share of units that are ordinary characters when read in the given byte order.
    // The bytes 42 30 are U+3042 (あ) in little endian, which counts, and U+4230 in big endian,
    // which does not.
    const auto plausible = [&](bool little) {
        int good = 0;
        for (qsizetype i = 0; i + 1 < n; i += 2) {
            const uchar a = uchar(bytes.at(i)), b = uchar(bytes.at(i + 1));
            const ushort u = little ? ushort(a | (b << 8)) : ushort((a << 8) | b);
            good += (u >= 0x20 && u < 0x7F) || u == 0x0A || u == 0x0D || u == 0x09
                || (u >= 0x3000 && u <= 0x30FF) || (u >= 0x4E00 && u <= 0x9FFF) || (u >= 0xFF00 && u <= 0xFFEF);
        }
        return double(good) / double(n / 2);
    };
    const double le = plausible(true), be = plausible(false);
    // One order must reach 95 percent and also beat the other, so with 100 units 95 pass and 94 do
    // not. A tie decides nothing and gives an empty name.
    if (le >= 0.95 && le > be)
        return QStringLiteral("UTF-16LE");
    if (be >= 0.95 && be > le)
        return QStringLiteral("UTF-16BE");
    return {};
}

// An empty result means that the charset is unknown or does not fit the bytes; callers take it as
// the sign to try something else.
QString fromCharset(const QByteArray &bytes, const QString &charset)
{
    QString name = charset.toUpper();
    // The Shift_JIS names are all read as CP932, the Windows form with its additional characters,
    // so files written on Windows decode under any of these labels.
    if (name == QLatin1String("SHIFT_JIS") || name == QLatin1String("SJIS") || name == QLatin1String("WINDOWS-31J"))
        name = QStringLiteral("CP932");
    // The Windows form of EUC-JP: also NEC rows such as ①.
    if (name == QLatin1String("EUC-JP"))
        name = QStringLiteral("EUC-JP-MS");
    QString text;
    if (iconvDecode(bytes, name.toLatin1().constData(), &text))
        return text;
    return {};
}

QString xmlAttrCharset(const QByteArray &head)
{
    // Finds the first charset= with or without quotes, so both a charset attribute and a content
    // attribute such as text/html; charset=Shift_JIS give the bare name. Reading the bytes as
    // Latin-1 cannot fail and keeps the ASCII part intact whatever the real encoding is.
    static const QRegularExpression re(QStringLiteral("charset\\s*=\\s*[\"']?([A-Za-z0-9_\\-]+)"),
                                       QRegularExpression::CaseInsensitiveOption);
    const auto match = re.match(QString::fromLatin1(head));
    return match.hasMatch() ? match.captured(1) : QString();
}

// ---- zip and XML -------------------------------------------------------

class Zip
{
public:
    // Owns the handle, closed in the destructor, so a Zip is passed by reference: a copy would
    // close the same handle twice. Check isOpen before read, which uses the handle without testing
    // it.
    explicit Zip(const QString &path) : m_file(::unzOpen64(QFile::encodeName(path).constData())) {}
    ~Zip() { if (m_file) ::unzClose(m_file); }
    bool isOpen() const { return m_file != nullptr; }
    // The last argument asks for a case-sensitive match. The search also moves the archive's
    // current entry.
    bool has(const char *name) { return m_file && ::unzLocateFile(m_file, name, 1) == UNZ_OK; }
    // Matches the start of the full entry name and keeps the archive's order. The prefix
    // xl/worksheets/sheet finds sheet1.xml and sheet10.xml but not the relation files under
    // xl/worksheets/_rels. Callers sort the result themselves.
    QStringList names(const QString &prefix)
    {
        QStringList list;
        if (!m_file || ::unzGoToFirstFile(m_file) != UNZ_OK)
            return list;
        int count = 0;
        do {
            char name[512];
            if (::unzGetCurrentFileInfo64(m_file, nullptr, name, sizeof name, nullptr, 0, nullptr, 0) == UNZ_OK) {
                const QString entry = QString::fromUtf8(name);
                if (entry.startsWith(prefix))
                    list.append(entry);
            }
        } while (++count < 100000 && ::unzGoToNextFile(m_file) == UNZ_OK);
        return list;
    }
    // The entry's bytes; false when missing, damaged or larger than the limit
    // (what a zip bomb is stopped by, whatever its header claims).
    bool read(const QString &name, QByteArray *out, QString *reason)
    {
        if (::unzLocateFile(m_file, name.toUtf8().constData(), 1) != UNZ_OK || ::unzOpenCurrentFile(m_file) != UNZ_OK) {
            *reason = QStringLiteral("zip entry %1 unreadable").arg(name);
            return false;
        }
        out->clear();
        char buffer[65536];
        for (;;) {
            const int got = ::unzReadCurrentFile(m_file, buffer, sizeof buffer);
            if (got < 0) {
                *reason = QStringLiteral("zip entry %1 damaged").arg(name);
                ::unzCloseCurrentFile(m_file);
                return false;
            }
            if (got == 0)
                break;
            // Tested before appending, so out does not grow past the limit; at most one buffer of
            // 65536 bytes is unpacked in excess of it.
            if (out->size() + got > kMaxZipEntryBytes) {
                *reason = QStringLiteral("zip entry %1 larger than %2 bytes").arg(name).arg(kMaxZipEntryBytes);
                ::unzCloseCurrentFile(m_file);
                return false;
            }
            out->append(buffer, got);
        }
        // The checksum is compared when the entry is closed after its last byte, so damage that
        // still unpacks is found only here. out is filled by then, but the false result tells the
        // caller to drop it.
        if (::unzCloseCurrentFile(m_file) != UNZ_OK) {
            *reason = QStringLiteral("zip entry %1 fails its check").arg(name);
            return false;
        }
        return true;
    }

private:
    unzFile m_file;
};

// Tells xmlText what the elements of a format mean. Names are compared with their prefix as
// written in the file, such as w:t. One name may stand in both textElements and lineEnds, as
// text:p does.
struct XmlRules
{
    QStringList textElements;   // whose characters are text (empty: all inside body)
    QStringList lineEnds;       // elements that end a line
    QStringList tabs;
    QStringList breaks;
    QStringList spaces;
};

// Characters of the XML by the rules; a document type declaration (where
// entity bombs live) makes it fail.
bool xmlText(const QByteArray &xml, const XmlRules &rules, QString *out, QString *reason)
{
    QXmlStreamReader reader(xml);
    // A depth and not a flag, because text elements can nest: when an inner text:p closes, the
    // rest of the outer one is still text.
    int inText = 0;
    while (!reader.atEnd()) {
        const auto token = reader.readNext();
        if (token == QXmlStreamReader::DTD) {
            *reason = QStringLiteral("XML with a document type declaration refused");
            return false;
        }
        // The predefined entities such as &amp; and numeric references arrive already resolved as
        // characters, so ordinary text does not end up here.
        if (token == QXmlStreamReader::EntityReference) {
            *reason = QStringLiteral("XML with entity references refused");
            return false;
        }
        if (token == QXmlStreamReader::StartElement) {
            // Word content with the runs A, tab and B in one paragraph becomes A, a tab, B and a
            // newline: the tab is added when its element starts, the newline when the paragraph
            // ends.
            const QString name = reader.qualifiedName().toString();
            if (rules.textElements.contains(name))
                ++inText;
            else if (rules.tabs.contains(name))
                out->append(QLatin1Char('\t'));
            else if (rules.breaks.contains(name))
                out->append(QLatin1Char('\n'));
            else if (rules.spaces.contains(name))
                out->append(QLatin1Char(' '));
        } else if (token == QXmlStreamReader::EndElement) {
            const QString name = reader.qualifiedName().toString();
            if (rules.textElements.contains(name))
                --inText;
            if (rules.lineEnds.contains(name))
                out->append(QLatin1Char('\n'));
        } else if (token == QXmlStreamReader::Characters && (inText > 0 || rules.textElements.isEmpty())
                   && !reader.isWhitespace()) {
            out->append(reader.text());
        }
        // out gathers all parts of a document, so the limit is for the sum. Leaving early is no
        // error: the caller gets true and withText makes the exact cut.
        if (out->size() > kMaxTextChars)
            break;
    }
    // atEnd is also true after an error, so malformed XML can be told from a complete document
    // only here.
    if (reader.hasError()) {
        *reason = QStringLiteral("XML error: %1").arg(reader.errorString());
        return false;
    }
    return true;
}

// The shared strings of a workbook, in order; the phonetic guides (rPh)
// are left out.
bool sharedStrings(const QByteArray &xml, QStringList *strings, QString *reason)
{
    QXmlStreamReader reader(xml);
    QString current;
    bool inString = false;
    int phonetic = 0;
    bool inText = false;
    while (!reader.atEnd()) {
        const auto token = reader.readNext();
        if (token == QXmlStreamReader::DTD || token == QXmlStreamReader::EntityReference) {
            *reason = QStringLiteral("XML with a document type declaration or entity references refused");
            return false;
        }
        // The local name without its prefix, so workbooks that write their elements with a
        // namespace prefix are read as well.
        const QStringView name = reader.name();
        if (token == QXmlStreamReader::StartElement) {
            if (name == QLatin1String("si")) {
                inString = true;
                current.clear();
            } else if (name == QLatin1String("rPh")) {
                // Between rPh start and end the characters are the reading of the word, not the
                // word; counting them keeps 東京 from becoming 東京トウキョウ.
                ++phonetic;
            } else if (name == QLatin1String("t")) {
                inText = true;
            }
        } else if (token == QXmlStreamReader::EndElement) {
            if (name == QLatin1String("si")) {
                inString = false;
                // Added at the end of si, so several formatted runs form one string: 東 and 京 in
                // two t elements give 東京. An empty si adds an empty string too, since cells refer
                // to strings by position and a gap would shift the ones after it.
                strings->append(current);
            } else if (name == QLatin1String("rPh")) {
                --phonetic;
            } else if (name == QLatin1String("t")) {
                inText = false;
            }
        } else if (token == QXmlStreamReader::Characters && inString && inText && phonetic == 0) {
            current += reader.text();
        }
        // Bounds the number of strings, not their length. Cells that point past the end of the
        // list come out empty in sheetText.
        if (strings->size() > kMaxTextChars / 4)
            break;
    }
    if (reader.hasError()) {
        *reason = QStringLiteral("XML error: %1").arg(reader.errorString());
        return false;
    }
    return true;
}

// A number of a cell as a spreadsheet shows it in its general form: up to
// fifteen significant digits, without the binary fraction's noise.
QString cellNumber(const QString &value)
{
    bool ok = false;
    // Text that is no number is handed back as it stands.
    const double number = value.toDouble(&ok);
    if (!ok)
        return value;
    // Fifteen digits turn 0.30000000000000004 into 0.3, while 45123 stays 45123.
    QString shown = QString::number(number, 'g', 15);
    // The g format switches to an exponent below 0.0001, so 0.00001 comes as 1e-05. It is written
    // again with nine decimals, 0.000010000, and loses its trailing zeros to become 0.00001.
    // Outside this range, as with 1e-10 or 1e20, the exponent stays.
    if (shown.contains(QLatin1Char('e')) && std::abs(number) >= 1e-9 && std::abs(number) < 1e15)
        shown = QString::number(number, 'f', 9).remove(QRegularExpression(QStringLiteral("\\.?0+$")));
    return shown;
}

// A worksheet's cells: shared strings, inline strings, formula strings and
// numbers; tabs between cells, a line a row.
bool sheetText(const QByteArray &xml, const QStringList &strings, QString *out, QString *reason)
{
    QXmlStreamReader reader(xml);
    QString type;
    QString value;
    QString inline_;
    bool inValue = false;
    bool inInline = false;
    int phonetic = 0;
    // True until a cell of the row has been written, so that a row does not begin with a tab.
    bool firstCell = true;
    while (!reader.atEnd()) {
        const auto token = reader.readNext();
        if (token == QXmlStreamReader::DTD || token == QXmlStreamReader::EntityReference) {
            *reason = QStringLiteral("XML with a document type declaration or entity references refused");
            return false;
        }
        const QStringView name = reader.name();
        if (token == QXmlStreamReader::StartElement) {
            if (name == QLatin1String("row")) {
                firstCell = true;
            } else if (name == QLatin1String("c")) {
                // Kept until the cell ends, because the type decides there how its value is read.
                // A missing attribute means a number.
                type = reader.attributes().value(QLatin1String("t")).toString();
                value.clear();
                inline_.clear();
            } else if (name == QLatin1String("v")) {
                inValue = true;
            } else if (name == QLatin1String("is")) {
                inInline = true;
            } else if (name == QLatin1String("rPh")) {
                ++phonetic;
            }
        } else if (token == QXmlStreamReader::EndElement) {
            if (name == QLatin1String("v")) {
                inValue = false;
            } else if (name == QLatin1String("is")) {
                inInline = false;
            } else if (name == QLatin1String("rPh")) {
                --phonetic;
            } else if (name == QLatin1String("row")) {
                out->append(QLatin1Char('\n'));
            } else if (name == QLatin1String("c")) {
                QString cell;
                // For type s the value is an index counted from 0: 3 picks the fourth shared
                // string, and an index outside the list gives an empty cell. Types not named here,
                // such as b for booleans and e for errors, leave the cell empty.
                if (type == QLatin1String("s"))
                    cell = strings.value(value.trimmed().toInt(), QString());
                else if (type == QLatin1String("inlineStr"))
                    cell = inline_;
                else if (type == QLatin1String("str"))
                    cell = value;
                else if ((type.isEmpty() || type == QLatin1String("n")) && !value.isEmpty())
                    cell = cellNumber(value.trimmed());
                // Empty cells add neither text nor tab, so A, an empty cell and C become A, tab,
                // C. The tabs part the cells but do not show which column they came from.
                if (!cell.isEmpty()) {
                    if (!firstCell)
                        out->append(QLatin1Char('\t'));
                    out->append(cell);
                    firstCell = false;
                }
            }
        } else if (token == QXmlStreamReader::Characters) {
            // Appended, not assigned, as the reader may deliver one value in several pieces. The
            // formula itself stands in another element and is not collected.
            if (inValue)
                value += reader.text();
            else if (inInline && phonetic == 0)
                inline_ += reader.text();
        }
        if (out->size() > kMaxTextChars)
            break;
    }
    if (reader.hasError()) {
        *reason = QStringLiteral("XML error: %1").arg(reader.errorString());
        return false;
    }
    return true;
}

Result extractWorkbook(Zip &zip)
{
    QStringList strings;
    QString reason;
    // Read before the sheets, whose cells hold only indexes into this list. A workbook without the
    // entry is fine, as its cells may carry numbers or inline strings.
    if (zip.has("xl/sharedStrings.xml")) {
        QByteArray xml;
        if (!zip.read(QStringLiteral("xl/sharedStrings.xml"), &xml, &reason) || !sharedStrings(xml, &strings, &reason))
            return failed(reason);
    }
    QStringList sheets = zip.names(QStringLiteral("xl/worksheets/sheet"));
    // Shorter names first, then by character, which puts sheet2.xml before sheet10.xml; a plain
    // comparison would turn them round.
    std::sort(sheets.begin(), sheets.end(),
              [](const QString &a, const QString &b) { return a.size() != b.size() ? a.size() < b.size() : a < b; });
    QString text;
    for (const QString &sheet : sheets) {
        QByteArray xml;
        // One unreadable sheet fails the whole workbook instead of giving a text with a hole in
        // it.
        if (!zip.read(sheet, &xml, &reason) || !sheetText(xml, strings, &text, &reason))
            return failed(reason);
        // The form feed counts as white space, so a workbook with nothing but empty sheets still
        // looks blank to the test below the loop.
        text.append(QLatin1Char('\f'));
    }
    // A workbook whose sheets name none of its strings: the strings alone.
    if (text.trimmed().isEmpty() && !strings.isEmpty())
        text = strings.join(QLatin1Char('\n'));
    while (text.endsWith(QLatin1Char('\f')))
        text.chop(1);
    return withText(text);
}

// Chooses the format by the entries the archive contains, not by the file's name. Word and
// OpenDocument have one part, presentations one for each slide; workbooks need their string table
// and take a path of their own.
Result extractZip(const QString &path)
{
    Zip zip(path);
    if (!zip.isOpen())
        return failed(QStringLiteral("damaged zip file"));
    QStringList parts;
    XmlRules rules;
    if (zip.has("word/document.xml")) {
        parts << QStringLiteral("word/document.xml");
        rules.textElements = {QStringLiteral("w:t")};
        rules.lineEnds = {QStringLiteral("w:p")};
        rules.tabs = {QStringLiteral("w:tab")};
        rules.breaks = {QStringLiteral("w:br"), QStringLiteral("w:cr")};
    } else if (zip.has("content.xml")) {
        parts << QStringLiteral("content.xml");
        // Paragraphs and headings hold the text and also end the line, so both names stand in both
        // lists. In OpenDocument, tabs, line breaks and repeated blanks are elements, not
        // characters.
        rules.textElements = {QStringLiteral("text:p"), QStringLiteral("text:h")};
        rules.lineEnds = {QStringLiteral("text:p"), QStringLiteral("text:h")};
        rules.tabs = {QStringLiteral("text:tab")};
        rules.breaks = {QStringLiteral("text:line-break")};
        rules.spaces = {QStringLiteral("text:s")};
    } else if (zip.has("xl/workbook.xml") || zip.has("xl/sharedStrings.xml")) {
        return extractWorkbook(zip);
    } else if (zip.has("ppt/presentation.xml")) {
        QStringList slides = zip.names(QStringLiteral("ppt/slides/slide"));
        // The same order as for the sheets: slide2.xml before slide10.xml.
        std::sort(slides.begin(), slides.end(), [](const QString &a, const QString &b) {
            return a.size() != b.size() ? a.size() < b.size() : a < b;
        });
        parts = slides;
        rules.textElements = {QStringLiteral("a:t")};
        rules.lineEnds = {QStringLiteral("a:p")};
    } else {
        // An ordinary archive is no damaged document, hence NoText and not Failed.
        return noText(QStringLiteral("zip without a known document"));
    }
    QString text;
    for (const QString &part : parts) {
        QByteArray xml;
        QString reason;
        // Each part is appended to the same text; the first that cannot be unpacked or parsed
        // fails the document.
        if (!zip.read(part, &xml, &reason) || !xmlText(xml, rules, &text, &reason))
            return failed(reason);
        text.append(QLatin1Char('\f'));
    }
    // Form feeds after the last part, or after trailing empty ones, would suggest pages with
    // nothing on them.
    while (text.endsWith(QLatin1Char('\f')))
        text.chop(1);
    return withText(text);
}

// ---- PDF and images ----------------------------------------------------

QString tesseractProgram() { return QStandardPaths::findExecutable(QStringLiteral("tesseract")); }

// Returns jpn+eng, jpn, eng or an empty string. Empty also covers a program that cannot be started
// or does not answer within ten seconds; callers treat all of these as OCR not installed.
QString tesseractLanguages()
{
    QProcess list;
    list.start(tesseractProgram(), {QStringLiteral("--list-langs")});
    if (!list.waitForFinished(10000))
        return {};
    // Both streams are read, so it does not matter on which of them tesseract prints its list.
    const QString out = QString::fromUtf8(list.readAllStandardOutput() + list.readAllStandardError());
    QStringList langs;
    for (const QString &line : out.split(QLatin1Char('\n'))) {
        const QString lang = line.trimmed();
        // Whole lines are compared, which drops the heading of the list and relatives such as
        // jpn_vert.
        if (lang == QLatin1String("jpn") || lang == QLatin1String("eng"))
            langs.append(lang);
    }
    langs.sort(); // eng first, then jpn: "jpn+eng" wanted
    std::reverse(langs.begin(), langs.end());
    return langs.join(QLatin1Char('+'));
}

// Tesseract on a picture file; the child's limits hold for it too.
bool ocrFile(const QString &imagePath, QString *text, QString *reason)
{
    const QString program = tesseractProgram();
    // Without a program the language query is skipped, since it would try to start an empty
    // command.
    const QString langs = program.isEmpty() ? QString() : tesseractLanguages();
    // extractImage recognises this case by the beginning of the reason, OCR not installed, and
    // turns it into NoText. Keep that wording in step with the tests there.
    if (langs.isEmpty()) {
        *reason = QStringLiteral("OCR not installed (tesseract with jpn/eng)");
        return false;
    }
    // Automatic page layout first; a picture of a single line or block
    // that it calls empty is read again as one block.
    QString out;
    for (const char *psm : {"3", "6"}) {
        QProcess ocr;
        ocr.start(program, {imagePath, QStringLiteral("stdout"), QStringLiteral("-l"), langs, QStringLiteral("--psm"), QLatin1String(psm)});
        // One minute for each pass, so a picture that is read twice can take up to two.
        if (!ocr.waitForFinished(60000)) {
            ocr.kill();
            // Waits for the killed process to end before the QProcess is destroyed.
            ocr.waitForFinished();
            *reason = QStringLiteral("OCR took too long");
            return false;
        }
        if (ocr.exitStatus() != QProcess::NormalExit || ocr.exitCode() != 0) {
            *reason = QStringLiteral("OCR failed");
            return false;
        }
        out = QString::fromUtf8(ocr.readAllStandardOutput());
        // If both passes find nothing, the function still succeeds with blank text: a picture
        // without writing is not an OCR failure.
        if (!out.trimmed().isEmpty())
            break;
    }
    // Tesseract puts blanks between Japanese characters; they carry nothing.
    static const QRegularExpression cjkGap(QStringLiteral("(?<=[\\x{3000}-\\x{9FFF}\\x{FF00}-\\x{FFEF}]) (?=[\\x{3000}-\\x{9FFF}\\x{FF00}-\\x{FFEF}])"));
    // The pattern only looks at the neighbours and consumes just the blank, so each character can
    // serve two gaps: 東 京 都 becomes 東京都 in one pass. PDF 版 keeps its blank, as one side is Latin.
    out.replace(cjkGap, QString());
    *text = out;
    return true;
}

bool ocrImage(const QImage &image, QString *text, QString *reason)
{
    // The folder and the page picture in it are removed on return; by then ocrFile has waited for
    // tesseract to finish.
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("page.png"));
    if (!dir.isValid() || !image.save(file, "PNG")) {
        *reason = QStringLiteral("cannot write the page picture");
        return false;
    }
    return ocrFile(file, text, reason);
}

// Returns null with a reason for a file that does not load or needs a password to open. A document
// that is returned is owned by the caller.
std::unique_ptr<Poppler::Document> openPdf(const QString &path, QString *reason)
{
    std::unique_ptr<Poppler::Document> document = Poppler::Document::load(path);
    if (!document) {
        *reason = QStringLiteral("damaged PDF");
        return nullptr;
    }
    if (document->isLocked()) {
        *reason = QStringLiteral("PDF protected by a password");
        return nullptr;
    }
    return document;
}

// Fits the page into the given box and keeps its proportions. A null image is the answer when the
// page is missing or has no area, which also keeps the divisions below from dividing by zero.
QImage renderPdfPage(Poppler::Document &document, int index, double maxWidth, double maxHeight)
{
    std::unique_ptr<Poppler::Page> page = document.page(index);
    if (!page)
        return {};
    const QSizeF points = page->pageSizeF();
    if (points.width() <= 0 || points.height() <= 0)
        return {};
    // Page sizes are in points, 72 to the inch, and the tighter side decides. A page of 595x842 in
    // a box of 800x600 gets min(1.345, 0.713) * 72, about 51 dpi, and becomes about 424x600
    // pixels.
    double dpi = std::min(maxWidth / points.width(), maxHeight / points.height()) * 72.0;
    const double pixels = (points.width() * dpi / 72.0) * (points.height() * dpi / 72.0);
    // Pixels grow with the square of the resolution, hence the root: a picture four times over the
    // limit gets half the dpi.
    if (pixels > double(kMaxImagePixels))
        dpi *= std::sqrt(double(kMaxImagePixels) / pixels);
    return page->renderToImage(dpi, dpi);
}

Result extractPdf(const QString &path)
{
    QString reason;
    auto document = openPdf(path, &reason);
    if (!document)
        return failed(reason);
    // Pages past the limit are left out without an error.
    const int pages = std::min(document->numPages(), kMaxPages);
    if (pages <= 0)
        return failed(QStringLiteral("PDF without pages"));
    QString text;
    QString ocrReason;
    // Set when OCR fails for whatever reason, and then no further page is tried; otherwise a long
    // scan could wait for the time limit on each page. Pages with text of their own are still
    // read.
    bool anyOcrMissing = false;
    for (int i = 0; i < pages; ++i) {
        // Placed before each page but the first, also when the page itself turns out empty.
        if (i > 0)
            text.append(QLatin1Char('\f'));
        std::unique_ptr<Poppler::Page> page = document->page(i);
        if (!page)
            return failed(QStringLiteral("damaged PDF page %1").arg(i + 1));
        // An empty rectangle asks Poppler for the text of the whole page.
        QString pageText = page->text(QRectF());
        if (pageText.trimmed().isEmpty() && !anyOcrMissing) {
            // A scanned page: its picture at about 300 dpi for OCR.
            const QSizeF size = page->pageSizeF();
            // The box is the page size at 300 dpi, so a width of 595 points becomes 2479 pixels.
            // renderPdfPage lowers the resolution if that exceeds the pixel limit.
            const QImage image = renderPdfPage(*document, i, size.width() * 300 / 72, size.height() * 300 / 72);
            if (!image.isNull() && !ocrImage(image, &pageText, &ocrReason))
                anyOcrMissing = true;
        }
        text.append(pageText);
        if (text.size() > kMaxTextChars)
            break;
    }
    Result result = withText(text);
    // The OCR reason is more useful than a plain no text, but it is used only if the whole
    // document stayed blank; with text from other pages the result remains Text.
    if (result.outcome == Outcome::NoText && anyOcrMissing)
        result.reason = ocrReason;
    return result;
}

Result extractImage(const QString &path)
{
    QImageReader reader(path);
    // Counted first: Qt's TIFF reader counts no further pages once the
    // size has been read.
    const int pages = reader.imageCount();
    // Taken from the header, so an oversized picture is refused before its pixels are decoded.
    const QSize size = reader.size();
    if (!size.isValid())
        return failed(QStringLiteral("damaged image"));
    // Multiplied in 64 bits: 50000x50000 is 2,500,000,000 and would overflow an int.
    if (qint64(size.width()) * size.height() > kMaxImagePixels)
        return failed(QStringLiteral("image of %1x%2 pixels is too large").arg(size.width()).arg(size.height()));
    QString text, reason;
    // Tested after the size, so a damaged or oversized image is reported as such even where OCR is
    // not installed.
    if (tesseractProgram().isEmpty())
        return noText(QStringLiteral("OCR not installed (tesseract with jpn/eng)"));
    if (pages > 1) {
        // A scan of several pages (TIFF): each page read on its own, pages
        // separated by form feeds.
        constexpr int kMaxPages = 200;
        // The limit of 200 declared just above hides the kMaxPages that extractPdf uses. Later
        // pages are left out without an error.
        for (int page = 0; page < std::min(pages, kMaxPages); ++page) {
            // The reader already stands on the first page. If a later one cannot be reached, the
            // text gathered so far is kept.
            if (page > 0 && !reader.jumpToNextImage())
                break;
            const QSize pageSize =
                reader.currentImageRect().isValid() ? reader.currentImageRect().size() : reader.size();
            // Pages of one file can differ in size, so the check on the first does not cover the
            // others.
            if (qint64(pageSize.width()) * pageSize.height() > kMaxImagePixels)
                return failed(QStringLiteral("page %1 of %2x%3 pixels is too large")
                                  .arg(page + 1)
                                  .arg(pageSize.width())
                                  .arg(pageSize.height()));
            const QImage image = reader.read();
            if (image.isNull())
                return failed(QStringLiteral("damaged image page %1").arg(page + 1));
            QString pageText;
            if (!ocrImage(image, &pageText, &reason))
                return reason.startsWith(QLatin1String("OCR not installed")) ? noText(reason) : failed(reason);
            if (page > 0)
                text.append(QLatin1Char('\f'));
            // Tesseract by default ends a page with a form feed of its own; trimming it leaves
            // just the one added above.
            text.append(pageText.trimmed());
        }
        return withText(text);
    }
    // Tesseract reads the file itself; the size was checked first.
    if (!ocrFile(path, &text, &reason))
        return reason.startsWith(QLatin1String("OCR not installed")) ? noText(reason) : failed(reason);
    return withText(text);
}

// ---- RTF and HTML --------------------------------------------------------

Result extractRtf(const QByteArray &rtf)
{
    // Groups that hold tables, pictures, metadata, headers or field codes instead of body text.
    // Meeting one of these words marks the group it stands in, and the mark lasts until that group
    // closes.
    static const QStringList skipped = {
        QStringLiteral("fonttbl"), QStringLiteral("colortbl"), QStringLiteral("stylesheet"), QStringLiteral("info"),
        QStringLiteral("pict"), QStringLiteral("object"), QStringLiteral("themedata"), QStringLiteral("datastore"),
        QStringLiteral("latentstyles"), QStringLiteral("listtable"), QStringLiteral("listoverridetable"),
        QStringLiteral("rsidtbl"), QStringLiteral("generator"), QStringLiteral("xmlnstbl"), QStringLiteral("header"),
        QStringLiteral("footer"), QStringLiteral("fldinst")};
    struct Group { bool skip; int uc; };
    // The base entry is not removed, even by surplus closing braces, so last() below has something
    // to return.
    QList<Group> stack{{false, 1}};
    QString text;
    QByteArray pending; // bytes of \'hh in the document's code page
    QString codePage = QStringLiteral("CP1252");
    int skipChars = 0;
    // Call it before anything is appended to text directly, or the waiting bytes would end up
    // behind it. Bytes that do not fit the code page are kept as Latin-1 instead of being lost.
    const auto flush = [&] {
        if (!pending.isEmpty()) {
            QString part;
            if (!iconvDecode(pending, codePage.toLatin1().constData(), &part))
                part = QString::fromLatin1(pending);
            text.append(part);
            pending.clear();
        }
    };
    const qsizetype n = rtf.size();
    for (qsizetype i = 0; i < n && text.size() < kMaxTextChars; ++i) {
        const char c = rtf.at(i);
        // The reference holds until the stack changes; both brace branches change it last and
        // leave with continue.
        Group &group = stack.last();
        if (c == '{') {
            flush();
            if (stack.size() > 1000)
                return failed(QStringLiteral("RTF nested too deeply"));
            // The inner group starts with a copy of skip and uc, so a skipped group hides all it
            // contains, and what is set inside ends at its closing brace.
            stack.append(group);
            continue;
        }
        if (c == '}') {
            flush();
            if (stack.size() > 1)
                stack.removeLast();
            continue;
        }
        if (c == '\\' && i + 1 < n) {
            const char next = rtf.at(i + 1);
            if (next == '\'' && i + 3 < n) {
                const QByteArray hex = rtf.mid(i + 2, 2);
                // Three here and one from the loop pass the four characters of \'hh.
                i += 3;
                // A whole \'hh counts as one fallback character.
                if (skipChars > 0) { --skipChars; continue; }
                if (!group.skip)
                    pending.append(char(hex.toInt(nullptr, 16)));
                continue;
            }
            // The mark for a destination that a reader may ignore if it does not know it; here the
            // group is skipped without looking at the word after it.
            if (next == '*') {
                group.skip = true;
                ++i;
                continue;
            }
            // Control symbols are one character long. The escaped backslash and braces are text;
            // others, such as the optional hyphen, are dropped.
            if (!std::isalpha(static_cast<unsigned char>(next))) {
                ++i;
                if (!group.skip && (next == '\\' || next == '{' || next == '}')) {
                    flush();
                    text.append(QLatin1Char(next));
                }
                continue;
            }
            qsizetype j = i + 1;
            while (j < n && std::isalpha(static_cast<unsigned char>(rtf.at(j))))
                ++j;
            const QString word = QString::fromLatin1(rtf.mid(i + 1, j - i - 1));
            qsizetype k = j;
            if (k < n && (rtf.at(k) == '-' || std::isdigit(static_cast<unsigned char>(rtf.at(k))))) {
                ++k;
                while (k < n && std::isdigit(static_cast<unsigned char>(rtf.at(k))))
                    ++k;
            }
            const bool hasParam = k > j;
            const int param = hasParam ? rtf.mid(j, k - j).toInt() : 0;
            if (k < n && rtf.at(k) == ' ')
                ++k;
            // The loop's own step then lands on k, the first character after the control word.
            i = k - 1;
            if (skipped.contains(word)) {
                group.skip = true;
            } else if (word == QLatin1String("ansicpg") && hasParam) {
                // \ansicpg932 gives CP932, used for the bytes decoded from here on.
                codePage = QStringLiteral("CP%1").arg(param);
            } else if (word == QLatin1String("uc") && hasParam) {
                group.uc = param;
            } else if (word == QLatin1String("u") && hasParam) {
                flush();
                if (!group.skip)
                    text.append(QChar(ushort(param < 0 ? param + 65536 : param)));
                skipChars = group.uc;
            } else if (!group.skip && (word == QLatin1String("par") || word == QLatin1String("line") || word == QLatin1String("row"))) {
                flush();
                text.append(QLatin1Char('\n'));
            } else if (!group.skip && (word == QLatin1String("tab") || word == QLatin1String("cell"))) {
                flush();
                text.append(QLatin1Char('\t'));
            } else if (!group.skip && word == QLatin1String("page")) {
                flush();
                text.append(QLatin1Char('\f'));
            }
            continue;
        }
        // Line ends in the source mean nothing in RTF. They do not flush, so a double-byte
        // character split across two lines stays whole.
        if (c == '\r' || c == '\n')
            continue;
        if (skipChars > 0) { --skipChars; continue; }
        // Plain characters join the pending bytes because one can be the second half of a
        // character: \'83 followed by A is 83 41, ア in CP932.
        if (!group.skip)
            pending.append(c);
    }
    // Text not followed by a closing brace or a control word is still waiting here.
    flush();
    return withText(text);
}

QString decodeEntities(const QString &in)
{
    // The semicolon is required, so a bare ampersand, as in a link's query string, is left alone.
    static const QRegularExpression entity(QStringLiteral("&(#[0-9]+|#[xX][0-9a-fA-F]+|[a-zA-Z]+);"));
    static const QHash<QString, QString> named = {
        {QStringLiteral("amp"), QStringLiteral("&")}, {QStringLiteral("lt"), QStringLiteral("<")},
        {QStringLiteral("gt"), QStringLiteral(">")}, {QStringLiteral("quot"), QStringLiteral("\"")},
        {QStringLiteral("apos"), QStringLiteral("'")}, {QStringLiteral("nbsp"), QStringLiteral(" ")}};
    // One pass from left to right whose output is not searched again: &amp;lt; becomes &lt; and
    // not a less-than sign.
    QString out;
    qsizetype last = 0;
    auto it = entity.globalMatch(in);
    while (it.hasNext()) {
        const auto match = it.next();
        out.append(QStringView(in).mid(last, match.capturedStart() - last));
        const QString name = match.captured(1);
        if (name.startsWith(QLatin1Char('#'))) {
            const bool hex = name.size() > 1 && (name.at(1) == QLatin1Char('x') || name.at(1) == QLatin1Char('X'));
            // &#12354; and &#x3042; both give あ. A number too large for uint converts to 0.
            const uint code = hex ? name.mid(2).toUInt(nullptr, 16) : name.mid(1).toUInt();
            // Zero and values beyond 0x10FFFF are no characters; such an entity is removed without
            // a replacement.
            if (code > 0 && code < 0x110000)
                out.append(QString::fromUcs4(reinterpret_cast<const char32_t *>(&code), 1));
        } else {
            // A name not in the table stays as written, with its ampersand and semicolon.
            out.append(named.value(name, match.captured(0)));
        }
        last = match.capturedEnd();
    }
    out.append(QStringView(in).mid(last));
    return out;
}

Result extractHtml(const QByteArray &bytes)
{
    const QString declared = xmlAttrCharset(bytes.left(4096));
    QString html;
    // A byte-order mark outweighs the declaration, so such files go straight to decodeText.
    if (!declared.isEmpty() && !bytes.startsWith("\xEF\xBB\xBF") && !bytes.startsWith("\xFF\xFE") && !bytes.startsWith("\xFE\xFF"))
        html = fromCharset(bytes, declared);
    // Also reached when the declared charset is unknown or does not fit the bytes; a wrong label
    // therefore does not cost the text.
    if (html.isEmpty())
        html = decodeText(bytes);
    // The back reference ties the closing tag to the opening one, so a script ends only at its own
    // end tag. The word boundary keeps header from being taken for head.
    static const QRegularExpression hidden(QStringLiteral("<(script|style|head)\\b[^>]*>.*?</\\1\\s*>"),
                                           QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression blocks(QStringLiteral("<(br|/p|/div|/h[1-6]|/li|/tr|/title)\\b[^>]*>"),
                                           QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression tags(QStringLiteral("<[^>]*>"));
    static const QRegularExpression comments(QStringLiteral("<!--.*?-->"), QRegularExpression::DotMatchesEverythingOption);
    // Comments go first, since a script tag inside one would otherwise pair with a later end tag
    // and take the text between them along.
    html.replace(comments, QString());
    html.replace(hidden, QString());
    // Line ends in the source are only blanks in HTML. This must come before the block tags are
    // turned into newlines, or those would be lost as well.
    html.replace(QLatin1Char('\n'), QLatin1Char(' '));
    html.replace(blocks, QStringLiteral("\n"));
    html.replace(tags, QString());
    // Entities are decoded after the tags are gone; earlier, an escaped less-than sign in the text
    // would look like the start of a tag and be removed.
    return withText(decodeEntities(html));
}

enum class Kind { Pdf, Zip, Rtf, Html, Image, Text, Unknown };

// Signatures outweigh names, so a PDF stored as .txt is still a PDF. After those come image
// detection, HTML, known text suffixes and last the look of the bytes; the order matters, as a
// later test would also accept files meant for an earlier one.
Kind kindOf(const QString &path, const QString &storedName, const QByteArray &head)
{
    // The marker may also stand a little way in, as some PDF files have other bytes before it.
    if (head.startsWith("%PDF") || head.left(1024).contains("%PDF-"))
        return Kind::Pdf;
    if (head.startsWith("PK\x03\x04"))
        return Kind::Zip;
    if (head.startsWith("{\\rtf"))
        return Kind::Rtf;
    // The stored name is preferred for the suffix; path serves only when that name is empty.
    const QString suffix = QFileInfo(storedName.isEmpty() ? path : storedName).suffix().toLower();
    if (!QImageReader::imageFormat(path).isEmpty())
        return Kind::Image;
    const QByteArray lower = head.left(1024).toLower();
    if (suffix == QLatin1String("html") || suffix == QLatin1String("htm") || suffix == QLatin1String("xhtml")
        || lower.contains("<html") || lower.contains("<!doctype html"))
        return Kind::Html;
    static const QStringList textSuffixes = {
        QStringLiteral("txt"), QStringLiteral("csv"), QStringLiteral("tsv"), QStringLiteral("md"), QStringLiteral("log"),
        QStringLiteral("ini"), QStringLiteral("xml"), QStringLiteral("json"), QStringLiteral("sql"), QStringLiteral("c"),
        QStringLiteral("cpp"), QStringLiteral("h"), QStringLiteral("py"), QStringLiteral("sh"), QStringLiteral("bat")};
    if (textSuffixes.contains(suffix))
        return Kind::Text;
    // Must precede the test for zero bytes, because ASCII text in UTF-16 has a zero in each unit.
    if (head.startsWith("\xFF\xFE") || head.startsWith("\xFE\xFF") || !utf16Guess(head).isEmpty())
        return Kind::Text;
    // Bytes without zeros and mostly printable are text of some encoding.
    if (!head.isEmpty() && !head.contains('\0')) {
        int control = 0;
        // Line ends, tabs and form feeds are normal in text, and ESC is allowed because
        // ISO-2022-JP switches its character sets with it.
        for (const char c : head)
            control += (uchar(c) < 0x20 && c != '\n' && c != '\r' && c != '\t' && c != '\f' && c != 0x1B);
        // Fewer than 2 percent control characters: of 8192 bytes, 163 pass (8150) and 164 do not
        // (8200).
        if (control * 50 < head.size())
            return Kind::Text;
    }
    return Kind::Unknown;
}

bool readLimited(const QString &path, QByteArray *bytes, QString *reason)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *reason = QStringLiteral("cannot read the file");
        return false;
    }
    // Checked before reading, so an oversized file does not reach memory.
    if (file.size() > kMaxPlainBytes) {
        *reason = QStringLiteral("text file larger than %1 bytes").arg(kMaxPlainBytes);
        return false;
    }
    *bytes = file.readAll();
    return true;
}

} // namespace

// Tries from the surest evidence to the weakest: byte-order mark, UTF-16 by its look, valid UTF-8,
// the detector's answer, then fixed candidates. encoding may be null; otherwise it receives the
// name of the charset used.
QString decodeText(const QByteArray &bytes, QString *encoding)
{
    const auto say = [encoding](const char *name) { if (encoding) *encoding = QLatin1String(name); };
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        say("UTF-8");
        return QString::fromUtf8(bytes.mid(3));
    }
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        say(bytes.startsWith("\xFF\xFE") ? "UTF-16LE" : "UTF-16BE");
        return fromCharset(bytes.mid(2), bytes.startsWith("\xFF\xFE") ? QStringLiteral("UTF-16LE") : QStringLiteral("UTF-16BE"));
    }
    const bool utf8 = validUtf8(bytes);
    // Valid UTF-8 without zero bytes is not questioned. With zeros it may be UTF-16: 41 00 42 00
    // is valid UTF-8 too, but its little-endian units are A and B, so UTF-16LE wins.
    const QString utf16 = utf8 && bytes.indexOf('\0') < 0 ? QString() : utf16Guess(bytes);
    if (!utf16.isEmpty()) {
        const QString text = fromCharset(bytes, utf16);
        if (!text.isEmpty()) {
            if (encoding) *encoding = utf16;
            return text;
        }
    }
    if (utf8) {
        say("UTF-8");
        return QString::fromUtf8(bytes);
    }
    QString detected;
    uchardet_t detector = ::uchardet_new();
    // The first 1,048,576 bytes are enough for the detector. If it reports an error, detected
    // stays empty and the fixed candidates decide.
    if (::uchardet_handle_data(detector, bytes.constData(), size_t(std::min<qsizetype>(bytes.size(), 1 << 20))) == 0) {
        ::uchardet_data_end(detector);
        detected = QString::fromLatin1(::uchardet_get_charset(detector));
    }
    ::uchardet_delete(detector);
    QStringList tries;
    if (!detected.isEmpty())
        tries << detected;
    // Japanese files that the detector did not recognise: whichever decodes.
    tries << QStringLiteral("CP932") << QStringLiteral("EUC-JP") << QStringLiteral("CP1252");
    for (const QString &charset : tries) {
        const QString text = fromCharset(bytes, charset);
        if (!text.isEmpty()) {
            if (encoding) {
                *encoding = charset.toUpper();
                // Reports the charset that fromCharset really used for this label.
                if (*encoding == QLatin1String("SHIFT_JIS"))
                    *encoding = QStringLiteral("CP932");
            }
            return text;
        }
    }
    say("UTF-8");
    // With no charset left, the bytes are shown with replacement characters instead of being given
    // up.
    return QString::fromUtf8(bytes);
}

bool ocrAvailable()
{
    // Asks for Japanese in particular, while ocrFile also works with eng alone. The language list
    // comes from a newly started tesseract on each call.
    return !tesseractProgram().isEmpty() && tesseractLanguages().contains(QLatin1String("jpn"));
}

Result extract(const QString &path, const QString &storedName)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return failed(QStringLiteral("cannot read the file"));
    const QByteArray head = file.read(8192);
    file.close();
    // An empty file has nothing to detect and is no failure.
    if (head.isEmpty())
        return noText(QStringLiteral("empty file"));
    QByteArray bytes;
    QString reason;
    // PDF, zip and image extractors open the path themselves and apply their own limits; the other
    // kinds are loaded through readLimited first.
    switch (kindOf(path, storedName, head)) {
    case Kind::Pdf:
        return extractPdf(path);
    case Kind::Zip:
        return extractZip(path);
    case Kind::Image:
        return extractImage(path);
    case Kind::Rtf:
        if (!readLimited(path, &bytes, &reason))
            return failed(reason);
        return extractRtf(bytes);
    case Kind::Html:
        if (!readLimited(path, &bytes, &reason))
            return failed(reason);
        return extractHtml(bytes);
    case Kind::Text:
        if (!readLimited(path, &bytes, &reason))
            return failed(reason);
        return withText(decodeText(bytes));
    case Kind::Unknown:
        break;
    }
    return noText(QStringLiteral("a type without text"));
}

QImage render(const QString &path, const QString &storedName, int page, int width, int height, int *pageCount)
{
    *pageCount = 1;
    // pageCount must not be null: it is set to 1 before anything can go wrong. Sizes outside 16 to
    // 4000 are moved to the nearer bound.
    width = std::clamp(width, 16, 4000);
    height = std::clamp(height, 16, 4000);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray head = file.read(8192);
    file.close();
    const Kind kind = kindOf(path, storedName, head);
    if (kind == Kind::Pdf) {
        QString reason;
        auto document = openPdf(path, &reason);
        if (!document || document->numPages() <= 0)
            return {};
        document->setRenderHint(Poppler::Document::Antialiasing);
        document->setRenderHint(Poppler::Document::TextAntialiasing);
        *pageCount = document->numPages();
        // Pages count from 0, and a number out of range is moved to the nearest page: 9 in a
        // document of three becomes 2.
        return renderPdfPage(*document, std::clamp(page, 0, *pageCount - 1), width, height);
    }
    if (kind == Kind::Image) {
        QImageReader reader(path);
        const QSize size = reader.size();
        // The size of the source is checked, not that of the result, since decoding may need the
        // full picture.
        if (!size.isValid() || qint64(size.width()) * size.height() > kMaxImagePixels)
            return {};
        // Set before read so that the picture is delivered in its final size: 4000x3000 in a box
        // of 800x800 becomes 800x600. Smaller pictures are enlarged to fit.
        reader.setScaledSize(size.scaled(width, height, Qt::KeepAspectRatio));
        return reader.read();
    }
    // Kinds other than PDF and image give a null picture with a page count of 1.
    return {};
}

} // namespace Extract
