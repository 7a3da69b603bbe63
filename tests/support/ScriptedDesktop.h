#pragma once

#include "desktop/Desktop.h"

#include <QList>
#include <QQueue>
#include <QStringList>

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
    QString getOpenFileName(QWidget *parent, const QString &caption, const QString &filter) override;
    QString getSaveFileName(QWidget *parent, const QString &caption, const QString &proposedName,
                            const QString &filter) override;
    std::optional<QFont> getFont(QWidget *parent, const QFont &initial) override;
    bool openWithAssociatedApplication(QWidget *parent, const QString &path) override;
    void showHelp(QWidget *parent, const HelpRequest &request) override;

    void clear();

    // Recorded.
    QStringList messages;
    QStringList errors;
    QStringList openFilters;       // the filter of each open dialog
    QStringList saveProposals;     // the proposed name of each save dialog
    QStringList openedFiles;       // paths handed to the associated application
    QList<HelpRequest> helpRequests;

    // Answers.
    QQueue<QString> openAnswers;
    QQueue<QString> saveAnswers;
    QQueue<std::optional<QFont>> fontAnswers;
    bool openResult = true;
};
