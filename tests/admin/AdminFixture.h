#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QVariant>

class Connection;

// Runs fumikura-admin in this process (the command functions) or as the
// installed program, and reads results with plain statements.
namespace AdminFixture {

struct Result
{
    int status = -1;
    QString out;
    QString err;
};

// In-process, English unless japanese.
Result run(const QStringList &arguments, bool japanese = false);
// The program itself, with env added to this process's environment.
Result runProgram(const QStringList &arguments, const QProcessEnvironment &env = {});

// A database of another application: one table CUSTOMERS.
QString createForeignDatabase(const QString &folder);

QVariant scalar(Connection &connection, const QString &sql);
QList<QList<QVariant>> rows(Connection &connection, const QString &sql);
void exec(Connection &connection, const QString &sql);

} // namespace AdminFixture
