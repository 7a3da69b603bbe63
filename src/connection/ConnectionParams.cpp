/*
 * Searches the lines from the front, so of two lines that append() gave the same name, the first
 * is the one read and replaced.
 */
#include "connection/ConnectionParams.h"

void ConnectionParams::setValue(const QString &name, const QString &value)
{
    for (auto &line : m_lines) {
        if (line.first.compare(name, Qt::CaseInsensitive) == 0) {
            line.second = value;
            return;
        }
    }
    m_lines.append({name, value});
}

QString ConnectionParams::value(const QString &name) const
{
    for (const auto &line : m_lines) {
        if (line.first.compare(name, Qt::CaseInsensitive) == 0)
            return line.second;
    }
    // Null when the name is absent; contains() tells that from a line with an empty value.
    return {};
}

bool ConnectionParams::contains(const QString &name) const
{
    for (const auto &line : m_lines) {
        if (line.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}
