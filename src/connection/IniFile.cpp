#include "connection/IniFile.h"

#include "connection/TextCodec.h"
#include "core/AppError.h"

#include <QFile>
#include <QStringDecoder>

#include <cerrno>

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
    // Without a mark: UTF-8 when the bytes are valid UTF-8, else the code
    // page of the Windows workstations that wrote older files (932).
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    const QString text = utf8(content);
    if (!utf8.hasError())
        return text;
    return TextCodec(TextCodec::Kind::Cp932).decode(content);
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
            continue; // a key without "=" is no setting
        current->lines.append({line.left(equals).trimmed(), line.mid(equals + 1).trimmed()});
    }
    return ini;
}

IniFile IniFile::load(const QString &path)
{
    QFile file(path);
    errno = 0;
    if (!file.open(QIODevice::ReadOnly)) {
        const int systemError = errno;
        throw FileError(QStringLiteral("接続設定ファイル '%1' を読めません。%2").arg(path, file.errorString()),
                        systemError);
    }
    const QByteArray content = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw FileError(QStringLiteral("接続設定ファイル '%1' を読めません。%2").arg(path, file.errorString()));
    return parse(content);
}

QList<IniFile::Line> IniFile::section(const QString &name) const
{
    for (const Section &section : m_sections) {
        if (section.name.compare(name, Qt::CaseInsensitive) == 0)
            return section.lines;
    }
    return {};
}
