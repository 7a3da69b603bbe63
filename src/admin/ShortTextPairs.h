#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class Connection;
class Console;

namespace Admin {

struct Finding;

// The pair index of the short texts (keywords, file names, note titles):
// its objects in schema.sql, whether a database has them, and how its
// stored rows compare with the rows' pairs, each kept with the character
// that follows it (a triple).
namespace ShortTextPairs {

// The CREATE statements of the pair tables, their indexes, TEXT_PAIRS and
// the triggers, in the order of schema.sql.
QStringList schemaStatements();

// Whether the database's character set cuts pairs of characters (NONE and
// OCTETS would cut bytes; the searches do not use the index there).
bool characterSetFits(Connection &connection);

// Columns of the database too wide for TEXT_PAIRS's parameter: a longer
// text would make the triggers refuse the row.
QStringList tooWideColumns(Connection &connection);

// FUMIKURA_PROPERTIES's SHORT_TEXT_INDEX, empty without one.
QString record(Connection &connection);
// It says TRIPLES: the index is complete in its current form (PAIRS was
// the earlier form).
bool recorded(Connection &connection);

struct TableCounts
{
    QString ja;
    QString en;
    qint64 rows = 0;    // stored rows
    qint64 missing = 0; // triples of the rows that are not stored
    qint64 stray = 0;   // stored rows that are no triple of their row (or twice)
};
// Each table compared in one consistent view of the database.
QList<TableCounts> compare(Connection &connection);

using Progress = std::function<void(const QString &ja, const QString &en)>;

// Adds the triples of every row that lacks them, table by table in key
// ranges, then removes the earlier form's rows (pairs without their next
// character), in one transaction that then records SHORT_TEXT_INDEX =
// TRIPLES. Rows whose triggers wrote their triples keep them as they are.
struct Filled
{
    qint64 added = 0;   // rows
    qint64 removed = 0; // rows of the earlier form
    // Write transactions of other attachments that began before the fill
    // (so perhaps before the triggers) and were still open when it began:
    // rows they commit later may lack their pairs.
    qint64 openBefore = 0;
};
Filled fillAndRecord(Connection &connection, const Progress &progress);

// Removes stored rows that are no triple of their row, and second copies,
// then adds what is missing, in one transaction. Returns the rows
// removed and added.
struct Repaired
{
    qint64 removed = 0;
    qint64 added = 0;
};
Repaired repair(Connection &connection, const Progress &progress);

// What check says of the index.
QList<Finding> findings(Connection &connection);

} // namespace ShortTextPairs

} // namespace Admin
