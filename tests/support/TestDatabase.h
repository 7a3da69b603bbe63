#pragma once

#include <QString>
#include <QTemporaryDir>

#include <memory>

class Connection;

// A fresh embedded database for one test: the schema is applied once per
// test process into a template, which each test copies. The settings and
// cache folders (XDG_CONFIG_HOME, XDG_CACHE_HOME) point into a temporary
// folder too, so Connection.ini, fumikura.conf and the temporary folder are
// the test's own.
class TestDatabase
{
public:
    TestDatabase();
    ~TestDatabase();

    QString path() const { return m_path; }
    QString root() const { return m_dir.path(); }

    // Writes Connection.ini with a FBFUMIKURACONNECTION section for this
    // database (or the given database text), and fumikura.conf.
    void writeConnectionSettings(const QString &database = QString()) const;
    void writeConnectionFile(const QByteArray &content) const;

    // A plain connection to the database for checks, outside the program.
    Connection &check();
    // Runs a statement on the check connection; throws on error.
    void exec(const QString &sql);
    // First column of the first row of a query, on the check connection.
    QVariant scalar(const QString &sql);

    static QString templatePath();

private:
    QTemporaryDir m_dir;
    QString m_path;
    std::unique_ptr<Connection> m_check;
};
