#include "admin/ShortTextPairsForm.h"

#include "admin/AdminDatabase.h"
#include "admin/SchemaScript.h"
#include "admin/ShortTextPairs.h"
#include "connection/Connection.h"
#include "connection/FirebirdClient.h"

#include <QRegularExpression>

namespace Admin {
namespace ShortTextPairs {

namespace {

// The column the earlier form lacks, in the tables and in TEXT_PAIRS.
const QString kNextChar = QStringLiteral("NEXT_CHAR");

QString createdKind(const QString &statement)
{
    static const QRegularExpression kind(QStringLiteral("^CREATE\\s+(\\w+)"),
                                         QRegularExpression::CaseInsensitiveOption);
    return kind.match(statement.trimmed()).captured(1).toUpper();
}

QString createdName(const QString &statement)
{
    static const QRegularExpression name(QStringLiteral("^CREATE\\s+\\w+\\s+(\\w+)"),
                                         QRegularExpression::CaseInsensitiveOption);
    return name.match(statement.trimmed()).captured(1).toUpper();
}

bool anyRow(Connection &connection, const QString &sql, const QString &object)
{
    ParameterValues params;
    params.set(QStringLiteral("OBJECT"), object);
    params.set(QStringLiteral("FIELD"), kNextChar);
    return !FirebirdClient::fetchAll(connection, sql, params).rows.isEmpty();
}

// "ALTER TABLE x ADD NEXT_CHAR ..." with the column as schema.sql defines it.
QString addColumnStatement(const QString &createTable)
{
    static const QRegularExpression column(QStringLiteral("\\b(NEXT_CHAR\\s+[^,\\n]*[^,\\s])"),
                                           QRegularExpression::CaseInsensitiveOption);
    const QString definition = column.match(createTable).captured(1).simplified();
    if (definition.isEmpty())
        throw Refusal(QStringLiteral("schema.sql の %1 に NEXT_CHAR がありません").arg(createdName(createTable)),
                      QStringLiteral("schema.sql has no NEXT_CHAR in %1").arg(createdName(createTable)));
    return QStringLiteral("ALTER TABLE %1 ADD %2").arg(createdName(createTable), definition);
}

} // namespace

Form readForm(Connection &connection)
{
    Form form;
    const QStringList statements = schemaStatements();
    form.missing = missingStatements(connection, statements);
    for (const QString &statement : statements) {
        if (form.missing.contains(statement))
            continue;
        const QString kind = createdKind(statement);
        const QString name = createdName(statement);
        if (kind == QLatin1String("TABLE")) {
            if (!anyRow(connection,
                        QStringLiteral("select 1 from RDB$RELATION_FIELDS where RDB$RELATION_NAME = :OBJECT "
                                       "and RDB$FIELD_NAME = :FIELD"),
                        name))
                form.earlierTables.append(name);
        } else if (kind == QLatin1String("PROCEDURE")) {
            form.earlierProcedure = !anyRow(connection,
                                            QStringLiteral("select 1 from RDB$PROCEDURE_PARAMETERS where "
                                                           "RDB$PROCEDURE_NAME = :OBJECT and RDB$PARAMETER_NAME = "
                                                           ":FIELD and RDB$PARAMETER_TYPE = 1"),
                                            name);
        } else if (kind == QLatin1String("TRIGGER")) {
            // The engine records which outputs of TEXT_PAIRS a trigger reads.
            if (!anyRow(connection,
                        QStringLiteral("select 1 from RDB$DEPENDENCIES where RDB$DEPENDENT_NAME = :OBJECT and "
                                       "RDB$DEPENDED_ON_NAME = 'TEXT_PAIRS' and RDB$FIELD_NAME = :FIELD"),
                        name))
                form.earlierTriggers.append(name);
        }
    }
    form.record = record(connection);
    return form;
}

Steps steps(const Form &form)
{
    Steps steps;
    QStringList drop, create;
    for (const QString &statement : schemaStatements()) {
        const QString kind = createdKind(statement);
        const QString name = createdName(statement);
        const bool missing = form.missing.contains(statement);
        if (kind == QLatin1String("TRIGGER")) {
            if (form.earlierTriggers.contains(name))
                drop.append(QStringLiteral("DROP TRIGGER %1").arg(name));
            if (missing || form.earlierTriggers.contains(name))
                create.append(statement);
        } else if (kind == QLatin1String("PROCEDURE")) {
            if (missing)
                steps.tables.append(statement);
            else if (form.earlierProcedure)
                create.prepend(QString(statement.trimmed())
                                   .replace(QRegularExpression(QStringLiteral("^CREATE\\s+PROCEDURE"),
                                                               QRegularExpression::CaseInsensitiveOption),
                                            QStringLiteral("ALTER PROCEDURE")));
        } else if (kind == QLatin1String("TABLE") && form.earlierTables.contains(name)) {
            steps.tables.append(addColumnStatement(statement));
        } else if (missing) {
            steps.tables.append(statement);
        }
    }
    steps.triggers = drop + create;
    return steps;
}

} // namespace ShortTextPairs
} // namespace Admin
