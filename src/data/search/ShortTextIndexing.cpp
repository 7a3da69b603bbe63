/*
 * Runs one background thread that empties the change log of the short texts and merges the index's
 * batches. Callers only set a flag and the connection parameters under m_lock; the thread copies
 * them, opens its own connection and works without the lock. m_wake starts a round or ends the
 * thread, m_idle tells waiters that a round is over.
 */
#include "data/search/ShortTextIndexing.h"

#include "connection/Connection.h"
#include "data/search/ShortTextPostings.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QtDebug>

namespace {

// Rows other workstations log are moved at least this often.
constexpr int kRoundMs = 60 * 1000;
// A burst of writes (intake of several files) is moved together.
constexpr int kGatherMs = 500;

} // namespace

ShortTextIndexing &ShortTextIndexing::instance()
{
    // Set back to null when the application object destroys the instance, so a later call does not
    // use a dead pointer.
    static ShortTextIndexing *one = nullptr;
    if (!one) {
        one = new ShortTextIndexing;
        if (QCoreApplication::instance()) {
            one->setParent(QCoreApplication::instance());
            QObject::connect(one, &QObject::destroyed, [] { one = nullptr; });
        }
    }
    return *one;
}

// The thread starts here and uses the lock and flags at once, which works because m_thread is
// declared last and so constructed last.
ShortTextIndexing::ShortTextIndexing()
    : m_thread([this] { run(); })
{
}

ShortTextIndexing::~ShortTextIndexing()
{
    {
        // The lock must be released before the join, since run needs it to see m_stop.
        QMutexLocker lock(&m_lock);
        m_stop = true;
        m_wake.wakeAll();
    }
    m_thread.join();
}

void ShortTextIndexing::poke(Connection &connection)
{
    if (QCoreApplication::instance())
        instance().wake(connection);
}

void ShortTextIndexing::wake(Connection &connection)
{
    const QString database = connection.params().value(QStringLiteral("Database"));
    QMutexLocker lock(&m_lock);
    // A failed check is remembered as false too, so that database is not asked again.
    if (!m_packed.contains(database)) {
        bool packed = false;
        try {
            packed = connection.isOpen() && ShortTextPostings::recorded(connection);
        } catch (const std::exception &e) {
            qWarning("short text index: %s", e.what());
        }
        m_packed.insert(database, packed);
    }
    if (!m_packed.value(database))
        return;
    m_params = connection.params();
    m_poked = true;
    m_wake.wakeAll();
}

bool ShortTextIndexing::waitUntilIdle(int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    QMutexLocker lock(&m_lock);
    while (m_busy || m_poked)
        if (!m_idle.wait(&m_lock, deadline))
            return false;
    return true;
}

void ShortTextIndexing::run()
{
    for (;;) {
        ConnectionParams params;
        {
            QMutexLocker lock(&m_lock);
            m_busy = false;
            m_idle.wakeAll();
            // A poke that came during the last round woke nobody, so the flag is tested before
            // waiting.
            if (!m_poked && !m_stop)
                m_wake.wait(&m_lock, QDeadlineTimer(kRoundMs));
            if (m_stop)
                return;
            if (!m_params)
                continue;
            if (m_poked) {
                m_wake.wait(&m_lock, QDeadlineTimer(kGatherMs));
                if (m_stop)
                    return;
            }
            // Copied and cleared under one lock: a poke from here on sets the flag again and gets
            // its own round.
            params = *m_params;
            m_poked = false;
            m_busy = true;
        }
        try {
            Connection connection(QStringLiteral("SHORTTEXTINDEXING"));
            connection.params() = params;
            connection.open();
            // A database without the packed form has nothing to move.
            if (connection.isOpen() && ShortTextPostings::recorded(connection)) {
                const auto stopping = [&] {
                    QMutexLocker lock(&m_lock);
                    return m_stop;
                };
                // The log is emptied before merging, and m_stop is looked at between steps so that
                // closing the program waits for one step at most.
                while (!stopping() && ShortTextPostings::drain(connection) > 0) {
                }
                while (!stopping() && ShortTextPostings::merge(connection)) {
                }
            }
        } catch (const std::exception &e) {
            // Left logged: searches still find the rows, the next round
            // tries again.
            qWarning("short text index: %s", e.what());
        }
    }
}
