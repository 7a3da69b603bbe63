#pragma once

#include <QStringList>

class Connection;
class Console;

namespace Admin {

struct Location;

// Lists the users flagged as logged on; exit status 0.
int listLogOns(Connection &connection, Console &console);

// Sets the flags of the named users (all flagged ones with all) back to 0,
// in one transaction, after saying whom it will free. A name that is not
// registered refuses the whole command. Returns the exit status.
// A user whose flag was set by an attachment that is still live on the
// server (where the database records it) refuses the command, naming it,
// unless force.
int resetLogOns(Connection &connection, const QStringList &userNames, bool all, bool force, Console &console);

} // namespace Admin
