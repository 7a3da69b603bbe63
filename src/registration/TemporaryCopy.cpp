#include "registration/TemporaryCopy.h"

#include "core/Paths.h"
#include "store/StoredFile.h"

#include <QFile>
#include <QFileInfo>

namespace TemporaryCopy {

QString write(StoredFile &stored)
{
    const QString path = Paths::tempCopyPath(stored.fileName());
    // A link planted under the copy's name is replaced, never written through.
    stored.writeTo(path, ReplacingFile::Links::Replace);
    return path;
}

void remove(const QString &path)
{
    if (!path.isEmpty() && QFileInfo::exists(path))
        QFile::remove(path);
}

} // namespace TemporaryCopy
