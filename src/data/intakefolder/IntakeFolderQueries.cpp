/*
 * Finds a document by exact path; min(ID) returns one row even when nothing matches, and its null
 * reads as 0, the value for none.
 */
#include "data/intakefolder/IntakeFolderQueries.h"

#include "connection/FirebirdClient.h"

namespace IntakeFolderQueries {

int documentFromPath(Connection &connection, const QString &path)
{
    ParameterValues params;
    params.set(QStringLiteral("ADDRESS_OF_FILE"), path);
    const auto rows = FirebirdClient::fetchAll(
        connection, QStringLiteral("select min(ID) from DOCUMENTS where ADDRESS_OF_FILE = :ADDRESS_OF_FILE"), params);
    return rows.rows.value(0).value(0).toInt();
}

} // namespace IntakeFolderQueries
