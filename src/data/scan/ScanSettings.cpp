/*
 * Reads and writes the scan choices as an INI group. load and save have to use the same group and
 * key names, or a choice is silently lost.
 */
#include "data/scan/ScanSettings.h"

#include "core/Paths.h"

#include <QDir>
#include <QFile>
#include <QSettings>

namespace ScanSettings {

Scanner::Settings load()
{
    QSettings file(Paths::applicationSettingsFile(), QSettings::IniFormat);
    file.beginGroup(QStringLiteral("Scan"));
    Scanner::Settings settings;
    settings.device = file.value(QStringLiteral("Device")).toString();
    // The fresh Settings supplies the fallback, so a missing key keeps the default given there.
    // Device has no fallback and comes back empty.
    settings.resolution = file.value(QStringLiteral("Resolution"), settings.resolution).toInt();
    settings.colour = file.value(QStringLiteral("Colour"), settings.colour).toBool();
    settings.duplex = file.value(QStringLiteral("Duplex"), settings.duplex).toBool();
    settings.feeder = file.value(QStringLiteral("Feeder"), settings.feeder).toBool();
    return settings;
}

void save(const Scanner::Settings &settings)
{
    QSettings file(Paths::privateApplicationSettingsFile(), QSettings::IniFormat);
    file.beginGroup(QStringLiteral("Scan"));
    file.setValue(QStringLiteral("Device"), settings.device);
    file.setValue(QStringLiteral("Resolution"), settings.resolution);
    file.setValue(QStringLiteral("Colour"), settings.colour);
    file.setValue(QStringLiteral("Duplex"), settings.duplex);
    file.setValue(QStringLiteral("Feeder"), settings.feeder);
    file.endGroup();
    // Writes the file at once and does not leave it to the destructor.
    file.sync();
}

} // namespace ScanSettings
