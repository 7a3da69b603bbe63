// Puts the scan window with the test scanner's pages, the OCR progress and
// the registration window after a scan on the screen and saves pictures of
// the whole screen: run under Xvfb with a window manager.
//   scan-screens FOLDER

#include "RegistrationFixture.h"
#include "ScanFixture.h"

#include "app/TMainForm.h"
#include "registration/TRegistrationForm.h"
#include "scan/TScanForm.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QListWidget>
#include <QProgressDialog>
#include <QPushButton>
#include <QScreen>

#include <cstdio>

namespace {

// Keeps the event loop turning for the whole time, so that windows paint and queued signals
// arrive; a plain sleep would freeze both.
void settle(int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
}

// Tests the condition before the clock, so a condition that already holds returns at once, even
// with a limit of zero.
bool waitFor(const std::function<bool()> &done, int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > ms)
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    return true;
}

// Waits half a second for painting and the window manager. Window 0 is the whole screen, so
// dialogs over the form are in the picture too.
void shoot(const QString &folder, const QString &name)
{
    settle(500);
    const QString path = QDir(folder).filePath(name);
    QApplication::primaryScreen()->grabWindow(0).save(path);
    std::printf("%s\n", qPrintable(path));
}

// The text must be one of the items: findText gives -1 for another, and that clears the choice.
void choose(QWidget *form, const char *name, const QString &text)
{
    auto *combo = child<QComboBox>(form, name);
    combo->setCurrentIndex(combo->findText(text));
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QString folder = app.arguments().value(1, QStringLiteral("/tmp/shots26b"));
    QDir().mkpath(folder);
    // Written before the scan window opens, because SANE reads its configuration when it starts.
    SaneTestBackend backend;
    LoggedOnApp session;

    trigger(session.main.get(), "Scan1");
    auto *form = session.main->findChild<TScanForm *>();
    auto *scan = child<QPushButton>(form, "ScanButton");
    // An enabled scan button is the sign used here for a scanner that is ready, and further down
    // for a scan that has ended.
    if (!waitFor([&] { return scan->isEnabled(); }, 20000))
        return 1;
    choose(form, "ResolutionCombo", QStringLiteral("150 dpi"));
    choose(form, "SourceCombo", QStringLiteral("フィーダー（ADF）"));
    choose(form, "ColourCombo", QStringLiteral("カラー"));
    scan->click();
    // Together with the wait in shoot, the picture is taken about 0.8 seconds into the scan.
    settle(300);
    shoot(folder, QStringLiteral("1-scanning.png"));
    if (!waitFor([&] { return scan->isEnabled(); }, 120000))
        return 1;
    auto *pages = child<QListWidget>(form, "PageList");
    // Three pages kept, the last moved to the front.
    while (pages->count() > 3) {
        // Removing from the end keeps the first three pages in their scanned order.
        pages->setCurrentRow(pages->count() - 1);
        click(form, "PageRemoveButton");
    }
    // Rows count from 0, so this is the third page; one press moves it up one row, giving 1, 3, 2.
    pages->setCurrentRow(2);
    click(form, "PageUpButton");
    shoot(folder, QStringLiteral("2-scan-window.png"));

    click(form, "SaveButton");
    // The slash in the label shows that a page count is there. The result is not used: after a
    // timeout the picture is taken all the same.
    waitFor(
        [&] {
            auto *progress = form->findChild<QProgressDialog *>(QStringLiteral("ScanProgress"));
            return progress && progress->labelText().contains(QLatin1Char('/'));
        },
        60000);
    shoot(folder, QStringLiteral("3-ocr-progress.png"));
    if (!waitFor([&] { return !session.registrationWindows().isEmpty(); }, 180000))
        return 1;
    shoot(folder, QStringLiteral("4-registration-after-scan.png"));
    std::printf("messages: %s\n", qPrintable(session.desktop.messages.join(QStringLiteral(" | "))));
    return 0;
}
