#pragma once

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QVariant>

#include <exception>
#include <memory>

class Connection;

namespace Admin {

// A command refused or failed for a reason it can name in both languages.
struct Refusal : std::exception
{
    Refusal(QString ja, QString en) : ja(std::move(ja)), en(std::move(en)) {}
    const char *what() const noexcept override { return "refused"; }
    QString ja;
    QString en;
};

// A database as the client names it: a file path (embedded) or
// host[/port]:path on a server.
struct Location
{
    QString text;
    bool remote = false;
    QString server; // host[/port], for a remote one
    QString path;   // the file's path (on the server for a remote one)
    // The services manager that reaches this database's engine.
    QString serviceManager() const;
};
Location parseLocation(const QString &text);

// The database user and password: ISC_USER (default SYSDBA) and
// ISC_PASSWORD, as the Firebird tools take them.
struct Credentials
{
    QString user;
    QString password;
    static Credentials fromEnvironment();
};

// An attachment in the database's own character set. A missing file or a
// refused log-in throws Refusal with the client's text.
std::unique_ptr<Connection> openDatabase(const Location &location, const Credentials &credentials);
// Whether a database answers at that location (for targets that must not
// exist yet).
bool databaseExists(const Location &location, const Credentials &credentials);

// A column as the database's metadata describes it.
struct ColumnInfo
{
    QString table;
    QString column;
    int type = 0;     // RDB$FIELD_TYPE
    int subType = 0;  // blobs: 0 binary, 1 text
    int byteLength = 0;
    int charLength = 0; // 0 when not text
    int scale = 0;
    bool identity = false;

    bool isText() const { return type == 14 || type == 37; }
    bool isInteger() const { return (type == 7 || type == 8 || type == 16) && scale == 0; }
    bool isDate() const { return type == 12 || type == 35; }
    bool isBlob() const { return type == 261; }
    // "VARCHAR(20)", "INTEGER", "BLOB SUB_TYPE TEXT", …
    QString typeText() const;
};

// The tables this program uses, with their columns in order, and the tables
// that number their rows with an active BEFORE INSERT trigger.
struct Shape
{
    QHash<QString, QList<ColumnInfo>> tables;
    QSet<QString> insertTriggers;

    bool hasTable(const QString &table) const { return tables.contains(table); }
    const ColumnInfo *column(const QString &table, const QString &column) const;
    QStringList missingTables() const;
};
Shape readShape(Connection &connection);

// The four tables of the windows; Refusal naming the missing ones (a
// database of another application has none of them).
void requireDocumentDatabase(const Shape &shape, const Location &location);

// Users whose log-on flag is set (anything but 0 or no value).
struct FlaggedUser
{
    QString userName;
    QString name;
    QString flag;
};
QList<FlaggedUser> flaggedUsers(Connection &connection);

// User names registered more than once (older databases have no unique
// key; this program's schema has one).
QStringList duplicateUserNames(Connection &connection);

// "1,234,567" in either language.
QString grouped(qint64 value);

} // namespace Admin
