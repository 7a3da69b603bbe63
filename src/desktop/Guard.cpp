/*
 * Runs a handler and shows an exception derived from std::exception in an error box, with advice
 * added for an AppError; other thrown types pass through.
 */
#include "desktop/Guard.h"

#include "core/AppError.h"
#include "desktop/Desktop.h"
#include "desktop/ErrorReport.h"

#include <QApplication>

void runGuarded(QWidget *parent, const std::function<void()> &handler)
{
    try {
        handler();
    } catch (const AppError &error) {
        // Override cursors stack, so the loop removes each one left before the modal box appears.
        while (QApplication::overrideCursor())
            QApplication::restoreOverrideCursor();
        Desktop::instance().showError(parent, ErrorReport::text(error));
    } catch (const std::exception &error) {
        while (QApplication::overrideCursor())
            QApplication::restoreOverrideCursor();
        Desktop::instance().showError(parent, QString::fromLocal8Bit(error.what()));
    }
}
