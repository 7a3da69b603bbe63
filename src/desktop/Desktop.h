#pragma once

#include <QFont>
#include <QString>

#include <functional>
#include <memory>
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

// The progress of long work on one file, shown while the object lives.
class ProgressDialog
{
public:
    virtual ~ProgressDialog() = default;
    // Bytes done so far; false once the user pressed cancel.
    virtual bool advance(qint64 done) = 0;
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
    // A modal question with the buttons "はい" and "いいえ", captioned with
    // the title; true for "はい". Closing the box answers "いいえ".
    virtual bool askYesNo(QWidget *parent, const QString &text) = 0;
    // The default error report.
    virtual void showError(QWidget *parent, const QString &text) = 0;

    // Whether the save dialog asks before a chosen file that exists is
    // replaced; Replace where the writer replaces it whole and atomically.
    enum class Overwrite { Ask, Replace };

    // An empty result means the user cancelled.
    virtual QString getOpenFileName(QWidget *parent, const QString &caption,
                                    const QString &filter) = 0;
    virtual QString getSaveFileName(QWidget *parent, const QString &caption, const QString &proposedName,
                                    const QString &filter, Overwrite overwrite) = 0;
    virtual std::optional<QFont> getFont(QWidget *parent, const QFont &initial) = 0;

    // Hands a file to the application associated with its type and returns
    // at once; answered hears the desktop's answer (true: opened) whenever
    // it comes.
    virtual void openWithAssociatedApplication(QWidget *parent, const QString &path,
                                               std::function<void(bool opened)> answered) = 0;

    // Shows the progress of work on a file of total bytes: label (which file,
    // what is done), bytes done and a cancel button.
    virtual std::unique_ptr<ProgressDialog> startProgress(QWidget *parent, const QString &label,
                                                          qint64 total) = 0;

    virtual void showHelp(QWidget *parent, const HelpRequest &request) = 0;

    static Desktop &instance();
    // Takes no ownership; nullptr restores the real desktop.
    static void setInstance(Desktop *desktop);
};
