/*
 * Works out widget positions, label boxes and column widths in pixels from the screen, font
 * metrics and style in force at the call. The functions keep no state and read the widgets as they
 * stand, so sizes, fonts and texts must be set before a call.
 */
#include "desktop/WindowPlace.h"

#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QScrollBar>
#include <QStyle>
#include <QTableView>
#include <QScreen>
#include <QWidget>

namespace WindowPlace {

void centreOnScreen(QWidget *window)
{
    // A window without a screen falls back to the primary one; with no screen at all it stays
    // where it is.
    const QScreen *screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    window->move(area.center() - QPoint(window->width() / 2, window->height() / 2));
}

void fitLabelBefore(QLabel *label, const QWidget *field)
{
    const int needed = label->sizeHint().width();
    // With the label at 60, a needed width of 55 and the field at 100, 115 passes 100, so the
    // label moves to 45 and ends at 100.
    if (label->x() + needed <= field->x())
        return; // fits where it was placed
    label->setGeometry(field->x() - needed, label->y(), needed, label->height());
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
}

void fitLabelBetween(QLabel *label, const QWidget *left, const QWidget *right)
{
    const int gap = right->x() - (left->x() + left->width());
    label->setGeometry(left->x() + left->width(), label->y(), gap, label->height());
    label->setAlignment(Qt::AlignCenter);
    QFont font = label->font();
    // pixelSize() is -1 for a font set in points, so the size really used is asked for instead.
    const int size = font.pixelSize() > 0 ? font.pixelSize() : QFontInfo(font).pixelSize();
    // Shrinks one pixel at a time and stops at 8, even if the text is still wider than the gap.
    for (int pixels = size; pixels > 8 && QFontMetrics(font).horizontalAdvance(label->text()) > gap; --pixels) {
        font.setPixelSize(pixels - 1);
        label->setFont(font);
    }
}

int titleWidth(const QHeaderView *header, const QString &title)
{
    return header->fontMetrics().horizontalAdvance(title)
           + 2 * header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header) + 4;
}

int columnRoom(const QTableView *grid)
{
    const QHeaderView *rows = grid->verticalHeader();
    const int rowTitles = rows->isHidden() ? 0 : rows->sizeHint().width();
    const int scrollBar = grid->verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOff
                              ? 0
                              : grid->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, grid->verticalScrollBar());
    return grid->maximumViewportSize().width() - rowTitles - scrollBar;
}

void showInFront(QWidget *window)
{
    window->show();
    window->raise();
    window->activateWindow();
}

} // namespace WindowPlace
