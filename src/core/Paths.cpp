/*
 * Builds the program's paths from the XDG base folders, or from the home folder when a variable
 * gives no usable value. Nothing is cached, so each call reads the environment again. Composing a
 * temporary path does not create its folder, so ensureTempFolder has to succeed before a file is
 * written there.
 */
#include "core/Paths.h"

#include "core/AppError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

QString xdgFolder(const char *variable, const char *fallbackUnderHome)
{
    // A relative value counts as unset, as the XDG specification asks: XDG_CACHE_HOME=cache still
    // gives .cache under the home folder.
    const QString value = qEnvironmentVariable(variable);
    if (!value.isEmpty() && QDir::isAbsolutePath(value))
        return value;
    return QDir::homePath() + QLatin1Char('/') + QLatin1String(fallbackUnderHome);
}

} // namespace

namespace Paths {

QString settingsFolder()
{
    return xdgFolder("XDG_CONFIG_HOME", ".config") + QStringLiteral("/fumikura");
}

QString connectionSettingsFile()
{
    return settingsFolder() + QStringLiteral("/Connection.ini");
}

QString applicationSettingsFile()
{
    return settingsFolder() + QStringLiteral("/fumikura.conf");
}

QString privateApplicationSettingsFile()
{
    const QString path = applicationSettingsFile();
    QDir().mkpath(settingsFolder());
    // Opening with WriteOnly empties a file, so it is done only when there is none yet.
    if (!QFile::exists(path)) {
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.close();
    }
    // Set on every call, so an existing file with wider permissions is narrowed too.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    return path;
}

QString defaultDatabaseFile()
{
    return xdgFolder("XDG_DATA_HOME", ".local/share") + QStringLiteral("/fumikura/fumikura.fdb");
}

QString tempFolder()
{
    return xdgFolder("XDG_CACHE_HOME", ".cache") + QStringLiteral("/fumikura/temp");
}

QString firebirdLockFolder()
{
    return xdgFolder("XDG_CACHE_HOME", ".cache") + QStringLiteral("/fumikura/firebird-lock");
}

QString dialogStartFolder()
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!documents.isEmpty() && QFileInfo(documents).isDir())
        return documents;
    return QDir::homePath();
}

QString saveDialogStart(const QString &proposedName)
{
    if (proposedName.isEmpty())
        return dialogStartFolder();
    if (proposedName.contains(QLatin1Char('/')))
        return proposedName;
    return dialogStartFolder() + QLatin1Char('/') + proposedName;
}

bool ensureTempFolder()
{
    const QString folder = tempFolder();
    if (QFileInfo(folder).isDir())
        return true;
    if (!QDir().mkpath(folder))
        return false;
    // Only the last folder gets mode 0700; parents that mkpath made keep the usual one.
    return QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

QString tempCopyPath(const QString &storedFileName)
{
    QString name = storedFileName;
    // Stored names may use either separator: "C:\docs\a.pdf" gives "a.pdf", while "docs/" leaves
    // an empty name and throws below.
    const qsizetype slash = std::max(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\')));
    if (slash >= 0)
        name = name.mid(slash + 1);
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        throw FileError(QStringLiteral("ファイル名 '%1' では一時ファイルを作れません").arg(storedFileName));
    return tempFolder() + QLatin1Char('/') + name;
}

} // namespace Paths
