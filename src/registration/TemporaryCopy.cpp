#include "registration/TemporaryCopy.h"

#include "desktop/AppError.h"
#include "desktop/Paths.h"

#include <QFile>
#include <QFileInfo>

namespace TemporaryCopy {

QString write(const QString &storedFileName, const QByteArray &data)
{
    const QString path = Paths::tempCopyPath(storedFileName);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw FileError(QStringLiteral("%1: %2").arg(path, file.errorString()));
    if (file.write(data) != data.size() || !file.flush())
        throw FileError(QStringLiteral("%1: %2").arg(path, file.errorString()));
    file.close();
    if (file.error() != QFileDevice::NoError)
        throw FileError(QStringLiteral("%1: %2").arg(path, file.errorString()));
    return path;
}

void remove(const QString &path)
{
    if (!path.isEmpty() && QFileInfo::exists(path))
        QFile::remove(path);
}

} // namespace TemporaryCopy
