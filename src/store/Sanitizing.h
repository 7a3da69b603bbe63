#pragma once

#include <QString>

// Machine-dependent characters (code page 932's IBM extension rows) are kept
// out of stored file names, keywords and note titles.
QString BadCharacters(const QString &InputString);
QString ChangeCharacters(const QString &InputString);

// The pattern every window applies to a name or title field when it is left.
class QLineEdit;
class QPlainTextEdit;
void sanitizeFieldOnExit(QLineEdit *field);
void sanitizeFieldOnExit(QPlainTextEdit *field);
