/*
 * Runs the folder passes on a separate thread and passes their results back as signals. The worker
 * is built on the caller's thread, moved, and begins its work when the thread's started signal
 * reaches start(). From then on a change of the folder or a repeating timer leads to pass(), which
 * logs each entry before announcing it. The destructor deletes the worker on its own thread before
 * stopping that thread.
 */
#include "data/intakefolder/IntakeFolderWatcher.h"

#include "connection/Connection.h"

#include <QFileSystemWatcher>
#include <QTimer>

#include <exception>
#include <memory>

namespace {

class Worker : public QObject
{
    Q_OBJECT

public:
    Worker(const ConnectionParams &params, const IntakeFolderSettings &settings, const QString &userName)
        : m_connection(QStringLiteral("INTAKEFOLDER"))
        , m_folder(m_connection, settings.folder, settings.workstation, userName, settings.keywords)
        , m_path(settings.folder)
    {
        m_connection.params() = params;
    }

    void start()
    {
        // Watcher and timers are created here rather than in the constructor so that they belong
        // to the worker's thread and fire there.
        m_watcher = new QFileSystemWatcher(this);
        m_watcher->addPath(m_path);
        // A change is looked at twice: the second look finds the size settled.
        connect(m_watcher, &QFileSystemWatcher::directoryChanged, this, [this] { m_soon->start(); });
        m_soon = new QTimer(this);
        m_soon->setSingleShot(true);
        // Starting a running timer begins its wait again, so a burst of changes ends in one pass,
        // 500 ms after the last of them.
        m_soon->setInterval(500);
        connect(m_soon, &QTimer::timeout, this, &Worker::pass);
        auto *every = new QTimer(this);
        every->setInterval(IntakeFolderWatcher::kIntervalMs);
        connect(every, &QTimer::timeout, this, &Worker::pass);
        every->start();
        pass();
    }

signals:
    void taken(const QDateTime &at, const QString &fileName, int documentId, const QString &reason);

private:
    void pass()
    {
        try {
            if (!m_connection.isOpen())
                m_connection.open();
            for (const IntakeFolderEntry &entry : m_folder.scanOnce()) {
                IntakeFolderLog::append(entry);
                emit taken(entry.at, entry.fileName, entry.documentId, entry.reason);
            }
        } catch (const std::exception &) {
            // The database or the share is away: the next pass tries again.
            m_connection.close();
        }
        // The watcher drops a directory that was removed or renamed; adding the path again resumes
        // the notices once the folder is back.
        if (m_watcher->directories().isEmpty())
            m_watcher->addPath(m_path);
    }

    // Declared before m_folder, which is constructed with a reference to it and must be destroyed
    // first.
    Connection m_connection;
    IntakeFolder m_folder;
    QString m_path;
    QFileSystemWatcher *m_watcher = nullptr;
    QTimer *m_soon = nullptr;
};

} // namespace

IntakeFolderWatcher::IntakeFolderWatcher(const ConnectionParams &params, const IntakeFolderSettings &settings,
                                         const QString &userName, QObject *parent)
    : QObject(parent)
    , m_folder(settings.folder)
{
    // Without a parent, because Qt does not move an object that has one to another thread.
    auto *worker = new Worker(params, settings, userName);
    m_worker = worker;
    worker->moveToThread(&m_thread);
    connect(&m_thread, &QThread::started, worker, &Worker::start);
    connect(worker, &Worker::taken, this, &IntakeFolderWatcher::taken);
    m_thread.setObjectName(QStringLiteral("IntakeFolder"));
    m_thread.start();
}

IntakeFolderWatcher::~IntakeFolderWatcher()
{
    // Gone on its own thread, its timers and its attachment with it.
    QObject *worker = m_worker;
    // The blocking call waits for a running pass to end, and it needs the thread's event loop, so
    // it must come before quit().
    QMetaObject::invokeMethod(
        worker, [worker] { delete worker; }, Qt::BlockingQueuedConnection);
    m_thread.quit();
    m_thread.wait();
}

#include "IntakeFolderWatcher.moc"
