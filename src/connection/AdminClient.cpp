/*
 * Performs administrative work through the Firebird client's object interface: creating and
 * dropping databases directly, and backup, restore and user changes through an attached service
 * manager. Each request is a parameter buffer made with a builder, copied out as bytes and passed
 * to the client inside guarded(), which turns client errors into DatabaseError. A Service attaches
 * in its constructor and detaches in its destructor. Its actions start a task and then query until
 * the output ends, most of them through run().
 */
#include "connection/AdminClient.h"

#include "connection/FirebirdApi.h"
#include "core/AppError.h"

#include <QThread>

#include <vector>

using namespace Firebird;
using FirebirdApi::Status;

namespace AdminClient {

namespace {

// Runs a client call; its error becomes a DatabaseError.
template <typename Call>
auto guarded(Call &&call)
{
    // Each call gets its own status, so no error is carried over from an earlier one. Only
    // FbException is translated; other exceptions pass through unchanged.
    Status status;
    try {
        return call(status.get());
    } catch (const FbException &error) {
        throw FirebirdApi::toError(error);
    }
}

// Reads a number stored low byte first, as the service replies hold them, whatever the machine's
// own byte order: the bytes 0x2C 0x01 give 44 + 256 = 300.
int littleEndian(const unsigned char *at, int size)
{
    int value = 0;
    for (int i = 0; i < size; ++i)
        value |= int(at[i]) << (8 * i);
    return value;
}

// A services buffer built with the client's own builder.
class Spb
{
public:
    // Keeps the status it is given, so an Spb must not outlive the guarded() call that supplied
    // it.
    Spb(ThrowStatusWrapper *s, unsigned kind) : m_s(s), m_b(FirebirdApi::util()->getXpbBuilder(s, kind, nullptr, 0)) {}
    ~Spb() { m_b->dispose(); }
    IXpbBuilder *operator->() { return m_b; }
    // Makes a copy, so the result stays valid after the destructor has disposed of the builder.
    // The request methods below rely on this when they return bytes() from a lambda.
    QByteArray bytes() { return QByteArray(reinterpret_cast<const char *>(m_b->getBuffer(m_s)), int(m_b->getBufferLength(m_s))); }

private:
    ThrowStatusWrapper *m_s;
    IXpbBuilder *m_b;
};

// Also says that every string of the buffer, the path included, is UTF-8,
// whatever the locale.
void insertLogin(ThrowStatusWrapper *s, Spb &dpb, const Login &login)
{
    dpb->insertTag(s, isc_dpb_utf8_filename);
    // An empty user name or password is left out of the buffer and not sent as an empty string.
    if (!login.user.isEmpty())
        dpb->insertString(s, isc_dpb_user_name, login.user.toUtf8().constData());
    if (!login.password.isEmpty())
        dpb->insertString(s, isc_dpb_password, login.password.toUtf8().constData());
}

} // namespace

void createUtf8Database(const QString &database, const Login &login)
{
    guarded([&](ThrowStatusWrapper *s) {
        Spb dpb(s, IXpbBuilder::DPB);
        insertLogin(s, dpb, login);
        // The first tag sets the character set of this connection, the next one the default
        // character set of the new database.
        dpb->insertString(s, isc_dpb_lc_ctype, "UTF8");
        dpb->insertString(s, isc_dpb_set_db_charset, "UTF8");
        dpb->insertInt(s, isc_dpb_sql_dialect, 3);
        dpb->insertInt(s, isc_dpb_page_size, 16384);
        const QByteArray buffer = dpb.bytes();
        // The dispatcher comes with a reference that must be given back, so release() is called on
        // the failure path as well as after success.
        IProvider *provider = FirebirdApi::master()->getDispatcher();
        try {
            IAttachment *attachment = provider->createDatabase(s, database.toUtf8().constData(), unsigned(buffer.size()),
                                                               reinterpret_cast<const unsigned char *>(buffer.constData()));
            // Creating a database also attaches to it; only the database is wanted, so the
            // connection ends at once.
            attachment->detach(s);
        } catch (...) {
            provider->release();
            throw;
        }
        provider->release();
    });
}

// A database can be dropped only through an attachment, so this attaches first and then drops what
// it is attached to.
void dropDatabase(const QString &database, const Login &login)
{
    guarded([&](ThrowStatusWrapper *s) {
        Spb dpb(s, IXpbBuilder::DPB);
        insertLogin(s, dpb, login);
        const QByteArray buffer = dpb.bytes();
        IProvider *provider = FirebirdApi::master()->getDispatcher();
        try {
            IAttachment *attachment = provider->attachDatabase(s, database.toUtf8().constData(), unsigned(buffer.size()),
                                                               reinterpret_cast<const unsigned char *>(buffer.constData()));
            try {
                // Releases the attachment when it succeeds.
                attachment->dropDatabase(s);
            } catch (...) {
                // A separate status keeps this clean-up apart from the drop error, which is the
                // one rethrown below.
                Status ignored;
                try {
                    attachment->detach(ignored.get());
                } catch (const FbException &) {
                    // If even the detach fails, the reference is still given up.
                    attachment->release();
                }
                throw;
            }
        } catch (...) {
            provider->release();
            throw;
        }
        provider->release();
    });
}

struct Service::Handle
{
    // Stays null until the attach succeeds, which the destructor checks.
    IService *service = nullptr;
};

// The service manager is named by the caller, and the login goes in with the attach, so later
// requests on this object carry no login of their own.
Service::Service(const QString &serviceManager, const Login &login)
    : m_handle(new Handle)
{
    try {
        guarded([&](ThrowStatusWrapper *s) {
            Spb spb(s, IXpbBuilder::SPB_ATTACH);
            if (!login.user.isEmpty())
                spb->insertString(s, isc_spb_user_name, login.user.toUtf8().constData());
            if (!login.password.isEmpty())
                spb->insertString(s, isc_spb_password, login.password.toUtf8().constData());
            spb->insertTag(s, isc_spb_utf8_filename);
            const QByteArray buffer = spb.bytes();
            IProvider *provider = FirebirdApi::master()->getDispatcher();
            try {
                m_handle->service = provider->attachServiceManager(s, serviceManager.toUtf8().constData(), unsigned(buffer.size()),
                                                                   reinterpret_cast<const unsigned char *>(buffer.constData()));
            } catch (...) {
                provider->release();
                throw;
            }
            provider->release();
        });
    } catch (...) {
        // The destructor does not run for an object whose constructor throws, so the handle is
        // deleted here.
        delete m_handle;
        throw;
    }
}

Service::~Service()
{
    if (m_handle->service) {
        Status status;
        // A destructor must not throw, so a failed detach is swallowed and the reference released
        // instead.
        try {
            m_handle->service->detach(status.get());
        } catch (const FbException &) {
            m_handle->service->release();
        }
    }
    delete m_handle;
}

// Starts the task in the request, passes its output on line by line, and returns only when the
// task has ended. An exception thrown by the line callback ends the reading and reaches the
// caller.
void Service::run(const QByteArray &request, const std::function<void(const QString &)> &line)
{
    IService *service = m_handle->service;
    guarded([&](ThrowStatusWrapper *s) {
        service->start(s, unsigned(request.size()), reinterpret_cast<const unsigned char *>(request.constData()));
        const unsigned char items[] = {isc_info_svc_line};
        std::vector<unsigned char> buffer(16384);
        for (;;) {
            service->query(s, 0, nullptr, sizeof items, items, unsigned(buffer.size()), buffer.data());
            const unsigned char *p = buffer.data();
            if (*p != isc_info_svc_line)
                break;
            // A reply is one tag byte, a two-byte length and then the text, which therefore starts
            // at p + 3. A length of zero marks the end of the output.
            const int length = littleEndian(p + 1, 2);
            if (length == 0)
                break;
            // The callback may be null; the output is still read to its end.
            if (line)
                line(QString::fromUtf8(reinterpret_cast<const char *>(p + 3), length));
        }
        // The last line comes before the utility has closed its database:
        // wait until the engine says the service has ended.
        const unsigned char running[] = {isc_info_svc_running};
        for (;;) {
            service->query(s, 0, nullptr, sizeof running, running, unsigned(buffer.size()), buffer.data());
            // The value after the tag is four bytes long, and zero means that the task is no
            // longer running.
            if (buffer[0] != isc_info_svc_running || littleEndian(buffer.data() + 1, 4) == 0)
                break;
            // A short pause between queries avoids a busy loop while the task finishes.
            QThread::msleep(20);
        }
    });
}

// Both paths are opened by the service, so with a remote server they name files on the server's
// machine.
void Service::backup(const QString &databasePath, const QString &file, const std::function<void(const QString &)> &line)
{
    const QByteArray request = guarded([&](ThrowStatusWrapper *s) {
        Spb spb(s, IXpbBuilder::SPB_START);
        spb->insertTag(s, isc_action_svc_backup);
        spb->insertString(s, isc_spb_dbname, databasePath.toUtf8().constData());
        spb->insertString(s, isc_spb_bkp_file, file.toUtf8().constData());
        // Asks for progress messages, which run() then hands to the line callback.
        spb->insertTag(s, isc_spb_verbose);
        return spb.bytes();
    });
    run(request, line);
}

void Service::restore(const QString &file, const QString &databasePath, bool replace,
                      const std::function<void(const QString &)> &line)
{
    const QByteArray request = guarded([&](ThrowStatusWrapper *s) {
        Spb spb(s, IXpbBuilder::SPB_START);
        spb->insertTag(s, isc_action_svc_restore);
        spb->insertString(s, isc_spb_bkp_file, file.toUtf8().constData());
        spb->insertString(s, isc_spb_dbname, databasePath.toUtf8().constData());
        // With replace, an existing database is overwritten; without it, the restore fails if the
        // database already exists.
        spb->insertInt(s, isc_spb_options, replace ? isc_spb_res_replace : isc_spb_res_create);
        spb->insertTag(s, isc_spb_verbose);
        return spb.bytes();
    });
    run(request, line);
}

// Does not use run(), because the answer comes as user data and not as text lines.
bool Service::userExists(const QString &name)
{
    IService *service = m_handle->service;
    return guarded([&](ThrowStatusWrapper *s) {
        Spb spb(s, IXpbBuilder::SPB_START);
        spb->insertTag(s, isc_action_svc_display_user);
        spb->insertString(s, isc_spb_sec_username, name.toUtf8().constData());
        const QByteArray request = spb.bytes();
        service->start(s, unsigned(request.size()), reinterpret_cast<const unsigned char *>(request.constData()));
        const unsigned char items[] = {isc_info_svc_get_users};
        std::vector<unsigned char> buffer(16384);
        bool found = false;
        for (;;) {
            service->query(s, 0, nullptr, sizeof items, items, unsigned(buffer.size()), buffer.data());
            const unsigned char *p = buffer.data();
            if (*p != isc_info_svc_get_users)
                break;
            // A non-zero length guarantees that the byte p[3] tested below belongs to the reply.
            const int length = littleEndian(p + 1, 2);
            if (length == 0)
                break;
            // The block lists the users found, each starting with its name.
            found = found || p[3] == isc_spb_sec_username;
        }
        // Returned only once the reply has been read to its end, even if the user was found in the
        // first block.
        return found;
    });
}

void Service::addUser(const QString &name, const QString &password)
{
    // Adding a user and changing a password send the same fields and differ only in the action
    // tag.
    runUserAction(isc_action_svc_add_user, name, password);
}

void Service::setPassword(const QString &name, const QString &password)
{
    runUserAction(isc_action_svc_modify_user, name, password);
}

void Service::runUserAction(unsigned char action, const QString &name, const QString &password)
{
    const QByteArray request = guarded([&](ThrowStatusWrapper *s) {
        Spb spb(s, IXpbBuilder::SPB_START);
        spb->insertTag(s, action);
        spb->insertString(s, isc_spb_sec_username, name.toUtf8().constData());
        spb->insertString(s, isc_spb_sec_password, password.toUtf8().constData());
        return spb.bytes();
    });
    // No output is wanted, but run() still waits, so the service has finished by the time this
    // returns.
    run(request, nullptr);
}

} // namespace AdminClient
