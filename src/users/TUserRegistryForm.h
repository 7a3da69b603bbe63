#pragma once

#include <QDialog>

#include <memory>

namespace Ui {
class TUserRegistryForm;
}
class ClientDataSet;
class Session;

// "ユーザー登録": registers a user (name, password typed twice, full name) and
// lists the registered users. It neither changes nor removes a user.
class TUserRegistryForm : public QDialog
{
    Q_OBJECT

public:
    TUserRegistryForm(Session &session, QWidget *parent);
    ~TUserRegistryForm() override;

    // The user list, read over the main connection's parameters.
    ClientDataSet &QUserList() { return *m_qUserList; }

    void UserRegisterButtonClick();
    void EndButtonClick();
    void CancelButtonClick();
    void Exit1Click();
    void Contents1Click();
    void SearchforHelpOn1Click();
    void FormHelp();

    // Stands in for "C:\TempPassword.txt".
    static QString tempPasswordFile();

private:
    void clearFields();

    std::unique_ptr<Ui::TUserRegistryForm> m_ui;
    ClientDataSet *m_qUserList;
    Session &m_session;
};
