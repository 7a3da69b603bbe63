#pragma once

#include "connection/Statement.h"
#include "core/AppError.h"

#include <QString>
#include <QVariant>

// A plain query for checking what a test left in the database, outside the
// program's windows: exec() a text, then step through its rows.
class CheckQuery
{
public:
    explicit CheckQuery(Connection &connection) : m_statement(connection) {}

    bool exec(const QString &sql)
    {
        m_statement.close();
        m_statement.setSql(sql);
        m_started = false;
        try {
            if (sql.trimmed().startsWith(QLatin1String("select"), Qt::CaseInsensitive))
                m_statement.open();
            else
                m_statement.execute();
        } catch (const AppError &error) {
            m_error = error.text();
            return false;
        }
        return true;
    }
    bool next()
    {
        if (!m_statement.isActive())
            return false;
        if (m_started)
            m_statement.next();
        else
            m_statement.first();
        m_started = true;
        return !m_statement.eof();
    }
    QVariant value(int column) const { return m_statement.value(column); }
    QString lastError() const { return m_error; }

private:
    Statement m_statement;
    bool m_started = false;
    QString m_error;
};
