/*
 * Gives the admin tests two ways to run a command, both ending in the same Result, and small
 * helpers to prepare and read databases. run() calls the command functions in-process with a
 * capturing console, while runProgram() starts the real executable. Failures of the helpers' own
 * tools are thrown as exceptions, so they are not mistaken for a command's exit status.
 */
#include "AdminFixture.h"

#include "admin/AdminMain.h"
#include "admin/Console.h"
#include "connection/FirebirdClient.h"
#include "connection/Statement.h"

#include <QFile>
#include <QProcess>

#include <stdexcept>

namespace AdminFixture {

Result run(const QStringList &arguments, bool japanese)
{
    Console console = Console::capturing(japanese);
    Result result;
    result.status = Admin::run(arguments, console);
    result.out = console.output();
    result.err = console.errors();
    return result;
}

Result runProgram(const QStringList &arguments, const QProcessEnvironment &env)
{
    QProcess process;
    // Starting from the system environment keeps things such as PATH; a key in env replaces the
    // inherited value.
    QProcessEnvironment all = QProcessEnvironment::systemEnvironment();
    for (const QString &key : env.keys())
        all.insert(key, env.value(key));
    process.setProcessEnvironment(all);
    process.start(QStringLiteral(FUMIKURA_ADMIN), arguments);
    // Also false when the program could not be started at all.
    if (!process.waitForFinished(120000))
        throw std::runtime_error("fumikura-admin did not finish");
    Result result;
    // A crash has no meaningful exit code; -1 matches no status the tests expect.
    result.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = QString::fromUtf8(process.readAllStandardOutput());
    result.err = QString::fromUtf8(process.readAllStandardError());
    return result;
}

QString createForeignDatabase(const QString &folder)
{
    const QString path = folder + QStringLiteral("/other.fdb");
    const QString script = folder + QStringLiteral("/other.sql");
    QFile file(script);
    if (!file.open(QIODevice::WriteOnly))
        throw std::runtime_error("cannot write script");
    file.write(QStringLiteral("CREATE DATABASE '%1' DEFAULT CHARACTER SET UTF8;\n"
                              "CREATE TABLE CUSTOMERS (ID INTEGER, NAME VARCHAR(40));\n"
                              "INSERT INTO CUSTOMERS VALUES (1, 'x');\nCOMMIT;\n")
                   .arg(path)
                   .toUtf8());
    // Closing flushes the script before isql reads it.
    file.close();
    QProcess isql;
    // Merged, so that readAll() below carries isql's error text too. With -bail the script stops
    // at its first error.
    isql.setProcessChannelMode(QProcess::MergedChannels);
    isql.start(QStringLiteral("isql-fb"), {QStringLiteral("-user"), QStringLiteral("SYSDBA"), QStringLiteral("-q"),
                                           QStringLiteral("-bail"), QStringLiteral("-i"), script});
    if (!isql.waitForFinished(60000) || isql.exitCode() != 0)
        throw std::runtime_error("isql-fb failed: " + isql.readAll().toStdString());
    return path;
}

// The first column of the first row; no row gives an invalid QVariant, whose toInt() is 0.
QVariant scalar(Connection &connection, const QString &sql)
{
    const auto set = FirebirdClient::fetchAll(connection, sql, {});
    return set.rows.isEmpty() ? QVariant() : set.rows.first().value(0);
}

QList<QList<QVariant>> rows(Connection &connection, const QString &sql)
{
    return FirebirdClient::fetchAll(connection, sql, {}).rows;
}

void exec(Connection &connection, const QString &sql)
{
    Statement statement(connection);
    statement.setSql(sql);
    statement.execute();
}

} // namespace AdminFixture
