#pragma once

#include <QString>

// A document, keyword or note number typed into a field is read as a 32-bit
// signed integer when a handler runs; anything else raises ConversionError.
int toInteger(const QString &text);
