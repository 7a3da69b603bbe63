#pragma once

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

// The one form in which document text and queries are compared: NFKC
// (half-width and full-width forms alike), case folded, blanks as one
// space, and optionally hiragana as katakana. The index always folds kana;
// the phrase check folds it only when the user asks.
namespace ContentText {

struct Normalized
{
    QString text;
    // origin[i]: index in the source of the character that gave text[i];
    // origin[text.size()] is the source's length.
    QList<int> origin;
};

Normalized normalize(const QString &source, bool foldKana);
QString normalized(const QString &source, bool foldKana);

// The words of a query: normalised, split on blanks, empty ones dropped.
QStringList queryWords(const QString &query, bool foldKana);

// Index keys of a normalised, kana-folded word: its overlapping character
// pairs, or the character itself for a one-character word. Blanks and
// control characters end a run.
QList<qint64> wordGrams(const QString &foldedWord);
// Every distinct pair and single character of a normalised, kana-folded text.
QSet<qint64> textGrams(const QString &foldedText);

// Document ids as stored in a posting: ascending, as varint deltas.
QByteArray encodeIds(const QList<int> &ascendingIds);
QList<int> decodeIds(const QByteArray &bytes);

// Where a word occurs in a text: start indexes in the normalised text.
QList<int> occurrences(const QString &normalizedText, const QString &normalizedWord, int limit = -1);

} // namespace ContentText
