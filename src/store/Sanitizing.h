#pragma once

#include <QString>

// Machine-dependent characters (code page 932's IBM extension rows) are kept
// out of stored file names, keywords and note titles.
QString BadCharacters(const QString &InputString);
QString ChangeCharacters(const QString &InputString);
