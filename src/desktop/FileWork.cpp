/*
 * Chooses once, at construction, between a progress dialog for a total of kProgressThreshold or
 * more and the busy cursor below it.
 */
#include "desktop/FileWork.h"

#include "desktop/BusyCursor.h"
#include "desktop/Desktop.h"

FileWork::FileWork(QWidget *parent, const QString &label, qint64 total)
{
    if (total >= kProgressThreshold)
        m_dialog = Desktop::instance().startProgress(parent, label, total);
    else
        m_busy = std::make_unique<BusyCursor>();
}

FileWork::~FileWork() = default;

ProgressReport FileWork::report()
{
    if (!m_dialog)
        return {};
    // Holds a bare pointer to the dialog, so the callback must not be called after this FileWork
    // is destroyed.
    return [dialog = m_dialog.get()](qint64 done) { return dialog->advance(done); };
}
