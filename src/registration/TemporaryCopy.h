#pragma once

#include <QString>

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

// Deletes a remembered copy if it is there; a failure is not reported (its
// application may still hold it).
void remove(const QString &path);

} // namespace TemporaryCopy
