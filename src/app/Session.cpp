/*
 * Fills a data set's connection parameters with the database path and credentials as they stand at
 * the call, and passes a log-off on to the function set for it.
 */
#include "app/Session.h"

#include "connection/ClientDataSet.h"
#include "connection/DatabaseSettings.h"

Session::Session(QWidget *mainWindow)
    : QObject(mainWindow)
    , m_mainWindow(mainWindow)
{
}

void Session::setDatasetConnectionParams(ClientDataSet &dataSet) const
{
    const DatabaseCredentials credentials = readDatabaseCredentials();
    ConnectionParams &params = dataSet.connectionParams();
    params.setValue(QStringLiteral("Database"), databasePath());
    params.setValue(QStringLiteral("drivername"), QStringLiteral("Firebird"));
    params.setValue(QStringLiteral("User_Name"), credentials.userName);
    params.setValue(QStringLiteral("Password"), credentials.password);
}

void Session::logOff()
{
    // With no function set, a log-off does nothing.
    if (m_logOff)
        m_logOff();
}
