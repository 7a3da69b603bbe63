#pragma once

// What the administration tool asks of the Firebird client beyond the
// windows' data path: creating and dropping a database, and the engine's
// services (backup, restore, users of the security database). Throws
// DatabaseError with the client's text and codes.

#include <QByteArray>
#include <QString>

#include <functional>


namespace AdminClient {

struct Login
{
    QString user;
    QString password;
};

// A new, empty UTF8 database (dialect 3, 16 KB pages) at a file path or
// host[/port]:path; the client refuses an existing one.
void createUtf8Database(const QString &database, const Login &login);

// Drops a database over an attachment of its own; nothing else may be
// attached to it.
void dropDatabase(const QString &database, const Login &login);

// One services request. serviceManager is "service_mgr" (embedded) or
// "host[/port]:service_mgr". Lines the service prints go to each line.
class Service
{
public:
    Service(const QString &serviceManager, const Login &login);
    ~Service();
    Service(const Service &) = delete;
    Service &operator=(const Service &) = delete;

    void backup(const QString &databasePath, const QString &file, const std::function<void(const QString &)> &line);
    // replace: over an existing database (which must not be in use).
    void restore(const QString &file, const QString &databasePath, bool replace,
                 const std::function<void(const QString &)> &line);
    bool userExists(const QString &name);
    void addUser(const QString &name, const QString &password);
    void setPassword(const QString &name, const QString &password);

private:
    void run(const QByteArray &request, const std::function<void(const QString &)> &line);
    // Adds a user or sets a user's password (isc_action_svc_add_user or _modify_user).
    void runUserAction(unsigned char action, const QString &name, const QString &password);

    struct Handle;
    Handle *m_handle;
};

} // namespace AdminClient
