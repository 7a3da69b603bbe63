/*
 * Wraps the Firebird client's interface pointers in C++ objects that release them and turn client
 * errors into fb::Error. A Database gives the attachment, a Transaction runs on it, and a
 * Statement prepared in a transaction exchanges values through its two Message buffers; blobs are
 * written and read separately and appear in messages only as ids. Objects must be destroyed in
 * reverse order: statements and blobs, then the transaction, then the database. Destructors
 * swallow client errors, so a failure that matters has to surface through commit() or close().
 */
#include "FbClient.h"

#include <ibase.h>

#include <cstring>

using namespace Firebird;

namespace fb {

IMaster *master()
{
    static IMaster *instance = fb_get_master_interface();
    return instance;
}

// m_status must stay declared before m_wrapper, because members are initialised in declaration
// order and the wrapper is built on the status.
Status::Status()
    : m_status(master()->getStatus())
    , m_wrapper(m_status)
{
}

Status::~Status()
{
    m_status->dispose();
}

// The text is copied into the Error, so the exception does not depend on the status it came from.
void rethrow(const FbException &e)
{
    char text[2048];
    master()->getUtilInterface()->formatStatus(text, sizeof text, e.getStatus());
    throw Error(text);
}

// Every call into the client goes through guard(): a client error surfaces
// as fb::Error with its text.
template<typename Fn>
auto guard(Fn &&fn)
{
    // Each call has a status of its own, so no error state carries over to the next. Only
    // FbException is translated; an fb::Error thrown inside fn, as field() does, passes through
    // unchanged.
    Status status;
    try {
        return fn(status.get());
    } catch (const FbException &e) {
        rethrow(e);
    }
}

// --- Message -----------------------------------------------------------------

Message::Message(IMessageMetadata *metadata)
    : m_metadata(metadata)
{
    // The metadata decides the size and layout of the buffer. Every field starts as null, so a
    // parameter that is never set is sent as null.
    const unsigned length = guard([&](ThrowStatusWrapper *s) { return metadata->getMessageLength(s); });
    m_buffer.assign(length, 0);
    for (unsigned i = 0; i < count(); ++i)
        setNull(i);
}

// The message owns one reference to its metadata, taken over from whoever constructed it. A
// moved-from message has none to release.
Message::~Message()
{
    if (m_metadata)
        m_metadata->release();
}

Message::Message(Message &&other) noexcept
    : m_metadata(other.m_metadata)
    , m_buffer(std::move(other.m_buffer))
{
    other.m_metadata = nullptr;
}

Message &Message::operator=(Message &&other) noexcept
{
    // Without this test, assigning a message to itself would release the metadata it goes on
    // using.
    if (this != &other) {
        if (m_metadata)
            m_metadata->release();
        m_metadata = other.m_metadata;
        m_buffer = std::move(other.m_buffer);
        other.m_metadata = nullptr;
    }
    return *this;
}

unsigned Message::count() const
{
    if (!m_metadata)
        return 0;
    return guard([&](ThrowStatusWrapper *s) { return m_metadata->getCount(s); });
}

unsigned char *Message::field(unsigned index, unsigned type)
{
    return const_cast<unsigned char *>(static_cast<const Message *>(this)->field(index, type));
}

const unsigned char *Message::field(unsigned index, unsigned type) const
{
    return guard([&](ThrowStatusWrapper *s) {
        // The lowest bit of the type only says whether the field may be null, so it is masked off:
        // 496 and 497 both count as SQL_LONG.
        const unsigned actual = m_metadata->getType(s, index) & ~1u;
        if (actual != type)
            throw Error("parameter " + std::to_string(index) + " has type " + std::to_string(actual)
                        + ", not " + std::to_string(type));
        // The type is checked before a pointer is handed out, so a setter called for the wrong
        // type throws without having written anything.
        return m_buffer.data() + m_metadata->getOffset(s, index);
    });
}

// The null indicator is a short kept apart from the value: 0 means a value is present, -1 means
// null. Each setter ends with this call, or the value would still be sent as null.
void Message::markNotNull(unsigned index)
{
    const unsigned offset = guard([&](ThrowStatusWrapper *s) { return m_metadata->getNullOffset(s, index); });
    *reinterpret_cast<short *>(m_buffer.data() + offset) = 0;
}

void Message::setNull(unsigned index)
{
    const unsigned offset = guard([&](ThrowStatusWrapper *s) { return m_metadata->getNullOffset(s, index); });
    *reinterpret_cast<short *>(m_buffer.data() + offset) = -1;
}

void Message::setInt(unsigned index, int32_t value)
{
    std::memcpy(field(index, SQL_LONG), &value, sizeof value);
    markNotNull(index);
}

void Message::setDate(unsigned index, int year, int month, int day)
{
    const ISC_DATE date = master()->getUtilInterface()->encodeDate(unsigned(year), unsigned(month), unsigned(day));
    std::memcpy(field(index, SQL_TYPE_DATE), &date, sizeof date);
    markNotNull(index);
}

// A VARYING field is a two-byte length followed by the bytes: "code" is stored as 4 and then four
// bytes. The capacity is counted in bytes, not characters, and leaves out the length word. Text
// that is too long is refused rather than cut.
void Message::setText(unsigned index, std::string_view utf8)
{
    unsigned char *p = field(index, SQL_VARYING);
    const unsigned capacity = guard([&](ThrowStatusWrapper *s) { return m_metadata->getLength(s, index); });
    if (utf8.size() > capacity)
        throw Error("text longer than parameter " + std::to_string(index));
    const unsigned short length = static_cast<unsigned short>(utf8.size());
    std::memcpy(p, &length, sizeof length);
    std::memcpy(p + sizeof length, utf8.data(), utf8.size());
    markNotNull(index);
}

// Stores only the eight-byte id; the content must already have been written, for instance with
// writeBlob().
void Message::setBlob(unsigned index, const ISC_QUAD &id)
{
    std::memcpy(field(index, SQL_BLOB), &id, sizeof id);
    markNotNull(index);
}

bool Message::isNull(unsigned index) const
{
    const unsigned offset = guard([&](ThrowStatusWrapper *s) { return m_metadata->getNullOffset(s, index); });
    return *reinterpret_cast<const short *>(m_buffer.data() + offset) != 0;
}

// A null is not reported here; ask isNull() first where the column can be null.
int32_t Message::getInt(unsigned index) const
{
    int32_t value;
    std::memcpy(&value, field(index, SQL_LONG), sizeof value);
    return value;
}

ISC_QUAD Message::getBlob(unsigned index) const
{
    ISC_QUAD id;
    std::memcpy(&id, field(index, SQL_BLOB), sizeof id);
    return id;
}

// --- Database, Transaction ------------------------------------------------

Database::Database(const std::string &path, const std::string &user, const std::string &password)
{
    m_attachment = guard([&](ThrowStatusWrapper *s) {
        IXpbBuilder *dpb = master()->getUtilInterface()->getXpbBuilder(s, IXpbBuilder::DPB, nullptr, 0);
        dpb->insertString(s, isc_dpb_user_name, user.c_str());
        if (!password.empty())
            dpb->insertString(s, isc_dpb_password, password.c_str());
        dpb->insertString(s, isc_dpb_lc_ctype, "UTF8");
        IProvider *provider = master()->getDispatcher();
        IAttachment *attachment = nullptr;
        // The provider and the parameter builder are needed only for attaching, and are given back
        // on both paths. The rethrown error is then translated by guard().
        try {
            attachment = provider->attachDatabase(s, path.c_str(), dpb->getBufferLength(s), dpb->getBuffer(s));
        } catch (...) {
            provider->release();
            dpb->dispose();
            throw;
        }
        provider->release();
        dpb->dispose();
        return attachment;
    });
}

Database::~Database()
{
    Status status;
    try {
        // A successful detach also gives up the interface; only after a failed one does it have to
        // be released by hand.
        m_attachment->detach(status.get());
    } catch (const FbException &) {
        m_attachment->release();
    }
}

void Database::executeImmediate(const std::string &sql)
{
    // If the statement fails, commit() is not reached and this transaction's destructor rolls
    // back.
    Transaction transaction(*this);
    guard([&](ThrowStatusWrapper *s) {
        m_attachment->execute(s, transaction.get(), 0, sql.c_str(), SQL_DIALECT_V6, nullptr, nullptr,
                              nullptr, nullptr);
        return 0;
    });
    transaction.commit();
}

Transaction::Transaction(Database &database, Kind kind)
    : m_database(database)
{
    // The version byte has to come first. isc_tpb_concurrency asks for a snapshot, and
    // isc_tpb_nowait makes a lock conflict fail at once instead of waiting.
    static const unsigned char readSnapshot[] = {isc_tpb_version3, isc_tpb_read, isc_tpb_concurrency,
                                                 isc_tpb_nowait};
    m_transaction = guard([&](ThrowStatusWrapper *s) {
        if (kind == Kind::ReadSnapshot)
            return database.attachment()->startTransaction(s, sizeof readSnapshot, readSnapshot);
        return database.attachment()->startTransaction(s, 0, nullptr);
    });
}

Transaction::~Transaction()
{
    // After a successful commit() there is nothing left to roll back.
    if (!m_transaction)
        return;
    Status status;
    try {
        m_transaction->rollback(status.get());
    } catch (const FbException &) {
        m_transaction->release();
    }
}

void Transaction::commit()
{
    guard([&](ThrowStatusWrapper *s) {
        m_transaction->commit(s);
        return 0;
    });
    // Reached only when the commit succeeded. If it threw, the pointer is still set and the
    // destructor rolls back. After this, get() returns null and the object can start no further
    // work.
    m_transaction = nullptr;
}

// Makes the work so far permanent but keeps the same transaction going, so m_transaction stays set
// and a later rollback undoes only what came afterwards.
void Transaction::commitRetaining()
{
    guard([&](ThrowStatusWrapper *s) {
        m_transaction->commitRetaining(s);
        return 0;
    });
}

// --- Statement -------------------------------------------------------------

Statement::Statement(Transaction &transaction, const std::string &sql)
{
    guard([&](ThrowStatusWrapper *s) {
        // Asks for the metadata together with the prepare, as both messages are laid out from it
        // straight away.
        m_statement = transaction.database().attachment()->prepare(
            s, transaction.get(), 0, sql.c_str(), SQL_DIALECT_V6, IStatement::PREPARE_PREFETCH_METADATA);
        m_input = Message(m_statement->getInputMetadata(s));
        m_output = Message(m_statement->getOutputMetadata(s));
        return 0;
    });
}

Statement::~Statement()
{
    // The cursor belongs to the statement and has to be closed before the statement is freed.
    closeCursor();
    Status status;
    try {
        m_statement->free(status.get());
    } catch (const FbException &) {
        m_statement->release();
    }
}

// The input message keeps its values afterwards, so a caller repeating the statement must set
// again each parameter that changes. The output message is overwritten, so read it before the next
// call.
void Statement::execute(Transaction &transaction)
{
    guard([&](ThrowStatusWrapper *s) {
        m_statement->execute(s, transaction.get(), m_input.metadata(), m_input.buffer(),
                             m_output.metadata(), m_output.buffer());
        return 0;
    });
}

void Statement::open(Transaction &transaction)
{
    // A statement holds one cursor at a time. If opening the new one fails, m_cursor stays null.
    closeCursor();
    m_cursor = guard([&](ThrowStatusWrapper *s) {
        return m_statement->openCursor(s, transaction.get(), m_input.metadata(), m_input.buffer(),
                                       m_output.metadata(), 0);
    });
}

// Needs an open cursor. Each call overwrites the previous row in output().
bool Statement::fetch()
{
    return guard([&](ThrowStatusWrapper *s) {
        return m_cursor->fetchNext(s, m_output.buffer()) == IStatus::RESULT_OK;
    });
}

void Statement::closeCursor()
{
    if (!m_cursor)
        return;
    Status status;
    try {
        m_cursor->close(status.get());
    } catch (const FbException &) {
        m_cursor->release();
    }
    // Cleared on both paths, so that a second call, such as the destructor's, does nothing.
    m_cursor = nullptr;
}

long long Statement::fetchAll(Transaction &transaction, std::vector<Row> &rows)
{
    // The layout is the same for every row, so it is looked up once here instead of through the
    // client for each field.
    struct Column
    {
        unsigned type, offset, nullOffset, length;
    };
    std::vector<Column> columns;
    IMessageMetadata *meta = m_output.metadata();
    guard([&](ThrowStatusWrapper *s) {
        for (unsigned i = 0, n = meta->getCount(s); i < n; ++i)
            columns.push_back({meta->getType(s, i) & ~1u, meta->getOffset(s, i), meta->getNullOffset(s, i),
                               meta->getLength(s, i)});
        return 0;
    });
    open(transaction);
    // Stays valid for the whole loop, since fetching fills the buffer in place and never resizes
    // it.
    const unsigned char *buffer = m_output.buffer();
    std::vector<char> segment(65535);
    long long count = 0;
    while (fetch()) {
        Row row(columns.size());
        for (size_t c = 0; c < columns.size(); ++c) {
            const Column &column = columns[c];
            // A null column is left as an empty string, so the caller cannot tell it from an empty
            // text.
            if (*reinterpret_cast<const short *>(buffer + column.nullOffset) != 0)
                continue;
            const unsigned char *p = buffer + column.offset;
            if (column.type == SQL_VARYING) {
                unsigned short length;
                std::memcpy(&length, p, sizeof length);
                row[c].assign(reinterpret_cast<const char *>(p) + sizeof length, length);
            } else if (column.type == SQL_BLOB) {
                // The row holds only the blob's id; its content is fetched segment by segment
                // within the same transaction.
                ISC_QUAD id;
                std::memcpy(&id, p, sizeof id);
                BlobReader blob(transaction, id);
                while (const unsigned n = blob.read(segment.data(), unsigned(segment.size())))
                    row[c].append(segment.data(), n);
            } else {
                // Other types are copied as their raw bytes: a 32-bit integer becomes a string of
                // four bytes, not digits.
                row[c].assign(reinterpret_cast<const char *>(p), column.length);
            }
        }
        // Rows are added to what the vector already holds, while the returned count covers this
        // call alone.
        rows.push_back(std::move(row));
        ++count;
    }
    closeCursor();
    return count;
}

// --- Blobs -----------------------------------------------------------------

BlobWriter::BlobWriter(Transaction &transaction)
{
    m_blob = guard([&](ThrowStatusWrapper *s) {
        return transaction.database().attachment()->createBlob(s, transaction.get(), &m_id, 0, nullptr);
    });
}

// A blob that was never closed, for example after a failed write, is discarded.
BlobWriter::~BlobWriter()
{
    if (!m_blob)
        return;
    Status status;
    try {
        m_blob->cancel(status.get());
    } catch (const FbException &) {
        m_blob->release();
    }
}

// Each call writes one segment, which can hold at most 65,535 bytes; writeBlob() splits larger
// data.
void BlobWriter::write(const char *data, unsigned size)
{
    guard([&](ThrowStatusWrapper *s) {
        m_blob->putSegment(s, size, data);
        return 0;
    });
}

ISC_QUAD BlobWriter::close()
{
    guard([&](ThrowStatusWrapper *s) {
        m_blob->close(s);
        return 0;
    });
    // Tells the destructor that the blob is complete and must not be cancelled.
    m_blob = nullptr;
    return m_id;
}

ISC_QUAD writeBlob(Transaction &transaction, const char *data, size_t size, size_t segmentSize)
{
    BlobWriter writer(transaction);
    // With the default segment size, 150,000 bytes go out as 65,535, 65,535 and 18,930. A size of
    // 0 writes no segment and still returns the id of an empty blob. segmentSize must not be 0, or
    // the loop would make no progress.
    for (size_t done = 0; done < size;) {
        const size_t part = std::min(segmentSize, size - done);
        writer.write(data + done, unsigned(part));
        done += part;
    }
    return writer.close();
}

BlobReader::BlobReader(Transaction &transaction, ISC_QUAD id)
{
    m_blob = guard([&](ThrowStatusWrapper *s) {
        return transaction.database().attachment()->openBlob(s, transaction.get(), &id, 0, nullptr);
    });
}

BlobReader::~BlobReader()
{
    Status status;
    try {
        m_blob->close(status.get());
    } catch (const FbException &) {
        m_blob->release();
    }
}

unsigned BlobReader::read(char *buffer, unsigned capacity)
{
    return guard([&](ThrowStatusWrapper *s) {
        unsigned length = 0;
        // When a segment is longer than capacity, the client fills the buffer and the next call
        // continues with the rest, so callers append what they get until 0 comes back.
        const int result = m_blob->getSegment(s, capacity, buffer, &length);
        if (result == IStatus::RESULT_NO_DATA)
            return 0u;
        return length;
    });
}

} // namespace fb
