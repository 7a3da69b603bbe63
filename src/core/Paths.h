#pragma once

#include <QString>

// The fixed paths of this platform. The settings folder stands in for the
// installation folder, the private cache folder for the temporary folder.
namespace Paths {

QString settingsFolder();          // $XDG_CONFIG_HOME/fumikura
QString connectionSettingsFile();  // <settings>/Connection.ini
QString applicationSettingsFile(); // <settings>/fumikura.conf (database user and password)
// The same file, made first if missing and private to the user (mode 0600)
// before anything is written to it: it holds the database password.
QString privateApplicationSettingsFile();
QString defaultDatabaseFile();     // $XDG_DATA_HOME/fumikura/fumikura.fdb, made by the run command
QString tempFolder();              // $XDG_CACHE_HOME/fumikura/temp, mode 0700
QString firebirdLockFolder();      // per-user lock folder for embedded use

// Where open and save dialogs start: the user's documents folder, or the
// home folder when there is none; never the folder the program started in.
QString dialogStartFolder();
// A proposed bare file name placed in dialogStartFolder(); a name with a
// folder stays as it is.
QString saveDialogStart(const QString &proposedName);

// Creates the temporary folder (mode 0700) when missing; an existing one is
// left as it is. Returns false on failure, which callers may ignore.
bool ensureTempFolder();

// The path of a temporary copy of a stored file: only the last component of
// the stored name is used. Throws FileError for an empty name, "." or "..".
QString tempCopyPath(const QString &storedFileName);

} // namespace Paths
