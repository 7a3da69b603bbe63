#pragma once

#include <QFont>
#include <QString>

#include <optional>

class QWidget;

// What a help entry asks of the help viewer.
struct HelpRequest
{
    enum class Command { Contents, Index, Topic };
    QString file;     // the compiled help file (path as the window gives it)
    Command command = Command::Contents;
    QString topic;    // for Command::Topic
    bool operator==(const HelpRequest &) const = default;
};

// Everything a window needs from the desktop that would block a test or reach
// outside the process. Windows call Desktop::instance(); tests install a
// scripted implementation that records and answers.
class Desktop
{
public:
    virtual ~Desktop() = default;

    // A modal box with a fixed text and one OK button, captioned with the title.
    virtual void showMessage(QWidget *parent, const QString &text) = 0;
    // The default error report.
    virtual void showError(QWidget *parent, const QString &text) = 0;

    // An empty result means the user cancelled.
    virtual QString getOpenFileName(QWidget *parent, const QString &caption,
                                    const QString &filter) = 0;
    virtual QString getSaveFileName(QWidget *parent, const QString &caption,
                                    const QString &proposedName, const QString &filter) = 0;
    virtual std::optional<QFont> getFont(QWidget *parent, const QFont &initial) = 0;

    // Opens a file with the application associated with its type.
    virtual bool openWithAssociatedApplication(QWidget *parent, const QString &path) = 0;

    virtual void showHelp(QWidget *parent, const HelpRequest &request) = 0;

    static Desktop &instance();
    // Takes no ownership; nullptr restores the real desktop.
    static void setInstance(Desktop *desktop);
};
