/*
 * Turns typed text into an int, ignoring surrounding white space; empty, malformed or out-of-range
 * text throws, quoting the text as typed.
 */
#include "store/Conversion.h"

#include "core/AppError.h"

int toInteger(const QString &text)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok, 10);
    if (!ok)
        throw ConversionError(QStringLiteral("'%1' は有効な整数値ではありません").arg(text));
    return value;
}
