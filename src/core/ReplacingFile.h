#pragma once

#include <QString>

// A file written under a temporary name beside its target and put in the
// target's place only once every byte is written, so a failure part-way
// leaves an earlier file of that name as it was. Unlike QSaveFile it does not
// wait for the disk at the end (a quarter of a second for 100 MB here): what
// is written is a copy of bytes the database still holds.
class ReplacingFile
{
public:
    // Links::Follow replaces the file a symbolic link at path names (a
    // restore onto a link the user chose); Links::Replace puts the new file
    // in the link's own place (temporary copies: a link planted there is
    // never written through).
    enum class Links { Follow, Replace };

    // Throws FileError naming the file when it cannot be created.
    explicit ReplacingFile(const QString &path, Links links = Links::Follow);
    // Removes the temporary file unless committed.
    ~ReplacingFile();
    ReplacingFile(const ReplacingFile &) = delete;
    ReplacingFile &operator=(const ReplacingFile &) = delete;

    // Throws FileError naming the file, with the system's error number.
    void write(const char *data, qsizetype size);
    void commit();

private:
    [[noreturn]] void fail(int systemError);

    QString m_path;
    QString m_target;
    QString m_temporary;
    int m_fd = -1;
    bool m_done = false;
};
