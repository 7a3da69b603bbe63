/*
 * Shows the list of users, checks the name and password typed in, and on success hands the session
 * what it needs to log off later. Showing the window re-reads the list. The log-on button runs the
 * check against the main connection; a failed check leaves the window open for another try. A
 * successful one registers the form and a log-off callback with the session, then announces the
 * user, and only then closes the dialog as accepted.
 */
#include "users/TLogOnForm.h"
#include "ui_TLogOnForm.h"

#include "connection/ClientDataSet.h"
#include "app/Session.h"
#include "desktop/BusyCursor.h"
#include "desktop/Desktop.h"
#include "desktop/Guard.h"
#include "dbwidgets/GridBinding.h"
#include "data/users/UserQueries.h"

#include <QPointer>
#include <QShowEvent>

TLogOnForm::TLogOnForm(Session &session, QWidget *parent)
    : QDialog(parent)
    , m_ui(std::make_unique<Ui::TLogOnForm>())
    , m_session(session)
    , m_simpleDataSet1(new ClientDataSet(this))
{
    m_ui->setupUi(this);
    setObjectName(QStringLiteral("LogOnForm"));
    // Must follow setupUi, which gives the window the size that is frozen here.
    setFixedSize(size());

    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(11);
    setFont(font);
    QFont fieldFont(QStringLiteral("Tahoma"));
    fieldFont.setPixelSize(13);
    for (QLineEdit *field : {m_ui->USER_NAME, m_ui->USER_PASSWORD}) {
        field->setFont(fieldFont);
        field->setAttribute(Qt::WA_InputMethodEnabled, false);
        field->setInputMethodHints(Qt::ImhLatinOnly | Qt::ImhNoPredictiveText | Qt::ImhSensitiveData);
    }
    // 42 is the character code of the asterisk, shown in place of each typed character.
    m_ui->USER_PASSWORD->setStyleSheet(QStringLiteral("lineedit-password-character: 42;"));

    m_simpleDataSet1->setObjectName(QStringLiteral("SimpleDataSet1"));
    // Only sets the statement; the rows are read when the window is shown.
    m_simpleDataSet1->setCommandText(UserQueries::logOnListSql());
    auto *grid = new GridBinding(m_ui->DBGrid1, m_simpleDataSet1,
                                 {{QStringLiteral("USER_NAME"), QStringLiteral("ユーザー名")},
                                  {QStringLiteral("NAME"), QStringLiteral("名前")},
                                  {QStringLiteral("USER_LOG_IN"), QStringLiteral("ログイン")}});
    grid->setColumnWidths({110, 100, 75});
    m_ui->DBNavigator1->setDataSet(m_simpleDataSet1);
    // Typing starts at the user name; Enter in the password logs on.
    m_ui->USER_NAME->setFocus();
    // Enter goes through the button, so it takes the same guarded path as a mouse click.
    connect(m_ui->USER_PASSWORD, &QLineEdit::returnPressed, m_ui->LogOnButton, &QPushButton::click);

    connect(m_ui->LogOnButton, &QPushButton::clicked, this, guarded(this, &TLogOnForm::LogOnButtonClick));
    connect(m_ui->CancelButton, &QPushButton::clicked, this, guarded(this, &TLogOnForm::CancelButtonClick));
    connect(m_ui->ClearButton, &QPushButton::clicked, this, guarded(this, &TLogOnForm::ClearButtonClick));
}

TLogOnForm::~TLogOnForm() = default;

void TLogOnForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, for instance when a minimized window is
    // restored; they do not re-read the list.
    if (!event->spontaneous())
        runGuarded(this, [this] { FormShow(); });
}

void TLogOnForm::FormShow()
{
    // Closed first so that open() runs the query again and a window shown a second time lists the
    // current log-on state.
    m_simpleDataSet1->close();
    m_simpleDataSet1->open();
}

void TLogOnForm::ClearButtonClick()
{
    m_ui->USER_NAME->clear();
    m_ui->USER_PASSWORD->clear();
}

void TLogOnForm::CancelButtonClick()
{
    // Set before close(), so the flag already holds while the window is closing.
    m_cancelled = true;
    close();
}

void TLogOnForm::LogOnButtonClick()
{
    const QString userName = m_ui->USER_NAME->text();
    const QString password = m_ui->USER_PASSWORD->text();
    // With either field empty nothing happens: no message, and the database is not touched.
    if (userName.isEmpty() || password.isEmpty())
        return;

    UserQueries::LogOn outcome;
    {
        // The inner block ends the busy cursor before a message box can appear, and also when
        // opening the connection or the check throws.
        BusyCursor busy; // verifying a password hash takes a moment
        m_session.mainConnection().open();
        outcome = UserQueries::logOn(m_session.mainConnection(), userName, password);
    }
    switch (outcome) {
    case UserQueries::LogOn::WrongNameOrPassword:
        Desktop::instance().showMessage(this, QStringLiteral("ユーザー名・パスワードが違います。"));
        return;
    case UserQueries::LogOn::AlreadyLoggedOn:
        Desktop::instance().showMessage(this, QStringLiteral("すでにログインしています"));
        return;
    case UserQueries::LogOn::OtherFlag:
        return;
    case UserQueries::LogOn::LoggedOn:
        break;
    }

    // Shut-down logs off through this window, so the window stays (hidden)
    // until then. The password is not kept.
    m_ui->USER_PASSWORD->clear();
    Session *session = &m_session;
    // The callback is kept by the session and may run after this form is gone. The guarded pointer
    // then reads as null and the log-off goes straight to the database instead. The user name is
    // not captured but asked of the session when the callback runs.
    QPointer<TLogOnForm> self(this);
    m_session.setLogOnForm(this);
    m_session.setLogOff([session, self] {
        if (self)
            self->logOff(session->userName());
        else
            UserQueries::logOff(session->mainConnection(), session->userName());
    });
    if (QWidget *main = m_session.mainWindow()) {
        main->raise();
        main->activateWindow();
    }
    // Comes after the log-off callback is set, so whatever reacts to the log-on finds it in place,
    // and before accept(), so the dialog has not yet finished at that point.
    m_session.notifyLoggedOn(userName);
    accept();
}

void TLogOnForm::logOff(const QString &userName)
{
    UserQueries::logOff(m_session.mainConnection(), userName);
}
