#include "notes/NoteWindowSupport.h"

#include <QFocusEvent>

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScreen>
#include <QWidget>

namespace NoteWindowSupport {

namespace {

// QLineEdit and QPlainTextEdit offer the same three commands.
template <typename Edit>
void apply(Edit *edit, ClipboardAction action)
{
    switch (action) {
    case ClipboardAction::Cut:
        if (edit->isReadOnly())
            edit->copy();
        else
            edit->cut();
        break;
    case ClipboardAction::Copy:
        edit->copy();
        break;
    case ClipboardAction::Paste:
        if (!edit->isReadOnly())
            edit->paste();
        break;
    }
}

} // namespace

void clipboardInFocused(const QList<QWidget *> &fields, ClipboardAction action)
{
    QWidget *focus = QApplication::focusWidget();
    if (!focus)
        return;
    for (QWidget *field : fields) {
        if (!field || (field != focus && !field->isAncestorOf(focus)))
            continue;
        if (auto *line = qobject_cast<QLineEdit *>(focus))
            apply(line, action);
        else if (auto *plain = qobject_cast<QPlainTextEdit *>(focus))
            apply(plain, action);
        return;
    }
}

QFont tahoma(int pixelSize)
{
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(pixelSize);
    return font;
}

void centerOnScreen(QWidget *window)
{
    if (const QScreen *screen = window->screen()) {
        QRect frame = window->frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        window->move(frame.topLeft());
    }
}

bool isLeavingField(const QEvent *event)
{
    if (event->type() != QEvent::FocusOut)
        return false;
    const Qt::FocusReason reason = static_cast<const QFocusEvent *>(event)->reason();
    return reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason;
}

} // namespace NoteWindowSupport
