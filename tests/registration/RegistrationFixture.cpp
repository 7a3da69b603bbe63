/*
 * Starts the application for a test and works it through its own buttons and actions. The
 * constructor connects the main window and logs a user on; after that the helpers queue an answer
 * on the scripted desktop, press the button, and find the window that opened by comparing the
 * windows before and after. A failed set-up or a misspelt widget name throws, while a window that
 * did not open comes back as null for the test to check.
 */
#include "RegistrationFixture.h"

#include "app/TMainForm.h"
#include "app/Session.h"
#include "registration/TInputTextForm.h"
#include "registration/TRegistrationForm.h"

#include <QAction>
#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QInputMethodEvent>
#include <QPushButton>
#include "connection/Statement.h"
#include <QTest>

#include <stdexcept>

LoggedOnApp::LoggedOnApp(const QString &userName)
    : user(userName)
{
    // The order matters: settings first, then the window that connects with them, then the user's
    // row, then the log-on that names this user.
    db.writeConnectionSettings();
    main = std::make_unique<TMainForm>();
    main->show();
    main->findChild<QPushButton *>(QStringLiteral("ConnectButton"))->click();
    db.exec(QStringLiteral("insert into user_registry (user_name, user_password, name, user_log_in) "
                           "values ('%1', 'x', 'test user', 1)")
                .arg(user));
    // The session is told directly, so no log-on window or password takes part.
    main->session().notifyLoggedOn(user);
    // The scripted desktop collects errors instead of stopping, so they are turned into an
    // exception here; otherwise the test would go on with a half-started application.
    if (!desktop.errors.isEmpty())
        throw std::runtime_error(desktop.errors.join(QLatin1Char('\n')).toStdString());
    // Messages from starting up are dropped, so tests can count from zero.
    desktop.clear();
}

LoggedOnApp::~LoggedOnApp()
{
    // Done by hand, not left to the members, so that deletes still pending afterwards run while db
    // and desktop exist.
    main.reset();
    processDeletes();
}

QString LoggedOnApp::writeFile(const QString &relativeName, const QByteArray &bytes)
{
    const QString path = files.path() + QLatin1Char('/') + relativeName;
    // Creates the folders in the name as well: "folder/inside.txt" also makes "folder".
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write a test file");
    return path;
}

void LoggedOnApp::pressRegister(const QString &path)
{
    // Queued before the click, since the file dialog is answered during it.
    if (!path.isEmpty())
        desktop.openAnswers.enqueue(path);
    main->findChild<QPushButton *>(QStringLiteral("RegisterButton"))->click();
}

TRegistrationForm *LoggedOnApp::intake(const QString &path)
{
    // Windows of an earlier case still waiting for deletion go first: a new
    // window may otherwise take the address of one listed here.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The new window is the one not in this list. Null is returned if there is none, as after a
    // refused or cancelled intake.
    const QList<TRegistrationForm *> before = registrationWindows();
    pressRegister(path);
    for (TRegistrationForm *form : registrationWindows()) {
        if (!before.contains(form))
            return form;
    }
    return nullptr;
}

int LoggedOnApp::addDocument(const QString &fileName, const QByteArray &data, const QVariant &text)
{
    Statement insert(db.check());
    insert.setSql(QStringLiteral("insert into documents (file_name, user_name, data_file, text_file, "
                                 "registered_date, ts) values (:FILE_NAME, :USER_NAME, :DATA_FILE, "
                                 ":TEXT_FILE, :REGISTERED_DATE, :REGISTERED_DATE)"));
    insert.setParam(QStringLiteral("FILE_NAME"), fileName);
    insert.setParam(QStringLiteral("USER_NAME"), QStringLiteral("someone"));
    insert.setParam(QStringLiteral("DATA_FILE"), data);
    // A missing text is stored as null, not as an empty string.
    insert.setParam(QStringLiteral("TEXT_FILE"), text.isNull() ? QVariant() : QVariant(text.toString()));
    // Named twice in the statement, so this one value fills both registered_date and ts.
    insert.setParam(QStringLiteral("REGISTERED_DATE"), QDate(2003, 4, 1));
    insert.execute();
    return db.scalar(QStringLiteral("select max(id) from documents")).toInt();
}

QList<TRegistrationForm *> LoggedOnApp::registrationWindows() const
{
    return main->findChildren<TRegistrationForm *>();
}

int LoggedOnApp::count(const QString &sql)
{
    return db.scalar(sql).toInt();
}

// A test body runs outside the event loop, where windows given to deleteLater may stay pending. No
// receiver is named, so the deletes of all objects run.
void processDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

bool activate(QWidget *window)
{
    window->show();
    window->activateWindow();
    return QTest::qWaitForWindowActive(window);
}

// A disabled button ignores the click without an error, so check isEnabled where that matters.
void click(QWidget *window, const char *buttonName)
{
    auto *button = child<QAbstractButton>(window, buttonName);
    if (!button)
        throw std::runtime_error(std::string("no button ") + buttonName);
    button->click();
}

void trigger(QWidget *window, const char *actionName)
{
    auto *action = child<QAction>(window, actionName);
    if (!action)
        throw std::runtime_error(std::string("no action ") + actionName);
    action->trigger();
}

// Finds the editor in the same way as intake finds its window: the one that was not there before
// the click, or null.
TInputTextForm *openEditor(TRegistrationForm *form)
{
    const QList<TInputTextForm *> before = form->findChildren<TInputTextForm *>();
    click(form, "ButtonTextFileRegister");
    for (TInputTextForm *editor : form->findChildren<TInputTextForm *>()) {
        if (!before.contains(editor))
            return editor;
    }
    return nullptr;
}

// 768 bytes: 0 to 255 rising, then falling, then rising again. Values therefore meet different
// neighbours, and 255 and 0 each occur doubled where the runs join.
QByteArray everyByteValue()
{
    QByteArray bytes;
    for (int round = 0; round < 3; ++round) {
        for (int b = 0; b < 256; ++b)
            bytes.append(char(round == 1 ? 255 - b : b));
    }
    return bytes;
}

// Sent straight to the field, so it works without the focus and without key events.
void typeText(QWidget *field, const QString &text)
{
    QInputMethodEvent event;
    event.setCommitString(text);
    QCoreApplication::sendEvent(field, &event);
}
