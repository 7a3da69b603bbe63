#pragma once

#include "connection/ConnectionParams.h"

#include <QMutex>
#include <QObject>
#include <QQueue>
#include <QWaitCondition>

#include <optional>
#include <thread>

class Connection;

// Extraction after intake, off the user-interface thread: intake stores the
// file, marks the document waiting and hands it here; one thread with a
// connection of its own extracts in the child process and stores the text
// and its index. What is still waiting when the program ends stays marked
// so; the next start hands it here again (resumeWaiting), and the
// administration tool's "extract" takes it too.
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

    // The same for a document whose text is known already (the text layer
    // of a scan the program made): stored and indexed as it is, without
    // the child.
    void queueText(Connection &connection, int documentId, const QString &text);

    // Queues every document the database still marks waiting (left by a
    // program that ended before reading it); looked up on the extraction
    // thread, so the caller does not wait. Nothing on a database without
    // the content tables. The thread's attachment is closed whenever
    // nothing is queued.
    void resumeWaiting(Connection &connection);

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
        int id = 0; // 0: every waiting document
        std::optional<QString> text;
    };
    void extract(Connection &connection, int id, const std::optional<QString> &text = std::nullopt);
    QMutex m_lock;
    QWaitCondition m_wake;
    QWaitCondition m_idle;
    QQueue<Job> m_jobs;
    bool m_busy = false;
    bool m_stop = false;
    std::thread m_thread;
};
