#pragma once

#include "ScriptedDesktop.h"
#include "TestDatabase.h"

#include "app/TMainForm.h"

#include <QDate>
#include <QString>

#include <memory>

class Session;

// A stored note as a plain query reads it back.
struct StoredNote
{
    QString title;
    QString memo;
    QString userName;
    QDate ts;
};

// The application in the state "logged on": a fresh database, the scripted
// desktop, a main window that has connected, and a registered user who has
// logged on.
class LoggedOnApp
{
public:
    explicit LoggedOnApp(const QString &userName = QStringLiteral("taro"));
    ~LoggedOnApp();

    Session &session();

    // A note as registration leaves it (one "　" after title and text);
    // returns its number.
    int addNote(const QString &title, const QString &memo = QStringLiteral("text"));
    StoredNote note(int inputno);
    int noteCount();

    TestDatabase db;
    ScriptedDesktop desktop;
    std::unique_ptr<TMainForm> main;
};

// Puts the window up and makes it the active one, as a user's click would.
bool showActive(QWidget *window);

// Types text into a field as a user would: ASCII through keys ("\n" as
// Enter), everything else through the input method, as Japanese arrives.
void typeText(QWidget *field, const QString &text);
