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

// Scripts written without blanks between words: a line end between two of
// their characters is where a line was broken, not a blank. Decided on the
// source's characters, so full-width digits join too.
bool isUnspaced(char32_t c)
{
    return (c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFF00 && c <= 0xFFEF)
           || (c >= 0x20000 && c <= 0x3FFFF);
}

bool isLineEnd(char32_t c)
{
    return c == U'\n' || c == U'\r' || c == U'\f' || c == U'\v' || c == 0x85 || c == 0x2028 || c == 0x2029;
}

// Collects the normalised text: a run of blanks becomes one space when the
// next character comes, or nothing when the run holds a line end between
// two characters of unspaced scripts.
struct Output
{
    QString &text;
    QList<int> &origin;
    bool withOrigin;
    bool pending = false;
    bool pendingLineEnd = false;
    int pendingSource = 0;
    bool lastUnspaced = false;

    void blank(int sourceIndex, bool lineEnd)
    {
        if (!pending)
            pendingSource = sourceIndex;
        pending = true;
        pendingLineEnd = pendingLineEnd || lineEnd;
    }
    // Before the characters that a source character at sourceIndex gives.
    void word(bool unspaced)
    {
        if (pending && !(pendingLineEnd && lastUnspaced && unspaced))
            put(u' ', pendingSource);
        pending = pendingLineEnd = false;
        lastUnspaced = unspaced;
    }
    void put(char16_t c, int sourceIndex)
    {
        text.append(QChar(c));
        if (withOrigin)
            origin.append(sourceIndex);
    }
    void finish()
    {
        if (pending)
            put(u' ', pendingSource);
        pending = false;
    }
};

void appendFolded(Output &out, const QString &piece, int sourceIndex, bool foldKana)
{
    const char32_t first = piece.at(0).isHighSurrogate() && piece.size() > 1
                               ? QChar::surrogateToUcs4(piece.at(0), piece.at(1))
                               : char32_t(piece.at(0).unicode());
    const QString nfkc = piece.normalized(QString::NormalizationForm_KC).toCaseFolded();
    for (const char32_t c0 : nfkc.toUcs4()) {
        char32_t c = c0;
        if (QChar::isSpace(c) || c < 0x20) {
            out.blank(sourceIndex, isLineEnd(first));
            continue;
        }
        out.word(isUnspaced(first));
        if (foldKana && isHiragana(c))
            c += 0x60;
        if (QChar::requiresSurrogates(c)) {
            out.put(QChar::highSurrogate(c), sourceIndex);
            out.put(QChar::lowSurrogate(c), sourceIndex);
        } else {
            out.put(char16_t(c), sourceIndex);
        }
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
    Output out{result.text, result.origin, withOrigin};
    // Plain ASCII letters and digits go straight through; the rest in pieces
    // of a character with its marks.
    int i = 0;
    const int n = int(source.size());
    while (i < n) {
        const QChar ch = source.at(i);
        const ushort u = ch.unicode();
        if (u < 0x80 && u > 0x20 && u != 0x7F && !(i + 1 < n && joinsPrevious(source.at(i + 1).unicode()))) {
            out.word(false);
            out.put(char16_t(u >= 'A' && u <= 'Z' ? u + 32 : u), i);
            ++i;
            continue;
        }
        if (isStable(u) && !(i + 1 < n && joinsPrevious(source.at(i + 1).unicode()))) {
            out.word(true);
            out.put(foldKana && u >= 0x3041 && u <= 0x3096 ? char16_t(u + 0x60) : char16_t(u), i);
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
        appendFolded(out, source.mid(i, end - i), i, foldKana);
        i = end;
    }
    out.finish();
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
