#pragma once

#include "connection/ConnectionParams.h"
#include "data/intakefolder/IntakeFolderSettings.h"

#include <QObject>
#include <QThread>

// Watches the intake folder off the windows' thread: a thread with a
// connection of its own looks at the folder when it changes
// (QFileSystemWatcher) and every few seconds besides (a mounted share
// reports no changes), and takes in what has stopped growing. Each entry
// is added to the log and announced.
class IntakeFolderWatcher : public QObject
{
    Q_OBJECT

public:
    IntakeFolderWatcher(const ConnectionParams &params, const IntakeFolderSettings &settings, const QString &userName,
                        QObject *parent = nullptr);
    // Stops after the pass under way.
    ~IntakeFolderWatcher() override;

    QString folder() const { return m_folder; }

    // Milliseconds between two looks at the folder.
    static constexpr int kIntervalMs = 3000;

signals:
    void taken(const QDateTime &at, const QString &fileName, int documentId, const QString &reason);

private:
    QString m_folder;
    QThread m_thread;
    QObject *m_worker = nullptr;
};
