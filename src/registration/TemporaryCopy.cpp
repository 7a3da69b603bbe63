/*
 * Copies a stored file to the temporary folder, has the desktop open the copy and deletes it on
 * request. Reading and writing finish before openWithDesktop returns; the desktop's answer comes
 * through a callback that can outlive the window.
 */
#include "registration/TemporaryCopy.h"

#include "core/Paths.h"
#include "desktop/BusyCursor.h"
#include "desktop/Desktop.h"
#include "store/StoredFile.h"

#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QWidget>

namespace TemporaryCopy {

QString write(StoredFile &stored)
{
    const QString path = Paths::tempCopyPath(stored.fileName());
    // A link planted under the copy's name is replaced, never written through.
    stored.writeTo(path, ReplacingFile::Links::Replace);
    return path;
}

QString openWithDesktop(QWidget *window, const std::function<StoredFile()> &read,
                        std::function<void(const QString &path)> opened)
{
    QString path;
    {
        // The inner block ends the busy cursor before the desktop is asked.
        BusyCursor busy;
        StoredFile stored = read();
        // Without bytes no copy is written and opened is not called.
        if (!stored.hasBytes())
            return {};
        path = write(stored);
    }
    // The answer may come long after this handler, the window gone by then.
    QPointer<QWidget> owner(window);
    Desktop::instance().openWithAssociatedApplication(
        window, path, [owner, path, opened = std::move(opened)](bool done) {
            if (!done) {
                // A hidden window is treated like a deleted one, so the message does not hang on
                // something the user cannot see.
                QWidget *over = owner && owner->isVisible() ? owner.data() : nullptr;
                Desktop::instance().showMessage(over, QStringLiteral("現在の環境ではこのファイルを開けません"));
            } else if (opened) {
                opened(path);
            }
        });
    return path;
}

void remove(const QString &path)
{
    if (!path.isEmpty() && QFileInfo::exists(path))
        QFile::remove(path);
}

} // namespace TemporaryCopy
