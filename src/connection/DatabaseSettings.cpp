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
    credentials.password = settings.value(kPasswordKey).toString();
    return credentials;
}

void writeDatabaseCredentials(const DatabaseCredentials &credentials)
{
    const QString path = Paths::applicationSettingsFile();
    QDir().mkpath(Paths::settingsFolder());
    if (!QFile::exists(path)) {
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.close();
    }
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    QSettings settings(path, QSettings::IniFormat);
    settings.setValue(kUserKey, credentials.userName);
    settings.setValue(kPasswordKey, credentials.password);
    settings.sync();
}
