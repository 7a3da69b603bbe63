#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// The one form in which document text and queries are compared: NFKC
// (half-width and full-width forms alike), case folded, blanks as one
// space, and optionally hiragana as katakana. Blanks holding a line end
// between two characters of scripts written without spaces (kanji, kana,
// full-width forms) go: Japanese lines are broken anywhere. The index always folds kana;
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

// Where a word occurs in a text: start indexes in the normalised text.
QList<int> occurrences(const QString &normalizedText, const QString &normalizedWord, int limit = -1);

} // namespace ContentText
