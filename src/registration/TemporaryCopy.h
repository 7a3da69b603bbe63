#pragma once

#include <QByteArray>
#include <QString>

// Temporary copies of stored files, written into the private temporary
// folder for the desktop to open.
namespace TemporaryCopy {

// Writes data to the temporary folder under the last component of the
// stored name (an existing copy is overwritten) and returns the path.
// Throws FileError for a name that makes no file name ("", ".", "..") and
// for a file that cannot be written.
QString write(const QString &storedFileName, const QByteArray &data);

// Deletes a remembered copy if it is there; a failure is not reported (its
// application may still hold it).
void remove(const QString &path);

} // namespace TemporaryCopy
