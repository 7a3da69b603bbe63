#pragma once

#include "connection/ConnectionParams.h"

#include <QMutex>
#include <QObject>
#include <QQueue>
#include <QWaitCondition>

#include <thread>

class Connection;

// Extraction after intake, off the user-interface thread: intake stores the
// file, marks the document waiting and hands it here; one thread with a
// connection of its own extracts in the child process and stores the text
// and its index. What is still waiting when the program ends stays marked
// so, for the administration tool's "extract".
class BackgroundExtraction : public QObject
{
    Q_OBJECT

public:
    // The program's one instance, owned by the application object.
    static BackgroundExtraction &instance();
    ~BackgroundExtraction() override;

    // Marks the document waiting (on connection, at once) and queues it for
    // the database connection's parameters. Does nothing on a database
    // without the content tables.
    void queue(Connection &connection, int documentId);

    // Waits until nothing is queued or running; false after timeoutMs.
    bool waitUntilIdle(int timeoutMs);

signals:
    // From the extraction thread; state as ContentExtraction::State.
    void extracted(int documentId, int state);

private:
    BackgroundExtraction();
    void run();

    struct Job
    {
        ConnectionParams params;
        int id = 0;
    };
    QMutex m_lock;
    QWaitCondition m_wake;
    QWaitCondition m_idle;
    QQueue<Job> m_jobs;
    bool m_busy = false;
    bool m_stop = false;
    std::thread m_thread;
};
