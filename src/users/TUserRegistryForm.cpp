/*
 * Shows the registration window and turns its entries into one new USER_REGISTRY row. The
 * constructor gives the list dataset the main connection's parameters and the SQL but does not
 * open it; openUserRegistry does that before exec(). A registration runs from the four fields
 * through the password comparison to UserQueries, and success alone clears the fields and accepts
 * the dialog. The other ways out go through close().
 */
#include "users/TUserRegistryForm.h"
#include "ui_TUserRegistryForm.h"

#include "connection/ClientDataSet.h"
#include "app/Session.h"
#include "desktop/BusyCursor.h"
#include "desktop/Desktop.h"
#include "desktop/Guard.h"
#include "dbwidgets/GridBinding.h"
#include "dbwidgets/WindowFrame.h"
#include "desktop/Help.h"
#include "core/Paths.h"
#include "data/users/UserQueries.h"

#include <QDate>
#include <QFile>

// The dataset is a child of the dialog, so Qt deletes it with the window; m_ui owns the generated
// widget pointers.
TUserRegistryForm::TUserRegistryForm(Session &session, QWidget *parent)
    : QDialog(parent)
    , m_ui(std::make_unique<Ui::TUserRegistryForm>())
    , m_qUserList(new ClientDataSet(this))
    , m_session(session)
{
    m_ui->setupUi(this);
    // Set after setupUi so that this name stays, whatever the generated code assigned.
    setObjectName(QStringLiteral("UserRegistryForm"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint
                   | Qt::WindowCloseButtonHint);
    m_ui->ClientArea->setFixedSize(427, 376);
    WindowFrame::placeMenuBar(this, m_ui->MainMenu1, m_ui->ClientArea, WindowFrame::Sizing::Free);

    // A pixel size keeps the text in proportion to the client area, which is fixed in pixels.
    QFont font = this->font();
    font.setPixelSize(12);
    setFont(font);
    for (QLineEdit *field : {m_ui->USERNameEdit, m_ui->PasswordEdit, m_ui->PasswordEdit2})
        field->setInputMethodHints(Qt::ImhLatinOnly | Qt::ImhPreferLatin | Qt::ImhNoPredictiveText);
    // The masking hint is or-ed onto the Latin hints of the loop above; a plain assignment would
    // drop them. Character 42 is the asterisk.
    for (QLineEdit *field : {m_ui->PasswordEdit, m_ui->PasswordEdit2}) {
        field->setInputMethodHints(field->inputMethodHints() | Qt::ImhSensitiveData);
        field->setStyleSheet(QStringLiteral("lineedit-password-character: 42;"));
    }

    // The list reads the database of the main connection, not the path
    // shown in the main window.
    m_qUserList->setObjectName(QStringLiteral("QUserList"));
    for (const auto &[name, value] : session.mainConnection().params().lines())
        m_qUserList->connectionParams().setValue(name, value);
    // Nothing is read yet. The column names bound below must match those this SQL selects.
    m_qUserList->setCommandText(UserQueries::registryListSql());
    auto *grid = new GridBinding(m_ui->DBGridUser, m_qUserList,
                                 {{QStringLiteral("USER_NAME"), QStringLiteral("ユーザー名")},
                                  {QStringLiteral("NAME"), QStringLiteral("名前")},
                                  {QStringLiteral("TS"), QStringLiteral("登録日時")}});
    grid->setColumnWidths({90, 145, 84});

    m_ui->USERNameEdit->setFocus();
    // The size must be final before centring, which depends on it.
    adjustSize();
    WindowFrame::centreOnScreen(this);

    connect(m_ui->EndButton, &QPushButton::clicked, this, guarded(this, &TUserRegistryForm::EndButtonClick));
    connect(m_ui->CancelButton, &QPushButton::clicked, this, guarded(this, &TUserRegistryForm::CancelButtonClick));
    connect(m_ui->UserRegisterButton, &QPushButton::clicked, this,
            guarded(this, &TUserRegistryForm::UserRegisterButtonClick));
    connect(m_ui->Exit1, &QAction::triggered, this, guarded(this, &TUserRegistryForm::Exit1Click));
    connect(m_ui->Contents1, &QAction::triggered, this, guarded(this, &TUserRegistryForm::Contents1Click));
    connect(m_ui->SearchforHelpOn1, &QAction::triggered, this,
            guarded(this, &TUserRegistryForm::SearchforHelpOn1Click));
    WindowFrame::onF1(this, [this] { FormHelp(); });
}

TUserRegistryForm::~TUserRegistryForm() = default;

QString TUserRegistryForm::tempPasswordFile()
{
    return Paths::settingsFolder() + QStringLiteral("/TempPassword.txt");
}

void TUserRegistryForm::clearFields()
{
    m_ui->USERNameEdit->clear();
    m_ui->PasswordEdit->clear();
    m_ui->PasswordEdit2->clear();
    m_ui->NameEdit->clear();
}

// An empty field ends the press without a message. Any database error other than a duplicate
// leaves registerUser as an exception, so the fields are then neither cleared nor the dialog
// accepted.
void TUserRegistryForm::UserRegisterButtonClick()
{
    const QString userName = m_ui->USERNameEdit->text();
    const QString password = m_ui->PasswordEdit->text();
    const QString password2 = m_ui->PasswordEdit2->text();
    const QString name = m_ui->NameEdit->text();
    if (userName.isEmpty() || password.isEmpty() || password2.isEmpty() || name.isEmpty())
        return;
    if (password != password2) {
        Desktop::instance().showMessage(this, QStringLiteral("入力し直して下さい。"));
        return;
    }

    UserQueries::Registration outcome;
    {
        // The inner block ends the busy state before a message box opens.
        BusyCursor busy; // hashing the password takes a moment
        outcome = UserQueries::registerUser(m_session.mainConnection(), userName, password, name,
                                            QDate::currentDate());
    }
    // The entries stay in the fields, so another user name can be tried without retyping the rest.
    if (outcome == UserQueries::Registration::Duplicate) {
        Desktop::instance().showMessage(this, QStringLiteral("すでに同じユーザーが登録されています。"));
        return;
    }

    clearFields();
    Desktop::instance().showMessage(this, QStringLiteral("ユーザー登録を完了しました。"));
    // Ends the opener's exec(), after which its unique_ptr destroys the form.
    accept();
}

void TUserRegistryForm::EndButtonClick()
{
    clearFields();
    close();
}

// Unlike EndButtonClick it leaves the fields filled; they go with the form.
void TUserRegistryForm::CancelButtonClick()
{
    // Nothing in the system writes this file; a failure to delete it is
    // not reported.
    QFile::remove(tempPasswordFile());
    close();
}

void TUserRegistryForm::Exit1Click()
{
    close();
}

void TUserRegistryForm::Contents1Click()
{
    Help::showContents(this, Help::applicationHelpFile());
}

void TUserRegistryForm::SearchforHelpOn1Click()
{
    Help::showIndex(this, Help::applicationHelpFile());
}

void TUserRegistryForm::FormHelp()
{
    Help::showTopic(this, Help::windowHelpFile(), QStringLiteral("user_registry.htm"));
}
