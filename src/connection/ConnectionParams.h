#pragma once

#include <QList>
#include <QPair>
#include <QString>

// The parameter lines of a connection, "Name=Value", in order. Names match
// without regard to case; setting a name replaces its line or adds one.
class ConnectionParams
{
public:
    void clear() { m_lines.clear(); }
    void append(const QString &name, const QString &value) { m_lines.append({name, value}); }
    void setValue(const QString &name, const QString &value);
    QString value(const QString &name) const;
    bool contains(const QString &name) const;
    const QList<QPair<QString, QString>> &lines() const { return m_lines; }

private:
    QList<QPair<QString, QString>> m_lines;
};
