#include "ScriptedDesktop.h"

ScriptedDesktop::ScriptedDesktop()
{
    Desktop::setInstance(this);
}

ScriptedDesktop::~ScriptedDesktop()
{
    Desktop::setInstance(nullptr);
}

void ScriptedDesktop::showMessage(QWidget *, const QString &text)
{
    messages.append(text);
}

void ScriptedDesktop::showError(QWidget *, const QString &text)
{
    errors.append(text);
}

QString ScriptedDesktop::getOpenFileName(QWidget *, const QString &, const QString &filter)
{
    openFilters.append(filter);
    return openAnswers.isEmpty() ? QString() : openAnswers.dequeue();
}

QString ScriptedDesktop::getSaveFileName(QWidget *, const QString &, const QString &proposedName,
                                         const QString &)
{
    saveProposals.append(proposedName);
    return saveAnswers.isEmpty() ? QString() : saveAnswers.dequeue();
}

std::optional<QFont> ScriptedDesktop::getFont(QWidget *, const QFont &)
{
    return fontAnswers.isEmpty() ? std::nullopt : fontAnswers.dequeue();
}

bool ScriptedDesktop::openWithAssociatedApplication(QWidget *, const QString &path)
{
    openedFiles.append(path);
    return openResult;
}

void ScriptedDesktop::showHelp(QWidget *, const HelpRequest &request)
{
    helpRequests.append(request);
}

void ScriptedDesktop::clear()
{
    messages.clear();
    errors.clear();
    openFilters.clear();
    saveProposals.clear();
    openedFiles.clear();
    helpRequests.clear();
}
