#pragma once

#include <QString>

// The database user name and password settings that every dataset
// connection carries. They live in the application settings file (mode
// 0600); the password is never shown or logged.
struct DatabaseCredentials
{
    QString userName;
    QString password;
};

DatabaseCredentials readDatabaseCredentials();
// Writes both settings, creating the file with mode 0600.
void writeDatabaseCredentials(const DatabaseCredentials &credentials);
