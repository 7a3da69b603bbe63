/*
 * Keeps at most one folder watcher per session and one settings window per main window. Neither is
 * stored in a variable: both are found again as child objects of their owner.
 */
#include "registration/IntakeFolderWindows.h"

#include "app/Session.h"
#include "data/intakefolder/IntakeFolderWatcher.h"
#include "dbwidgets/WindowFrame.h"
#include "desktop/Desktop.h"
#include "registration/TIntakeFolderForm.h"

namespace {

IntakeFolderWatcher *currentWatcher(Session &session)
{
    return session.findChild<IntakeFolderWatcher *>(QString(), Qt::FindDirectChildrenOnly);
}

} // namespace

void watchIntakeFolderAfterLogOn(Session &session)
{
    QObject::connect(&session, &Session::loggedOn, &session, [&session] { restartIntakeFolderWatcher(session); });
}

void restartIntakeFolderWatcher(Session &session)
{
    // The old watcher goes before the new one is made, so two never watch at once. It goes even
    // when no folder is set or nobody is logged on, which is how watching stops.
    delete currentWatcher(session);
    const IntakeFolderSettings settings = IntakeFolderSettings::read();
    if (settings.folder.isEmpty() || session.userName().isEmpty())
        return;
    auto *watcher = new IntakeFolderWatcher(session.mainConnection().params(), settings, session.userName(), &session);
    // An open window lists what comes in.
    QObject::connect(watcher, &IntakeFolderWatcher::taken, &session, [&session] {
        // Looked up at each signal, as the window may have been opened or closed since.
        if (auto *form = session.mainWindow()->findChild<TIntakeFolderForm *>())
            form->refreshList();
    });
}

void openIntakeFolderWindow(Session &session)
{
    QWidget *main = session.mainWindow();
    if (session.userName().isEmpty()) {
        Desktop::instance().showMessage(main, QStringLiteral("取り込みフォルダはログインしてから設定してください。"));
        return;
    }
    auto *form = main->findChild<TIntakeFolderForm *>();
    if (!form)
        form = new TIntakeFolderForm(session, main);
    WindowFrame::showInFront(form);
}
