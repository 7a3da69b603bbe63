#pragma once

#include "connection/ConnectionParams.h"

#include <QSqlDatabase>
#include <QString>

class QSqlError;

// One attachment to the Firebird database: the main connection or a
// dataset's own. "Database" is a file path (embedded) or host[/port]:path
// (a server); "User_Name", "Password" and "RoleName" go to the client. Qt's
// driver speaks UTF-8 only, so the connection always asks for UTF8 and
// Firebird converts to the columns' character set itself.
class Connection
{
public:
    explicit Connection(const QString &namePrefix = QStringLiteral("FBFUMIKURACONNECTION"));
    ~Connection();
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    ConnectionParams &params() { return m_params; }
    const ConnectionParams &params() const { return m_params; }

    // Opens with the parameters held, if not open. Throws DatabaseError with
    // the client's text.
    void open();
    void close();
    bool isOpen() const;

    // Called with the error of a failed statement on this connection. An
    // error that says the attachment is gone (the server stopped, the
    // network failed) makes the next open() of this and of every other
    // connection attach anew, so that work goes on once the server is back.
    void noteError(const QSqlError &error);

    QSqlDatabase database() const;
    QString connectionName() const { return m_name; }

private:
    QString m_name;
    ConnectionParams m_params;
    bool m_lost = false;
    int m_lostCountAtOpen = 0;
};
