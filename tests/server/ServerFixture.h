#pragma once

#include "TestDatabase.h"

#include <QString>
#include <QTemporaryDir>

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

} // namespace TestServer

// A fresh database on a server (the test server unless told), copied from
// a template that the creation tool made on the test server once per test
// process.
class ServerDatabase : public TestDatabase
{
public:
    explicit ServerDatabase(const ServerEndpoint &server = TestServer::endpoint());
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
