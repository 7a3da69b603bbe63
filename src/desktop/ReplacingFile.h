#pragma once

#include <QFile>
#include <QString>

// A file written under a temporary name beside its target and put in the
// target's place only once every byte is written, so a failure part-way
// leaves an earlier file of that name as it was. Unlike QSaveFile it does not
// wait for the disk at the end (a quarter of a second for 100 MB here): what
// is written is a copy of bytes the database still holds.
class ReplacingFile
{
public:
    // Throws FileError naming the file when it cannot be created.
    explicit ReplacingFile(const QString &path);
    // Removes the temporary file unless committed.
    ~ReplacingFile();
    ReplacingFile(const ReplacingFile &) = delete;
    ReplacingFile &operator=(const ReplacingFile &) = delete;

    // Throws FileError naming the file.
    void write(const char *data, qsizetype size);
    void commit();

private:
    [[noreturn]] void fail(const QString &reason);

    QString m_path;
    QString m_target;
    QFile m_file;
    bool m_done = false;
};
