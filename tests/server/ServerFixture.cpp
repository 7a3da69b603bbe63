/*
 * Gives the server tests databases on a running Firebird server, and a second server that a test
 * may stop. The TestServer functions read environment variables at each call and join them into
 * addresses. ServerDatabase passes its base class an endpoint and a template file, which is
 * created on first use and then shared by the whole process. PrivateServer leaves the server
 * process to a control script: it starts the server and reads the settings the script prints,
 * pauses and resumes it, and stops it at the end.
 */
#include "ServerFixture.h"

#include <QProcess>
#include <QRegularExpression>
#include <QUuid>

#include <stdexcept>

namespace {

QString env(const char *name)
{
    return qEnvironmentVariable(name);
}

// The Id128 form is 32 hex digits without braces or hyphens, so it fits into a file name, and runs
// sharing the folder do not collide.
QString uniqueName(const QString &prefix)
{
    return prefix + QUuid::createUuid().toString(QUuid::Id128) + QStringLiteral(".fdb");
}

// Made once per process by the creation tool on the test server.
QString templateFile()
{
    // A static local is initialised once even with several threads. If the lambda throws, it stays
    // uninitialised and the next call tries again.
    static const QString path = [] {
        const QString file = TestServer::databasesFolder() + QLatin1Char('/') + uniqueName(QStringLiteral("template-"));
        QString errors;
        if (runCreateDb(TestServer::address(file), TestServer::user(), TestServer::password(), &errors) != 0)
            throw std::runtime_error("creating the template on the test server failed: " + errors.toStdString());
        return file;
    }();
    return path;
}

} // namespace

namespace TestServer {

bool available()
{
    // The user is not required here, because user() falls back to SYSDBA.
    for (const char *name : {"FUMIKURA_TEST_SERVER_HOST", "FUMIKURA_TEST_SERVER_PORT",
                             "FUMIKURA_TEST_SERVER_PASSWORD", "FUMIKURA_TEST_SERVER_DATABASES"}) {
        if (env(name).isEmpty())
            return false;
    }
    return true;
}

QString unavailableReason()
{
    return QStringLiteral("no test server: FUMIKURA_TEST_SERVER_* is not set; run scripts/test.sh, "
                          "which starts a private Firebird server for these tests");
}

QString host() { return env("FUMIKURA_TEST_SERVER_HOST"); }
QString port() { return env("FUMIKURA_TEST_SERVER_PORT"); }
QString password() { return env("FUMIKURA_TEST_SERVER_PASSWORD"); }
QString databasesFolder() { return env("FUMIKURA_TEST_SERVER_DATABASES"); }

QString user()
{
    const QString name = env("FUMIKURA_TEST_SERVER_USER");
    return name.isEmpty() ? QStringLiteral("SYSDBA") : name;
}

QString address(const QString &path)
{
    return host() + QLatin1Char('/') + port() + QLatin1Char(':') + path;
}

ServerEndpoint endpoint()
{
    return {host() + QLatin1Char('/') + port(), databasesFolder(), user(), password()};
}

} // namespace TestServer

ServerDatabase::ServerDatabase(const ServerEndpoint &server)
    : TestDatabase(server, templateFile())
{
}

PrivateServer::PrivateServer()
{
    const QString output = control(QStringLiteral("start"));
    // MultilineOption lets ^ and $ match at each line of the output. "export
    // FUMIKURA_TEST_SERVER_PORT=3051" gives the name in the first group and 3051 in the second;
    // other lines are passed over.
    static const QRegularExpression line(QStringLiteral("^export (FUMIKURA_TEST_SERVER_\\w+)=(\\S*)$"),
                                         QRegularExpression::MultilineOption);
    QString port;
    for (auto it = line.globalMatch(output); it.hasNext();) {
        const auto match = it.next();
        const QString name = match.captured(1);
        if (name == QLatin1String("FUMIKURA_TEST_SERVER_PORT"))
            port = match.captured(2);
        else if (name == QLatin1String("FUMIKURA_TEST_SERVER_PID"))
            m_pid = match.captured(2).toLongLong();
        else if (name == QLatin1String("FUMIKURA_TEST_SERVER_PASSWORD"))
            m_endpoint.password = match.captured(2);
        else if (name == QLatin1String("FUMIKURA_TEST_SERVER_USER"))
            m_endpoint.user = match.captured(2);
        else if (name == QLatin1String("FUMIKURA_TEST_SERVER_DATABASES"))
            m_endpoint.databasesFolder = match.captured(2);
    }
    m_endpoint.address = QStringLiteral("localhost/") + port;
    if (port.isEmpty() || m_pid <= 0 || m_endpoint.password.isEmpty())
        throw std::runtime_error("the private server gave no port or PID");
    m_running = true;
}

PrivateServer::~PrivateServer()
{
    // An exception leaving a destructor would end the program, so a failed stop is ignored.
    try {
        control(QStringLiteral("stop"));
    } catch (const std::exception &) {
    }
    m_dir.setAutoRemove(false); // removed by the script
}

void PrivateServer::pause()
{
    control(QStringLiteral("pause"));
    m_running = false;
}

void PrivateServer::resume()
{
    // The restarted server is a new process, so the PID is read again from the output; the
    // endpoint stays as it was.
    m_pid = control(QStringLiteral("resume")).trimmed().toLongLong();
    m_running = true;
}

// Blocks until the script ends, for at most 60 seconds, and returns its output. A timeout, a crash
// or a nonzero exit code all become an exception with the script's error text.
QString PrivateServer::control(const QString &command)
{
    const QString script = env("FUMIKURA_TEST_SERVER_CONTROL");
    if (script.isEmpty())
        throw std::runtime_error("FUMIKURA_TEST_SERVER_CONTROL is not set");
    QProcess process;
    process.start(script, {command, m_dir.path()});
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit
        || process.exitCode() != 0)
        throw std::runtime_error("test-server.sh " + command.toStdString() + " failed: "
                                 + process.readAllStandardError().toStdString());
    return QString::fromLocal8Bit(process.readAllStandardOutput());
}
