#include "connection/IniFile.h"

#include "desktop/AppError.h"

#include <QFile>
#include <QStringDecoder>

namespace {

QString decode(const QByteArray &content)
{
    if (content.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(content.mid(3));
    if (content.startsWith("\xFF\xFE") || content.startsWith("\xFE\xFF")) {
        const bool little = content.startsWith("\xFF\xFE");
        QStringDecoder decoder(little ? QStringConverter::Utf16LE : QStringConverter::Utf16BE);
        return decoder(content.mid(2));
    }
    return QString::fromUtf8(content);
}

} // namespace

IniFile IniFile::parse(const QByteArray &content)
{
    IniFile ini;
    Section *current = nullptr;
    const QString text = decode(content);
    for (QString line : text.split(QLatin1Char('\n'))) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')))
            continue;
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            ini.m_sections.append({line.mid(1, line.size() - 2).trimmed(), {}});
            current = &ini.m_sections.last();
            continue;
        }
        if (!current)
            continue;
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (equals < 0)
            current->lines.append({line, QString()});
        else
            current->lines.append({line.left(equals).trimmed(), line.mid(equals + 1).trimmed()});
    }
    return ini;
}

IniFile IniFile::load(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw FileError(file.errorString());
    return parse(file.readAll());
}

QList<IniFile::Line> IniFile::section(const QString &name) const
{
    for (const Section &section : m_sections) {
        if (section.name.compare(name, Qt::CaseInsensitive) == 0)
            return section.lines;
    }
    return {};
}

bool IniFile::hasSection(const QString &name) const
{
    for (const Section &section : m_sections) {
        if (section.name.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}
