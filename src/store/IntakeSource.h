#pragma once

#include <QString>

// A file chosen for intake, open for reading. Only a regular file is taken
// (a link to one is followed): a folder, a device, a named pipe or a socket
// is refused with a message, because reading one would wait for ever or
// never end. The size is fixed when the file is opened; reading past it
// (the file grows meanwhile) stops with a message.
class IntakeSource
{
public:
    // Throws FileError naming the file.
    explicit IntakeSource(const QString &path);
    ~IntakeSource();
    IntakeSource(const IntakeSource &) = delete;
    IntakeSource &operator=(const IntakeSource &) = delete;

    QString path() const { return m_path; }
    qint64 size() const { return m_size; }

    // The next bytes, at most capacity; 0 at the end. Throws FileError on a
    // read error and once more than size() bytes have come.
    qint64 read(char *buffer, qint64 capacity);

private:
    QString m_path;
    int m_fd = -1;
    qint64 m_size = 0;
    qint64 m_read = 0;
};
