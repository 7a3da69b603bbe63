#include "ServerFixture.h"

#include "connection/Connection.h"
#include "connection/Statement.h"
#include "connection/DatabaseSettings.h"
#include "connection/FirebirdEnvironment.h"
#include "core/Paths.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QUuid>

#include <stdexcept>

namespace {

QString env(const char *name)
{
    return qEnvironmentVariable(name);
}

QString uniqueName(const QString &prefix)
{
    return prefix + QUuid::createUuid().toString(QUuid::Id128) + QStringLiteral(".fdb");
}

// Made once per process by the creation tool on the test server.
QString templateFile()
{
    static const QString path = [] {
        const QString file = TestServer::databasesFolder() + QLatin1Char('/') + uniqueName(QStringLiteral("template-"));
        QString errors;
        if (TestServer::runCreateDb(TestServer::address(file), TestServer::user(), TestServer::password(), &errors) != 0)
            throw std::runtime_error("creating the template on the test server failed: " + errors.toStdString());
        return file;
    }();
    return path;
}

} // namespace

namespace TestServer {

bool available()
{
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

int runCreateDb(const QString &database, const QString &user, const QString &password, QString *errors)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("FUMIKURA_SCHEMA"), QStringLiteral(FUMIKURA_SCHEMA));
    environment.insert(QStringLiteral("ISC_USER"), user);
    environment.insert(QStringLiteral("ISC_PASSWORD"), password);
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(FUMIKURA_CREATEDB), {database});
    if (!process.waitForFinished(120000)) {
        process.kill();
        process.waitForFinished();
        if (errors)
            *errors = QStringLiteral("fumikura-createdb did not finish");
        return -1;
    }
    if (errors)
        *errors = QString::fromLocal8Bit(process.readAllStandardError());
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

} // namespace TestServer

ServerDatabase::ServerDatabase(const ServerEndpoint &server)
    : m_server(server)
{
    FirebirdEnvironment::prepare();
    m_filePath = server.databasesFolder + QLatin1Char('/') + uniqueName(QStringLiteral("test-"));
    // Nobody is attached to the template, so a plain copy is a whole database.
    if (!QFile::copy(templateFile(), m_filePath))
        throw std::runtime_error("cannot copy the template database");
    QFile::setPermissions(m_filePath, QFile::ReadOwner | QFile::WriteOwner);
    m_database = server.address + QLatin1Char(':') + m_filePath;

    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_dir.path() + QStringLiteral("/config")));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(m_dir.path() + QStringLiteral("/cache")));
    QDir().mkpath(Paths::settingsFolder());
}

ServerDatabase::~ServerDatabase()
{
    m_check.reset();
    // Left in the server's folder, which the test command removes; the server
    // may still hold a connection of a window the test leaked.
}

void ServerDatabase::writeConnectionSettings() const
{
    writeConnectionSettings(m_server.password);
}

void ServerDatabase::writeConnectionSettings(const QString &password) const
{
    writeConnectionFile(QStringLiteral("[FBFUMIKURACONNECTION]\nDatabase=%1\nUser_Name=%2\n"
                                       "Password=%3\nServerCharSet=SJIS_0208\n")
                            .arg(m_database, m_server.user, password)
                            .toUtf8());
    writeDatabaseCredentials({m_server.user, password});
}

void ServerDatabase::writeConnectionFile(const QByteArray &content) const
{
    QDir().mkpath(Paths::settingsFolder());
    QFile file(Paths::connectionSettingsFile());
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw std::runtime_error("cannot write Connection.ini");
    file.write(content);
}

void ServerDatabase::writeDatabasePasswordSetting(const QString &password) const
{
    writeDatabaseCredentials({m_server.user, password});
}

Connection &ServerDatabase::check()
{
    if (!m_check) {
        m_check = std::make_unique<Connection>(QStringLiteral("test-check"));
        m_check->params().setValue(QStringLiteral("Database"), m_database);
        m_check->params().setValue(QStringLiteral("User_Name"), m_server.user);
        m_check->params().setValue(QStringLiteral("Password"), m_server.password);
    }
    m_check->open();
    return *m_check;
}

void ServerDatabase::dropCheck()
{
    m_check.reset();
}

void ServerDatabase::exec(const QString &sql)
{
    Statement statement(check());
    statement.setSql(sql);
    statement.execute();
}

QVariant ServerDatabase::scalar(const QString &sql)
{
    Statement statement(check());
    statement.setSql(sql);
    statement.open();
    return statement.isEmpty() ? QVariant() : statement.value(0);
}

PrivateServer::PrivateServer()
{
    const QString output = control(QStringLiteral("start"));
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
    m_pid = control(QStringLiteral("resume")).trimmed().toLongLong();
    m_running = true;
}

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
