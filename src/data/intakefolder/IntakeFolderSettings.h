#pragma once

#include "data/intakefolder/IntakeFolder.h"

#include <QList>
#include <QString>
#include <QStringList>

// This workstation's watched folder, kept in the application settings file
// beside the database settings; and the list of what it took in.
struct IntakeFolderSettings
{
    QString folder;       // empty: nothing is watched
    QStringList keywords; // given to every document taken in
    QString workstation;  // names this watcher's claim folder: host and account

    static IntakeFolderSettings read();
    void write() const;
};

namespace IntakeFolderLog {
// Appends what a pass took in or set aside (a file of the user's own).
void append(const IntakeFolderEntry &entry);
// Newest first, at most limit.
QList<IntakeFolderEntry> read(int limit = 500);
QString path();
} // namespace IntakeFolderLog
