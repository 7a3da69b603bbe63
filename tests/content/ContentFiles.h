#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// Real files of each kind the content index reads, made by the tests
// themselves, and hostile ones.
namespace ContentFiles {

// A PDF whose pages carry the lines as text (Qt's PDF writer embeds the
// Noto CJK font); one page per entry of pages, lines split on '\n'.
QByteArray pdf(const QStringList &pages);
// A zip of the given entries (name, bytes), deflated.
QByteArray zip(const QList<QPair<QString, QByteArray>> &entries);
QByteArray docx(const QStringList &paragraphs);
QByteArray odt(const QStringList &paragraphs);
QByteArray xlsx(const QStringList &cells);     // the workbook's shared strings, one per cell
// A workbook of one sheet whose sheetData is rows (the <row> elements as
// written), with those shared strings.
QByteArray xlsxSheet(const QByteArray &rows, const QStringList &shared = {});
// A TIFF of one page a text (uncompressed grey), for OCR.
QByteArray tiff(const QStringList &pages);
QByteArray pptx(const QStringList &slides);    // one text box per slide, lines split on '\n'
QByteArray rtf(const QString &text);            // Japanese as \uN and as \'hh of code page 932
QByteArray html(const QString &bodyText);
QByteArray encoded(const QString &text, const char *charset); // iconv
// A picture of the text, large and black on white, for OCR.
QByteArray png(const QString &text);

// Hostile ones.
QByteArray zipBomb();                 // a DOCX whose document.xml inflates to 1 GB
QByteArray entityBomb();              // a DOCX whose document.xml is the billion laughs
QByteArray hugePng();                 // a valid 50,000 × 50,000 PNG
QByteArray malformedPdf();            // "%PDF" and rubbish

} // namespace ContentFiles
