#pragma once

class QWidget;

// Centres a new window on the main window, kept inside the screen's
// available area so that no part of it opens out of reach.
void centreOnWindow(QWidget *window, const QWidget *reference);
