#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>

// Named parameters (":Name") of a statement text, matched without regard to
// case. The client takes positional markers, so the text is turned into
// them here; a name used twice is bound twice.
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

private:
    QHash<QString, QVariant> m_values;
};
