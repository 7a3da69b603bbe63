#pragma once

#include "ScriptedDesktop.h"
#include "TestDatabase.h"

#include "app/TMainForm.h"

#include <QString>

#include <functional>
#include <memory>

class QLineEdit;
class QPushButton;
class TLogOnForm;
class TUserRegistryForm;

// A fresh database, the scripted desktop and a main window connected to it.
struct ConnectedMainWindow
{
    ConnectedMainWindow();

    QPushButton *button(const char *name) const;
    QLineEdit *userNameField() const;

    // Presses "ユーザー登録" / "ログイン" and runs action inside the modal window;
    // a window the action left open is closed so that the press returns.
    void withUserRegistry(const std::function<void(TUserRegistryForm &)> &action);
    void withLogOn(const std::function<void(TLogOnForm &)> &action);

    TestDatabase db;
    ScriptedDesktop desktop;
    std::unique_ptr<TMainForm> main;
};

// A second main window on the same database: another workstation.
std::unique_ptr<TMainForm> connectSecondWorkstation();

void pressLogOn(TMainForm &main, const std::function<void(TLogOnForm &)> &action);
void type(QWidget *parent, const char *field, const QString &text);
void press(QWidget *parent, const char *buttonName);
QString fieldText(QWidget *parent, const char *field);

// Registers through the queries unit, as a registry window would.
void addUser(TestDatabase &db, const QString &userName, const QString &password,
             const QString &name = QStringLiteral("名前"));
QVariant userColumn(TestDatabase &db, const QString &userName, const QString &column);
int userCount(TestDatabase &db);
