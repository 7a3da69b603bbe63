#pragma once

class QApplication;

// What every window of the program shares, set once before the first window
// is built.
namespace ApplicationLook {

// The windows' font family is the Japanese gothic that stands in for the
// one they were laid out with; each window sets its own pixel size. With a
// font that holds the Japanese glyphs itself, text needs no search for a
// fallback font (3 ms of the start). The style is the platform's own except
// for the menu bar's overflow arrow (see ApplicationLook.cpp).
void apply(QApplication &application);

} // namespace ApplicationLook
