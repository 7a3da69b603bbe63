#pragma once

#include <functional>

class QWidget;

// The default error report: a handler runs inside this guard; an error it
// lets through is shown with its text and ends the handler there. What the
// handler changed before stays changed.
void runGuarded(QWidget *parent, const std::function<void()> &handler);

// For connect(): guarded(this, &TMainForm::ConnectButtonClick).
template <class Window, class Handler>
auto guarded(Window *window, Handler handler)
{
    return [window, handler]() { runGuarded(window, [&] { (window->*handler)(); }); };
}
