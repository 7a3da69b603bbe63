#pragma once

#include <QString>
#include <QStringList>

class Connection;

namespace Admin {

// src/store/schema.sql as built into the program, so that what the tool
// creates is what fumikura-createdb creates.
QString schemaText();

// Its statements without comments, in order; "COMMIT" where the script
// commits.
QStringList schemaStatements();
// The same of another script written like it.
QStringList scriptStatements(QString text);

// Those of the CREATE statements whose object (table, sequence, index,
// procedure, trigger) the database lacks; an earlier attempt may have left
// one without another.
QStringList missingStatements(Connection &connection, const QStringList &statements);

// The CREATE TABLE statement of that table in the script; empty if none.
QString createTableStatement(const QString &table);

} // namespace Admin
