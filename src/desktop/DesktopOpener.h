#pragma once

#include <QString>

#include <functional>

// Hands a file to the desktop's opener (xdg-open) and returns at once; the
// opener's answer arrives later, however late, so that a failure (no
// application for the file's type, one that will not start) is told to the
// user rather than written to a terminal, and the window stays usable
// meanwhile. An opener that runs the application in its own foreground
// (xdg-open does so outside the big desktops) answers when the application
// ends.
class DesktopOpener
{
public:
    explicit DesktopOpener(QString program = QStringLiteral("xdg-open"));

    // answered(true) once the opener has ended with success, answered(false)
    // when it failed, was killed or could not start. Called once, from the
    // event loop or, for an opener that cannot start, possibly before open
    // returns.
    void open(const QString &path, std::function<void(bool opened)> answered) const;

private:
    QString m_program;
};
