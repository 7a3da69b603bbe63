/*
 * Looks up one document row on construction, then streams its bytes to disk on request. The size
 * read first is the yardstick for the later copy: the target file is committed only when as many
 * bytes have arrived.
 */
#include "store/StoredFile.h"

#include "connection/BlobQuery.h"
#include "connection/SqlParameters.h"
#include "core/AppError.h"
#include "core/ReplacingFile.h"

namespace {

ParameterValues documentNumber(int documentId)
{
    ParameterValues params;
    params.set(QStringLiteral("ID"), documentId);
    return params;
}

} // namespace

StoredFile::StoredFile(Connection &connection, int documentId)
    : m_query(std::make_unique<BlobQuery>(connection,
                                          QStringLiteral("SELECT DATA_FILE,FILE_NAME FROM DOCUMENTS ")
                                              + QStringLiteral("WHERE ID=:ID"),
                                          documentNumber(documentId)))
{
    // With no row the name stays empty and the size 0, so hasBytes() is false.
    if (!m_query->found())
        return;
    m_fileName = m_query->text(QStringLiteral("FILE_NAME"));
    m_size = m_query->blobSize(QStringLiteral("DATA_FILE"));
}

// Defined here, where BlobQuery is a complete type, as the unique_ptr needs to delete it.
StoredFile::~StoredFile() = default;
StoredFile::StoredFile(StoredFile &&) noexcept = default;
StoredFile &StoredFile::operator=(StoredFile &&) noexcept = default;

bool StoredFile::writeTo(const QString &path, ReplacingFile::Links links, const ProgressReport &report)
{
    ReplacingFile file(path, links);
    qint64 written = 0;
    try {
        m_query->readBlob(QStringLiteral("DATA_FILE"), [&](const char *data, qsizetype size) {
            file.write(data, size);
            written += size;
            // The report gets the running total after each segment is written. Throwing is how the
            // callback leaves readBlob; the catch below turns it into false, and the file goes out
            // of scope uncommitted.
            if (report && !report(written))
                throw WorkCancelled();
        });
    } catch (const WorkCancelled &) {
        return false;
    }
    // For example, 700 bytes of a 1000-byte file throw here, before the commit.
    if (written != m_size)
        throw DatabaseError(QStringLiteral("保存されたファイルを最後まで読めません (%1 / %2 バイト)")
                                .arg(written)
                                .arg(m_size));
    file.commit();
    return true;
}
