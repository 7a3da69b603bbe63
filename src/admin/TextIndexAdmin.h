#pragma once

#include <QList>
#include <QStringList>

class Connection;
class Console;

namespace Admin {

struct Finding;

// The statements of schema.sql that make the text index (table, index,
// procedures, triggers), in their order.
QStringList textIndexSchemaStatements();

// Why the index cannot be kept on this database (a column in another
// character set or collation than the database's, too wide, missing), or
// an empty text.
QString textIndexObstacle(Connection &connection);

// upgrade's part: adds what the database lacks of the index and of the
// search indexes (REGISTERED_DATE, USER_NAME, the IDs), fills the index
// from the rows, then records it (TEXT_INDEX = GRAMS). Returns whether it
// changed anything.
bool upgradeTextIndex(Connection &connection, Console &console);

// check's part: whether the index is kept and holds exactly the pairs of
// every row.
QList<Finding> checkTextIndex(Connection &connection);

} // namespace Admin
