#pragma once

#include <QFont>
#include <QList>

class QEvent;
class QWidget;

// Small pieces the three note windows share.
namespace NoteWindowSupport {

enum class ClipboardAction { Cut, Copy, Paste };

// Runs the action in the first of fields that holds the focus (a grid holds
// it while one of its cell editors does); with the focus elsewhere nothing
// happens. A read-only field only copies.
void clipboardInFocused(const QList<QWidget *> &fields, ClipboardAction action);

// Tahoma at the given character height in pixels.
QFont tahoma(int pixelSize);

void centerOnScreen(QWidget *window);

// A focus-out that leaves a field: opening a menu or leaving the application
// is not leaving it.
bool isLeavingField(const QEvent *event);

} // namespace NoteWindowSupport
