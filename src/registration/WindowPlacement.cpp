/*
 * Takes the top-left corner that puts the window's centre on the reference's frame centre, then
 * clamps it to the reference's screen.
 */
#include "registration/WindowPlacement.h"

#include <QScreen>
#include <QWidget>

#include <algorithm>

void centreOnWindow(QWidget *window, const QWidget *reference)
{
    if (!reference)
        return;
    QPoint topLeft = reference->frameGeometry().center() - QPoint(window->width() / 2, window->height() / 2);
    if (const QScreen *screen = reference->screen()) {
        const QRect area = screen->availableGeometry();
        // The inner max() keeps the bounds in order for an oversized window: 1200 wide on an area
        // from 0 to 999 gives an upper bound of -200, raised to 0, so the left edge stays in view.
        topLeft.setX(std::clamp(topLeft.x(), area.left(), std::max(area.left(), area.right() + 1 - window->width())));
        topLeft.setY(std::clamp(topLeft.y(), area.top(), std::max(area.top(), area.bottom() + 1 - window->height())));
    }
    window->move(topLeft);
}
