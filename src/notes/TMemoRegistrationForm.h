/*
 * Declares the dialog that adds notes, with its handlers public and its widgets hidden behind a
 * pointer to the generated form class.
 */
#pragma once

#include <QDialog>
#include <QFont>

#include <memory>

namespace Ui {
class TMemoRegistrationForm;
}
class Session;

// "情報登録": notes typed one after the other, each stored by "&Insert".
class TMemoRegistrationForm : public QDialog
{
    Q_OBJECT

public:
    TMemoRegistrationForm(Session &session, QWidget *parent);
    // Defined in the source file, where the form class is complete; unique_ptr cannot delete an
    // incomplete type.
    ~TMemoRegistrationForm() override;

    void InsertButtonClick();
    void TitleExit();
    void CloseButtonClick();
    void T1Click();
    void C1Click();
    void P1Click();
    void N2Click();
    void Contents1Click();
    void SearchforHelpOn1Click();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    std::unique_ptr<Ui::TMemoRegistrationForm> m_ui;
    // Held by reference, so the session must outlive the window.
    Session &m_session;
    QFont m_FontDialog1;
};
