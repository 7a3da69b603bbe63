#include "TestDatabase.h"

#include "connection/Connection.h"
#include "connection/Statement.h"
#include "connection/DatabaseSettings.h"
#include "connection/FirebirdEnvironment.h"
#include "core/AppError.h"
#include "core/Paths.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <stdexcept>

namespace {

QString createTemplate()
{
    static QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/template.fdb");
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("FUMIKURA_SCHEMA"), QStringLiteral(FUMIKURA_SCHEMA));
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(FUMIKURA_CREATEDB), {path});
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        throw std::runtime_error("creating the template database failed: "
                                 + process.readAllStandardError().toStdString());
    return path;
}

} // namespace

QString TestDatabase::templatePath()
{
    static const QString path = createTemplate();
    return path;
}

TestDatabase::TestDatabase()
{
    FirebirdEnvironment::prepare();
    const QString source = templatePath();
    m_path = m_dir.path() + QStringLiteral("/test.fdb");
    QFile::copy(source, m_path);
    QFile::setPermissions(m_path, QFile::ReadOwner | QFile::WriteOwner);
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_dir.path() + QStringLiteral("/config")));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(m_dir.path() + QStringLiteral("/cache")));
    QDir().mkpath(Paths::settingsFolder());
}

TestDatabase::~TestDatabase()
{
    m_check.reset();
}

void TestDatabase::writeConnectionSettings(const QString &database) const
{
    const QString target = database.isEmpty() ? m_path : database;
    writeConnectionFile(QStringLiteral("[FBFUMIKURACONNECTION]\nDatabase=%1\nUser_Name=SYSDBA\n"
                                       "Password=\nServerCharSet=SJIS_0208\n")
                            .arg(target)
                            .toUtf8());
    writeDatabaseCredentials({QStringLiteral("SYSDBA"), QString()});
}

void TestDatabase::writeConnectionFile(const QByteArray &content) const
{
    QDir().mkpath(Paths::settingsFolder());
    QFile file(Paths::connectionSettingsFile());
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw std::runtime_error("cannot write Connection.ini");
    file.write(content);
}

Connection &TestDatabase::check()
{
    if (!m_check) {
        m_check = std::make_unique<Connection>(QStringLiteral("test-check"));
        m_check->params().setValue(QStringLiteral("Database"), m_path);
        m_check->params().setValue(QStringLiteral("User_Name"), QStringLiteral("SYSDBA"));
    }
    m_check->open();
    return *m_check;
}

void TestDatabase::exec(const QString &sql)
{
    Statement statement(check());
    statement.setSql(sql);
    statement.execute();
}

QVariant TestDatabase::scalar(const QString &sql)
{
    Statement statement(check());
    statement.setSql(sql);
    statement.open();
    return statement.isEmpty() ? QVariant() : statement.value(0);
}
