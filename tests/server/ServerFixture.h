#pragma once

#include <QString>
#include <QTemporaryDir>
#include <QVariant>

#include <memory>

class Connection;

// Where a server is and how to log in to it as the database user.
struct ServerEndpoint
{
    QString address;          // host/port
    QString databasesFolder;  // where its databases live
    QString user;
    QString password;
};

// The private Firebird server that scripts/test.sh starts for the tests
// labelled "server"; its address comes from FUMIKURA_TEST_SERVER_*.
namespace TestServer {

bool available();
// Why the server tests are skipped when it is not.
QString unavailableReason();

QString host();
QString port();
QString user();
QString password();
QString databasesFolder();
// host/port:path, the form the Firebird client takes.
QString address(const QString &path);
ServerEndpoint endpoint();

// Runs fumikura-createdb for a database text with ISC_USER/ISC_PASSWORD;
// returns the exit code, the tool's error output in *errors.
int runCreateDb(const QString &database, const QString &user, const QString &password,
                QString *errors = nullptr);

} // namespace TestServer

// A fresh database on the test server, copied from a template that the
// creation tool made on that server once per test process, and a settings
// folder of its own (XDG_CONFIG_HOME, XDG_CACHE_HOME).
class ServerDatabase
{
public:
    explicit ServerDatabase(const ServerEndpoint &server = TestServer::endpoint());
    ~ServerDatabase();

    QString filePath() const { return m_filePath; }
    // The database as workstations name it: localhost/PORT:/path.
    QString database() const { return m_database; }
    QString root() const { return m_dir.path(); }

    // Connection.ini naming the database with user and password, and the
    // database user and password settings in fumikura.conf.
    void writeConnectionSettings() const;
    void writeConnectionSettings(const QString &password) const;
    void writeConnectionFile(const QByteArray &content) const;
    void writeDatabasePasswordSetting(const QString &password) const;

    // A connection of the test's own, outside the program.
    Connection &check();
    void exec(const QString &sql);
    QVariant scalar(const QString &sql);
    // Drops the check connection (e.g. after the server went away).
    void dropCheck();

private:
    ServerEndpoint m_server;
    QTemporaryDir m_dir;
    QString m_filePath;
    QString m_database;
    std::unique_ptr<Connection> m_check;
};

// Skips the current test function when no test server was started.
#define REQUIRE_TEST_SERVER()                                                                      \
    do {                                                                                           \
        if (!TestServer::available())                                                              \
            QSKIP(qPrintable(TestServer::unavailableReason()));                                    \
    } while (false)

// A second private server for a test that stops and restarts it, so that the
// shared test server stays up for the other tests. Started with the test
// command's own script (FUMIKURA_TEST_SERVER_CONTROL); stopped and removed
// when the object goes.
class PrivateServer
{
public:
    PrivateServer();
    ~PrivateServer();

    bool isRunning() const { return m_running; }
    ServerEndpoint endpoint() const { return m_endpoint; }
    qint64 pid() const { return m_pid; }

    void pause();   // the server process ends (SIGTERM), its folder stays
    void resume();  // started again on the same port

private:
    QString control(const QString &command);

    QTemporaryDir m_dir;
    ServerEndpoint m_endpoint;
    qint64 m_pid = 0;
    bool m_running = false;
};
