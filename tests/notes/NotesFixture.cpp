/*
 * Brings up a main window with an open connection and a logged-on user, and reaches the memo table
 * directly so that tests can seed and inspect notes. The constructor writes the settings, clicks
 * the connect button, registers the user and then informs the session, in that order. The free
 * functions show a window and type into a field much as a user would.
 */
#include "NotesFixture.h"

#include "app/Session.h"
#include "connection/Statement.h"

#include <QApplication>
#include <QInputMethodEvent>
#include <QPushButton>
#include <QTest>

LoggedOnApp::LoggedOnApp(const QString &userName)
{
    db.writeConnectionSettings();
    main = std::make_unique<TMainForm>();
    main->findChild<QPushButton *>(QStringLiteral("ConnectButton"))->click();
    // Throwing keeps a test from going on with a half-built fixture.
    if (!session().mainConnection().isOpen())
        throw std::runtime_error("main window did not connect");
    Statement user(db.check());
    user.setSql(QStringLiteral("insert into user_registry (user_name, name, user_log_in) values (:u, :n, 1)"));
    user.setParam(QStringLiteral("u"), userName);
    user.setParam(QStringLiteral("n"), userName);
    user.execute();
    session().notifyLoggedOn(userName);
    // Drops what the desktop recorded during the set-up, so a test sees what it caused itself.
    desktop.clear();
}

LoggedOnApp::~LoggedOnApp()
{
    // The window goes first, while the other members it may still use are alive.
    main.reset();
}

Session &LoggedOnApp::session()
{
    return main->session();
}

int LoggedOnApp::addNote(const QString &title, const QString &memo)
{
    Statement insert(db.check());
    insert.setSql(QStringLiteral("insert into memo (title, memo, user_name, ts) values (:t, :m, 'seed', :d)"));
    // Both texts are stored with a full-width space (U+3000) at the end, which note() does not
    // strip.
    insert.setParam(QStringLiteral("t"), QString(title + QChar(0x3000)));
    insert.setParam(QStringLiteral("m"), QString(memo + QChar(0x3000)));
    insert.setParam(QStringLiteral("d"), QDate(2003, 4, 1));
    insert.execute();
    // Takes the highest number for the new row's, which holds while numbers rise and nothing else
    // inserts in between.
    return db.scalar(QStringLiteral("select max(inputno) from memo")).toInt();
}

StoredNote LoggedOnApp::note(int inputno)
{
    Statement query(db.check());
    query.setSql(QStringLiteral("select title, memo, user_name, ts from memo where inputno = :n"));
    query.setParam(QStringLiteral("n"), inputno);
    query.open();
    // An unknown number gives an empty StoredNote and no error.
    if (query.eof())
        return {};
    return {query.value(QStringLiteral("title")).toString(), query.value(QStringLiteral("memo")).toString(),
            query.value(QStringLiteral("user_name")).toString(), query.value(QStringLiteral("ts")).toDate()};
}

int LoggedOnApp::noteCount()
{
    return db.scalar(QStringLiteral("select count(*) from memo")).toInt();
}

bool showActive(QWidget *window)
{
    window->show();
    QApplication::setActiveWindow(window);
    return QTest::qWaitForWindowActive(window);
}

void typeText(QWidget *field, const QString &text)
{
    QString composed;
    const auto commit = [&] {
        if (composed.isEmpty())
            return;
        QInputMethodEvent event;
        event.setCommitString(composed);
        QApplication::sendEvent(field, &event);
        composed.clear();
    };
    // Printable ASCII and line breaks become key presses; other characters are gathered and sent
    // as one input method commit. For "a議事\n" that is the key a, a commit of "議事", then Return.
    // Committing before each key keeps the order.
    for (const QChar c : text) {
        if (c == QLatin1Char('\n')) {
            commit();
            QTest::keyClick(field, Qt::Key_Return);
        } else if (c.unicode() >= 0x20 && c.unicode() < 0x7F) {
            commit();
            QTest::keyClick(field, c.toLatin1());
        } else {
            composed.append(c);
        }
    }
    // Sends characters still gathered when the text ends without a key press.
    commit();
}
