#pragma once

#include <QString>
#include <QTemporaryDir>
#include <QVariant>

#include <memory>

class Connection;

// Where a Firebird server is and how to log in to it as the database user.
struct ServerEndpoint
{
    QString address;         // host/port
    QString databasesFolder; // where its databases live
    QString user;
    QString password;
};

// Runs fumikura-createdb for a database text (a path, or host/port:path
// with ISC_USER and ISC_PASSWORD from user and password when given);
// returns the exit code, the tool's error output in *errors.
int runCreateDb(const QString &database, const QString &user = QString(), const QString &password = QString(),
                QString *errors = nullptr, const QString &characterSet = QString());

// A fresh database for one test, copied from a template that the creation
// tool made once per test process: embedded in a temporary folder, or on a
// Firebird server. The settings and cache folders (XDG_CONFIG_HOME,
// XDG_CACHE_HOME) point into the temporary folder too, so Connection.ini,
// fumikura.conf and the temporary folder are the test's own.
class TestDatabase
{
public:
    enum class CharacterSet { Utf8, ShiftJis };
    explicit TestDatabase(CharacterSet characterSet = CharacterSet::Utf8);
    // templateFile is a database on the server nobody is attached to, so a
    // plain copy is a whole database. The copy stays in the server's folder,
    // which the test command removes: the server may still hold a
    // connection of a window the test leaked.
    TestDatabase(const ServerEndpoint &server, const QString &templateFile);
    ~TestDatabase();

    // The database file, on this machine or the server's.
    QString path() const { return m_path; }
    // The database as Connection.ini names it: the path, or
    // host/port:path on a server.
    QString database() const { return m_database; }
    QString root() const { return m_dir.path(); }

    // Writes Connection.ini with a FBFUMIKURACONNECTION section for this
    // database (or the given database text) with the fixture's user and
    // password, and the same user and password into fumikura.conf.
    void writeConnectionSettings(const QString &database = QString()) const;
    void writeConnectionFile(const QByteArray &content) const;
    void writeDatabasePasswordSetting(const QString &password) const;

    // A plain connection to the database for checks, outside the program.
    Connection &check();
    // Runs a statement on the check connection; throws on error.
    void exec(const QString &sql);
    // First column of the first row of a query, on the check connection.
    QVariant scalar(const QString &sql);
    // Drops the check connection (e.g. before a tool needs the database
    // alone, or after the server went away).
    void dropCheck();

    // The embedded template.
    static QString templatePath(CharacterSet characterSet = CharacterSet::Utf8);

private:
    void prepareFolders();

    QTemporaryDir m_dir;
    QString m_path;
    QString m_database;
    QString m_user = QStringLiteral("SYSDBA");
    QString m_password;
    std::unique_ptr<Connection> m_check;
};
