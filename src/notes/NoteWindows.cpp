#include "notes/NoteWindows.h"

#include "connection/ClientDataSet.h"
#include "app/Session.h"
#include "notes/TMemoRegistrationForm.h"
#include "notes/TMemoSearchForm.h"

#include <QPointer>
#include <QScopeGuard>

// Each opening makes a new window, owned by the main window, and frees it
// when its modal display ends, also when an error escapes from it.

void openMemoRegistration(Session &session)
{
    QPointer<TMemoRegistrationForm> form = new TMemoRegistrationForm(session, session.mainWindow());
    const auto freeForm = qScopeGuard([&form] { delete form; });
    form->exec();
}

void openMemoSearch(Session &session)
{
    QPointer<TMemoSearchForm> form = new TMemoSearchForm(session, session.mainWindow());
    const auto freeForm = qScopeGuard([&form] { delete form; });
    for (ClientDataSet *dataSet : form->dataSets())
        session.setDatasetConnectionParams(*dataSet);
    form->exec();
}
