#pragma once

#include <QString>

// The fixed paths of this platform. The settings folder stands in for the
// installation folder, the private cache folder for the temporary folder.
namespace Paths {

QString settingsFolder();          // $XDG_CONFIG_HOME/fumikura
QString connectionSettingsFile();  // <settings>/Connection.ini
QString applicationSettingsFile(); // <settings>/fumikura.conf (database user and password)
QString tempFolder();              // $XDG_CACHE_HOME/fumikura/temp, mode 0700
QString firebirdLockFolder();      // per-user lock folder for embedded use

// Creates the temporary folder (mode 0700) when missing; an existing one is
// left as it is. Returns false on failure, which callers may ignore.
bool ensureTempFolder();

// The path of a temporary copy of a stored file: only the last component of
// the stored name is used. Throws FileError for an empty name, "." or "..".
QString tempCopyPath(const QString &storedFileName);

} // namespace Paths
