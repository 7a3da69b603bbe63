#pragma once

#include "core/Progress.h"
#include "core/ReplacingFile.h"

#include <QString>

#include <memory>

class BlobQuery;
class Connection;

// The file stored in one document row (DATA_FILE and FILE_NAME), open on
// a connection: the name and size are read at once, the bytes only when
// they are written out, in segments straight from the database to the file,
// so a stored file is never held in memory whole. The read stays open until
// the object goes. The registration and search windows both restore and
// open stored files through it.
class StoredFile
{
public:
    // The stored file of the document numbered documentId; one without
    // bytes when no row has that number.
    StoredFile(Connection &connection, int documentId);
    ~StoredFile();
    StoredFile(StoredFile &&) noexcept;
    StoredFile &operator=(StoredFile &&) noexcept;

    // False when no row was found or its stored file holds no byte.
    bool hasBytes() const { return m_size > 0; }
    QString fileName() const { return m_fileName; }
    qint64 size() const { return m_size; }

    // Writes the bytes as the whole new content of the file. The file is
    // replaced only once every byte is written, so a failure or a cancel
    // part-way leaves an earlier file of that name as it was. Returns false
    // when report answered cancel. Throws FileError naming the file,
    // DatabaseError for a failed read.
    bool writeTo(const QString &path, ReplacingFile::Links links = ReplacingFile::Links::Follow,
                 const ProgressReport &report = {});

private:
    std::unique_ptr<BlobQuery> m_query;
    QString m_fileName;
    qint64 m_size = 0;
};
