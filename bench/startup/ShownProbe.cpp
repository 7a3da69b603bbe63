// Loaded with LD_PRELOAD into a Qt Widgets program that is being timed: when
// the program's first top-level window has been exposed and painted, prints
// "shown <CLOCK_MONOTONIC ns>" and ends the process. It only watches events;
// the program runs its own code unchanged up to that moment.
#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QTimer>
#include <QWindow>

#include <cstdio>
#include <ctime>
#include <unistd.h>

namespace {

void report(const char *what, int exitCode)
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    std::printf("%s %lld\n", what, static_cast<long long>(ts.tv_sec) * 1000000000LL + ts.tv_nsec);
    std::fflush(stdout);
    _exit(exitCode);
}

class ShownProbe : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (!m_seen && event->type() == QEvent::Expose) {
            auto *window = qobject_cast<QWindow *>(watched);
            if (window && window->isTopLevel() && window->isExposed()) {
                m_seen = true;
                // Queued: runs once the expose (and the paint it triggers)
                // has been handled, i.e. the first frame is out.
                QMetaObject::invokeMethod(this, [] { report("shown", 0); }, Qt::QueuedConnection);
            }
        }
        return false;
    }

private:
    bool m_seen = false;
};

void installProbe()
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!qobject_cast<QGuiApplication *>(app))
        return;
    app->installEventFilter(new ShownProbe(app));
    QTimer::singleShot(60000, app, [] { report("timeout", 3); });
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(installProbe)
