#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>

class QSqlQuery;

// Named parameters (":Name") of a statement text, matched without regard to
// case. Qt's own named binding is case-sensitive, so the text is turned into
// positional markers here; a name used twice is bound twice.
struct PositionalSql
{
    QString text;        // with "?" for each parameter
    QStringList names;   // upper-cased, in order of occurrence
};

PositionalSql toPositional(const QString &sql);

class ParameterValues
{
public:
    void set(const QString &name, const QVariant &value) { m_values.insert(name.toUpper(), value); }
    bool contains(const QString &name) const { return m_values.contains(name.toUpper()); }
    QVariant value(const QString &name) const { return m_values.value(name.toUpper()); }
    void clear() { m_values.clear(); }

    // Prepares and binds; throws DatabaseError for a missing value or a
    // statement the database refuses.
    void prepareAndBind(QSqlQuery &query, const QString &sql) const;

private:
    QHash<QString, QVariant> m_values;
};
