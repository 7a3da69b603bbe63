#pragma once

#include "connection/Connection.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

class ClientDataSet;

// The state of the running application that every window reads at the
// moment it needs it: the main window's database path and logged-on user,
// the main connection, and references to the windows others reach into.
// The main window owns it; every window gets it from its opener, so no
// global is needed.
class Session : public QObject
{
    Q_OBJECT

public:
    explicit Session(QWidget *mainWindow);

    QWidget *mainWindow() const { return m_mainWindow; }
    Connection &mainConnection() { return m_mainConnection; }

    // Read from the main window's fields at call time.
    void setDatabasePathSource(std::function<QString()> source) { m_databasePath = std::move(source); }
    void setUserNameSource(std::function<QString()> source) { m_userName = std::move(source); }
    QString databasePath() const { return m_databasePath ? m_databasePath() : QString(); }
    QString userName() const { return m_userName ? m_userName() : QString(); }

    // "Database" = the database path now, "drivername", and the database
    // user name and password settings, in this order.
    void setDatasetConnectionParams(ClientDataSet &dataSet) const;

    // The log-on window that stays hidden after a successful log-on, and the
    // log-off it performs at shut-down (throws on failure).
    QWidget *logOnForm() const { return m_logOnForm; }
    void setLogOnForm(QWidget *form) { m_logOnForm = form; }
    void setLogOff(std::function<void()> logOff) { m_logOff = std::move(logOff); }
    void logOff();

    // The open document search window, if any.
    QWidget *searchForm() const { return m_searchForm; }
    void setSearchForm(QWidget *form) { m_searchForm = form; }

    // Log-on tells the main window to move to "logged on".
    void notifyLoggedOn(const QString &userName) { emit loggedOn(userName); }
    // A registration window changed a document's keywords: an open search
    // window re-reads its keyword list.
    void notifyKeywordsChanged() { emit documentKeywordsChanged(); }

signals:
    void loggedOn(const QString &userName);
    void documentKeywordsChanged();

private:
    QWidget *m_mainWindow;
    Connection m_mainConnection;
    std::function<QString()> m_databasePath;
    std::function<QString()> m_userName;
    QPointer<QWidget> m_logOnForm;
    QPointer<QWidget> m_searchForm;
    std::function<void()> m_logOff;
};
