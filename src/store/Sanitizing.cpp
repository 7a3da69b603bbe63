/*
 * Lists or replaces the characters found in the table, testing each UTF-16 unit with a linear
 * scan.
 */
#include "store/Sanitizing.h"

#include "store/BadCharacterTable.h"


namespace {

bool isBad(QChar c)
{
    const char16_t u = c.unicode();
    for (int i = 0; i < kBadCharacterCount; ++i) {
        if (kBadCharacterTable[i] == u)
            return true;
    }
    return false;
}

const QChar kReplacement(0xFF1F); // FULLWIDTH QUESTION MARK

} // namespace

// Keeps text order and repeats: a character that occurs twice is returned twice.
QString BadCharacters(const QString &InputString)
{
    QString result;
    for (QChar c : InputString) {
        if (isBad(c))
            result.append(c);
    }
    return result;
}

// The length stays the same, and the replacement is not itself in the table, so the result has no
// bad characters left.
QString ChangeCharacters(const QString &InputString)
{
    QString copy = InputString;
    for (QChar &c : copy) {
        if (isBad(c))
            c = kReplacement;
    }
    return copy;
}
