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
// stored pairs compare with the pairs of the rows.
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

// FUMIKURA_PROPERTIES says SHORT_TEXT_INDEX = PAIRS.
bool recorded(Connection &connection);

struct TableCounts
{
    QString ja;
    QString en;
    qint64 rows = 0;    // stored pair rows
    qint64 missing = 0; // pairs of the rows that are not stored
    qint64 stray = 0;   // stored rows that are no pair of their row (or twice)
};
// Each table compared in one consistent view of the database.
QList<TableCounts> compare(Connection &connection);

using Progress = std::function<void(const QString &ja, const QString &en)>;

// Adds the pairs of every row that lacks them, table by table in key
// ranges, in one transaction that then records SHORT_TEXT_INDEX = PAIRS.
// Rows whose triggers wrote their pairs already keep them as they are.
struct Filled
{
    qint64 added = 0; // pair rows
    // Write transactions of other attachments that began before the fill
    // (so perhaps before the triggers) and were still open when it began:
    // rows they commit later may lack their pairs.
    qint64 openBefore = 0;
};
Filled fillAndRecord(Connection &connection, const Progress &progress);

// Removes stored pairs that are no pair of their row, and second copies,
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
