#pragma once

#include "desktop/Desktop.h"

#include <QList>
#include <QPointer>
#include <QWidget>
#include <QQueue>
#include <QStringList>

#include <functional>

// The desktop as tests see it: every message and error is recorded, every
// dialog is answered from a queue (an empty queue answers "cancel"),
// opening a file answers openResult. Installs itself for its lifetime.
class ScriptedDesktop : public Desktop
{
public:
    ScriptedDesktop();
    ~ScriptedDesktop() override;

    void showMessage(QWidget *parent, const QString &text) override;
    void showError(QWidget *parent, const QString &text) override;
    bool askYesNo(QWidget *parent, const QString &text) override;
    QString getOpenFileName(QWidget *parent, const QString &caption, const QString &filter) override;
    QString getSaveFileName(QWidget *parent, const QString &caption, const QString &proposedName, const QString &filter,
                            Overwrite overwrite) override;
    std::optional<QFont> getFont(QWidget *parent, const QFont &initial) override;
    void openWithAssociatedApplication(QWidget *parent, const QString &path,
                                       std::function<void(bool opened)> answered) override;
    std::unique_ptr<ProgressDialog> startProgress(QWidget *parent, const QString &label, qint64 total) override;
    void showHelp(QWidget *parent, const HelpRequest &request) override;

    void clear();

    // Recorded.
    QStringList messages;
    QList<QPointer<QWidget>> messageParents; // the window each message was shown over
    QStringList errors;
    QStringList questions;         // every yes/no question asked
    QStringList openFilters;       // the filter of each open dialog
    QStringList saveProposals;     // the proposed name of each save dialog
    QList<Overwrite> saveOverwrites; // and whether it would ask before replacing
    QStringList openedFiles;       // paths handed to the associated application
    QList<HelpRequest> helpRequests;
    QStringList progressLabels;    // the label of each progress dialog
    QList<qint64> progressTotals;  // and its total bytes
    QList<qint64> progressDone;    // the last bytes done it was told

    // Answers.
    QQueue<bool> questionAnswers; // an empty queue answers "いいえ"
    QQueue<QString> openAnswers;
    QQueue<QString> saveAnswers;
    QQueue<std::optional<QFont>> fontAnswers;
    bool openResult = true;
    // Held: opening a file answers nothing until answerOpen is called, as a
    // slow opener would.
    bool holdOpenAnswers = false;
    // Gives the oldest held opening its answer; false when none is held.
    bool answerOpen(bool opened);
    // The progress dialog answers "cancelled" once this many bytes are done
    // (never when negative).
    qint64 cancelProgressAt = -1;
    // Called at every report of a progress dialog, with the bytes done.
    std::function<void(qint64)> onProgress;

private:
    QQueue<std::function<void(bool)>> m_heldOpenAnswers;
};
