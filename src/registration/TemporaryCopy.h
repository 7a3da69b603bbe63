#pragma once

#include <QString>

#include <functional>

class QWidget;
class StoredFile;

// Temporary copies of stored files, written into the private temporary
// folder for the desktop to open.
namespace TemporaryCopy {

// Writes the stored file to the temporary folder under the last component
// of its stored name (an existing copy, or a symbolic link in its place, is
// replaced) and returns the path.
// Throws FileError for a name that makes no file name ("", ".", "..") and
// for a file that cannot be written.
QString write(StoredFile &stored);

// Reads the stored file with read, writes its copy and hands it to the
// desktop's application, returning at once. The desktop answers later: a
// failure is told over window (alone once window has gone), a success is
// passed to opened with the copy's path. Returns the copy's path, empty
// when the document holds no file.
QString openWithDesktop(QWidget *window, const std::function<StoredFile()> &read,
                        std::function<void(const QString &path)> opened = {});

// Deletes a remembered copy if it is there; a failure is not reported (its
// application may still hold it).
void remove(const QString &path);

} // namespace TemporaryCopy
