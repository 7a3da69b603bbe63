/*
 * Rewrites named parameters as positional markers in one pass over the statement text. Quoted
 * texts, quoted names and comments are copied untouched, so a colon inside them starts no
 * parameter.
 */
#include "connection/SqlParameters.h"


namespace {

bool isNameStart(QChar c) { return c.isLetter() || c == QLatin1Char('_'); }
bool isNamePart(QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$'); }

} // namespace

PositionalSql toPositional(const QString &sql)
{
    PositionalSql out;
    out.text.reserve(sql.size());
    const qsizetype n = sql.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = sql.at(i);
        // A doubled quote needs no case of its own: 'it''s' is copied as two quoted pieces in a
        // row. An unclosed quote runs to the end.
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            const qsizetype end = sql.indexOf(c, i + 1);
            const qsizetype stop = end < 0 ? n : end + 1;
            out.text += sql.mid(i, stop - i);
            i = stop - 1;
        } else if (c == QLatin1Char('-') && i + 1 < n && sql.at(i + 1) == QLatin1Char('-')) {
            const qsizetype end = sql.indexOf(QLatin1Char('\n'), i);
            const qsizetype stop = end < 0 ? n : end;
            out.text += sql.mid(i, stop - i);
            i = stop - 1;
        } else if (c == QLatin1Char('/') && i + 1 < n && sql.at(i + 1) == QLatin1Char('*')) {
            const qsizetype end = sql.indexOf(QLatin1String("*/"), i + 2);
            const qsizetype stop = end < 0 ? n : end + 2;
            out.text += sql.mid(i, stop - i);
            i = stop - 1;
        } else if (c == QLatin1Char(':') && i + 1 < n && isNameStart(sql.at(i + 1))) {
            qsizetype j = i + 1;
            while (j < n && isNamePart(sql.at(j)))
                ++j;
            out.names.append(sql.mid(i + 1, j - i - 1).toUpper());
            out.text += QLatin1Char('?');
            // The loop's own step then lands on the character after the name: "A=:Id+1" gives
            // "A=?+1" and the name "ID".
            i = j - 1;
        } else {
            out.text += c;
        }
    }
    return out;
}
