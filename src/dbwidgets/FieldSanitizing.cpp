/*
 * Replaces a field's text with the form the codec keeps, and then runs ChangeCharacters on it only
 * if BadCharacters finds something.
 */
#include "dbwidgets/FieldSanitizing.h"

#include "connection/TextCodec.h"
#include "store/Sanitizing.h"

#include <QLineEdit>
#include <QPlainTextEdit>

namespace {

QString sanitized(const QString &text, const TextCodec &codec)
{
    const QString kept = codec.sameMeaningForms(text);
    return BadCharacters(kept).isEmpty() ? kept : ChangeCharacters(kept);
}

} // namespace

void sanitizeFieldOnExit(QLineEdit *field, const TextCodec &codec)
{
    const QString text = sanitized(field->text(), codec);
    // Setting an equal text would still move the cursor and lose the undo history.
    if (text != field->text())
        field->setText(text);
}

void sanitizeFieldOnExit(QPlainTextEdit *field, const TextCodec &codec)
{
    const QString text = sanitized(field->toPlainText(), codec);
    if (text != field->toPlainText())
        field->setPlainText(text);
}
