/*
 * Writes command output line by line as UTF-8, or gathers it in lists when capturing. The progress
 * line stays open on standard error without a newline, and m_progressShown remembers that. say and
 * error therefore close it first, so their text starts on a line of its own.
 */
#include "admin/Console.h"

#include <cstdio>

#include <unistd.h>

namespace {

bool japaneseLocale()
{
    // The order in which the C library decides the message language.
    for (const char *name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        // An empty variable counts as unset. LC_ALL=C with LANG=ja_JP.UTF-8 gives English, as the
        // first one set decides.
        const QByteArray value = qgetenv(name);
        if (!value.isEmpty())
            return value.startsWith("ja");
    }
    return false;
}

void write(FILE *stream, const QString &line)
{
    const QByteArray bytes = line.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    std::fputc('\n', stream);
    std::fflush(stream);
}

} // namespace

Console::Console(bool japanese, bool terminal, bool capture)
    : m_japanese(japanese)
    , m_terminal(terminal)
    , m_capture(capture)
{
}

Console Console::forProcess()
{
    return Console(japaneseLocale(), ::isatty(STDERR_FILENO) == 1, false);
}

Console Console::capturing(bool japanese)
{
    return Console(japanese, false, true);
}

void Console::say(const QString &line)
{
    endProgress();
    if (m_capture)
        m_out.append(line);
    else
        write(stdout, line);
}

void Console::error(const QString &line)
{
    endProgress();
    if (m_capture)
        m_err.append(line);
    else
        write(stderr, line);
}

void Console::progress(const QString &line)
{
    if (!m_terminal || m_capture)
        return;
    // Carriage return plus the terminal's erase-to-end sequence, so a shorter text leaves no
    // remains of a longer one.
    const QByteArray bytes = ("\r\033[K" + line).toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
    std::fflush(stderr);
    m_progressShown = true;
}

void Console::endProgress()
{
    if (!m_progressShown)
        return;
    std::fputc('\n', stderr);
    std::fflush(stderr);
    m_progressShown = false;
}
