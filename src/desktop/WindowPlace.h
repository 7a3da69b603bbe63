#pragma once

class QHeaderView;
class QLabel;
class QString;
class QTableView;
class QWidget;

// Where windows appear and that they come forward.
namespace WindowPlace {

// Centres the window on its screen's available area.
void centreOnScreen(QWidget *window);

// Shows a window a handler opened in front, active, above its opener (its
// parent makes it the opener's transient, which window managers keep above).
void showInFront(QWidget *window);

// Labels were placed for fonts narrower than this platform's. A label
// before its field takes the width its text needs and ends where the field
// begins; a label between two fields fills the gap between them, centred,
// in a smaller size if the gap is narrower than its text.
void fitLabelBefore(QLabel *label, const QWidget *field);
void fitLabelBetween(QLabel *label, const QWidget *left, const QWidget *right);

// The width a grid column needs to show its title whole.
int titleWidth(const QHeaderView *header, const QString &title);
// The width a grid's columns may take without a horizontal scroll bar,
// room kept for row titles and a vertical scroll bar.
int columnRoom(const QTableView *grid);

} // namespace WindowPlace
