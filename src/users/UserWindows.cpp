#include "users/UserWindows.h"

#include "connection/ClientDataSet.h"
#include "app/Session.h"
#include "users/TLogOnForm.h"
#include "users/TUserRegistryForm.h"

#include <QPointer>

#include <memory>

void openLogOnWindow(Session &session)
{
    QPointer<TLogOnForm> form = new TLogOnForm(session, session.mainWindow());
    session.setDatasetConnectionParams(form->SimpleDataSet1());
    form->exec();
    // "キャンセル" frees the window; after a log-on it stays hidden until
    // shut-down, and its close box only hides it.
    if (form && form->wasCancelled())
        delete form.data();
}

void openUserRegistry(Session &session)
{
    const std::unique_ptr<TUserRegistryForm> form =
        std::make_unique<TUserRegistryForm>(session, session.mainWindow());
    form->QUserList().close();
    form->QUserList().open();
    form->exec();
}
