#include "connection/Connection.h"

#include "desktop/AppError.h"

#include <QAtomicInt>
#include <QSqlError>

namespace {
QAtomicInt g_counter;
// Counts attachments found lost. One lost attachment means the server went
// away, so every attachment made before it is suspect too.
QAtomicInt g_lostCount;
}

Connection::Connection(const QString &namePrefix)
    : m_name(namePrefix + QLatin1Char('#') + QString::number(g_counter.fetchAndAddRelaxed(1) + 1))
{
    // The driver (and the Firebird client under it) loads at the first
    // open, not while the windows are being built: start-up stays short.
}

Connection::~Connection()
{
    if (!QSqlDatabase::contains(m_name))
        return;
    {
        QSqlDatabase db = QSqlDatabase::database(m_name, false);
        if (db.isOpen())
            db.close();
    }
    QSqlDatabase::removeDatabase(m_name);
}

void Connection::open()
{
    if (!QSqlDatabase::contains(m_name))
        QSqlDatabase::addDatabase(QStringLiteral("QIBASE"), m_name);
    QSqlDatabase db = QSqlDatabase::database(m_name, false);
    if (db.isOpen() && !m_lost && m_lostCountAtOpen == g_lostCount.loadRelaxed())
        return;
    if (db.isOpen())
        db.close(); // detaching a dead attachment only frees its handle
    m_lost = false;
    m_lostCountAtOpen = g_lostCount.loadRelaxed();
    if (!db.isValid())
        throw DatabaseError(QStringLiteral("Firebird のドライバ (QIBASE) が見つかりません"));
    db.setDatabaseName(m_params.value(QStringLiteral("Database")));
    db.setUserName(m_params.value(QStringLiteral("User_Name")));
    db.setPassword(m_params.value(QStringLiteral("Password")));
    QString options = QStringLiteral("ISC_DPB_LC_CTYPE=UTF8");
    const QString role = m_params.value(QStringLiteral("RoleName"));
    if (!role.isEmpty())
        options += QStringLiteral(";ISC_DPB_SQL_ROLE_NAME=") + role;
    db.setConnectOptions(options);
    if (!db.open())
        throw DatabaseError(db.lastError().text());
}

void Connection::noteError(const QSqlError &error)
{
    // SQLCODE -902: the client lost its attachment (connection or network
    // failure, server or database shut down) and every later statement on
    // it fails the same way.
    if (error.nativeErrorCode() == QLatin1String("-902")) {
        m_lost = true;
        g_lostCount.fetchAndAddRelaxed(1);
    }
}

void Connection::close()
{
    QSqlDatabase db = QSqlDatabase::database(m_name, false);
    if (db.isOpen())
        db.close();
    m_lost = false;
}

bool Connection::isOpen() const
{
    return QSqlDatabase::database(m_name, false).isOpen();
}

QSqlDatabase Connection::database() const
{
    return QSqlDatabase::database(m_name, false);
}
