#include "registration/TemporaryCopy.h"

#include "core/Paths.h"
#include "desktop/BusyCursor.h"
#include "desktop/Desktop.h"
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

QString openWithDesktop(QWidget *window, const std::function<StoredFile()> &read)
{
    QString path;
    {
        BusyCursor busy;
        StoredFile stored = read();
        if (!stored.hasBytes())
            return {};
        path = write(stored);
    }
    if (Desktop::instance().openWithAssociatedApplication(window, path))
        return path;
    Desktop::instance().showMessage(window, QStringLiteral("現在の環境ではこのファイルを開けません"));
    return {};
}

void remove(const QString &path)
{
    if (!path.isEmpty() && QFileInfo::exists(path))
        QFile::remove(path);
}

} // namespace TemporaryCopy
