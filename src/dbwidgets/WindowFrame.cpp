/*
 * Free functions that arrange a window and handle keys for it. Those that place things work on the
 * geometry of the moment, so the widgets must exist and have their positions before the call.
 * Those for keys install a Watcher, an event filter that belongs to the window and carries its
 * test as a function.
 */
#include "dbwidgets/WindowFrame.h"

#include "desktop/Desktop.h"
#include "desktop/Guard.h"

#include <QDialog>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

namespace WindowFrame {

namespace {

// Watches a window for one kind of event; lives as long as the window.
class Watcher : public QObject
{
public:
    using Test = std::function<bool(QObject *, QEvent *)>;
    Watcher(QObject *parent, Test test)
        : QObject(parent)
        , m_test(std::move(test))
    {
    }

protected:
    // The test's answer is the filter's: true ends the event, false lets it go on to the watched
    // object.
    bool eventFilter(QObject *watched, QEvent *event) override { return m_test(watched, event); }

private:
    Test m_test;
};

// QLineEdit and QPlainTextEdit offer the same three commands; neither
// refuses them in a read-only field when called from code.
template <typename Edit>
void apply(Edit *edit, Clipboard command)
{
    switch (command) {
    case Clipboard::Cut:
        if (edit->isReadOnly())
            edit->copy();
        else
            edit->cut();
        break;
    case Clipboard::Copy:
        edit->copy();
        break;
    case Clipboard::Paste:
        if (!edit->isReadOnly())
            edit->paste();
        break;
    }
}

bool isClipboardKey(const QKeyEvent *event)
{
    // The keypad flag does not count, but any other modifier does: Ctrl+Shift+V is not a clipboard
    // key here.
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if (modifiers != Qt::ControlModifier)
        return false;
    return event->key() == Qt::Key_X || event->key() == Qt::Key_C || event->key() == Qt::Key_V;
}

} // namespace

void placeMenuBar(QDialog *window, QMenuBar *bar, QWidget *clientArea, Sizing sizing)
{
    auto *layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->setMenuBar(bar);
    layout->addWidget(clientArea);
    // The layout then holds the window at its size hint, and resizes it if that hint changes.
    if (sizing == Sizing::Fixed)
        layout->setSizeConstraint(QLayout::SetFixedSize);
}

void placeMenuBar(QDialog *window, QMenuBar *bar)
{
    // Taken before setGeometry changes the bar's height. A bar drawn 20 high that needs 26 gives a
    // shift of 6: a field at y 30 goes to 36 and a window 300 high becomes 306. A second call
    // finds a shift of 0 and moves nothing.
    const int shift = bar->sizeHint().height() - bar->height();
    bar->setGeometry(0, 0, window->width(), bar->sizeHint().height());
    if (shift <= 0)
        return;
    // Only direct children are moved, as deeper ones travel with their parent.
    for (QWidget *child : window->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        if (child != bar)
            child->move(child->x(), child->y() + shift);
    window->resize(window->width(), window->height() + shift);
}

void placeMenuBar(QMainWindow *window, const QSize &clientSize)
{
    window->resize(clientSize.width(), clientSize.height() + window->menuBar()->sizeHint().height());
}

void centreOnScreen(QWidget *window)
{
    const QScreen *screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    // The frame, once the window has one, is what the user sees centred.
    QRect frame = window->frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    window->move(frame.topLeft());
}

void centreOnWindow(QWidget *window, const QWidget *reference)
{
    if (!reference)
        return;
    QPoint topLeft = reference->frameGeometry().center() - QPoint(window->width() / 2, window->height() / 2);
    if (const QScreen *screen = reference->screen()) {
        const QRect area = screen->availableGeometry();
        // QRect's right edge is left + width - 1, hence the + 1. On an area from 0 to 1919 a
        // window 800 wide may start at 1120 at most, so a wanted 1500 becomes 1120. The inner max
        // keeps the upper bound from falling below the lower one, which std::clamp does not allow;
        // a window wider than the area starts at its left edge.
        topLeft.setX(std::clamp(topLeft.x(), area.left(), std::max(area.left(), area.right() + 1 - window->width())));
        topLeft.setY(std::clamp(topLeft.y(), area.top(), std::max(area.top(), area.bottom() + 1 - window->height())));
    }
    window->move(topLeft);
}

void showInFront(QWidget *window)
{
    window->show();
    window->raise();
    // Has no effect on a hidden window, so show must come first.
    window->activateWindow();
}

void fitLabelBefore(QLabel *label, const QWidget *field)
{
    const int needed = label->sizeHint().width();
    if (label->x() + needed <= field->x())
        return; // fits where it was placed
    // A label at x 10 that needs 90 would reach 100; with its field at 95 it moves to x 5 and ends
    // at 95.
    label->setGeometry(field->x() - needed, label->y(), needed, label->height());
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
}

void fitLabelBetween(QLabel *label, const QWidget *left, const QWidget *right)
{
    const int gap = right->x() - (left->x() + left->width());
    label->setGeometry(left->x() + left->width(), label->y(), gap, label->height());
    label->setAlignment(Qt::AlignCenter);
    QFont font = label->font();
    // pixelSize is -1 for a font set in points; QFontInfo then gives the size really used.
    const int size = font.pixelSize() > 0 ? font.pixelSize() : QFontInfo(font).pixelSize();
    // Each round sets one pixel less, so 8 is the smallest size set here, and the text may still
    // be wider than the gap then. A font of 8 pixels or less is left as it is.
    for (int pixels = size; pixels > 8 && QFontMetrics(font).horizontalAdvance(label->text()) > gap; --pixels) {
        font.setPixelSize(pixels - 1);
        label->setFont(font);
    }
}

void clipboard(const QWidget *window, const QList<QWidget *> &fields, Clipboard command)
{
    // The window's own focus: its menu item was chosen, so it is the one in use.
    QWidget *focus = window->focusWidget();
    if (!focus)
        return;
    for (QWidget *field : fields) {
        // Null entries are skipped. A field also matches when the focus is on a widget inside it,
        // and the command then goes to that inner widget, not to the field.
        if (!field || (field != focus && !field->isAncestorOf(focus)))
            continue;
        if (auto *line = qobject_cast<QLineEdit *>(focus))
            apply(line, command);
        else if (auto *plain = qobject_cast<QPlainTextEdit *>(focus))
            apply(plain, command);
        return;
    }
}

void clipboardKeysToMenu(QWidget *window)
{
    // Qt offers a key to the focused widget as a ShortcutOverride before it looks for shortcuts,
    // and a text field accepts the clipboard keys there. Returning true keeps the field from
    // seeing the offer.
    auto *watcher = new Watcher(window, [](QObject *, QEvent *event) {
        if (event->type() != QEvent::ShortcutOverride || !isClipboardKey(static_cast<QKeyEvent *>(event)))
            return false;
        // Not taken by the field: the shortcut goes to the menu item.
        event->ignore();
        return true;
    });
    window->installEventFilter(watcher);
    // Only widgets that exist now are watched, so the call belongs after the window's fields are
    // created.
    for (QWidget *child : window->findChildren<QWidget *>())
        child->installEventFilter(watcher);
}

void chooseFont(QWidget *window, QFont &dialogFont, const QList<QWidget *> &fields)
{
    const std::optional<QFont> chosen = Desktop::instance().getFont(window, dialogFont);
    if (!chosen)
        return;
    dialogFont = *chosen;
    for (QWidget *field : fields)
        field->setFont(*chosen);
}

void onF1(QWidget *window, std::function<void()> handler)
{
    // A key no field takes reaches the window; F1 is one.
    auto *watcher = new Watcher(window, [window, handler = std::move(handler)](QObject *watched, QEvent *event) {
        if (watched != window || event->type() != QEvent::KeyPress
            || static_cast<QKeyEvent *>(event)->key() != Qt::Key_F1)
            return false;
        runGuarded(window, handler);
        // The key press ends here, so the window's own key handling does not get it as well.
        return true;
    });
    window->installEventFilter(watcher);
}

} // namespace WindowFrame
