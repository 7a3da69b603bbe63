#pragma once

#include <QFont>

class QEvent;

// Small pieces the three note windows share.
namespace NoteWindowSupport {

// Tahoma at the given character height in pixels.
QFont tahoma(int pixelSize);

// A focus-out that leaves a field: opening a menu or leaving the application
// is not leaving it.
bool isLeavingField(const QEvent *event);

} // namespace NoteWindowSupport
