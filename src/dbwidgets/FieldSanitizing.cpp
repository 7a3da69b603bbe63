#include "dbwidgets/FieldSanitizing.h"

#include "store/Sanitizing.h"

#include <QLineEdit>
#include <QPlainTextEdit>

void sanitizeFieldOnExit(QLineEdit *field)
{
    if (!BadCharacters(field->text()).isEmpty())
        field->setText(ChangeCharacters(field->text()));
}

void sanitizeFieldOnExit(QPlainTextEdit *field)
{
    if (!BadCharacters(field->toPlainText()).isEmpty())
        field->setPlainText(ChangeCharacters(field->toPlainText()));
}
