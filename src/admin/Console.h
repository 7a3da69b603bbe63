#pragma once

#include <QString>
#include <QStringList>

// Where the administration commands speak: standard output for what they
// found and did, standard error for errors and the progress line. Japanese
// or English after the locale. Tests capture both.
class Console
{
public:
    // Japanese when LC_ALL, LC_MESSAGES or LANG (the first that is set)
    // starts with "ja"; the progress line only on a terminal.
    static Console forProcess();
    // Captures everything; no progress line.
    static Console capturing(bool japanese);

    bool japanese() const { return m_japanese; }
    bool terminal() const { return m_terminal; }
    QString text(const QString &ja, const QString &en) const { return m_japanese ? ja : en; }

    void say(const QString &line);
    void say(const QString &ja, const QString &en) { say(text(ja, en)); }
    void error(const QString &line);
    void error(const QString &ja, const QString &en) { error(text(ja, en)); }
    // Rewrites one line on the terminal; silent elsewhere.
    void progress(const QString &line);
    void endProgress();

    QString output() const { return m_out.join(QLatin1Char('\n')); }
    QString errors() const { return m_err.join(QLatin1Char('\n')); }

private:
    Console(bool japanese, bool terminal, bool capture);

    bool m_japanese = false;
    bool m_terminal = false;
    bool m_capture = false;
    bool m_progressShown = false;
    QStringList m_out;
    QStringList m_err;
};
