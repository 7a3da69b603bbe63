#include "connection/Statement.h"

#include "connection/Connection.h"
#include "connection/TextBlobs.h"
#include "desktop/AppError.h"

#include <QSqlError>
#include <QSqlQuery>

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

void Statement::clearSql()
{
    m_lines.clear();
}

void Statement::addLine(const QString &line)
{
    m_lines.append(line);
}

void Statement::setSql(const QString &sql)
{
    m_lines = QStringList{sql};
}

void Statement::open()
{
    close();
    m_connection.open();
    QSqlQuery query(m_connection.database());
    query.setForwardOnly(true);
    prepare(query);
    if (!query.exec())
        throw failure(query);
    const QSqlRecord record = query.record();
    for (int i = 0; i < record.count(); ++i)
        m_columns.append(record.fieldName(i).toUpper());
    while (query.next()) {
        QList<QVariant> row;
        row.reserve(record.count());
        for (int i = 0; i < record.count(); ++i)
            row.append(TextBlobs::decode(m_columns.at(i), query.value(i)));
        m_rows.append(std::move(row));
    }
    if (query.lastError().isValid())
        throw failure(query);
    query.finish();
    m_active = true;
}

int Statement::execute()
{
    close();
    m_connection.open();
    QSqlQuery query(m_connection.database());
    prepare(query);
    if (!query.exec())
        throw failure(query);
    const int affected = query.numRowsAffected();
    query.finish();
    return affected;
}

void Statement::prepare(QSqlQuery &query)
{
    try {
        m_params.prepareAndBind(query, sql());
    } catch (const DatabaseError &) {
        m_connection.noteError(query.lastError());
        throw;
    }
}

DatabaseError Statement::failure(const QSqlQuery &query)
{
    m_connection.noteError(query.lastError());
    return DatabaseError(query.lastError().text());
}

QVariant Statement::value(const QString &column) const
{
    const qsizetype index = m_columns.indexOf(column.toUpper());
    if (index < 0)
        throw DatabaseError(QStringLiteral("列 '%1' が見つかりません").arg(column));
    if (m_current >= m_rows.size())
        throw DatabaseError(QStringLiteral("現在の行がありません"));
    return m_rows.at(m_current).at(index);
}
