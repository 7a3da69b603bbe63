/*
 * Runs the main window as a sequence of states: connecting fills in the database path and enables
 * log-on, and logging on enables the document and note commands. The path and user name live in
 * two of its fields, which the Session reads through callbacks whenever another window asks. Most
 * commands just open another window with that Session. Log-on reports back through the Session's
 * loggedOn signal, and both quit commands end in shutDown(), the one route by which the window
 * lets itself be closed.
 */
#include "app/TMainForm.h"
#include "ui_TMainForm.h"

#include "app/FirstStart.h"
#include "app/TVersionForm.h"

#include "connection/Connection.h"
#include "connection/IniFile.h"
#include "content/BackgroundExtraction.h"
#include "data/search/ShortTextIndexing.h"
#include "app/Session.h"
#include "core/AppError.h"
#include "desktop/Desktop.h"
#include "desktop/Guard.h"
#include "dbwidgets/WindowFrame.h"
#include "desktop/Help.h"
#include "core/Paths.h"
#include "notes/NoteWindows.h"
#include "registration/DocumentIntake.h"
#include "registration/IntakeFolderWindows.h"
#include "scan/ScanWindows.h"
#include "search/SearchWindows.h"
#include "store/Sanitizing.h"
#include "users/UserWindows.h"

#include <QCloseEvent>
#include <QFileInfo>

namespace {

// Must match the section name that FirstStart::createDefaults() writes, or a freshly made settings
// file would seem to lack its Database key.
const QString kConnectionName = QStringLiteral("FBFUMIKURACONNECTION");

// Where the file belongs and the one key it must have, so a first-day user
// can write it.
QString missingSettingsFileText(const QString &path)
{
    // Each arg() call belongs to its own literal, as it binds tighter than +, so %1 is the path in
    // both halves.
    return QStringLiteral("ドライバ/接続レジストリファイル '%1' が見つかりません").arg(path)
           + QStringLiteral("\n\n接続設定ファイルを %1 に作り、[%2] の節にデータベースの場所を書いてください。"
                            "例：\n[%2]\nDatabase=%3\nUser_Name=SYSDBA\nPassword=\n"
                            "（サーバーのデータベースは Database=サーバー名/3050:/パス）")
                 .arg(path, kConnectionName, Paths::defaultDatabaseFile());
}

// The settings file is there but does not say where the database is.
QString missingDatabaseKeyText(const QString &path)
{
    // One arg() call with three values fills all the places in a single pass: a path that itself
    // contains "%2" is not substituted again.
    return QStringLiteral("接続設定ファイル '%1' の [%2] の節に Database= の行（データベースの場所）がありません。"
                          "\n\n例：\n[%2]\nDatabase=%3\n（サーバーのデータベースは Database=サーバー名/3050:/パス）")
        .arg(path, kConnectionName, Paths::defaultDatabaseFile());
}

} // namespace

TMainForm::TMainForm(QWidget *parent)
    : QMainWindow(parent)
    , m_ui(std::make_unique<Ui::TMainForm>())
    , m_session(new Session(this))
{
    // Set before the controls exist: they take it up as they are built.
    QFont font = this->font();
    font.setPixelSize(12);
    setFont(font);
    m_ui->setupUi(this);
    // The title bar offers no close command: only the two quit commands end
    // the application.
    setWindowFlags((windowFlags() | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                    | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint)
                   & ~Qt::WindowCloseButtonHint);
    // Only possible after setupUi(), which creates the label. The explicit size overrides the 12
    // pixels taken from the window.
    QFont labelFont = m_ui->Label1->font();
    labelFont.setPixelSize(17);
    m_ui->Label1->setFont(labelFont);

    // These two fields are the only store of path and user name. An empty user name is also how
    // shutDown() knows that nobody is logged on.
    m_session->setDatabasePathSource([this] { return m_ui->DatabaseNameEdit->text(); });
    m_session->setUserNameSource([this] { return m_ui->UserName->text(); });
    connect(m_session, &Session::loggedOn, this, &TMainForm::setLoggedOnState);

    // Handlers may throw, as ConnectButtonClick() does with FileError, so each button and menu
    // command is connected through guarded() and not directly.
    connect(m_ui->ConnectButton, &QPushButton::clicked, this, guarded(this, &TMainForm::ConnectButtonClick));
    connect(m_ui->LogOnButton, &QPushButton::clicked, this, guarded(this, &TMainForm::LogOnButtonClick));
    connect(m_ui->UserRegistrationButton, &QPushButton::clicked, this,
            guarded(this, &TMainForm::UserRegistrationButtonClick));
    connect(m_ui->RegisterButton, &QPushButton::clicked, this, guarded(this, &TMainForm::RegisterButtonClick));
    connect(m_ui->SearchButton, &QPushButton::clicked, this, guarded(this, &TMainForm::SearchButtonClick));
    connect(m_ui->MemoRegistrationButton, &QPushButton::clicked, this,
            guarded(this, &TMainForm::MemoRegistrationButtonClick));
    connect(m_ui->MemoSearchButton, &QPushButton::clicked, this, guarded(this, &TMainForm::MemoSearchButtonClick));
    connect(m_ui->CloseButton, &QPushButton::clicked, this, guarded(this, &TMainForm::CloseButtonClick));
    connect(m_ui->Scan1, &QAction::triggered, this, guarded(this, &TMainForm::Scan1Click));
    connect(m_ui->Exit1, &QAction::triggered, this, guarded(this, &TMainForm::Exit1Click));
    connect(m_ui->Contents1, &QAction::triggered, this, guarded(this, &TMainForm::Contents1Click));
    connect(m_ui->SearchforHelpOn1, &QAction::triggered, this, guarded(this, &TMainForm::SearchforHelpOn1Click));
    connect(m_ui->About1, &QAction::triggered, this, guarded(this, &TMainForm::About1Click));
    connect(m_ui->IntakeFolder1, &QAction::triggered, this, guarded(this, &TMainForm::IntakeFolder1Click));
    watchIntakeFolderAfterLogOn(*m_session);

    WindowFrame::onF1(this, [this] { FormHelp(); });

    WindowFrame::centreOnScreen(this);
    // Comes after setupUi(), because it switches off buttons that must exist by then.
    FormCreate();
}

TMainForm::~TMainForm() = default;

QString TMainForm::BadCharacters(const QString &InputString)
{
    // The leading :: picks the free function; without it the member would call itself without end.
    return ::BadCharacters(InputString);
}

QString TMainForm::ChangeCharacters(const QString &InputString)
{
    // Qualified for the same reason as in BadCharacters().
    return ::ChangeCharacters(InputString);
}

void TMainForm::FormCreate()
{
    Paths::ensureTempFolder(); // a failure is not reported
    // User registration waits for a connection (setConnectedState), search for a log-on
    // (setLoggedOnState).
    m_ui->UserRegistrationButton->setEnabled(false);
    m_ui->SearchButton->setEnabled(false);
    m_ui->SecretButton->setEnabled(false);
}

void TMainForm::ConnectButtonClick()
{
    Connection &connection = m_session->mainConnection();
    // Closing and clearing first lets a repeated attempt start from the settings file alone. The
    // loop below appends, so keys of an earlier attempt would otherwise still be in the list.
    connection.close();
    connection.params().clear();

    const QString path = Paths::connectionSettingsFile();
    if (!QFileInfo::exists(path)) {
        // An installed program makes what the run command would have made.
        const QString tool = FirstStart::databaseTool(QCoreApplication::applicationDirPath());
        // Without the tool beside the program nothing can be made, so the user gets instructions
        // for writing the file by hand.
        if (!QFileInfo(tool).isExecutable())
            throw FileError(missingSettingsFileText(path));
        // createDefaults() runs before the message is shown, and throws instead of returning if it
        // fails. Afterwards the connection goes on with the file just written, with no second
        // click needed.
        Desktop::instance().showMessage(this, FirstStart::createDefaults(tool));
    }
    const IniFile ini = IniFile::load(path);
    // Every key of the section is handed to the connection, not just Database.
    for (const auto &[key, value] : ini.section(kConnectionName))
        connection.params().append(key, value);
    // Without it the client would name only an empty file "".
    if (connection.params().value(QStringLiteral("Database")).isEmpty())
        throw FileError(missingDatabaseKeyText(path));

    // If this throws or leaves the connection closed, ConnectButton stays enabled and the user can
    // try again.
    connection.open();

    if (connection.isOpen()) {
        Desktop::instance().showMessage(this, QStringLiteral("データベースに接続しました"));
        m_ui->DatabaseNameEdit->clear();
        // From here on Session::databasePath() gives this text to the other windows.
        m_ui->DatabaseNameEdit->setText(connection.params().value(QStringLiteral("Database")));
        setConnectedState();
        // Documents a previous run stored but did not get to read.
        BackgroundExtraction::instance().resumeWaiting(connection);
        // What other workstations logged meanwhile.
        ShortTextIndexing::poke(connection);
    } else {
        Desktop::instance().showMessage(this, QStringLiteral("データベースに接続できませんでした"));
        m_ui->LogOnButton->setEnabled(false);
        m_ui->UserRegistrationButton->setEnabled(false);
    }
}

void TMainForm::setConnectedState()
{
    m_ui->LogOnButton->setEnabled(true);
    m_ui->UserRegistrationButton->setEnabled(true);
    // A second connect would begin by closing the main connection, which other windows reach
    // through the Session, so the command goes off once it has succeeded.
    m_ui->ConnectButton->setEnabled(false);
}

void TMainForm::setLoggedOnState(const QString &userName)
{
    // Filling this field is what makes the user logged on for Session::userName() and for
    // shutDown().
    m_ui->UserName->setText(userName);
    m_ui->UserName->setEnabled(true);
    // Off from now on, so that no second log-on replaces the user while windows are open.
    m_ui->LogOnButton->setEnabled(false);
    m_ui->RegisterButton->setEnabled(true);
    m_ui->SearchButton->setEnabled(true);
    m_ui->MemoRegistrationButton->setEnabled(true);
    m_ui->MemoSearchButton->setEnabled(true);
    m_ui->Scan1->setEnabled(true);
}

void TMainForm::LogOnButtonClick()
{
    openLogOnWindow(*m_session);
}

void TMainForm::UserRegistrationButtonClick()
{
    openUserRegistry(*m_session);
}

void TMainForm::RegisterButtonClick()
{
    registerDocument(*m_session);
}

void TMainForm::SearchButtonClick()
{
    openSearchWindow(*m_session);
}

void TMainForm::MemoRegistrationButtonClick()
{
    openMemoRegistration(*m_session);
}

void TMainForm::MemoSearchButtonClick()
{
    openMemoSearch(*m_session);
}

void TMainForm::Scan1Click() { openScanWindow(*m_session); }

void TMainForm::CloseButtonClick()
{
    shutDown();
}

void TMainForm::Exit1Click()
{
    shutDown();
}

// The order matters: log-off first, while the main connection is still open and the window can
// still stay, then the window, then the connection. With an empty user name there is nobody to log
// off, and that step is skipped.
void TMainForm::shutDown()
{
    if (!m_ui->UserName->text().isEmpty()) {
        m_session->logOff(); // a failure keeps the application open
        if (QWidget *logOn = m_session->logOnForm())
            logOn->close();
    }
    // Must be set before close(), since closeEvent() would otherwise refuse it. It is set after
    // the log-off, so a log-off that throws leaves the window refusing to close as before.
    m_shuttingDown = true;
    close();
    m_session->mainConnection().close();
    QCoreApplication::quit();
}

// Hiding the close button does not stop other close requests, such as a window manager's keyboard
// shortcut. They are ignored here until shutDown() has set the flag.
void TMainForm::closeEvent(QCloseEvent *event)
{
    if (m_shuttingDown)
        event->accept();
    else
        event->ignore();
}

void TMainForm::Contents1Click()
{
    Help::showContents(this, Help::applicationHelpFile());
}

void TMainForm::SearchforHelpOn1Click()
{
    Help::showIndex(this, Help::applicationHelpFile());
}

void TMainForm::About1Click()
{
    // Every opening makes another window; each stays, hidden once closed,
    // until the main window goes.
    auto *versionForm = new TVersionForm(this);
    versionForm->exec();
}

void TMainForm::IntakeFolder1Click() { openIntakeFolderWindow(*m_session); }

void TMainForm::FormHelp()
{
    Help::showContents(this, Help::applicationHelpFile());
}
