#pragma once

#include <QDialog>

#include <memory>

namespace Ui {
class TLogOnForm;
}
class ClientDataSet;
class Session;

// "ログイン": checks user name and password and sets the user's log-on flag.
// After a successful log-on it stays, hidden, until shut-down, which logs
// the user off on the main connection.
class TLogOnForm : public QDialog
{
    Q_OBJECT

public:
    TLogOnForm(Session &session, QWidget *parent);
    ~TLogOnForm() override;

    // The user list; its opener sets the dataset connection parameters.
    ClientDataSet &SimpleDataSet1() { return *m_simpleDataSet1; }
    // "キャンセル" was pressed: the opener frees the window.
    bool wasCancelled() const { return m_cancelled; }
    // Sets the flag of userName back to 0 (throws on failure).
    void logOff(const QString &userName);

    void FormShow();
    void ClearButtonClick();
    void CancelButtonClick();
    void LogOnButtonClick();

protected:
    void showEvent(QShowEvent *event) override;

private:
    std::unique_ptr<Ui::TLogOnForm> m_ui;
    Session &m_session;
    ClientDataSet *m_simpleDataSet1;
    bool m_cancelled = false;
};
