#pragma once

class QLineEdit;
class QPlainTextEdit;
class TextCodec;

// The pattern every window applies to a name or title field when it is left:
// machine-dependent characters become "？", and in a code page 932 database
// the characters it reads back as others are shown in the form it keeps.
void sanitizeFieldOnExit(QLineEdit *field, const TextCodec &codec);
void sanitizeFieldOnExit(QPlainTextEdit *field, const TextCodec &codec);
