#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

// A reader of the connection settings file. Unlike QSettings it keeps file
// order, matches section names without regard to case and takes values as
// they stand (no escapes, no lists). A byte-order mark gives the encoding;
// without one the file is UTF-8 when valid, else code page 932.
class IniFile
{
public:
    using Line = QPair<QString, QString>; // key, value

    static IniFile parse(const QByteArray &content);
    // Throws FileError naming the path when the file cannot be read.
    static IniFile load(const QString &path);

    // The lines of the first section of that name, in file order. A line
    // without "=" is left out.
    QList<Line> section(const QString &name) const;

private:
    struct Section
    {
        QString name;
        QList<Line> lines;
    };
    QList<Section> m_sections;
};
