/*
 * Gives each test a Firebird database of its own by copying a template file, which is much cheaper
 * than building the schema each time. The templates come from an external program started by
 * runCreateDb, one per character set. A TestDatabase also points the settings and cache folders at
 * its temporary folder and can write the connection settings the program reads. Tests look into
 * the database through check(), a separate connection opened on first use, on which exec() and
 * scalar() are built.
 */
#include "TestDatabase.h"

#include "connection/Connection.h"
#include "connection/DatabaseSettings.h"
#include "connection/FirebirdEnvironment.h"
#include "connection/Statement.h"
#include "core/Paths.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QUuid>

#include <stdexcept>

namespace {

QString createTemplate(const QString &characterSet)
{
    // Static, so the folder and the templates in it last until the process ends; the character set
    // in the file name keeps the templates apart.
    static QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/template-%1.fdb").arg(characterSet);
    QString errors;
    if (runCreateDb(path, QString(), QString(), &errors, characterSet) != 0)
        throw std::runtime_error("creating the template database failed: " + errors.toStdString());
    return path;
}

void copyDatabase(const QString &from, const QString &to)
{
    if (!QFile::copy(from, to))
        throw std::runtime_error("cannot copy the template database to " + to.toStdString());
    // QFile::copy takes over the permissions of the source, so a read-only template would give a
    // copy that can't be written.
    QFile::setPermissions(to, QFile::ReadOwner | QFile::WriteOwner);
}

} // namespace

// Returns the program's exit code, or -1 when it crashed, didn't start or ran longer than two
// minutes. Empty arguments leave the inherited environment variables as they are. The error text
// is filled in on success too, so callers must go by the return value.
int runCreateDb(const QString &database, const QString &user, const QString &password, QString *errors,
                const QString &characterSet)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("FUMIKURA_SCHEMA"), QStringLiteral(FUMIKURA_SCHEMA));
    if (!user.isEmpty())
        environment.insert(QStringLiteral("ISC_USER"), user);
    if (!password.isEmpty())
        environment.insert(QStringLiteral("ISC_PASSWORD"), password);
    if (!characterSet.isEmpty())
        environment.insert(QStringLiteral("FUMIKURA_CHARACTER_SET"), characterSet);
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(FUMIKURA_CREATEDB), {database});
    if (!process.waitForFinished(120000)) {
        process.kill();
        // Waits for the killed process to end before the QProcess is destroyed.
        process.waitForFinished();
        if (errors)
            *errors = QStringLiteral("fumikura-createdb did not finish");
        return -1;
    }
    if (errors)
        *errors = QString::fromLocal8Bit(process.readAllStandardError());
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

// Each template is built on the first request for its character set and then reused. If building
// throws, the static stays uninitialized and the next call tries again.
QString TestDatabase::templatePath(CharacterSet characterSet)
{
    if (characterSet == CharacterSet::ShiftJis) {
        static const QString path = createTemplate(QStringLiteral("SJIS_0208"));
        return path;
    }
    static const QString path = createTemplate(QStringLiteral("UTF8"));
    return path;
}

TestDatabase::TestDatabase(CharacterSet characterSet)
{
    FirebirdEnvironment::prepare();
    m_path = m_dir.path() + QStringLiteral("/test.fdb");
    m_database = m_path;
    copyDatabase(templatePath(characterSet), m_path);
    prepareFolders();
}

// m_path is the file as this process sees it and m_database the same file as a client names it,
// such as localhost:/folder/test-<id>.fdb. The copy needs the first and connections the second, so
// the folder must have the same path on both sides. The random id keeps databases in the shared
// folder apart.
TestDatabase::TestDatabase(const ServerEndpoint &server, const QString &templateFile)
    : m_user(server.user)
    , m_password(server.password)
{
    FirebirdEnvironment::prepare();
    m_path = server.databasesFolder + QStringLiteral("/test-") + QUuid::createUuid().toString(QUuid::Id128)
             + QStringLiteral(".fdb");
    m_database = server.address + QLatin1Char(':') + m_path;
    copyDatabase(templateFile, m_path);
    prepareFolders();
}

TestDatabase::~TestDatabase()
{
    // Closes the connection before the members, the temporary folder among them, are destroyed.
    m_check.reset();
}

// The environment belongs to the whole process, so the TestDatabase created last decides which
// folders are used.
void TestDatabase::prepareFolders()
{
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_dir.path() + QStringLiteral("/config")));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(m_dir.path() + QStringLiteral("/cache")));
    QDir().mkpath(Paths::settingsFolder());
}

// With an empty argument the settings name this test's own database. The three values go into one
// arg() call, so a %1 inside a value is not replaced in turn. ServerCharSet is the same whatever
// character set the database was created with.
void TestDatabase::writeConnectionSettings(const QString &database) const
{
    const QString target = database.isEmpty() ? m_database : database;
    writeConnectionFile(QStringLiteral("[FBFUMIKURACONNECTION]\nDatabase=%1\nUser_Name=%2\n"
                                       "Password=%3\nServerCharSet=SJIS_0208\n")
                            .arg(target, m_user, m_password)
                            .toUtf8());
    writeDatabaseCredentials({m_user, m_password});
}

void TestDatabase::writeConnectionFile(const QByteArray &content) const
{
    QDir().mkpath(Paths::settingsFolder());
    QFile file(Paths::connectionSettingsFile());
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw std::runtime_error("cannot write Connection.ini");
    file.write(content);
}

void TestDatabase::writeDatabasePasswordSetting(const QString &password) const
{
    // Changes only the stored credentials; the password in the connection file stays as it was.
    writeDatabaseCredentials({m_user, password});
}

Connection &TestDatabase::check()
{
    if (!m_check) {
        m_check = std::make_unique<Connection>(QStringLiteral("test-check"));
        m_check->params().setValue(QStringLiteral("Database"), m_database);
        m_check->params().setValue(QStringLiteral("User_Name"), m_user);
        if (!m_password.isEmpty())
            m_check->params().setValue(QStringLiteral("Password"), m_password);
    }
    // Called on every use, not just after creation, so callers always ask check() for the
    // connection and needn't open it.
    m_check->open();
    return *m_check;
}

// References and statements obtained from check() must be gone by now; the next check() builds a
// new connection.
void TestDatabase::dropCheck()
{
    m_check.reset();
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
    // Only the first column of the first row counts. No row gives an invalid QVariant, whose
    // isNull() is true just as for a NULL column.
    return statement.isEmpty() ? QVariant() : statement.value(0);
}
