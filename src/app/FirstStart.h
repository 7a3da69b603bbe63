#pragma once

#include <QString>

// What the run command does on a fresh account, done by an installed
// program at its first "データベース接続": the default embedded database and
// the settings files that name it. Only where the database tool is
// installed beside the program; elsewhere a missing settings file is
// reported as before.
namespace FirstStart {

// The database tool beside a program in programFolder (<prefix>/bin).
QString databaseTool(const QString &programFolder);

// Makes what is missing of the default database, Connection.ini and
// fumikura.conf (never overwriting any) with the tool; returns the message
// that says where they are. Throws FileError when the tool fails.
QString createDefaults(const QString &tool);

} // namespace FirstStart
