#pragma once

#include <QStringList>

class Connection;
class Console;

namespace Admin {

struct Location;

// "extract": reads the text of every stored document that has none yet (or
// is marked waiting; with retryFailed also the failed ones) in the
// extraction child, stores it with its index batch by batch, so a run that
// is stopped goes on where it was, and at the end packs the index into one
// batch. Returns the exit status.
int extractContent(Connection &connection, const Location &location, bool retryFailed, Console &console);

struct Finding;
// What check says of content search: the tables, how many documents are
// read, waiting or failed, and whether OCR can be used.
QList<Finding> contentFindings(Connection &connection);

// The CREATE statements of the content tables in schema.sql, in order.
QStringList contentSchemaStatements();
// The CREATE statements of the table of file hashes, its index and trigger.
QStringList hashSchemaStatements();

} // namespace Admin
