#pragma once

class QWidget;

// Where windows appear and that they come forward.
namespace WindowPlace {

// Centres the window on its screen's available area.
void centreOnScreen(QWidget *window);

// Shows a window a handler opened in front, active, above its opener (its
// parent makes it the opener's transient, which window managers keep above).
void showInFront(QWidget *window);

} // namespace WindowPlace
