/*
 * Stands in for the real desktop during tests, so that no dialog blocks them. Each call first
 * records what it was given in a public list, then takes its answer from the matching queue or
 * flag. A test fills the answers before it triggers the program and reads the records afterwards.
 * The constructor registers the object as the Desktop instance and the destructor sets that back
 * to null, so two of them must not overlap.
 */
#include "ScriptedDesktop.h"

ScriptedDesktop::ScriptedDesktop()
{
    Desktop::setInstance(this);
}

ScriptedDesktop::~ScriptedDesktop()
{
    Desktop::setInstance(nullptr);
}

void ScriptedDesktop::showMessage(QWidget *parent, const QString &text)
{
    messages.append(text);
    messageParents.append(parent);
}

bool ScriptedDesktop::askYesNo(QWidget *, const QString &text)
{
    questions.append(text);
    // The emptiness test comes first because dequeue() must not be called on an empty queue; with
    // no answer left the result is false.
    return !questionAnswers.isEmpty() && questionAnswers.dequeue();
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

QString ScriptedDesktop::getSaveFileName(QWidget *, const QString &, const QString &proposedName, const QString &,
                                         Overwrite overwrite)
{
    saveProposals.append(proposedName);
    saveOverwrites.append(overwrite);
    return saveAnswers.isEmpty() ? QString() : saveAnswers.dequeue();
}

std::optional<QFont> ScriptedDesktop::getFont(QWidget *, const QFont &)
{
    // A queued nullopt also means cancel, which allows a cancelled dialog between two answered
    // ones.
    return fontAnswers.isEmpty() ? std::nullopt : fontAnswers.dequeue();
}

void ScriptedDesktop::openWithAssociatedApplication(QWidget *, const QString &path,
                                                    std::function<void(bool opened)> answered)
{
    openedFiles.append(path);
    if (holdOpenAnswers)
        m_heldOpenAnswers.enqueue(std::move(answered));
    else
        answered(openResult);
}

bool ScriptedDesktop::answerOpen(bool opened)
{
    if (m_heldOpenAnswers.isEmpty())
        return false;
    // The callback leaves the queue before it runs, so an opening it starts itself is simply held
    // behind the others.
    m_heldOpenAnswers.dequeue()(opened);
    return true;
}

namespace {

// Reports into the desktop's progressDone at a fixed index, so the desktop must outlive it and
// clear() must not run while it is in use.
class ScriptedProgress : public ProgressDialog
{
public:
    ScriptedProgress(ScriptedDesktop &desktop, qsizetype index)
        : m_desktop(desktop)
        , m_index(index)
    {
    }
    bool advance(qint64 done) override
    {
        m_desktop.progressDone[m_index] = done;
        if (m_desktop.onProgress)
            m_desktop.onProgress(done);
        // With cancelProgressAt at 100, a report of 99 goes on and one of 100 cancels.
        return m_desktop.cancelProgressAt < 0 || done < m_desktop.cancelProgressAt;
    }

private:
    ScriptedDesktop &m_desktop;
    qsizetype m_index;
};

} // namespace

std::unique_ptr<ProgressDialog> ScriptedDesktop::startProgress(QWidget *, const QString &label, qint64 total)
{
    progressLabels.append(label);
    progressTotals.append(total);
    progressDone.append(0);
    // The entry appended just above is the last one, so its index is the size less one.
    return std::make_unique<ScriptedProgress>(*this, progressDone.size() - 1);
}

void ScriptedDesktop::showHelp(QWidget *, const HelpRequest &request)
{
    helpRequests.append(request);
}

// Empties the records only. Queued answers, held openings, openResult, cancelProgressAt and
// onProgress keep their values for the next step of a test.
void ScriptedDesktop::clear()
{
    messages.clear();
    messageParents.clear();
    errors.clear();
    questions.clear();
    openFilters.clear();
    saveProposals.clear();
    saveOverwrites.clear();
    openedFiles.clear();
    helpRequests.clear();
    progressLabels.clear();
    progressTotals.clear();
    progressDone.clear();
}
