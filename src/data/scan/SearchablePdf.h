#pragma once

#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>

// One PDF of scanned pages, each page's picture as it is (JPEG) with an
// invisible text layer, made by Tesseract's own PDF renderer in a child
// process: own process group, no descriptor but its pipes, ended with all
// it started on a cancel. The text it read comes back too, so the PDF
// need not be read a second time for the content index.
namespace SearchablePdf {

struct Made
{
    bool cancelled = false;
    QString text; // pages separated by form feeds
};

// The page pictures in order (JPEG files carrying their resolution) into
// pdfPath. progress(page, pages) as Tesseract begins a page (1-based).
// Throws AppError (Japanese text) when Tesseract is missing or fails;
// nothing is left at pdfPath then, nor after a cancel.
Made make(const QStringList &pageFiles, const QString &pdfPath, const std::function<void(int, int)> &progress,
          const std::atomic<bool> &cancel);

// The languages Tesseract is given: "jpn+eng", or those of the two it has
// (asked once a run).
QString languages();

// Blanks Tesseract puts between Japanese characters carry nothing.
QString withoutJapaneseGaps(QString text);

} // namespace SearchablePdf
