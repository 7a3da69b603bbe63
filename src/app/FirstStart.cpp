/*
 * Prepares a new account for its first connection: an external tool makes the default database,
 * then the settings files are written with that database's path. Each of the three files is made
 * only where it does not exist yet. A failure of the tool or of a write comes out as FileError and
 * ends the sequence there.
 */
#include "app/FirstStart.h"

#include "core/AppError.h"
#include "desktop/BusyCursor.h"
#include "core/Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>

namespace {

// Written whole or not at all; private to the user (it may hold a password).
void writePrivate(const QString &path, const QByteArray &content)
{
    QSaveFile file(path);
    // Permissions go onto the temporary file before commit() renames it, so the content never
    // stands under its final name readable by others.
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size()
        || !file.setPermissions(QFile::ReadOwner | QFile::WriteOwner) || !file.commit())
        throw FileError(QStringLiteral("ファイル %1 を作成できません。%2").arg(path, file.errorString()));
}

} // namespace

namespace FirstStart {

QString databaseTool(const QString &programFolder)
{
    return QDir::cleanPath(programFolder + QStringLiteral("/fumikura-createdb"));
}

QString createDefaults(const QString &tool)
{
    const QString database = Paths::defaultDatabaseFile();
    if (!QFileInfo::exists(database)) {
        BusyCursor busy;
        QProcess process;
        // Error output is merged in so that the exception text below carries the tool's own
        // explanation.
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(tool, {database});
        // False also when the tool could not start or ran over two minutes. The exit code means
        // something only after a normal exit.
        if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit
            || process.exitCode() != 0)
            throw FileError(QStringLiteral("データベース %1 を作成できません。%2")
                                .arg(database, QString::fromLocal8Bit(process.readAll()).trimmed()));
    }
    // Must come before writePrivate(), since QSaveFile creates its temporary file beside the
    // target.
    QDir().mkpath(Paths::settingsFolder());
    QFile::setPermissions(Paths::settingsFolder(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString settings = Paths::connectionSettingsFile();
    if (!QFileInfo::exists(settings))
        writePrivate(settings, QStringLiteral("[FBFUMIKURACONNECTION]\nDatabase=%1\nUser_Name=SYSDBA\nPassword=\n"
                                              "ServerCharSet=SJIS_0208\n")
                                   .arg(database)
                                   .toUtf8());
    if (!QFileInfo::exists(Paths::applicationSettingsFile()))
        writePrivate(Paths::applicationSettingsFile(), "[Database]\nUserName=SYSDBA\nPassword=\n");
    return QStringLiteral("初めての起動のため、データベースと接続設定ファイルを作りました。\n"
                          "データベース：%1\n接続設定ファイル：%2")
        .arg(database, settings);
}

} // namespace FirstStart
