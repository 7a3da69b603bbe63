#pragma once

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <functional>

// Modal windows block in exec(); a test queues what to do once the modal
// window is up: the action gets the active modal widget (or nullptr).
inline void whenModalShown(const std::function<void(QWidget *)> &action, int attempts = 200)
{
    QTimer::singleShot(10, [action, attempts] {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal && attempts > 0) {
            whenModalShown(action, attempts - 1);
            return;
        }
        action(modal);
    });
}
