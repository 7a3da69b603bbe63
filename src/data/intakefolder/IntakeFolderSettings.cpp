/*
 * Loads and saves the folder settings through an INI file, and keeps the intake log as UTF-8 text
 * with one entry per line. A log line has four fields parted by tabs: time, document number, file
 * name, reason. append() and read() must agree on that layout, since a line with another number of
 * fields is passed over when reading.
 */
#include "data/intakefolder/IntakeFolderSettings.h"

#include "core/Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QSysInfo>

namespace {
const QString kFolder = QStringLiteral("IntakeFolder/Folder");
const QString kKeywords = QStringLiteral("IntakeFolder/Keywords");
const QString kWorkstation = QStringLiteral("IntakeFolder/Workstation");
} // namespace

IntakeFolderSettings IntakeFolderSettings::read()
{
    QSettings settings(Paths::applicationSettingsFile(), QSettings::IniFormat);
    IntakeFolderSettings read;
    read.folder = settings.value(kFolder).toString();
    read.keywords = settings.value(kKeywords).toStringList();
    // Each watcher needs a claim folder of its own: two accounts of one
    // machine watching one folder must not take each other's claims.
    const QString account = qEnvironmentVariable("USER", qEnvironmentVariable("LOGNAME"));
    // A value in the settings file wins over the host and account default. write() leaves this key
    // alone, so the default is worked out anew at each read.
    read.workstation =
        settings.value(kWorkstation, QSysInfo::machineHostName() + QLatin1Char('-') + account).toString();
    return read;
}

void IntakeFolderSettings::write() const
{
    QSettings settings(Paths::privateApplicationSettingsFile(), QSettings::IniFormat);
    settings.setValue(kFolder, folder);
    settings.setValue(kKeywords, keywords);
    settings.sync();
}

namespace IntakeFolderLog {

QString path() { return QDir(Paths::settingsFolder()).filePath(QStringLiteral("IntakeFolder.log")); }

void append(const IntakeFolderEntry &entry)
{
    QDir().mkpath(Paths::settingsFolder());
    QFile file(path());
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        return;
    // A tab or line break inside a field would split the entry, so both become blanks; the stored
    // text can therefore differ slightly from the real name.
    QString reason = entry.reason;
    reason.replace(QLatin1Char('\t'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    QString name = entry.fileName;
    name.replace(QLatin1Char('\t'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    // Name and reason go in through one arg call, so a file name containing "%4" is not itself
    // filled in with the reason.
    file.write(QStringLiteral("%1\t%2\t%3\t%4\n")
                   .arg(entry.at.toString(Qt::ISODate))
                   .arg(entry.documentId)
                   .arg(name, reason)
                   .toUtf8());
}

QList<IntakeFolderEntry> read(int limit)
{
    QList<IntakeFolderEntry> entries;
    QFile file(path());
    if (!file.open(QIODevice::ReadOnly))
        return entries;
    while (!file.atEnd()) {
        const QStringList fields = QString::fromUtf8(file.readLine()).chopped(1).split(QLatin1Char('\t'));
        if (fields.size() != 4)
            continue;
        // The file runs oldest to newest, so prepending turns it round: lines A, B, C with limit 2
        // give C, B.
        entries.prepend(
            {QDateTime::fromString(fields.at(0), Qt::ISODate), fields.at(2), fields.at(1).toInt(), fields.at(3)});
    }
    if (entries.size() > limit)
        entries.resize(limit);
    return entries;
}

} // namespace IntakeFolderLog
