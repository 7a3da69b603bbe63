/*
 * Runs SQL with named parameters over Firebird's message interface and turns rows into QVariants.
 * A Transaction attaches the connection and takes the failures of calls made through it. A
 * PreparedStatement works inside it: execute() packs the parameters into one input message,
 * fetch() fills one row buffer, and value() decodes from that buffer. Blob contents travel apart
 * from the message, through BlobWriter and BlobReader, and only their ids stand in it. Statements,
 * writers and readers hold a reference to their transaction, so it must outlive them. fetchAll()
 * and executeChange() show the whole sequence.
 */
#include "connection/FirebirdClient.h"

#include "connection/BlobSegment.h"
#include "connection/Connection.h"
#include "connection/DatabaseErrors.h"
#include "core/AppError.h"

#include <QDate>
#include <QDateTime>

#include <cmath>
#include <cstring>
#include <memory>

using namespace Firebird;
using FirebirdApi::Status;

namespace FirebirdClient {

namespace {

// Days between 1858-11-17, where Firebird counts dates from, and the
// Julian day count.
constexpr qint64 kDateBase = 2400001;

bool isText(unsigned type)
{
    return type == SQL_TEXT || type == SQL_VARYING;
}

template <typename T>
T read(const unsigned char *at)
{
    // Copied, not cast: a field's offset in a message is only a byte position, and memcpy asks for
    // no alignment.
    T value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

template <typename T>
QByteArray bytesOf(const T &value)
{
    return QByteArray(reinterpret_cast<const char *>(&value), sizeof value);
}

QString formatDateText(const QDate &date)
{
    return date.toString(QStringLiteral("yyyy/MM/dd"));
}

// A value in the form the message gives it to the engine.
struct Bound
{
    // The defaults describe an empty text value. The metadata builder in execute() takes type,
    // subType and charSet from here, and bytes must already have the exact layout of that type,
    // except that text gets its length prefix later.
    unsigned type = SQL_VARYING;
    int subType = 0;
    unsigned charSet = 0;
    QByteArray bytes;
    bool null = false;
};

// Firebird stores a NUMERIC as an integer with a negative power of ten: 12345 with scale -2 is
// 123.45. Without a scale the integer itself is returned, so whole numbers do not pass through a
// double.
QVariant scaled(qint64 value, int scale)
{
    if (scale >= 0)
        return value;
    return double(value) / std::pow(10.0, -scale);
}

// Releases an interface whose closing call failed (its attachment is gone).
template <typename Object, typename Close>
void closeOrRelease(Object *&object, Close &&close)
{
    // A closing call that succeeds also frees the interface, so release() is right only after one
    // that failed. The pointer is cleared either way, which makes a second call do nothing.
    // Nothing is reported, as this runs in destructors.
    if (!object)
        return;
    Status status;
    try {
        close(object, status.get());
    } catch (const FbException &) {
        object->release();
    }
    object = nullptr;
}

} // namespace

// --- Transaction ------------------------------------------------------------

Transaction::Transaction(Connection &connection, Kind kind)
    : m_connection(connection)
{
    // fail() has told the connection about a lost attachment before the error arrives here, so the
    // second start() gets a new attachment from attachment(). It is tried once; a second failure
    // goes to the caller. This is possible only here, because later in a transaction earlier work
    // would be lost with the old attachment.
    try {
        m_transaction = start(kind);
    } catch (const DatabaseError &error) {
        if (!DatabaseErrors::isLostAttachment(error))
            throw;
        // The server went away and came back since the last call: nothing
        // was done on this transaction, so a new attachment may take it.
        m_transaction = start(kind);
    }
}

ITransaction *Transaction::start(Kind kind)
{
    // Attaches first if the connection is closed or was found lost.
    IAttachment *attachment = m_connection.attachment();
    // A reader sees the data as it stood when the transaction began, however long it reads, and
    // cannot write. A writer sees what others have committed meanwhile, reads the last committed
    // version of a row being changed, and waits for a lock instead of failing at once.
    static const unsigned char snapshot[] = {isc_tpb_version3, isc_tpb_read, isc_tpb_concurrency, isc_tpb_nowait};
    static const unsigned char write[] = {isc_tpb_version3, isc_tpb_write, isc_tpb_read_committed,
                                          isc_tpb_rec_version, isc_tpb_wait};
    const unsigned char *tpb = kind == Kind::Write ? write : snapshot;
    const unsigned length = kind == Kind::Write ? sizeof write : sizeof snapshot;
    return run([&](ThrowStatusWrapper *s) { return attachment->startTransaction(s, length, tpb); });
}

Transaction::~Transaction()
{
    // Rolls back whatever was not committed, which covers every path that leaves by an exception.
    // After commit() the pointer is null and nothing happens.
    closeOrRelease(m_transaction, [](ITransaction *t, ThrowStatusWrapper *s) { t->rollback(s); });
}

void Transaction::commit()
{
    // The pointer is cleared only after success. When the commit throws, it stays set and the
    // destructor still rolls the transaction back.
    run([&](ThrowStatusWrapper *s) { m_transaction->commit(s); });
    m_transaction = nullptr;
}

void Transaction::fail(const FbException &error)
{
    // The connection's codec is needed because the text may quote names and values in the
    // attachment's character set.
    const DatabaseError converted = FirebirdApi::toError(error, &m_connection.codec());
    // Must come before the throw: it is what makes the next open() replace a lost attachment.
    m_connection.noteError(converted);
    throw converted;
}

// --- PreparedStatement --------------------------------------------------------

PreparedStatement::PreparedStatement(Transaction &transaction, const QString &sql, Reuse reuse)
    : m_transaction(transaction)
{
    Connection &connection = transaction.connection();
    // The engine knows only positional markers. The names are kept in marker order, so index i of
    // the input message belongs to m_names[i].
    const PositionalSql positional = toPositional(sql);
    m_names = positional.names;
    const QByteArray text = connection.codec().encode(positional.text, QStringLiteral("SQL"));
    IAttachment *attachment = connection.attachment();
    if (reuse == Reuse::Kept) {
        m_keptText = text;
        // The number is remembered with the statement so that the destructor can tell whether the
        // attachment it belongs to is still the current one.
        m_attachmentNumber = connection.attachmentNumber();
        // Null when no idle statement of this text is kept, and then it is prepared below. Taking
        // it removes it from the connection's store, so no two objects share one statement.
        m_statement = connection.takeKeptStatement(text);
    }
    transaction.run([&](ThrowStatusWrapper *s) {
        if (!m_statement)
            m_statement = attachment->prepare(s, transaction.get(), unsigned(text.size()), text.constData(),
                                              SQL_DIALECT_V6, IStatement::PREPARE_PREFETCH_METADATA);
        // Decides the path for good: a statement with a cursor is opened and fetched row by row,
        // any other is executed once and gives at most one row.
        m_isQuery = (m_statement->getFlags(s) & IStatement::FLAG_HAS_CURSOR) != 0;
        m_output = m_statement->getOutputMetadata(s);
        const unsigned count = m_output->getCount(s);
        m_columns.resize(count);
        for (unsigned i = 0; i < count; ++i) {
            Column &c = m_columns[i];
            const char *alias = m_output->getAlias(s, i);
            // Upper case on both sides lets column() find a name in whatever case the caller
            // writes it.
            c.name = connection.codec().decode(alias, qsizetype(std::strlen(alias))).toUpper();
            // The lowest bit of an SQL type only says that the column may be null. Cleared, one
            // constant per type is enough in every later comparison.
            c.type = m_output->getType(s, i) & ~1u;
            c.subType = m_output->getSubType(s, i);
            c.scale = m_output->getScale(s, i);
            c.length = m_output->getLength(s, i);
            c.charSet = m_output->getCharSet(s, i);
            c.offset = m_output->getOffset(s, i);
            c.nullOffset = m_output->getNullOffset(s, i);
        }
        // Room for one complete output message. The offsets read above point into this buffer, and
        // each row overwrites the one before.
        m_row.assign(m_output->getMessageLength(s), 0);
    });
}

PreparedStatement::~PreparedStatement()
{
    // The cursor goes first: a statement given back must be idle, since the next user will open a
    // cursor of its own on it.
    closeOrRelease(m_cursor, [](IResultSet *c, ThrowStatusWrapper *s) { c->close(s); });
    if (!m_keptText.isEmpty() && m_statement) {
        m_transaction.connection().giveBackKeptStatement(m_keptText, m_statement, m_attachmentNumber);
        // The connection owns it now, or has freed it, so the call below must find nothing to
        // free.
        m_statement = nullptr;
    }
    closeOrRelease(m_statement, [](IStatement *st, ThrowStatusWrapper *s) { st->free(s); });
    if (m_output)
        m_output->release();
}

void PreparedStatement::execute(const ParameterValues &params, const QHash<QString, ISC_QUAD> &blobs)
{
    // Checked before the engine is asked anything. A name present with a null value passes and is
    // sent as NULL; only a name given in neither map is refused.
    for (const QString &name : m_names) {
        if (!params.contains(name) && !blobs.contains(name))
            throw DatabaseError(QStringLiteral("パラメータ '%1' に値がありません").arg(name));
    }
    Connection &connection = m_transaction.connection();
    const TextCodec &codec = connection.codec();

    // What the engine expects at each marker. It guides the conversions and width checks, while
    // the message actually sent is described anew from the values, and the engine converts between
    // the two.
    IMessageMetadata *described = m_transaction.run([&](ThrowStatusWrapper *s) { return m_statement->getInputMetadata(s); });
    IMessageMetadata *input = nullptr;
    std::vector<unsigned char> buffer;
    try {
        const unsigned count = m_transaction.run([&](ThrowStatusWrapper *s) { return described->getCount(s); });
        // The loops below index m_names by the engine's count, so both must agree.
        if (count != unsigned(m_names.size()))
            throw DatabaseError(QStringLiteral("パラメータの数が合いません"));

        std::vector<Bound> bound(count);
        for (unsigned i = 0; i < count; ++i) {
            const QString &name = m_names.at(i);
            unsigned type = 0, length = 0, charSet = 0;
            int subType = 0;
            m_transaction.run([&](ThrowStatusWrapper *s) {
                type = described->getType(s, i) & ~1u;
                length = described->getLength(s, i);
                charSet = described->getCharSet(s, i);
                subType = described->getSubType(s, i);
            });
            Bound &b = bound[i];
            QVariant value = params.value(name);
            // A blob already written by the caller needs only its id here. It wins when the same
            // name stands in both maps.
            if (blobs.contains(name)) {
                b.type = SQL_BLOB;
                b.subType = subType;
                b.bytes = bytesOf(blobs.value(name));
                continue;
            }
            if (value.isNull()) {
                // The type hardly matters for a null, but the message still needs a valid field,
                // so it is described as text with no bytes.
                b.null = true;
                b.type = SQL_VARYING;
                b.charSet = connection.charSetId();
                continue;
            }
            // Turned into text here so that it takes the text path below. The engine would
            // otherwise choose the form of the date itself.
            if (value.typeId() == QMetaType::QDate && isText(type))
                value = formatDateText(value.toDate());
            if (type == SQL_BLOB
                && (value.typeId() == QMetaType::QString || value.typeId() == QMetaType::QByteArray)) {
                const bool text = value.typeId() == QMetaType::QString;
                const QByteArray bytes = text ? codec.encode(subType == isc_blob_text
                                                                 ? LineBreaks::toStored(value.toString())
                                                                 : value.toString(),
                                                             name)
                                              : value.toByteArray();
                // The contents are written at once, within this transaction, and only the id is
                // bound. If the statement then fails, the rollback discards the blob too.
                BlobWriter writer(m_transaction);
                writer.write(bytes.constData(), bytes.size());
                b.type = SQL_BLOB;
                b.subType = subType;
                b.charSet = text ? connection.charSetId() : 0;
                b.bytes = bytesOf(writer.close());
                continue;
            }
            // The cases that convert a value fully use continue, which goes on with the next
            // parameter. Those that break leave the value to the text handling after the switch.
            switch (value.typeId()) {
            case QMetaType::QDate: {
                // 2000-01-01 is Julian day 2451545, so it is sent as 51544.
                const ISC_DATE date = ISC_DATE(value.toDate().toJulianDay() - kDateBase);
                if (type == SQL_TIMESTAMP) {
                    b.type = SQL_TIMESTAMP;
                    // A date bound to a timestamp means midnight, time 0.
                    b.bytes = bytesOf(ISC_TIMESTAMP{date, 0});
                } else {
                    b.type = SQL_TYPE_DATE;
                    b.bytes = bytesOf(date);
                }
                continue;
            }
            case QMetaType::QDateTime: {
                const QDateTime stamp = value.toDateTime();
                const ISC_DATE date = ISC_DATE(stamp.date().toJulianDay() - kDateBase);
                // Firebird counts time in tenths of a millisecond: 01:00:00 is 3600000 ms and is
                // sent as 36000000.
                const ISC_TIME time = ISC_TIME(stamp.time().msecsSinceStartOfDay()) * 10;
                b.type = SQL_TIMESTAMP;
                b.bytes = bytesOf(ISC_TIMESTAMP{date, time});
                continue;
            }
            case QMetaType::Bool:
            case QMetaType::Int:
            case QMetaType::UInt:
            case QMetaType::Long:
            case QMetaType::LongLong:
            case QMetaType::Short:
            case QMetaType::UShort:
                // A number for a text column is sent as its text, so that the width check applies.
                // For other columns the integer goes with scale 0, and the engine adapts it to the
                // column's own scale.
                if (!isText(type)) {
                    b.type = SQL_INT64;
                    b.bytes = bytesOf(ISC_INT64(value.toLongLong()));
                    continue;
                }
                break;
            case QMetaType::Double:
            case QMetaType::Float:
                if (!isText(type)) {
                    b.type = SQL_DOUBLE;
                    b.bytes = bytesOf(value.toDouble());
                    continue;
                }
                break;
            default:
                break;
            }
            // Text, in the attachment's character set, checked against the
            // width the column has: the engine would refuse it or, over
            // UTF8, a client could cut it without a word.
            const QString text = value.toString();
            b.type = SQL_VARYING;
            b.charSet = connection.charSetId();
            b.bytes = value.typeId() == QMetaType::QByteArray ? value.toByteArray() : codec.encode(text, name);
            // Bytes for an OCTETS column go as they are, not as text.
            if (charSet == FirebirdApi::CsOctets && value.typeId() == QMetaType::QByteArray)
                b.charSet = FirebirdApi::CsOctets;
            if (isText(type)) {
                if (charSet == FirebirdApi::CsUtf8 || charSet == FirebirdApi::CsUnicodeFss) {
                    // The described length is in bytes at the widest character, so a VARCHAR(20)
                    // in UTF8 reports 80, and 80 / 4 gives back 20 characters.
                    const qsizetype limit = length / (charSet == FirebirdApi::CsUtf8 ? 4 : 3);
                    // Counted in code points, as the engine counts. QString::size() would count a
                    // character outside the basic plane as two.
                    const qsizetype characters = text.toUcs4().size();
                    if (characters > limit)
                        throw DatabaseError(QStringLiteral("「%1」は %2 文字までです（入力は %3 文字）。")
                                                .arg(fieldLabel(name))
                                                .arg(limit)
                                                .arg(characters));
                } else if (b.bytes.size() > qsizetype(length)) {
                    // In the other character sets the encoded bytes are compared with the width
                    // directly. With a length of 20 the message names 20 half-width or 10
                    // full-width characters.
                    throw DatabaseError(QStringLiteral("「%1」は半角 %2 文字（全角 %3 文字）までです（入力は半角換算 %4 文字）。")
                                            .arg(fieldLabel(name))
                                            .arg(length)
                                            .arg(length / 2)
                                            .arg(b.bytes.size()));
                }
            }
            // The longest VARCHAR Firebird allows. This also catches text bound to a column that
            // is not text, which the width check passes over, and keeps the size within the
            // two-byte prefix written below.
            if (b.bytes.size() > 32765)
                throw DatabaseError(QStringLiteral("「%1」が長すぎます。").arg(fieldLabel(name)));
        }

        if (count > 0) {
            m_transaction.run([&](ThrowStatusWrapper *s) {
                IMetadataBuilder *builder = described->getBuilder(s);
                try {
                    for (unsigned i = 0; i < count; ++i) {
                        const Bound &b = bound[i];
                        // The low bit declares the field nullable, without which the null
                        // indicator would not count.
                        builder->setType(s, i, b.type | 1);
                        builder->setSubType(s, i, b.type == SQL_BLOB ? b.subType : 0);
                        builder->setScale(s, i, 0);
                        builder->setCharSet(s, i, b.charSet);
                        unsigned length = 0;
                        switch (b.type) {
                        // An empty or null text still declares one byte; its length prefix says
                        // that none are used.
                        case SQL_VARYING: length = unsigned(std::max<qsizetype>(b.bytes.size(), 1)); break;
                        case SQL_INT64: case SQL_DOUBLE: case SQL_TIMESTAMP: case SQL_BLOB: length = 8; break;
                        case SQL_TYPE_DATE: length = 4; break;
                        }
                        builder->setLength(s, i, length);
                    }
                    input = builder->getMetadata(s);
                    builder->release();
                } catch (...) {
                    builder->release();
                    throw;
                }
                // Only the finished metadata knows the message length and the offsets, so the
                // buffer cannot be filled while the fields are still being described.
                buffer.assign(input->getMessageLength(s), 0);
                for (unsigned i = 0; i < count; ++i) {
                    const Bound &b = bound[i];
                    unsigned char *at = buffer.data() + input->getOffset(s, i);
                    // The indicator is a 16-bit value beside the data: -1 for null, 0 for a value.
                    short null = b.null ? -1 : 0;
                    std::memcpy(buffer.data() + input->getNullOffset(s, i), &null, sizeof null);
                    if (b.null)
                        continue;
                    if (b.type == SQL_VARYING) {
                        // A VARYING field is a two-byte count followed by the bytes: "abc" is 3
                        // and then three bytes. The other types are fixed in size and are copied
                        // whole.
                        const auto size = static_cast<unsigned short>(b.bytes.size());
                        std::memcpy(at, &size, sizeof size);
                        std::memcpy(at + sizeof size, b.bytes.constData(), size_t(b.bytes.size()));
                    } else {
                        std::memcpy(at, b.bytes.constData(), size_t(b.bytes.size()));
                    }
                }
            });
        }

        // A query run again starts a new cursor.
        if (m_isQuery)
            closeOrRelease(m_cursor, [](IResultSet *c, ThrowStatusWrapper *st) { c->close(st); });
        // Without parameters no message was built, so the engine's own empty description is passed
        // with no data.
        m_transaction.run([&](ThrowStatusWrapper *s) {
            IMessageMetadata *in = count > 0 ? input : described;
            void *data = count > 0 ? buffer.data() : nullptr;
            if (m_isQuery) {
                m_cursor = m_statement->openCursor(s, m_transaction.get(), in, data, m_output, 0);
            } else {
                m_statement->execute(s, m_transaction.get(), in, data, m_output, m_row.data());
                // A statement without a cursor but with output columns, such as INSERT ...
                // RETURNING, has put its row into m_row already. The flag lets fetch() hand it out
                // once.
                m_singleRowPending = !m_columns.empty();
            }
        });
    } catch (...) {
        // Both descriptions are counted references and are released here as on the normal path
        // below; input is null if the failure came before it was built.
        if (input)
            input->release();
        described->release();
        throw;
    }
    if (input)
        input->release();
    described->release();
}

bool PreparedStatement::fetch()
{
    // The single row is already in the buffer, so the first call reports it and later ones report
    // the end.
    if (!m_isQuery) {
        const bool row = m_singleRowPending;
        m_singleRowPending = false;
        return row;
    }
    if (!m_cursor)
        return false;
    return m_transaction.run([&](ThrowStatusWrapper *s) {
        // The row replaces the last one in m_row, so values must be read before the next fetch().
        // At the end the engine returns another code and this gives false.
        return m_cursor->fetchNext(s, m_row.data()) == IStatus::RESULT_OK;
    });
}

qint64 PreparedStatement::affectedRows()
{
    return qint64(m_transaction.run([&](ThrowStatusWrapper *s) { return m_statement->getAffectedRecords(s); }));
}

int PreparedStatement::column(const QString &name) const
{
    const QString upper = name.toUpper();
    // The first match wins when two columns carry the same name; the others can be reached only by
    // index.
    for (size_t i = 0; i < m_columns.size(); ++i) {
        if (m_columns[i].name == upper)
            return int(i);
    }
    throw DatabaseError(QStringLiteral("列 '%1' がありません").arg(name));
}

bool PreparedStatement::isNull(int column) const
{
    return read<short>(m_row.data() + m_columns.at(size_t(column)).nullOffset) != 0;
}

bool PreparedStatement::isTextBlob(int column) const
{
    const Column &c = m_columns.at(size_t(column));
    return c.type == SQL_BLOB && c.subType == isc_blob_text;
}

bool PreparedStatement::isBlob(int column) const
{
    return m_columns.at(size_t(column)).type == SQL_BLOB;
}

ISC_QUAD PreparedStatement::blobId(int column) const
{
    // Meaningful only for a blob column that is not null. The id says where the contents are and
    // does not hold them.
    return read<ISC_QUAD>(m_row.data() + m_columns.at(size_t(column)).offset);
}

namespace {

QByteArray readBlob(Transaction &transaction, ISC_QUAD id)
{
    QByteArray bytes;
    BlobReader reader(transaction, id);
    reader.readAll([&](const char *data, qsizetype size) { bytes.append(data, size); });
    return bytes;
}

} // namespace

QVariant PreparedStatement::value(int index)
{
    // Asked first, because the data bytes of a null field carry no value.
    if (isNull(index))
        return QVariant();
    const Column &c = m_columns.at(size_t(index));
    const unsigned char *at = m_row.data() + c.offset;
    const TextCodec &codec = m_transaction.connection().codec();
    switch (c.type) {
    case SQL_VARYING:
    case SQL_TEXT: {
        const bool varying = c.type == SQL_VARYING;
        const char *text = reinterpret_cast<const char *>(at + (varying ? 2 : 0));
        // VARYING has its real length in the first two bytes, while TEXT always fills the column's
        // width.
        qsizetype size = varying ? read<unsigned short>(at) : qsizetype(c.length);
        if (c.charSet == FirebirdApi::CsOctets)
            return QByteArray(text, size);
        // CHAR values come padded with blanks to the column's width.
        if (!varying) {
            // 'AB' in a CHAR(5) arrives as five bytes and is cut back to two. OCTETS columns have
            // returned above, since a trailing 0x20 there may be data.
            while (size > 0 && text[size - 1] == ' ')
                --size;
        }
        return codec.decode(text, size);
    }
    case SQL_SHORT:
        // Plain integers stay int; a scaled one becomes a double through scaled().
        return c.scale < 0 ? scaled(read<short>(at), c.scale) : QVariant(int(read<short>(at)));
    case SQL_LONG:
        return c.scale < 0 ? scaled(read<ISC_LONG>(at), c.scale) : QVariant(int(read<ISC_LONG>(at)));
    case SQL_INT64:
        return scaled(read<ISC_INT64>(at), c.scale);
    case SQL_FLOAT:
        return double(read<float>(at));
    case SQL_DOUBLE:
    case SQL_D_FLOAT:
        return read<double>(at);
    case SQL_BOOLEAN:
        return read<unsigned char>(at) != 0;
    case SQL_TYPE_DATE:
        // The reverse of the binding in execute(): 51544 + 2400001 is Julian day 2451545, which is
        // 2000-01-01.
        return QDate::fromJulianDay(read<ISC_DATE>(at) + kDateBase);
    case SQL_TYPE_TIME:
        // Tenths of a millisecond down to whole ones: 36000000 becomes 3600000 ms, or 01:00:00. A
        // finer remainder is dropped.
        return QTime::fromMSecsSinceStartOfDay(int(read<ISC_TIME>(at) / 10));
    case SQL_TIMESTAMP: {
        const auto stamp = read<ISC_TIMESTAMP>(at);
        return QDateTime(QDate::fromJulianDay(stamp.timestamp_date + kDateBase),
                         QTime::fromMSecsSinceStartOfDay(int(stamp.timestamp_time / 10)));
    }
    case SQL_BLOB: {
        // Each call opens and reads the blob again, so a caller should keep the result instead of
        // asking twice.
        const QByteArray bytes = readBlob(m_transaction, blobId(index));
        if (c.subType == isc_blob_text)
            return LineBreaks::toShown(codec.decode(bytes));
        return bytes;
    }
    default:
        // Types without a case are refused by name and number, not returned as raw bytes.
        throw DatabaseError(QStringLiteral("列 '%1' の型 (%2) は読めません").arg(c.name).arg(c.type));
    }
}

// --- Blobs --------------------------------------------------------------------

BlobWriter::BlobWriter(Transaction &transaction)
    : m_transaction(transaction)
{
    IAttachment *attachment = transaction.connection().attachment();
    // The engine fills m_id on creation, but close() hands it out only when the contents are
    // complete.
    m_blob = transaction.run([&](ThrowStatusWrapper *s) {
        return attachment->createBlob(s, transaction.get(), &m_id, 0, nullptr);
    });
}

BlobWriter::~BlobWriter()
{
    // A writer not closed is abandoned, and cancel() throws away what was written so far.
    closeOrRelease(m_blob, [](IBlob *b, ThrowStatusWrapper *s) { b->cancel(s); });
}

void BlobWriter::write(const char *data, qsizetype size)
{
    while (size > 0) {
        // A segment's length is limited, so longer data goes in pieces, in order. A size of 0
        // writes nothing and leaves an empty blob.
        const auto piece = unsigned(std::min(size, kBlobSegment));
        m_transaction.run([&](ThrowStatusWrapper *s) { m_blob->putSegment(s, piece, data); });
        data += piece;
        size -= piece;
    }
}

ISC_QUAD BlobWriter::close()
{
    m_transaction.run([&](ThrowStatusWrapper *s) { m_blob->close(s); });
    // Cleared only after a successful close, so that the destructor neither cancels a finished
    // blob nor leaves a failed one open.
    m_blob = nullptr;
    return m_id;
}

BlobReader::BlobReader(Transaction &transaction, ISC_QUAD id)
    : m_transaction(transaction)
{
    IAttachment *attachment = transaction.connection().attachment();
    m_blob = transaction.run([&](ThrowStatusWrapper *s) {
        return attachment->openBlob(s, transaction.get(), &id, 0, nullptr);
    });
}

BlobReader::~BlobReader()
{
    closeOrRelease(m_blob, [](IBlob *b, ThrowStatusWrapper *s) { b->close(s); });
}

qint64 BlobReader::totalLength()
{
    const unsigned char items[] = {isc_info_blob_total_length};
    unsigned char result[32] = {};
    m_transaction.run([&](ThrowStatusWrapper *s) { m_blob->getInfo(s, sizeof items, items, sizeof result, result); });
    if (result[0] != isc_info_blob_total_length)
        throw DatabaseError(QStringLiteral("BLOB の長さを読めません"));
    // The answer is an item byte, a two-byte length and then the value, all low byte first. Length
    // bytes 4, 0 and value bytes 0x10, 0x27, 0, 0 give 10000.
    const unsigned length = unsigned(result[1]) | unsigned(result[2]) << 8;
    qint64 value = 0;
    for (unsigned i = 0; i < length && i < 8; ++i)
        value |= qint64(result[3 + i]) << (8 * i);
    return value;
}

void BlobReader::readAll(const std::function<void(const char *, qsizetype)> &sink)
{
    // One buffer a thread: a search reads a text blob a row, and a fresh
    // 64 KB buffer each time would cost more than the small blob itself.
    thread_local std::unique_ptr<char[]> buffer(new char[kBlobSegment]);
    // The sink gets a pointer into the shared buffer, valid only during its call, so it must copy
    // what it keeps. It must not call readAll() itself on the same thread, or the nested read
    // would overwrite the piece it is working on.
    for (;;) {
        unsigned actual = 0;
        const int result = m_transaction.run([&](ThrowStatusWrapper *s) {
            return m_blob->getSegment(s, unsigned(kBlobSegment), buffer.get(), &actual);
        });
        // Looked at before the result, so that bytes are handed over whatever code came with them.
        // Only RESULT_NO_DATA ends the loop; a partly read segment simply continues on the next
        // turn.
        if (actual > 0)
            sink(buffer.get(), qsizetype(actual));
        if (result == IStatus::RESULT_NO_DATA)
            break;
    }
}

// --- Whole statements ---------------------------------------------------------

RowSet fetchAll(Connection &connection, const QString &sql, const ParameterValues &params, TextBlobs textBlobs)
{
    // Declared before the statement so that it is destroyed after it. It is never committed:
    // nothing was changed, and the rollback in its destructor merely ends it.
    Transaction transaction(connection, Transaction::Kind::ReadSnapshot);
    PreparedStatement statement(transaction, sql);
    statement.execute(params);
    RowSet set;
    const int count = statement.columnCount();
    for (int i = 0; i < count; ++i) {
        set.columns.append(statement.columnName(i));
        // Marks the columns whose cells hold undecoded bytes. Such a cell becomes readable through
        // showStoredText(), which lets a caller put off decoding until a text is shown.
        set.storedText.append(textBlobs == TextBlobs::Stored && statement.isTextBlob(i));
    }
    while (statement.fetch()) {
        QList<QVariant> row;
        row.reserve(count);
        for (int i = 0; i < count; ++i) {
            // A null goes through value(), which gives a null QVariant; its blob id must not be
            // opened.
            if (set.storedText.at(i) && !statement.isNull(i)) {
                row.append(readBlob(transaction, statement.blobId(i)));
            } else {
                row.append(statement.value(i));
            }
        }
        set.rows.append(std::move(row));
    }
    return set;
}

QString showStoredText(const Connection &connection, const QByteArray &stored)
{
    // Decodes and restores line breaks just as value() does for a text blob, so the connection
    // must still have the codec it had when the bytes were read.
    return LineBreaks::toShown(connection.codec().decode(stored));
}

int executeChange(Connection &connection, const QString &sql, const ParameterValues &params)
{
    Transaction transaction(connection, Transaction::Kind::Write);
    PreparedStatement statement(transaction, sql);
    statement.execute(params);
    // Read while the statement and its transaction are still in use. An exception up to and
    // including the commit leaves the change rolled back.
    const qint64 affected = statement.affectedRows();
    transaction.commit();
    return int(affected);
}

} // namespace FirebirdClient
