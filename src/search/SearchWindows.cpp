#include "search/SearchWindows.h"

#include "app/Session.h"
#include "search/TSearchForm.h"

void openSearchWindow(Session &session)
{
    // Freed when it closes, also when an error escapes its display; the
    // registration windows it opened go with it.
    const std::unique_ptr<TSearchForm> form = TSearchForm::create(session, session.mainWindow());
    form->exec();
}
