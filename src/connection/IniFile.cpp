#include "connection/IniFile.h"

#include "connection/TextCodec.h"
#include "core/AppError.h"

#include <QFile>
#include <QStringDecoder>

#include <uchardet/uchardet.h>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Pairs of half-width katakana in code page 932 (a folder "ﾂｦ" is C2 A6)
// are valid UTF-8 of Latin letters, and uchardet calls such a short file
// UTF-8 too. A UTF-8 file here holds Japanese, three bytes a character:
// valid UTF-8 with such characters is UTF-8 unless the detector takes it
// for Shift_JIS; valid UTF-8 whose only other characters take two bytes is
// code page 932.
bool looksUtf8(const QByteArray &content, const QString &text)
{
    bool wide = false;
    bool twoByte = false;
    for (const QChar c : text) {
        if (c.unicode() >= 0x800)
            wide = true;
        else if (c.unicode() >= 0x80)
            twoByte = true;
    }
    if (!wide)
        return !twoByte; // ASCII reads alike either way
    QString verdict;
    uchardet_t detector = ::uchardet_new();
    if (::uchardet_handle_data(detector, content.constData(), size_t(content.size())) == 0) {
        ::uchardet_data_end(detector);
        verdict = QString::fromLatin1(::uchardet_get_charset(detector));
    }
    ::uchardet_delete(detector);
    return !verdict.startsWith(QLatin1String("SHIFT_JIS"), Qt::CaseInsensitive)
           && verdict.compare(QLatin1String("WINDOWS-31J"), Qt::CaseInsensitive) != 0
           && verdict.compare(QLatin1String("CP932"), Qt::CaseInsensitive) != 0;
}

QString decode(const QByteArray &content)
{
    if (content.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(content.mid(3));
    if (content.startsWith("\xFF\xFE") || content.startsWith("\xFE\xFF")) {
        const bool little = content.startsWith("\xFF\xFE");
        QStringDecoder decoder(little ? QStringConverter::Utf16LE : QStringConverter::Utf16BE);
        return decoder(content.mid(2));
    }
    // Without a mark: the code page of the Windows workstations that wrote
    // older files (932), unless the text is UTF-8 by every sign.
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    const QString text = utf8(content);
    if (!utf8.hasError() && looksUtf8(content, text))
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
    // Opened without waiting (a named pipe would block the open) and read
    // only when it is a regular file: a link to a pipe or a device must not
    // hang or flood the connect.
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        const int systemError = errno;
        throw FileError(QStringLiteral("接続設定ファイル '%1' を読めません。%2")
                            .arg(path, QString::fromLocal8Bit(std::strerror(systemError))),
                        systemError);
    }
    struct stat info;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        throw FileError(
            QStringLiteral("接続設定ファイル '%1' は通常のファイルではありません (名前付きパイプやデバイスなど)。"
                           "設定を書いたファイルを置いてください。")
                .arg(path));
    }
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        throw FileError(QStringLiteral("接続設定ファイル '%1' を読めません。%2").arg(path, file.errorString()));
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
