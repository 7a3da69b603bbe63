/*
 * An event filter that shows a handler each character typed into a line edit before the field gets
 * it. The filter is the field's child and lives as long as the field.
 */
#include "dbwidgets/TypedKeys.h"

#include <QKeyEvent>
#include <QLineEdit>

namespace {

class TypedKeyFilter : public QObject
{
public:
    TypedKeyFilter(QLineEdit *field, std::function<void(QChar &)> handler)
        : QObject(field)
        , m_handler(std::move(handler))
    {
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        const auto *key = static_cast<QKeyEvent *>(event);
        const QString text = key->text();
        const bool command = key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
        // Character 8 is Backspace, so the handler sees that key too. Keys without a text, such as
        // arrows, go straight to the field.
        if (command || text.size() != 1 || !(text.at(0) == QChar(8) || text.at(0).isPrint()))
            return false;
        QChar typed = text.at(0);
        m_handler(typed);
        // True ends the event here, and the field never receives the key.
        return typed.isNull();
    }

private:
    std::function<void(QChar &)> m_handler;
};

} // namespace

void filterTypedKeys(QLineEdit *field, std::function<void(QChar &)> handler)
{
    field->installEventFilter(new TypedKeyFilter(field, std::move(handler)));
}
