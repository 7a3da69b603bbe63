/*
 * Opens the scan window and remembers it, so a second request raises the existing window instead
 * of building another. The factory is consulted only when a window is built, so setting one leaves
 * an open window's scanner alone.
 */
#include "scan/ScanWindows.h"

#include "app/Session.h"
#include "data/scan/SaneScanner.h"
#include "dbwidgets/WindowFrame.h"
#include "scan/TScanForm.h"

#include <QPointer>

namespace {

std::function<std::unique_ptr<Scanner>()> &factory()
{
    static std::function<std::unique_ptr<Scanner>()> made;
    return made;
}

QPointer<TScanForm> &openWindow()
{
    // The form deletes itself on close; QPointer then turns null, and the next request builds a
    // new one.
    static QPointer<TScanForm> window;
    return window;
}

} // namespace

void setScannerFactory(std::function<std::unique_ptr<Scanner>()> made) { factory() = std::move(made); }

TScanForm *openScanWindow(Session &session)
{
    if (TScanForm *open = openWindow()) {
        WindowFrame::showInFront(open);
        return open;
    }
    std::unique_ptr<Scanner> scanner = factory() ? factory()() : std::make_unique<SaneScanner>();
    auto *form = new TScanForm(session, std::move(scanner), session.mainWindow());
    openWindow() = form;
    WindowFrame::centreOnWindow(form, session.mainWindow());
    WindowFrame::showInFront(form);
    return form;
}
