#pragma once

#include <QString>
#include <QVariant>

// Qt's Firebird driver returns a text blob as bytes. The text blob columns
// of the schema are decoded from UTF-8 here, every other value is kept.
namespace TextBlobs {
bool isTextBlobColumn(const QString &upperName);
QVariant decode(const QString &upperName, const QVariant &value);
}
