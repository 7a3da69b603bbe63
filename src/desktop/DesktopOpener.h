#pragma once

#include <QString>

// Hands a file to the desktop's opener (xdg-open) and waits for its answer,
// so that a failure (no application for the file's type, one that will not
// start) is told to the user rather than written to a terminal. An opener
// still running after the wait has started the application in its own
// foreground (xdg-open does so outside the big desktops): that counts as
// opened, and it is left to run.
class DesktopOpener
{
public:
    explicit DesktopOpener(QString program = QStringLiteral("xdg-open"), int answerWaitMs = 5000);

    bool open(const QString &path) const;

private:
    QString m_program;
    int m_answerWaitMs;
};
