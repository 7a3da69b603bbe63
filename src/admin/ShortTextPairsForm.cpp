/*
 * Works out which form of the short text index a database holds and which statements bring it to
 * the current one. The system tables and the recorded property are read into a Form, and the
 * statement lists are then derived from that Form and the schema without touching the database. A
 * Form describes the moment it was read, so it has to be read again after statements have been
 * run.
 */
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

// Must stay the same text that logAndRecord() writes, or a finished index would pass for an
// unrecorded one.
const QString kPostings = QStringLiteral("POSTINGS");

// DESCENDING is skipped, so CREATE DESCENDING INDEX gives INDEX. A statement that does not match
// gives an empty kind, which steps() handles like a table.
QString createdKind(const QString &statement)
{
    static const QRegularExpression kind(QStringLiteral("^CREATE\\s+(?:DESCENDING\\s+)?(\\w+)"),
                                         QRegularExpression::CaseInsensitiveOption);
    return kind.match(statement.trimmed()).captured(1).toUpper();
}

// The SQL has to name its parameter :OBJECT. Names are compared as the system tables store them,
// which is in upper case for unquoted identifiers.
bool anyRow(Connection &connection, const QString &sql, const QString &object)
{
    ParameterValues params;
    params.set(QStringLiteral("OBJECT"), object);
    return !FirebirdClient::fetchAll(connection, sql, params).rows.isEmpty();
}

} // namespace

// An older trigger or procedure counts whatever the record says. Tables alone count only until
// POSTINGS is recorded; after that they are leftovers to drop.
bool Form::older() const
{
    return !olderTriggers.isEmpty() || olderProcedure || (!olderTables.isEmpty() && record != kPostings);
}

// Not the opposite of older(): a database without any index is neither, and so is a recorded one
// that still has older tables.
bool Form::complete() const
{
    return missing.isEmpty() && olderTables.isEmpty() && olderTriggers.isEmpty() && !olderProcedure
           && record == kPostings;
}

Form readForm(Connection &connection)
{
    Form form;
    form.missing = missingStatements(connection, schemaStatements());
    for (const SourceTable &t : sourceTables()) {
        const QString table = PairIndex::pairTable(t.source);
        if (anyRow(connection, QStringLiteral("select 1 from RDB$RELATIONS where RDB$RELATION_NAME = :OBJECT"),
                   table)) {
            form.olderTables.append(table);
            // One table with NEXT_CHAR settles it for the whole form, and the later tables are
            // then not queried for it.
            form.triples = form.triples
                           || anyRow(connection,
                                     QStringLiteral("select 1 from RDB$RELATION_FIELDS where RDB$RELATION_NAME = "
                                                    ":OBJECT and RDB$FIELD_NAME = 'NEXT_CHAR'"),
                                     table);
        }
        const QString trigger = QLatin1String(t.olderTrigger);
        if (anyRow(connection, QStringLiteral("select 1 from RDB$TRIGGERS where RDB$TRIGGER_NAME = :OBJECT"), trigger))
            form.olderTriggers.append(trigger);
    }
    const QString procedure = QStringLiteral("TEXT_PAIRS");
    // Older means present but without NEXT_CHAR among its output parameters, which are type 1. An
    // absent procedure is not older, as the first query already fails.
    form.olderProcedure =
        anyRow(connection, QStringLiteral("select 1 from RDB$PROCEDURES where RDB$PROCEDURE_NAME = :OBJECT"), procedure)
        && !anyRow(connection,
                   QStringLiteral("select 1 from RDB$PROCEDURE_PARAMETERS where RDB$PROCEDURE_NAME = :OBJECT and "
                                  "RDB$PARAMETER_NAME = 'NEXT_CHAR' and RDB$PARAMETER_TYPE = 1"),
                   procedure);
    form.record = record(connection);
    return form;
}

Steps steps(const Form &form)
{
    Steps steps;
    // The drops go in first, so they fill the front of the list and their number marks where the
    // replaced procedure belongs.
    for (const QString &trigger : form.olderTriggers)
        steps.triggers.append(QStringLiteral("DROP TRIGGER %1").arg(trigger));
    for (const QString &statement : schemaStatements()) {
        const QString kind = createdKind(statement);
        const bool missing = form.missing.contains(statement);
        if (kind == QLatin1String("TRIGGER")) {
            if (missing)
                steps.triggers.append(statement);
        } else if (kind == QLatin1String("PROCEDURE")) {
            // A procedure that is absent is created along with the tables. One that exists in the
            // older shape is altered among the trigger steps, because it depends on the drops
            // there.
            if (missing)
                steps.tables.append(statement);
            else if (form.olderProcedure)
                steps.triggers.append(QString(statement.trimmed())
                                          .replace(QRegularExpression(QStringLiteral("^CREATE\\s+PROCEDURE"),
                                                                      QRegularExpression::CaseInsensitiveOption),
                                                   QStringLiteral("ALTER PROCEDURE")));
        } else if (missing) {
            steps.tables.append(statement);
        }
    }
    // The procedure is replaced only once the triggers that use it are gone.
    const qsizetype dropped = form.olderTriggers.size();
    // With three drops followed by a new trigger and the ALTER, the ALTER moves from position 4 to
    // 3, ahead of the new trigger. The search can stop there, as the schema part holds a single
    // procedure, TEXT_PAIRS.
    for (qsizetype i = dropped; i < steps.triggers.size(); ++i) {
        if (steps.triggers.at(i).startsWith(QLatin1String("ALTER PROCEDURE"))) {
            steps.triggers.move(i, dropped);
            break;
        }
    }
    // Kept in a list of their own, so that the caller decides when the earlier tables go, apart
    // from the other steps.
    for (const QString &table : form.olderTables)
        steps.dropTables.append(QStringLiteral("DROP TABLE %1").arg(table));
    return steps;
}

} // namespace ShortTextPairs
} // namespace Admin
