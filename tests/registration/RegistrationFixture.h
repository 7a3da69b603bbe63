#pragma once

#include "ScriptedDesktop.h"
#include "TestDatabase.h"

#include <QByteArray>
#include <QPointer>
#include <QString>
#include <QTemporaryDir>
#include <QVariant>
#include <QWidget>

#include <memory>

class QAbstractButton;
class QAction;

class TMainForm;
class TRegistrationForm;
class TInputTextForm;

// A running application: fresh database, scripted desktop, the main window
// connected and a user logged on.
class LoggedOnApp
{
public:
    explicit LoggedOnApp(const QString &userName = QStringLiteral("taro"));
    ~LoggedOnApp();

    TestDatabase db;
    ScriptedDesktop desktop;
    std::unique_ptr<TMainForm> main;
    QString user;
    QTemporaryDir files; // source files chosen for intake

    // A file under files with these bytes; relative name may hold folders.
    QString writeFile(const QString &relativeName, const QByteArray &bytes);

    // Presses "文書登録" answering the file dialog with path (empty: cancel).
    void pressRegister(const QString &path);
    // Intake of path; returns the registration window it opened.
    TRegistrationForm *intake(const QString &path);

    // A DOCUMENTS row put there directly, as another program or workstation would.
    int addDocument(const QString &fileName, const QByteArray &data, const QVariant &text = QVariant());

    QList<TRegistrationForm *> registrationWindows() const;
    int count(const QString &sql);
    QVariant value(const QString &sql) { return db.scalar(sql); }
};

// Runs deferred deletes (a window that was discarded goes).
void processDeletes();
// Makes the window active so that focus moves send focus events.
bool activate(QWidget *window);

template <class T>
T *child(QWidget *window, const char *name)
{
    return window->findChild<T *>(QString::fromLatin1(name));
}

void click(QWidget *window, const char *buttonName);
void trigger(QWidget *window, const char *actionName);
TInputTextForm *openEditor(TRegistrationForm *form);

QByteArray everyByteValue();

// Text arriving as an input method commits it (Japanese included).
void typeText(QWidget *field, const QString &text);
