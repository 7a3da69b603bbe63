// Puts the intake folder window, with files it took in and set aside, and
// the question about a file stored already on the screen, and saves
// pictures of the whole screen: run under Xvfb with a window manager.
//   intake-folder-screens FOLDER

#include "RegistrationFixture.h"

#include "app/QtTexts.h"
#include "desktop/RealDesktop.h"
#include "app/TMainForm.h"
#include "desktop/Desktop.h"
#include "registration/TIntakeFolderForm.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTableWidget>
#include <QTimer>

#include <cstdio>

namespace {

// Waits while keeping the event loop going, so painting, timers and window manager replies are
// handled; a plain sleep would freeze the windows. The wait can run slightly over, by the length
// of the last pass.
void settle(int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
}

// Window 0 stands for the whole screen, so the picture also shows window frames and whatever else
// is in front. The folder must exist already, since saving does not create it.
void shoot(const QString &folder, const QString &name)
{
    const QString path = QDir(folder).filePath(name);
    QApplication::primaryScreen()->grabWindow(0).save(path);
    std::printf("%s\n", qPrintable(path));
}

void write(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
}

// The scripted desktop, but questions go to the real one.
class AskingDesktop : public Desktop
{
public:
    // The scripted desktop is only referred to and must outlive this object.
    explicit AskingDesktop(ScriptedDesktop &scripted)
        : m_scripted(scripted)
    {
    }
    void showMessage(QWidget *parent, const QString &text) override { m_scripted.showMessage(parent, text); }
    bool askYesNo(QWidget *parent, const QString &text) override
    {
        // Noted in the scripted desktop's list although the real one answers, so the count printed
        // at the end of main includes it.
        m_scripted.questions.append(text);
        return m_real.askYesNo(parent, text);
    }
    void showError(QWidget *parent, const QString &text) override { m_scripted.showError(parent, text); }
    QString getOpenFileName(QWidget *parent, const QString &caption, const QString &filter) override
    {
        return m_scripted.getOpenFileName(parent, caption, filter);
    }
    QString getSaveFileName(QWidget *parent, const QString &caption, const QString &proposedName, const QString &filter,
                            Overwrite overwrite) override
    {
        return m_scripted.getSaveFileName(parent, caption, proposedName, filter, overwrite);
    }
    std::optional<QFont> getFont(QWidget *parent, const QFont &initial) override
    {
        return m_scripted.getFont(parent, initial);
    }
    void openWithAssociatedApplication(QWidget *parent, const QString &path,
                                       std::function<void(bool opened)> answered) override
    {
        m_scripted.openWithAssociatedApplication(parent, path, std::move(answered));
    }
    std::unique_ptr<ProgressDialog> startProgress(QWidget *parent, const QString &label, qint64 total) override
    {
        return m_scripted.startProgress(parent, label, total);
    }
    void showHelp(QWidget *parent, const HelpRequest &request) override { m_scripted.showHelp(parent, request); }

private:
    ScriptedDesktop &m_scripted;
    RealDesktop m_real;
};

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    installJapaneseQtTexts(app);
    const QString shots = app.arguments().value(1, QStringLiteral("/tmp/shots26"));
    // Made before the first picture is taken; if the folder is there already this changes nothing.
    QDir().mkpath(shots);

    LoggedOnApp session;
    session.main->show();
    const QByteArray estimate("%PDF-1.4 estimate of the spring order");
    // Stored before: the folder's copy of it is set aside.
    session.intake(session.writeFile(QStringLiteral("見積書_春.pdf"), estimate));
    const QString watched = session.files.filePath(QStringLiteral("複合機"));
    QDir().mkpath(watched);

    trigger(session.main.get(), "IntakeFolder1");
    // Looked up only after the action has been triggered, which is what opens the window.
    auto *form = session.main->findChild<TIntakeFolderForm *>();
    child<QLineEdit>(form, "FolderEdit")->setText(watched);
    child<QPlainTextEdit>(form, "KeywordsEdit")->setPlainText(QStringLiteral("スキャン\n2026年12月"));
    click(form, "SaveButton");
    // The files arrive only after the folder setting has been saved, so the window meets them as
    // new arrivals.
    write(QDir(watched).filePath(QStringLiteral("請求書_001.pdf")), "%PDF-1.4 invoice one");
    write(QDir(watched).filePath(QStringLiteral("請求書_002.pdf")), "%PDF-1.4 invoice two");
    // Same bytes as the estimate stored above under another name, so the match is by content and
    // this is the file set aside.
    write(QDir(watched).filePath(QStringLiteral("scan_0003.pdf")), estimate);
    auto *grid = child<QTableWidget>(form, "TakenGrid");
    QElapsedTimer waited;
    waited.start();
    // Three files, three rows: two taken in and one set aside. After a minute the loop gives up
    // and the picture is taken with the rows that are there.
    while (grid->rowCount() < 3 && waited.elapsed() < 60000)
        settle(200);
    settle(500);
    // Brought to the front because the picture is of the screen, not of this window. The wait
    // after it gives the window manager time to act.
    form->raise();
    form->activateWindow();
    settle(500);
    shoot(shots, QStringLiteral("intake-folder-window.png"));

    // "文書登録" of the same file again: the question as the real desktop
    // shows it (the file dialog stays scripted).
    form->close();
    settle(300);
    // Set before the button is pressed, because the question holds up pressRegister until it is
    // answered. The timer fires while the box is open, takes the picture and then answers "No",
    // which lets the call return.
    QTimer::singleShot(1500, [&] {
        shoot(shots, QStringLiteral("duplicate-question.png"));
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget()))
            box->done(QMessageBox::No);
    });
    AskingDesktop asking(session.desktop);
    // Replaces the desktop for this one step. The file name still comes from the script, while the
    // question becomes a real message box.
    Desktop::setInstance(&asking);
    session.pressRegister(session.writeFile(QStringLiteral("見積書_春_コピー.pdf"), estimate));
    std::printf("questions asked: %lld, documents: %d\n", qlonglong(session.desktop.questions.size()),
                session.count(QStringLiteral("select count(*) from DOCUMENTS")));
    // Put back before main ends: asking is destroyed before session, and the main window must not
    // be closed with a desktop that is gone.
    Desktop::setInstance(&session.desktop);
    return 0;
}
