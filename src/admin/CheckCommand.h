#pragma once

#include <QList>
#include <QString>

class Connection;
class Console;

namespace Admin {

struct Location;

// What check finds on a database, each finding in both languages.
struct Finding
{
    enum class Level { Ok, Note, Warning, Error };
    Level level = Level::Ok;
    QString ja;
    QString en;
};

struct CheckReport
{
    QString characterSet;
    QList<Finding> columns;   // one per column the windows use
    QList<Finding> findings;  // character set, numbering, passwords
    bool hashForm = false;
    int clearPasswords = 0;
    int users = 0;
    QStringList loggedOn;
    qint64 documents = 0;
    qint64 keywords = 0;
    qint64 notes = 0;
    qint64 storedBytes = 0;

    int errors() const;
    int warnings() const;
};

// Reads the database; throws Refusal when it is no document database.
CheckReport checkDatabase(Connection &connection, const Location &location);
// Prints the report; the exit status: 0 usable, 1 not.
int printCheck(const CheckReport &report, const Location &location, Console &console);

} // namespace Admin
