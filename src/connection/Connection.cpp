#include "connection/Connection.h"

#include "connection/DatabaseErrors.h"
#include "connection/FirebirdApi.h"
#include "core/AppError.h"

#include <QAtomicInt>

#include <cstring>
#include <utility>
#include <vector>

using namespace Firebird;
using FirebirdApi::Status;

namespace {

QAtomicInt g_counter;
// Counts attachments found lost. One lost attachment means the server went
// away, so every attachment made before it is suspect too.
QAtomicInt g_lostCount;

// The database's default character set, read over an attachment.
QString readCharacterSet(IAttachment *attachment)
{
    Status status;
    ThrowStatusWrapper *s = status.get();
    ITransaction *transaction = attachment->startTransaction(s, 0, nullptr);
    const char *sql = "select cast(coalesce(rdb$character_set_name, 'NONE') as varchar(63) character set octets) "
                      "from rdb$database";
    IMetadataBuilder *builder = FirebirdApi::master()->getMetadataBuilder(s, 1);
    builder->setType(s, 0, SQL_VARYING + 1);
    builder->setLength(s, 0, 63);
    builder->setCharSet(s, 0, FirebirdApi::CsOctets);
    IMessageMetadata *metadata = builder->getMetadata(s);
    builder->release();
    try {
        IResultSet *cursor = attachment->openCursor(s, transaction, 0, sql, SQL_DIALECT_V6, nullptr, nullptr,
                                                    metadata, nullptr, 0);
        std::vector<unsigned char> buffer(metadata->getMessageLength(s));
        QString name = QStringLiteral("NONE");
        if (cursor->fetchNext(s, buffer.data()) == IStatus::RESULT_OK) {
            const unsigned offset = metadata->getOffset(s, 0);
            unsigned short length = 0;
            std::memcpy(&length, buffer.data() + offset, sizeof length);
            name = QString::fromLatin1(reinterpret_cast<const char *>(buffer.data() + offset + 2), length).trimmed();
        }
        cursor->close(s);
        transaction->commit(s);
        metadata->release();
        return name.toUpper();
    } catch (...) {
        metadata->release();
        Status ignored;
        try {
            transaction->rollback(ignored.get());
        } catch (const FbException &) {
            transaction->release();
        }
        throw;
    }
}

} // namespace

Connection::Connection(const QString &namePrefix)
    : m_name(namePrefix + QLatin1Char('#') + QString::number(g_counter.fetchAndAddRelaxed(1) + 1))
{
    // The client library loads at the first open, not while the windows
    // are being built: start-up stays short.
}

Connection::~Connection()
{
    detach();
}

IAttachment *Connection::attach(const char *characterSet)
{
    Status status;
    ThrowStatusWrapper *s = status.get();
    IXpbBuilder *dpb = FirebirdApi::util()->getXpbBuilder(s, IXpbBuilder::DPB, nullptr, 0);
    IProvider *provider = FirebirdApi::master()->getDispatcher();
    try {
        const QByteArray user = m_params.value(QStringLiteral("User_Name")).toUtf8();
        const QByteArray password = m_params.value(QStringLiteral("Password")).toUtf8();
        const QByteArray role = m_params.value(QStringLiteral("RoleName")).toUtf8();
        if (!user.isEmpty())
            dpb->insertString(s, isc_dpb_user_name, user.constData());
        if (!password.isEmpty())
            dpb->insertString(s, isc_dpb_password, password.constData());
        if (!role.isEmpty())
            dpb->insertString(s, isc_dpb_sql_role_name, role.constData());
        dpb->insertString(s, isc_dpb_lc_ctype, characterSet);
        // The path is given as UTF-8 whatever the locale (under LANG=C the
        // client could not convert a Japanese path from the system's code).
        dpb->insertTag(s, isc_dpb_utf8_filename);
        const QByteArray path = databaseName().toUtf8();
        IAttachment *attachment = provider->attachDatabase(s, path.constData(), dpb->getBufferLength(s),
                                                           dpb->getBuffer(s));
        provider->release();
        dpb->dispose();
        return attachment;
    } catch (...) {
        provider->release();
        dpb->dispose();
        throw;
    }
}

void Connection::open()
{
    if (m_attachment && !m_lost && m_lostCountAtOpen == g_lostCount.loadRelaxed())
        return;
    detach();
    m_lost = false;
    m_lostCountAtOpen = g_lostCount.loadRelaxed();
    ++m_attachmentNumber;
    try {
        // Most databases are UTF8 ones; an older one is attached again with
        // its own character set, so that no text is transliterated.
        m_attachment = attach("UTF8");
        m_characterSet = readCharacterSet(m_attachment);
        m_codec = TextCodec(TextCodec::Kind::Utf8);
        m_charSetId = FirebirdApi::CsUtf8;
        if (m_characterSet == QLatin1String("SJIS_0208") || m_characterSet == QLatin1String("NONE")) {
            detach();
            const bool sjis = m_characterSet == QLatin1String("SJIS_0208");
            m_attachment = attach(sjis ? "SJIS_0208" : "NONE");
            m_codec = TextCodec(sjis ? TextCodec::Kind::ShiftJis : TextCodec::Kind::Cp932);
            m_charSetId = sjis ? FirebirdApi::CsSjis0208 : FirebirdApi::CsNone;
        }
    } catch (const FbException &error) {
        detach();
        throw FirebirdApi::toError(error);
    } catch (...) {
        detach();
        throw;
    }
}

void Connection::detach()
{
    forgetKeptStatements();
    if (!m_attachment)
        return;
    ++m_attachmentNumber;
    Status status;
    ThrowStatusWrapper *s = status.get();
    try {
        m_attachment->detach(s);
    } catch (const FbException &) {
        // A dead attachment cannot be detached; only its handle is freed.
        m_attachment->release();
    }
    m_attachment = nullptr;
}

void Connection::close()
{
    detach();
    m_lost = false;
}

IAttachment *Connection::attachment()
{
    open();
    return m_attachment;
}

void Connection::noteError(const DatabaseError &error)
{
    if (DatabaseErrors::isLostAttachment(error)) {
        m_lost = true;
        g_lostCount.fetchAndAddRelaxed(1);
    }
}

namespace {

void freeStatement(IStatement *statement)
{
    Status status;
    try {
        statement->free(status.get());
    } catch (const FbException &) {
        // Its attachment is gone: only the handle is left to free.
        statement->release();
    }
}

} // namespace

IStatement *Connection::takeKeptStatement(const QByteArray &sql)
{
    if (!m_attachment)
        return nullptr;
    return m_kept.take(sql);
}

void Connection::giveBackKeptStatement(const QByteArray &sql, IStatement *statement, int attachmentNumber)
{
    if (!statement)
        return;
    // Prepared on an attachment that has ended, or a second one of the
    // same text (both were in use at once): not kept.
    if (!m_attachment || attachmentNumber != m_attachmentNumber || m_kept.contains(sql)) {
        freeStatement(statement);
        return;
    }
    m_kept.insert(sql, statement);
}

void Connection::forgetKeptStatements()
{
    const QHash<QByteArray, IStatement *> kept = std::exchange(m_kept, {});
    for (IStatement *statement : kept)
        freeStatement(statement);
}
