#pragma once

#include <QString>

// A file chosen for intake, open for reading. Only a regular file is taken
// (a link to one is followed): a folder, a device, a named pipe or a socket
// is refused with a message, because reading one would wait for ever or
// never end. Size and time are fixed when the file is opened; reading past
// that size (the file grows meanwhile) stops with a message, and so does an
// end at which the file is shorter or was written to since it was opened:
// what was read is then not one whole version of the file.
class IntakeSource
{
public:
    // Throws FileError naming the file.
    explicit IntakeSource(const QString &path);
    // A file the program made itself in a work folder that goes away (a
    // scan): read from path, taken in as takenAs (its name alone), which
    // path() gives, so that no document records a place that is gone.
    IntakeSource(const QString &path, const QString &takenAs);
    ~IntakeSource();
    IntakeSource(const IntakeSource &) = delete;
    IntakeSource &operator=(const IntakeSource &) = delete;

    // Where the file is taken in from, as the document records it.
    QString path() const { return m_path; }
    qint64 size() const { return m_size; }
    // The time of the last change when the file was opened, in nanoseconds.
    qint64 modified() const { return m_modified; }

    // The next bytes, at most capacity; 0 at the end. Throws FileError on a
    // read error, once more than size() bytes have come, and at an end where
    // the file no longer has the size and time it had when it was opened.
    qint64 read(char *buffer, qint64 capacity);

private:
    QString m_path;
    int m_fd = -1;
    qint64 m_size = 0;
    qint64 m_modified = 0;
    qint64 m_read = 0;
};
