#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include "connection/SqlParameters.h"

class Connection;

// The statement object of the queries units: built for one statement,
// lines appended, parameters set by name, then open (a query) or execute
// (a change). Each change commits at once. A query's rows are fetched
// whole, so no transaction stays open behind it. Errors throw
// DatabaseError.
class Statement
{
public:
    explicit Statement(Connection &connection);

    void close();
    void addLine(const QString &line);
    void setSql(const QString &sql);
    QString sql() const { return m_lines.join(QString()); }

    void setParam(const QString &name, const QVariant &value) { m_params.set(name, value); }

    void open();      // SELECT: fetch all rows, first row current
    int execute();    // INSERT/UPDATE/DELETE: commit, return rows affected

    bool isActive() const { return m_active; }
    bool isEmpty() const { return m_rows.isEmpty(); }
    int recordCount() const { return int(m_rows.size()); }
    bool eof() const { return m_current >= m_rows.size(); }
    void first() { m_current = 0; }
    void next() { if (m_current < m_rows.size()) ++m_current; }
    // The current row's column by name, without regard to case, or by
    // position. Throws DatabaseError for an unknown column or no current row.
    QVariant value(const QString &column) const;
    QVariant value(int column) const;

private:
    Connection &m_connection;
    QStringList m_lines;
    ParameterValues m_params;
    bool m_active = false;
    QStringList m_columns;
    QList<QList<QVariant>> m_rows;
    qsizetype m_current = 0;
};
