/*
 * Creates a registration window, under the main window when no owner is given. The number goes
 * into its field before the load, because the window's handlers later read it back from there.
 */
#include "registration/RegistrationWindows.h"

#include "app/Session.h"
#include "dbwidgets/WindowFrame.h"
#include "registration/TRegistrationForm.h"

TRegistrationForm *openRegistrationWindow(Session &session, QWidget *owner, int documentId,
                                          RegistrationMode mode, const QString &fileText)
{
    auto *form = new TRegistrationForm(session, owner ? owner : session.mainWindow());
    form->setDatasetConnectionParams();
    form->chooseEndButton(mode);
    form->setDocumentFields(documentId, fileText);
    WindowFrame::showInFront(form);
    form->openOnDocument(documentId);
    return form;
}
