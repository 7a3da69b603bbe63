#pragma once

#include "connection/ConnectionParams.h"

#include <QHash>
#include <QMutex>
#include <QObject>
#include <QWaitCondition>

#include <optional>
#include <thread>

class Connection;

// Moves the short texts' change log into the packed index
// (ShortTextPostings::drain) off the user-interface thread, so that
// storing a document or a note costs one logged row. Woken after the
// program writes a keyword, a file name or a note title, and now and then
// for what other workstations log; the attachment is open only while it
// works. Searches are right either way: they check logged rows directly.
class ShortTextIndexing : public QObject
{
    Q_OBJECT

public:
    // The program's one instance, owned by the application object.
    static ShortTextIndexing &instance();
    ~ShortTextIndexing() override;

    // Wakes the program's instance for the connection's database
    // (remembered for the rounds); nothing without an application object,
    // which owns and ends the thread, nor for a database without the packed
    // index (asked once a database, on the caller's connection), which is
    // then never attached by it.
    static void poke(Connection &connection);

    // Waits until nothing is logged that it could move; false after timeoutMs.
    bool waitUntilIdle(int timeoutMs);

private:
    ShortTextIndexing();
    void wake(Connection &connection);
    void run();

    QMutex m_lock;
    QWaitCondition m_wake;
    QWaitCondition m_idle;
    std::optional<ConnectionParams> m_params;
    QHash<QString, bool> m_packed; // by database
    bool m_poked = false;
    bool m_busy = false;
    bool m_stop = false;
    std::thread m_thread;
};
