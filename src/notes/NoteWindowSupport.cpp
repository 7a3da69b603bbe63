/*
 * Builds the note windows' font and tells a real field exit from a passing loss of focus.
 */
#include "notes/NoteWindowSupport.h"

#include <QFocusEvent>

namespace NoteWindowSupport {

QFont tahoma(int pixelSize)
{
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(pixelSize);
    return font;
}

bool isLeavingField(const QEvent *event)
{
    if (event->type() != QEvent::FocusOut)
        return false;
    // The cast is valid only because the type check above lets nothing but FocusOut through.
    const Qt::FocusReason reason = static_cast<const QFocusEvent *>(event)->reason();
    return reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason;
}

} // namespace NoteWindowSupport
