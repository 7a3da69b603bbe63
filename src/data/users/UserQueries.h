#pragma once

#include <QDate>
#include <QString>

class Connection;

// The statements of the user registry and of log-on and log-off, on the
// connection they are given (the main connection in the program).
namespace UserQueries {

// The user lists of the two windows. The password column is left out:
// it never reaches a grid.
QString logOnListSql();
QString registryListSql();

enum class Registration {
    Registered,
    Duplicate, // the user name is taken (found, or refused by the unique key)
};
// How the database keeps passwords: as hash strings (a database made by
// this program's schema records it), or in clear, as the older
// workstations that share an older database compare them.
enum class PasswordForm { Hashed, Clear };
PasswordForm passwordForm(Connection &connection);

// Stores the password in the database's form; date is the registration
// date.
Registration registerUser(Connection &connection, const QString &userName, const QString &password,
                          const QString &name, const QDate &date);
bool userExists(Connection &connection, const QString &userName);
// The insert alone; a name the unique key refuses gives Duplicate and
// stores nothing.
Registration insertUser(Connection &connection, const QString &userName, const QString &password,
                        const QString &name, const QDate &date);

enum class LogOn {
    LoggedOn,
    WrongNameOrPassword, // unknown user and wrong password alike
    AlreadyLoggedOn,     // flag 1, or another workstation set it first
    OtherFlag,           // a flag other than 0, 1 or no value
};
// Checks the password, then sets the flag to 1 in one statement that
// changes the row only while it is not set. A stored hash string is
// verified as a hash in either form. Where the database keeps hashes, a
// password stored in clear by an older program is re-stored as a hash
// by that same statement; an older database keeps its clear text.
LogOn logOn(Connection &connection, const QString &userName, const QString &password);

// Sets the flag back to 0; returns the rows changed.
int logOff(Connection &connection, const QString &userName);

} // namespace UserQueries
