#pragma once

#include "app/TMainForm.h"
#include "connection/Session.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <memory>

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

private:
    std::unique_ptr<TMainForm> m_form;
};
