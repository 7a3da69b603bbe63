#include "desktop/RealDesktop.h"

#include "desktop/AppInfo.h"
#include "desktop/HelpViewer.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QFontDialog>
#include <QMessageBox>
#include <QUrl>

namespace {

RealDesktop g_realDesktop;
Desktop *g_desktop = nullptr;

void box(QWidget *parent, QMessageBox::Icon icon, const QString &text)
{
    QMessageBox box(icon, applicationTitle(), text, QMessageBox::Ok, parent);
    box.exec();
}

} // namespace

Desktop &Desktop::instance()
{
    return g_desktop ? *g_desktop : g_realDesktop;
}

void Desktop::setInstance(Desktop *desktop)
{
    g_desktop = desktop;
}

void RealDesktop::showMessage(QWidget *parent, const QString &text)
{
    box(parent, QMessageBox::Information, text);
}

void RealDesktop::showError(QWidget *parent, const QString &text)
{
    box(parent, QMessageBox::Critical, text);
}

QString RealDesktop::getOpenFileName(QWidget *parent, const QString &caption, const QString &filter)
{
    return QFileDialog::getOpenFileName(parent, caption, QString(), filter);
}

QString RealDesktop::getSaveFileName(QWidget *parent, const QString &caption,
                                     const QString &proposedName, const QString &filter)
{
    return QFileDialog::getSaveFileName(parent, caption, proposedName, filter);
}

std::optional<QFont> RealDesktop::getFont(QWidget *parent, const QFont &initial)
{
    bool ok = false;
    const QFont font = QFontDialog::getFont(&ok, initial, parent);
    if (!ok)
        return std::nullopt;
    return font;
}

bool RealDesktop::openWithAssociatedApplication(QWidget *, const QString &path)
{
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

void RealDesktop::showHelp(QWidget *, const HelpRequest &request)
{
    HelpViewer::show(request);
}
