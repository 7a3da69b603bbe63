#pragma once

#include <QList>

#include <functional>

class QDialog;
class QFont;
class QLabel;
class QMainWindow;
class QMenuBar;
class QSize;
class QWidget;

// What every window does around its own fields: where its menu bar sits,
// where it opens, what its clipboard and font menu items act on, and the
// F1 key. Each window states its choices here instead of doing it its own
// way.
namespace WindowFrame {

// ---- menu bar --------------------------------------------------------------

enum class Sizing { Fixed, Free };

// A dialog whose fields lie on a client area widget: the menu bar goes
// above it in a layout. Fixed: the window takes exactly their size and the
// user cannot change it; Free: that size is the least the window takes.
void placeMenuBar(QDialog *window, QMenuBar *bar, QWidget *clientArea, Sizing sizing);
// A dialog whose fields are placed on the window itself, below where the
// menu bar was drawn: the bar takes the height its font needs and the
// fields and the window grow down by as much.
void placeMenuBar(QDialog *window, QMenuBar *bar);
// A main window: the client area keeps its designed size below the menu bar.
void placeMenuBar(QMainWindow *window, const QSize &clientSize);

// ---- where a window opens --------------------------------------------------

// Centred on the available area of the window's screen.
void centreOnScreen(QWidget *window);
// Centred on reference, kept inside the screen's available area so that no
// part opens out of reach. Without a reference it stays where it is.
void centreOnWindow(QWidget *window, const QWidget *reference);
// Shows a window a handler opened in front, active, above its opener (its
// parent makes it the opener's transient, which window managers keep above).
void showInFront(QWidget *window);

// Labels were placed for fonts narrower than this platform's. A label
// before its field takes the width its text needs and ends where the field
// begins; a label between two fields fills the gap between them, centred,
// in a smaller size if the gap is narrower than its text.
void fitLabelBefore(QLabel *label, const QWidget *field);
void fitLabelBetween(QLabel *label, const QWidget *left, const QWidget *right);

// ---- clipboard items -------------------------------------------------------

enum class Clipboard { Cut, Copy, Paste };

// Runs the command in the field of window that holds the focus, when it is
// one of fields or inside one (a grid holds it while one of its cell
// editors does); with the focus elsewhere nothing happens. A read-only
// field is never changed: cut copies, paste does nothing.
void clipboard(const QWidget *window, const QList<QWidget *> &fields, Clipboard command);

// Ctrl+X, Ctrl+C and Ctrl+V go to the window's menu items also while a
// field has the focus, which would otherwise take them itself.
void clipboardKeysToMenu(QWidget *window);

// ---- font item and F1 ------------------------------------------------------

// The font item: the font dialog opens on dialogFont; a chosen font is
// remembered there and given to fields. A cancel changes nothing.
void chooseFont(QWidget *window, QFont &dialogFont, const QList<QWidget *> &fields);

// The F1 key, wherever the focus is in window, runs handler (guarded).
void onF1(QWidget *window, std::function<void()> handler);

} // namespace WindowFrame
