#pragma once

class QLineEdit;
class QPlainTextEdit;

// The pattern every window applies to a name or title field when it is left:
// machine-dependent characters become "？".
void sanitizeFieldOnExit(QLineEdit *field);
void sanitizeFieldOnExit(QPlainTextEdit *field);
