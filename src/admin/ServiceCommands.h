#pragma once

#include <QString>

class Console;

namespace Admin {

struct Credentials;
struct Location;

// The engine's own backup of a document database into file (on the
// database's machine). Refuses an existing file.
int backupDatabase(const Location &database, const QString &file, const Credentials &credentials, Console &console);

// A backup into a new database; with replace, over an existing document
// database that nobody is logged on to, after a trial restore beside it.
int restoreDatabase(const QString &file, const Location &database, bool replace, const Credentials &credentials,
                    Console &console);

// Creates the database user, or sets a new password for it, in the
// security database of the server (or of this machine's engine).
int serverUser(const QString &name, const QString &server, const QString &password, const Credentials &credentials,
               Console &console);

} // namespace Admin
