#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

// What the extraction child does with one stored file. Runs only inside
// fumikura-extract, under the limits its parent set.
namespace Extract {

enum class Outcome { Text, NoText, Failed };

struct Result
{
    Outcome outcome = Outcome::Failed;
    QString text;    // pages separated by form feeds
    QString reason;  // why there is no text, or why it failed
};

// Limits inside the child, beside the parent's time and memory ones.
constexpr qint64 kMaxTextChars = 8 * 1024 * 1024;
constexpr qint64 kMaxZipEntryBytes = 64 * 1024 * 1024;
constexpr qint64 kMaxImagePixels = 60 * 1000 * 1000;
constexpr int kMaxPages = 5000;

Result extract(const QString &path, const QString &storedName);

// Plain text in UTF-8, UTF-16, code page 932 or EUC-JP (and others uchardet
// knows), detected.
QString decodeText(const QByteArray &bytes, QString *encoding = nullptr);

// The first page (of a PDF) or the image itself, fitting into width × height;
// pageCount gets the number of pages. A null image when it cannot be drawn.
QImage render(const QString &path, const QString &storedName, int page, int width, int height, int *pageCount);

bool ocrAvailable();

} // namespace Extract
