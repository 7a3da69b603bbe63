#pragma once

#include "connection/ConnectionParams.h"
#include "connection/TextCodec.h"

#include <QByteArray>
#include <QHash>
#include <QString>

class DatabaseError;

namespace Firebird {
class IAttachment;
class IStatement;
}

// One attachment to the Firebird database: the main connection or a
// dataset's own. "Database" is a file path (embedded) or host[/port]:path
// (a server); "User_Name", "Password" and "RoleName" go to the client.
// The attachment speaks the database's own character set: UTF8 databases
// UTF8, SJIS_0208 and NONE databases that set, converted as code page 932.
class Connection
{
public:
    explicit Connection(const QString &namePrefix = QStringLiteral("FBFUMIKURACONNECTION"));
    ~Connection();
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    ConnectionParams &params() { return m_params; }
    const ConnectionParams &params() const { return m_params; }

    // Attaches with the parameters held, unless attached. Throws
    // DatabaseError with the client's text.
    void open();
    void close();
    bool isOpen() const { return m_attachment != nullptr; }

    // Called with the error of a failed call on this connection. An error
    // that says the attachment is gone (the server stopped, the network
    // failed) makes the next open() of this and of every other connection
    // attach anew, so that work goes on once the server is back.
    void noteError(const DatabaseError &error);

    QString connectionName() const { return m_name; }
    QString databaseName() const { return m_params.value(QStringLiteral("Database")); }
    // The database's default character set, as read at the last open.
    QString characterSet() const { return m_characterSet; }
    const TextCodec &codec() const { return m_codec; }
    unsigned charSetId() const { return m_charSetId; }

    // The open attachment, for the connection folder's own classes.
    Firebird::IAttachment *attachment();

    // Statements kept prepared while the attachment lasts (those a search
    // runs every time), for the connection folder's own classes: take()
    // hands out an idle one of that text (null when none), giveBack()
    // keeps it again unless the attachment it was prepared on has gone
    // meanwhile (attachmentNumber() tells which one). All are freed when
    // the attachment ends, or by forgetKeptStatements() (before changing
    // the tables they read).
    Firebird::IStatement *takeKeptStatement(const QByteArray &sql);
    void giveBackKeptStatement(const QByteArray &sql, Firebird::IStatement *statement, int attachmentNumber);
    int attachmentNumber() const { return m_attachmentNumber; }
    void forgetKeptStatements();
    int keptStatementCount() const { return int(m_kept.size()); }

private:
    Firebird::IAttachment *attach(const char *characterSet);
    void detach();

    QString m_name;
    ConnectionParams m_params;
    Firebird::IAttachment *m_attachment = nullptr;
    QString m_characterSet;
    TextCodec m_codec;
    unsigned m_charSetId = 0;
    bool m_lost = false;
    int m_lostCountAtOpen = 0;
    int m_attachmentNumber = 0;
    QHash<QByteArray, Firebird::IStatement *> m_kept;
};
