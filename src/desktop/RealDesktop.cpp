/*
 * Carries out the windows' desktop requests with Qt's dialogs, the opener program and the help
 * viewer, and holds the switch between this real desktop and one set in its place. Windows reach
 * it through Desktop::instance(), which looks at the switch on every call. Long work gets a
 * progress object that redraws itself and handles events from inside the worker's own calls, so no
 * second thread is involved.
 */
#include "desktop/RealDesktop.h"

#include "desktop/AppInfo.h"
#include "desktop/DesktopOpener.h"
#include "desktop/HelpViewer.h"
#include "core/Paths.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QFontDialog>
#include <QLocale>
#include <QMessageBox>
#include <QProgressDialog>

namespace {

RealDesktop g_realDesktop;
// Null means the real desktop. The pointer is not owned, so whoever sets it must reset it before
// destroying the object.
Desktop *g_desktop = nullptr;

void box(QWidget *parent, QMessageBox::Icon icon, const QString &text)
{
    QMessageBox box(icon, applicationTitle(), text, QMessageBox::Ok, parent);
    box.exec();
}

// Counts 1024 * 1024 bytes to the megabyte, with one decimal: 1572864 bytes give "1.5 MB".
QString megabytes(qint64 bytes)
{
    return QLocale(QLocale::Japanese, QLocale::Japan).toString(double(bytes) / (1024.0 * 1024.0), 'f', 1)
           + QStringLiteral(" MB");
}

// Counts in thousandths of the total instead of bytes, because the dialog's range is an int and a
// large file's size may not fit one.
class RealProgress : public ProgressDialog
{
public:
    // A total of zero or less becomes 1, which keeps the divisions below from dividing by zero.
    RealProgress(QWidget *parent, const QString &label, qint64 total)
        : m_dialog(parent)
        , m_label(label)
        , m_total(std::max<qint64>(total, 1))
    {
        m_dialog.setWindowTitle(applicationTitle());
        m_dialog.setCancelButtonText(QStringLiteral("キャンセル"));
        m_dialog.setRange(0, 1000);
        // Without these two, reaching the maximum would reset and hide the dialog while the work
        // may still be finishing.
        m_dialog.setAutoClose(false);
        m_dialog.setAutoReset(false);
        // Nothing else may use the connection while a file is on its way.
        m_dialog.setWindowModality(Qt::ApplicationModal);
        // Shown at once, not after Qt's default delay.
        m_dialog.setMinimumDuration(0);
        m_dialog.setMinimumWidth(420);
        show(0);
    }

    bool advance(qint64 done) override
    {
        // With 5 MB done of 20 MB this is 250. A count beyond the total is held at 1000.
        const int permille = int(std::min<qint64>(done, m_total) * 1000 / m_total);
        // Label and bar are redrawn only when the thousandth changes, however often the worker
        // reports.
        if (permille != m_dialog.value())
            show(done);
        // The worker holds the event loop, so a press of cancel is noticed only if events are
        // handled here.
        QCoreApplication::processEvents();
        return !m_dialog.wasCanceled();
    }

private:
    void show(qint64 done)
    {
        m_dialog.setLabelText(QStringLiteral("%1\n%2 / %3").arg(m_label, megabytes(done), megabytes(m_total)));
        m_dialog.setValue(int(std::min<qint64>(done, m_total) * 1000 / m_total));
    }

    QProgressDialog m_dialog;
    QString m_label;
    qint64 m_total;
};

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

bool RealDesktop::askYesNo(QWidget *parent, const QString &text)
{
    QMessageBox box(QMessageBox::Question, applicationTitle(), text, QMessageBox::Yes | QMessageBox::No, parent);
    // Pressing Enter without choosing answers no.
    box.setDefaultButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

void RealDesktop::showError(QWidget *parent, const QString &text)
{
    box(parent, QMessageBox::Critical, text);
}

QString RealDesktop::getOpenFileName(QWidget *parent, const QString &caption, const QString &filter)
{
    return QFileDialog::getOpenFileName(parent, caption, Paths::dialogStartFolder(), filter);
}

QString RealDesktop::getSaveFileName(QWidget *parent, const QString &caption, const QString &proposedName,
                                     const QString &filter, Overwrite overwrite)
{
    // Without this option Qt asks before an existing file is chosen.
    const QFileDialog::Options options =
        overwrite == Overwrite::Replace ? QFileDialog::DontConfirmOverwrite : QFileDialog::Options();
    return QFileDialog::getSaveFileName(parent, caption, Paths::saveDialogStart(proposedName), filter, nullptr,
                                        options);
}

std::optional<QFont> RealDesktop::getFont(QWidget *parent, const QFont &initial)
{
    bool ok = false;
    const QFont font = QFontDialog::getFont(&ok, initial, parent);
    // Tells a cancelled dialog apart from an unchanged font, as getFont returns the initial font
    // on cancel.
    if (!ok)
        return std::nullopt;
    return font;
}

void RealDesktop::openWithAssociatedApplication(QWidget *, const QString &path,
                                                std::function<void(bool opened)> answered)
{
    DesktopOpener().open(path, std::move(answered));
}

std::unique_ptr<ProgressDialog> RealDesktop::startProgress(QWidget *parent, const QString &label, qint64 total)
{
    return std::make_unique<RealProgress>(parent, label, total);
}

void RealDesktop::showHelp(QWidget *, const HelpRequest &request)
{
    HelpViewer::show(request);
}
