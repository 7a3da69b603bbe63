#pragma once

#include "ModalDriver.h"

#include "app/TMainForm.h"
#include "app/Session.h"
#include "users/TLogOnForm.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <functional>
#include <memory>

// Presses opener and runs action on the modal window of class Form it
// shows; a window still open afterwards is closed. False when no such
// window came up.
template <class Form>
bool inModal(QPushButton *opener, const std::function<void(Form &)> &action)
{
    bool ran = false;
    whenModalShown([&](QWidget *modal) {
        auto *form = qobject_cast<Form *>(modal);
        if (!form) {
            if (modal)
                modal->close();
            return;
        }
        ran = true;
        action(*form);
        if (form->isVisible())
            form->close();
    });
    QTest::mouseClick(opener, Qt::LeftButton);
    return ran;
}

// Types into a line edit of a window as a user would (other than ASCII
// arrives as an input method would bring it).
inline void typeInto(QWidget *window, const char *field, const QString &text)
{
    auto *edit = window->findChild<QLineEdit *>(QLatin1String(field));
    if (!edit)
        qFatal("no field %s", field);
    edit->setFocus();
    edit->clear();
    bool ascii = true;
    for (QChar c : text)
        ascii = ascii && c.unicode() >= 0x20 && c.unicode() < 0x7f;
    if (ascii)
        QTest::keyClicks(edit, text);
    else
        edit->insert(text);
}

inline void pressIn(QWidget *window, const char *name)
{
    auto *button = window->findChild<QPushButton *>(QLatin1String(name));
    if (!button)
        qFatal("no button %s", name);
    QTest::mouseClick(button, Qt::LeftButton);
}

// One workstation: a main window of its own, with its own main connection.
// Several of them in one process stand for several workstations on one
// database (they read the same settings files).
class Workstation
{
public:
    Workstation()
        : m_form(std::make_unique<TMainForm>())
    {
        m_form->show();
    }

    TMainForm &form() { return *m_form; }
    Session &session() { return m_form->session(); }

    QPushButton *button(const char *name) const
    {
        auto *found = m_form->findChild<QPushButton *>(QLatin1String(name));
        if (!found)
            qFatal("main window has no button %s", name);
        return found;
    }
    QLineEdit *edit(const char *name) const
    {
        auto *found = m_form->findChild<QLineEdit *>(QLatin1String(name));
        if (!found)
            qFatal("main window has no field %s", name);
        return found;
    }

    void click(const char *name) { QTest::mouseClick(button(name), Qt::LeftButton); }
    void connectToDatabase() { click("ConnectButton"); }

    bool isConnected() const
    {
        return !button("ConnectButton")->isEnabled() && button("LogOnButton")->isEnabled();
    }
    bool isNotConnected() const
    {
        return button("ConnectButton")->isEnabled() && !button("LogOnButton")->isEnabled()
            && !button("UserRegistrationButton")->isEnabled();
    }
    bool isLoggedOn() const
    {
        return !button("LogOnButton")->isEnabled() && button("RegisterButton")->isEnabled()
            && button("SearchButton")->isEnabled() && !edit("UserName")->text().isEmpty();
    }
    QString userName() const { return edit("UserName")->text(); }

    // The log-on window: user name, password, "ログイン". Returns whether
    // the window came up.
    bool logOn(const QString &user, const QString &password)
    {
        return inModal<TLogOnForm>(button("LogOnButton"), [&](TLogOnForm &form) {
            typeInto(&form, "USER_NAME", user);
            typeInto(&form, "USER_PASSWORD", password);
            pressIn(&form, "LogOnButton");
        });
    }

private:
    std::unique_ptr<TMainForm> m_form;
};
