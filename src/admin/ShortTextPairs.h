#pragma once

#include "data/search/PairIndex.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class Connection;
namespace FirebirdClient {
class Transaction;
}

namespace Admin {

struct Finding;

// The pair index of the short texts (keywords, file names, note titles) in
// its packed form: key lists per gram (SHORT_TEXT_POSTINGS), fed from the
// log of changed rows (SHORT_TEXT_CHANGES) that the tables' triggers write.
// Its objects in schema.sql, whether a database has them, and whether the
// lists name every row that has a gram.
namespace ShortTextPairs {

// A table whose text the index cuts into grams. Only these names ever
// become part of a statement; the earlier forms' pair tables and their
// key columns are PairIndex's.
struct SourceTable
{
    PairIndex::Source source;
    const char *table;
    const char *key;
    const char *text;
    const char *olderTrigger; // the earlier forms' trigger on the table
    const char *ja;
    const char *en;
};
const QList<SourceTable> &sourceTables();

// The CREATE statements of the packed form's tables, index, TEXT_PAIRS and
// triggers, in the order of schema.sql.
QStringList schemaStatements();

// Whether the database's character set cuts pairs of characters (NONE and
// OCTETS would cut bytes; the searches do not use the index there).
bool characterSetFits(Connection &connection);

// Columns of the database too wide for TEXT_PAIRS's parameter: a longer
// text would make the lists' drain refuse the row.
QStringList tooWideColumns(Connection &connection);

// FUMIKURA_PROPERTIES's SHORT_TEXT_INDEX, empty without one.
QString record(Connection &connection);
// It says POSTINGS: the index is complete in its current form (TRIPLES
// and PAIRS were earlier forms).
bool recorded(Connection &connection);

struct SourceCounts
{
    QString ja;
    QString en;
    qint64 rows = 0;    // texts of the source
    qint64 missing = 0; // (gram, key) of a text its lists lack, the key not logged
    qint64 logged = 0;  // changes waiting in the log
};
// Each source compared in one consistent view of the database: its lists
// read into memory, then its rows streamed with their grams.
QList<SourceCounts> compare(Connection &connection);

// Logs every row of the three sources in `transaction`. Returns the rows.
qint64 logEveryRow(FirebirdClient::Transaction &transaction);

// Logs every row of the three sources and records SHORT_TEXT_INDEX =
// POSTINGS, in one transaction: from its commit on, the searches take the
// logged rows directly.
struct Logged
{
    qint64 rows = 0;
    // Write transactions of other attachments that began before it (so
    // perhaps before the triggers) and were still open: rows they commit
    // later may be neither logged nor listed.
    qint64 openBefore = 0;
};
Logged logAndRecord(Connection &connection);

// Moves the whole log into the lists; progress(moved, total), total being
// what the log held at the start. An update conflict (a workstation moving
// the same changes) ends it early: the rest stays logged, which the
// searches read directly. Returns the changes moved.
using Progress = std::function<void(qint64 moved, qint64 total)>;
qint64 drainLog(Connection &connection, const Progress &progress);

// Writes the index again from the rows: lists and log emptied and every
// row logged in one transaction, then the log drained. Returns the rows
// logged.
qint64 rewrite(Connection &connection, const Progress &progress);

// What check says of the index.
QList<Finding> findings(Connection &connection);

} // namespace ShortTextPairs

} // namespace Admin
