/*
 * Runs a statement through FirebirdClient and holds a query's whole result in memory, with an
 * index as the current row. Closing drops the result but keeps the text and parameters, so the
 * statement can run again.
 */
#include "connection/Statement.h"

#include "connection/FirebirdClient.h"
#include "core/AppError.h"

Statement::Statement(Connection &connection)
    : m_connection(connection)
{
}

void Statement::close()
{
    m_active = false;
    m_rows.clear();
    m_columns.clear();
    m_current = 0;
}

void Statement::addLine(const QString &line)
{
    // The lines are joined without a separator, so each must bring its own blank or line break.
    m_lines.append(line);
}

void Statement::setSql(const QString &sql)
{
    m_lines = QStringList{sql};
}

void Statement::open()
{
    // Closed first, so a fetch that throws leaves no rows of the previous run behind.
    close();
    FirebirdClient::RowSet set = FirebirdClient::fetchAll(m_connection, sql(), m_params);
    m_columns = std::move(set.columns);
    m_rows = std::move(set.rows);
    m_active = true;
}

int Statement::execute()
{
    close();
    return FirebirdClient::executeChange(m_connection, sql(), m_params);
}

QVariant Statement::value(const QString &column) const
{
    const qsizetype index = m_columns.indexOf(column.toUpper());
    if (index < 0)
        throw DatabaseError(QStringLiteral("列 '%1' が見つかりません").arg(column));
    return value(int(index));
}

QVariant Statement::value(int column) const
{
    if (m_current >= m_rows.size())
        throw DatabaseError(QStringLiteral("現在の行がありません"));
    if (column < 0 || column >= m_columns.size())
        throw DatabaseError(QStringLiteral("列 %1 が見つかりません").arg(column));
    return m_rows.at(m_current).at(column);
}
