#include "content/ContentText.h"

namespace ContentText {

namespace {

bool isHiragana(char32_t c) { return c >= 0x3041 && c <= 0x3096; }

// Marks that NFKC joins to the character before them (the half-width
// voiced marks become combining ones), so a character and its marks are
// normalised together.
bool joinsPrevious(char32_t c)
{
    if (c == 0xFF9E || c == 0xFF9F || c == 0x3099 || c == 0x309A)
        return true;
    const auto category = QChar::category(c);
    return category == QChar::Mark_NonSpacing || category == QChar::Mark_SpacingCombining
        || category == QChar::Mark_Enclosing;
}

// Characters that NFKC and case folding leave as they are and that join
// nothing: most of a Japanese text, taken without the normaliser's cost.
bool isStable(char16_t u)
{
    return (u >= 0x4E00 && u <= 0x9FFF) || (u >= 0x3041 && u <= 0x3096) || (u >= 0x30A1 && u <= 0x30FA)
        || u == 0x3001 || u == 0x3002 || u == 0x30FC || (u >= 0x300C && u <= 0x300F);
}

void appendFolded(QString &out, QList<int> &origin, const QString &piece, int sourceIndex, bool foldKana, bool &lastSpace)
{
    const QString nfkc = piece.normalized(QString::NormalizationForm_KC).toCaseFolded();
    for (const char32_t c0 : nfkc.toUcs4()) {
        char32_t c = c0;
        if (QChar::isSpace(c) || c < 0x20) {
            if (lastSpace)
                continue;
            c = U' ';
            lastSpace = true;
        } else {
            lastSpace = false;
        }
        if (foldKana && isHiragana(c))
            c += 0x60;
        if (QChar::requiresSurrogates(c)) {
            out.append(QChar(QChar::highSurrogate(c)));
            origin.append(sourceIndex);
            out.append(QChar(QChar::lowSurrogate(c)));
        } else {
            out.append(QChar(c));
        }
        origin.append(sourceIndex);
    }
}

} // namespace

namespace {

Normalized normalizeImpl(const QString &source, bool foldKana, bool withOrigin)
{
    Normalized result;
    result.text.reserve(source.size());
    if (withOrigin)
        result.origin.reserve(source.size() + 1);
    bool lastSpace = false;
    // Plain ASCII letters and digits go straight through; the rest in pieces
    // of a character with its marks.
    int i = 0;
    const int n = int(source.size());
    while (i < n) {
        const QChar ch = source.at(i);
        const ushort u = ch.unicode();
        if (u < 0x80 && u > 0x20 && u != 0x7F && !(i + 1 < n && joinsPrevious(source.at(i + 1).unicode()))) {
            result.text.append(QChar(u >= 'A' && u <= 'Z' ? u + 32 : u));
            if (withOrigin)
                result.origin.append(i);
            lastSpace = false;
            ++i;
            continue;
        }
        if (isStable(u) && !(i + 1 < n && joinsPrevious(source.at(i + 1).unicode()))) {
            result.text.append(foldKana && u >= 0x3041 && u <= 0x3096 ? QChar(u + 0x60) : ch);
            if (withOrigin)
                result.origin.append(i);
            lastSpace = false;
            ++i;
            continue;
        }
        int end = i + 1;
        if (ch.isHighSurrogate() && end < n && source.at(end).isLowSurrogate())
            ++end;
        while (end < n) {
            char32_t next = source.at(end).unicode();
            int width = 1;
            if (source.at(end).isHighSurrogate() && end + 1 < n) {
                next = QChar::surrogateToUcs4(source.at(end), source.at(end + 1));
                width = 2;
            }
            if (!joinsPrevious(next))
                break;
            end += width;
        }
        appendFolded(result.text, result.origin, source.mid(i, end - i), i, foldKana, lastSpace);
        if (!withOrigin)
            result.origin.clear();
        i = end;
    }
    if (withOrigin)
        result.origin.append(n);
    return result;
}

} // namespace

Normalized normalize(const QString &source, bool foldKana)
{
    return normalizeImpl(source, foldKana, true);
}

QString normalized(const QString &source, bool foldKana)
{
    return normalizeImpl(source, foldKana, false).text;
}

QStringList queryWords(const QString &query, bool foldKana)
{
    QStringList words;
    for (const QString &word : normalized(query, foldKana).split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        if (!words.contains(word))
            words.append(word);
    }
    return words;
}

QList<int> occurrences(const QString &normalizedText, const QString &normalizedWord, int limit)
{
    QList<int> found;
    if (normalizedWord.isEmpty())
        return found;
    qsizetype from = 0;
    while (limit < 0 || found.size() < limit) {
        const qsizetype at = normalizedText.indexOf(normalizedWord, from);
        if (at < 0)
            break;
        found.append(int(at));
        from = at + normalizedWord.size();
    }
    return found;
}

} // namespace ContentText
