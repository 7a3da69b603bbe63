#pragma once

#include <QString>

class Connection;

// The statements of the watched intake folder.
namespace IntakeFolderQueries {

// The document stored from exactly this path (a claimed file's own path,
// unique to one claim); 0 when none.
int documentFromPath(Connection &connection, const QString &path);

} // namespace IntakeFolderQueries
