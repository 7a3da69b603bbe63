#include "content/BackgroundExtraction.h"

#include "connection/Connection.h"
#include "content/ContentIndex.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <exception>
#include <map>
#include <memory>

BackgroundExtraction &BackgroundExtraction::instance()
{
    static BackgroundExtraction *one = nullptr;
    if (!one) {
        one = new BackgroundExtraction;
        if (QCoreApplication::instance()) {
            one->setParent(QCoreApplication::instance());
            QObject::connect(one, &QObject::destroyed, [] { one = nullptr; });
        }
    }
    return *one;
}

BackgroundExtraction::BackgroundExtraction()
    : m_thread([this] { run(); })
{
}

BackgroundExtraction::~BackgroundExtraction()
{
    {
        QMutexLocker lock(&m_lock);
        m_stop = true;
        m_jobs.clear(); // still marked waiting in the database
        m_wake.wakeAll();
    }
    // A child still reading ends now (its document stays waiting), so the
    // program ends at once and leaves the embedded database free.
    ContentExtraction::stopRunning();
    m_thread.join();
}

void BackgroundExtraction::queue(Connection &connection, int documentId)
{
    if (!ContentIndex::available(connection))
        return;
    ContentIndex::markWaiting(connection, documentId);
    QMutexLocker lock(&m_lock);
    m_jobs.enqueue({connection.params(), documentId, std::nullopt});
    m_wake.wakeAll();
}

void BackgroundExtraction::queueText(Connection &connection, int documentId, const QString &text)
{
    if (!ContentIndex::available(connection))
        return;
    // Marked first: a program ending before the text is stored leaves it
    // for the extraction of the next start.
    ContentIndex::markWaiting(connection, documentId);
    QMutexLocker lock(&m_lock);
    m_jobs.enqueue({connection.params(), documentId, text});
    m_wake.wakeAll();
}

void BackgroundExtraction::resumeWaiting(Connection &connection)
{
    // A database without the content tables gets no attachment of ours.
    if (!ContentIndex::available(connection))
        return;
    QMutexLocker lock(&m_lock);
    m_jobs.enqueue({connection.params(), 0, std::nullopt});
    m_wake.wakeAll();
}

bool BackgroundExtraction::waitUntilIdle(int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    QMutexLocker lock(&m_lock);
    while (m_busy || !m_jobs.isEmpty()) {
        if (!m_idle.wait(&m_lock, deadline))
            return false;
    }
    return true;
}

void BackgroundExtraction::run()
{
    // One connection per database the jobs name, kept for the next job.
    std::map<QString, std::unique_ptr<Connection>> connections;
    for (;;) {
        Job job;
        {
            QMutexLocker lock(&m_lock);
            if (m_jobs.isEmpty() && !connections.empty()) {
                // Nothing waits: no attachment stays open (an embedded
                // database stays free for other programs).
                lock.unlock();
                connections.clear();
                lock.relock();
            }
            while (m_jobs.isEmpty() && !m_stop) {
                m_busy = false;
                m_idle.wakeAll();
                m_wake.wait(&m_lock);
            }
            if (m_stop)
                break;
            job = m_jobs.dequeue();
            m_busy = true;
        }
        const QString key = job.params.value(QStringLiteral("Database"));
        auto &connection = connections[key];
        if (!connection) {
            connection = std::make_unique<Connection>(QStringLiteral("CONTENTEXTRACTION"));
            connection->params() = job.params;
        }
        if (job.id != 0) {
            extract(*connection, job.id, job.text);
            continue;
        }
        QList<int> waiting;
        try {
            connection->open();
            if (ContentIndex::available(*connection))
                waiting = ContentIndex::waiting(*connection);
        } catch (const std::exception &) {
            connection->close();
        }
        for (const int id : waiting) {
            {
                QMutexLocker lock(&m_lock);
                if (m_stop)
                    break;
            }
            extract(*connection, id);
        }
    }
    connections.clear();
    QMutexLocker lock(&m_lock);
    m_busy = false;
    m_idle.wakeAll();
}

void BackgroundExtraction::extract(Connection &connection, int id, const std::optional<QString> &text)
{
    int state = int(ContentExtraction::State::Failed);
    try {
        connection.open();
        if (text) {
            const auto known =
                text->trimmed().isEmpty() ? ContentExtraction::State::NoText : ContentExtraction::State::Text;
            const QString reason = known == ContentExtraction::State::NoText
                                       ? QStringLiteral("no text recognised in the scan")
                                       : QString();
            ContentIndex::store(connection, {{id, known, *text, reason}});
            state = int(known);
        } else {
            state = int(ContentIndex::extractDocument(connection, id));
        }
        // One batch a document: merged with its like as they add up.
        ContentIndex::mergeBatches(connection);
    } catch (const std::exception &) {
        // Left waiting: the next start or the administration tool's extract
        // tries again.
        state = int(ContentExtraction::State::Waiting);
        connection.close();
    }
    emit extracted(id, state);
}
