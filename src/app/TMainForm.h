/*
 * Declares the main window, with one handler for each button or menu command and private methods
 * that move it from connected to logged on to shut down. The handlers work through the Session
 * held here.
 */
#pragma once

#include <QMainWindow>

#include <memory>

namespace Ui {
class TMainForm;
}
class Session;

// The application's shell: connect, log on, then register and search
// documents and notes. It owns the Session every other window reads.
class TMainForm : public QMainWindow
{
    Q_OBJECT

public:
    explicit TMainForm(QWidget *parent = nullptr);
    // Defined in the .cpp file, because unique_ptr needs the complete Ui class to delete it.
    ~TMainForm() override;

    Session &session() { return *m_session; }

    static QString BadCharacters(const QString &InputString);
    static QString ChangeCharacters(const QString &InputString);

    void FormCreate();
    void ConnectButtonClick();
    void LogOnButtonClick();
    void UserRegistrationButtonClick();
    void RegisterButtonClick();
    void SearchButtonClick();
    void MemoRegistrationButtonClick();
    void MemoSearchButtonClick();
    void Scan1Click();
    void CloseButtonClick();
    void Exit1Click();
    void Contents1Click();
    void SearchforHelpOn1Click();
    void About1Click();
    void IntakeFolder1Click();
    void FormHelp();

protected:
    // Accepts a close only once shutDown() has set m_shuttingDown.
    void closeEvent(QCloseEvent *event) override;

private:
    void setConnectedState();
    void setLoggedOnState(const QString &userName);
    void shutDown();

    std::unique_ptr<Ui::TMainForm> m_ui;
    // A child of this window, so Qt deletes it.
    Session *m_session;
    bool m_shuttingDown = false;
};
