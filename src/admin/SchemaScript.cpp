/*
 * Turns the SQL script built into the program into single statements and compares them with a live
 * database. The text is loaded once, stripped of comments and cut at the current terminator; the
 * statement list is built anew on each call. One lookup then finds a table's CREATE statement by
 * pattern, and another asks the system tables which objects are absent. Apart from the cached text
 * no state is kept.
 */
#include "admin/SchemaScript.h"

#include "connection/Connection.h"
#include "connection/FirebirdClient.h"

#include <QFile>
#include <QRegularExpression>

// Q_INIT_RESOURCE declares a function at the place it is used, so it has to stand outside every
// namespace; inside Admin it would not link.
static void initAdminResources()
{
    Q_INIT_RESOURCE(admin);
}

namespace Admin {

QString schemaText()
{
    // Runs on the first call only. A resource that cannot be opened gives an empty text, which is
    // then kept for the life of the process and yields no statements.
    static const QString text = [] {
        initAdminResources();
        QFile file(QStringLiteral(":/fumikura-admin/schema.sql"));
        if (!file.open(QIODevice::ReadOnly))
            return QString();
        return QString::fromUtf8(file.readAll());
    }();
    return text;
}

QStringList schemaStatements() { return scriptStatements(schemaText()); }

QStringList scriptStatements(QString text)
{
    // The script has block comments only and no text literal holding its
    // terminator; "SET TERM" changes the terminator around PSQL bodies, as
    // in isql.
    text.remove(QRegularExpression(QStringLiteral("/\\*.*?\\*/"), QRegularExpression::DotMatchesEverythingOption));
    static const QRegularExpression setTerm(QStringLiteral("^SET\\s+TERM\\s+(\\S+)$"),
                                            QRegularExpression::CaseInsensitiveOption);
    QStringList statements;
    QString terminator = QStringLiteral(";");
    qsizetype from = 0;
    // Example: with ";" current, "SET TERM ^ ;" is read as "SET TERM ^" and makes "^" the
    // terminator, so semicolons inside the body that follows no longer cut it. "SET TERM ; ^" then
    // reads as "SET TERM ;" and switches back.
    while (from < text.size()) {
        qsizetype end = text.indexOf(terminator, from);
        if (end < 0)
            end = text.size();
        const QString statement = text.mid(from, end - from).trimmed();
        // Must come before the terminator changes: the one to step over is the one just found. For
        // a last statement without terminator this goes past the end and stops the loop.
        from = end + terminator.size();
        const QRegularExpressionMatch term = setTerm.match(statement);
        if (term.hasMatch())
            terminator = term.captured(1);
        else if (statement.compare(QLatin1String("COMMIT"), Qt::CaseInsensitive) == 0)
            statements.append(QStringLiteral("COMMIT"));
        else if (!statement.isEmpty())
            statements.append(statement);
    }
    return statements;
}

QStringList missingStatements(Connection &connection, const QStringList &statements)
{
    static const QRegularExpression object(
        QStringLiteral("^CREATE\\s+(?:TABLE|SEQUENCE|(?:DESCENDING\\s+)?INDEX|PROCEDURE|TRIGGER)\\s+(\\w+)"),
        QRegularExpression::CaseInsensitiveOption);
    QStringList missing;
    for (const QString &statement : statements) {
        ParameterValues params;
        // Unquoted names are stored in upper case, so the script's spelling is raised before
        // comparing. A statement the pattern does not match gives an empty name, finds no row and
        // is returned as missing; a new kind of object needs both the pattern and the query
        // extended.
        const QString name = object.match(statement.trimmed()).captured(1).toUpper();
        params.set(QStringLiteral("R"), name);
        params.set(QStringLiteral("G"), name);
        params.set(QStringLiteral("I"), name);
        params.set(QStringLiteral("P"), name);
        params.set(QStringLiteral("T"), name);
        const auto rows = FirebirdClient::fetchAll(
            connection,
            QStringLiteral("select 1 from RDB$RELATIONS where RDB$RELATION_NAME = :R union all "
                           "select 1 from RDB$GENERATORS where RDB$GENERATOR_NAME = :G union all "
                           "select 1 from RDB$INDICES where RDB$INDEX_NAME = :I union all "
                           "select 1 from RDB$PROCEDURES where RDB$PROCEDURE_NAME = :P union all "
                           "select 1 from RDB$TRIGGERS where RDB$TRIGGER_NAME = :T"),
            params);
        if (rows.rows.isEmpty())
            missing.append(statement);
    }
    return missing;
}

QString createTableStatement(const QString &table)
{
    // The opening parenthesis must follow the name, so asking for DOC does not find DOCUMENT. The
    // name goes into the pattern unescaped and has to be a plain identifier.
    const QRegularExpression start(QStringLiteral("^CREATE\\s+TABLE\\s+%1\\s*\\(").arg(table),
                                   QRegularExpression::CaseInsensitiveOption);
    for (const QString &statement : schemaStatements()) {
        if (start.match(statement).hasMatch())
            return statement;
    }
    return QString();
}

} // namespace Admin
