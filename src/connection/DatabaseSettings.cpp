/*
 * Reads and writes the database user name and password under two keys of INI settings, with the
 * name falling back to SYSDBA when it is unset.
 */
#include "connection/DatabaseSettings.h"

#include "core/Paths.h"

#include <QDir>
#include <QFile>
#include <QSettings>

namespace {
const QString kUserKey = QStringLiteral("Database/UserName");
const QString kPasswordKey = QStringLiteral("Database/Password");
}

DatabaseCredentials readDatabaseCredentials()
{
    QSettings settings(Paths::applicationSettingsFile(), QSettings::IniFormat);
    DatabaseCredentials credentials;
    credentials.userName = settings.value(kUserKey, QStringLiteral("SYSDBA")).toString();
    // No default here: an unset password comes back as an empty string.
    credentials.password = settings.value(kPasswordKey).toString();
    return credentials;
}

void writeDatabaseCredentials(const DatabaseCredentials &credentials)
{
    QSettings settings(Paths::privateApplicationSettingsFile(), QSettings::IniFormat);
    settings.setValue(kUserKey, credentials.userName);
    settings.setValue(kPasswordKey, credentials.password);
    // Puts both values in the file before returning.
    settings.sync();
}
