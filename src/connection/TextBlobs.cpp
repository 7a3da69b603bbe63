/*
 * Decodes the text blob columns from UTF-8. The name must come in upper case; nulls and values
 * that are not bytes pass through unchanged.
 */
#include "connection/TextBlobs.h"

#include "store/Names.h"

namespace TextBlobs {

bool isTextBlobColumn(const QString &upperName)
{
    return upperName == Columns::TextFile || upperName == Columns::MemoText;
}

QVariant decode(const QString &upperName, const QVariant &value)
{
    if (value.isNull() || value.typeId() != QMetaType::QByteArray || !isTextBlobColumn(upperName))
        return value;
    return QString::fromUtf8(value.toByteArray());
}

} // namespace TextBlobs
