/*
 * Drives the program's windows over a scratch database and a scripted desktop that records each
 * help request. Each data row builds an App, and inWindow opens the named window by the button or
 * action a user would press, then runs a callback that presses F1, triggers an item or reads the
 * menus. Modeless windows are looked up after the click that opens them; modal ones are handled
 * from whenModalShown, set up before the click. The callbacks copy what they find into locals of
 * the test, which checks them once inWindow has returned. Helpers report trouble as text, because
 * QVERIFY would only leave the helper or callback it stands in.
 */
#include "ModalDriver.h"
#include "ScriptedDesktop.h"
#include "TestDatabase.h"

#include "app/TMainForm.h"
#include "app/TVersionForm.h"
#include "app/Session.h"
#include "desktop/Help.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

// Every help entry of every window, opened as the user opens it: which help
// file, contents or index, which topic; and where F1 or an item does nothing.
class TestHelpEntries : public QObject
{
    Q_OBJECT

private slots:
    void entries_data();
    void entries();
    void helpMenus_data();
    void helpMenus();
    void searchWindowPages_data();
    void searchWindowPages();

private:
    enum class File { None, Application, Window, Sample };
};

// Makes the command usable as a test data column with addColumn and QFETCH. The macro has to stand
// outside any namespace.
Q_DECLARE_METATYPE(HelpRequest::Command)

namespace {

// Turns the number in the file column of entries_data into a path: 2 gives the window help file.
// Other numbers, 0 among them, give an empty text.
QString fileName(int file)
{
    switch (file) {
    case 1:
        return Help::applicationHelpFile();
    case 2:
        return Help::windowHelpFile();
    case 3:
        return Help::sampleHelpFile();
    default:
        return QString();
    }
}

// Searches all levels below parent and gives null when there is no such button. The openers below
// click the result unchecked, so their names must exist; entries() tests for null.
QPushButton *button(QWidget *parent, const char *name)
{
    return parent->findChild<QPushButton *>(QString::fromLatin1(name));
}

// A main window on a fresh database: connected, and logged on unless the
// window asked for is the log-on window.
struct App
{
    explicit App(bool logOn)
    {
        // The settings are in place before the main window is made, and the click on ConnectButton
        // then connects with them.
        db.writeConnectionSettings();
        main = std::make_unique<TMainForm>();
        main->show();
        button(main.get(), "ConnectButton")->click();
        if (logOn) {
            // Takes the place of a real log-on: the row already carries the log-on flag 1, and the
            // session is told directly. The password 'x' is not put to any check here.
            db.exec(QStringLiteral("insert into user_registry (user_name, user_password, name, user_log_in) "
                                   "values ('help', 'x', 'help user', 1)"));
            main->session().notifyLoggedOn(QStringLiteral("help"));
        }
    }
    // The window goes first, while the database and desktop it works with still exist. Being
    // declared last, main would go first anyway; the explicit reset keeps that true if the members
    // are reordered.
    ~App() { main.reset(); }

    TestDatabase db;
    ScriptedDesktop desktop;
    QTemporaryDir files;
    std::unique_ptr<TMainForm> main;
};

// TMemoForm shares its button with TMemoSearchForm, because it is reached through that window;
// inWindow takes the second step.
const QList<std::pair<QString, const char *>> kModalOpeners{
    {QStringLiteral("TLogOnForm"), "LogOnButton"},
    {QStringLiteral("TUserRegistryForm"), "UserRegistrationButton"},
    {QStringLiteral("TSearchForm"), "SearchButton"},
    {QStringLiteral("TMemoRegistrationForm"), "MemoRegistrationButton"},
    {QStringLiteral("TMemoSearchForm"), "MemoSearchButton"},
    {QStringLiteral("TMemoForm"), "MemoSearchButton"},
};

// Compares the exact class name, so a subclass does not match, and a null widget is simply false.
// Callers can therefore pass on what whenModalShown gives them.
bool isA(QWidget *widget, const QString &className)
{
    return widget && QString::fromLatin1(widget->metaObject()->className()) == className;
}

// The last window of that class under parent, or null.
QWidget *childWindow(QWidget *parent, const QString &className)
{
    QWidget *found = nullptr;
    for (QWidget *child : parent->findChildren<QWidget *>())
        if (isA(child, className))
            found = child;
    return found;
}

// Brings the window to the front and runs act on it, with nothing recorded
// before. Returns an empty text, or what went wrong.
QString actIn(App &app, QWidget *window, const std::function<void(QWidget *)> &act)
{
    // Key presses depend on the focus, and a focus widget exists only in an active window.
    window->activateWindow();
    if (!QTest::qWaitForWindowActive(window))
        return QStringLiteral("window not active");
    // Drops whatever opening the window recorded, errors as well as help requests, so the test
    // sees the results of act alone.
    app.desktop.clear();
    act(window);
    return {};
}

// Opens the window as the user does and runs act on it while it is up.
// Returns an empty text, or what went wrong.
QString inWindow(App &app, const QString &window, const std::function<void(QWidget *)> &act)
{
    if (window == QLatin1String("TMainForm")) {
        // The main window is already up, so act runs at once. Nothing is cleared first: a help
        // request made while connecting would show up as one too many.
        act(app.main.get());
        return {};
    }
    if (window == QLatin1String("TIntakeFolderForm")) {
        app.main->findChild<QAction *>(QStringLiteral("IntakeFolder1"))->trigger();
        QWidget *form = childWindow(app.main.get(), window);
        if (!form)
            return QStringLiteral("no intake folder window");
        const QString failure = actIn(app, form, act);
        // Closed whether or not act could run; the reason for a failure is kept and returned
        // afterwards.
        form->close();
        return failure;
    }
    if (window == QLatin1String("TRegistrationForm") || window == QLatin1String("TInputTextForm")) {
        const QString path = app.files.filePath(QStringLiteral("memo.txt"));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write("text") != 4)
            return QStringLiteral("cannot write the file to register");
        file.close();
        // The answer for the file dialog must be queued before the click, which asks for a file at
        // once. The path names a real file of four bytes, written just above.
        app.desktop.openAnswers.enqueue(path);
        button(app.main.get(), "RegisterButton")->click();
        QWidget *registration = childWindow(app.main.get(), QStringLiteral("TRegistrationForm"));
        // Without a window, the errors the desktop recorded are the best account of why, so they
        // go into the text.
        if (!registration)
            return QStringLiteral("no registration window: ") + app.desktop.errors.join(QLatin1Char('|'));
        QWidget *target = registration;
        // The text editor is opened from the registration window and is looked up below that one,
        // not below the main window. Neither is closed here: they hang below the main window and
        // go when App does.
        if (window == QLatin1String("TInputTextForm")) {
            button(registration, "ButtonTextFileRegister")->click();
            target = childWindow(registration, window);
            if (!target)
                return QStringLiteral("no text data editor");
        }
        return actIn(app, target, act);
    }

    // Stays null for a name missing from the table, which is reported as text below instead of
    // being clicked.
    const char *opener = nullptr;
    for (const auto &[name, buttonName] : kModalOpeners)
        if (name == window)
            opener = buttonName;
    if (!opener)
        return QStringLiteral("no opener for ") + window;
    // The note's title begins with "help", the word typed into title1 below, so the search has a
    // note to show.
    if (window == QLatin1String("TMemoForm"))
        app.db.exec(QStringLiteral("insert into memo (title, memo, user_name, ts) "
                                   "values ('help note　', 'text　', 'help', current_date)"));

    // Starts as a failure and is cleared only after act has run. A window that does not open, or
    // one of another class, is reported without further checks.
    QString failure = QStringLiteral("the window did not open");
    // Has to be set up before the click at the end: that click does not return until the modal
    // window closes. For the same reason the callback can use the locals here by reference.
    whenModalShown([&](QWidget *modal) {
        if (window == QLatin1String("TMemoForm") && isA(modal, QStringLiteral("TMemoSearchForm"))) {
            modal->findChild<QLineEdit *>(QStringLiteral("title1"))->setText(QStringLiteral("help"));
            button(modal, "titleSearchButton")->click();
            // The same pattern one level down. ShowDataButton blocks while the edit window is up,
            // so this inner callback acts and closes it; then control comes back and the search
            // window is closed below.
            whenModalShown([&](QWidget *edit) {
                if (isA(edit, window)) {
                    app.desktop.clear();
                    act(edit);
                    failure.clear();
                }
                // Closes the window even when it is of the wrong class, since the click that
                // opened it would otherwise wait on.
                if (edit)
                    edit->close();
            });
            button(modal, "ShowDataButton")->click();
        } else if (isA(modal, window)) {
            // A modal window that does not become active gives a warning and act still runs,
            // whereas actIn gives up in that case.
            if (!QTest::qWaitForWindowActive(modal))
                qWarning("%s did not become active", qPrintable(modal->objectName()));
            app.desktop.clear();
            act(modal);
            failure.clear();
        }
        if (modal)
            modal->close();
    });
    button(app.main.get(), opener)->click();
    return failure;
}

} // namespace

void TestHelpEntries::entries_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("entry"); // an action's or a button's object name, or "F1"
    QTest::addColumn<int>("file");      // 0 none, 1 application, 2 window help, 3 sample
    QTest::addColumn<HelpRequest::Command>("command");
    QTest::addColumn<QString>("topic");

    using C = HelpRequest::Command;
    // Names each row after window and entry, as in "TSearchForm F1". The topic is left out where
    // the contents or the index are opened as a whole.
    const auto row = [](const char *window, const char *entry, int file, C command, const char *topic = "") {
        QTest::addRow("%s %s", window, entry) << QString::fromLatin1(window) << QString::fromLatin1(entry) << file
                                              << command << QString::fromLatin1(topic);
    };
    row("TMainForm", "Contents1", 1, C::Contents);
    row("TMainForm", "SearchforHelpOn1", 1, C::Index);
    row("TMainForm", "F1", 1, C::Contents);
    row("TUserRegistryForm", "Contents1", 1, C::Contents);
    row("TUserRegistryForm", "SearchforHelpOn1", 1, C::Index);
    // F1 here is the single entry that opens the window help file; the menu items of the same
    // window open the application help.
    row("TUserRegistryForm", "F1", 2, C::Topic, "user_registry.htm");
    row("TRegistrationForm", "Contents1", 1, C::Contents);
    row("TRegistrationForm", "SearchforHelpOn1", 1, C::Index);
    row("TRegistrationForm", "F1", 1, C::Contents);
    row("TSearchForm", "Contents1", 1, C::Topic, "search_keyword.html");
    row("TSearchForm", "SearchforHelpOn1", 1, C::Index);
    row("TSearchForm", "F1", 1, C::Topic, "search_keyword.html");
    row("TMemoRegistrationForm", "Contents1", 1, C::Contents);
    row("TMemoRegistrationForm", "SearchforHelpOn1", 1, C::Index);
    // With file 0 no request is expected at all. The command is then a mere filler, since
    // entries() does not compare it.
    row("TMemoRegistrationForm", "F1", 0, C::Contents);
    row("TMemoSearchForm", "Contents1", 1, C::Contents);
    row("TMemoSearchForm", "SearchforHelpOn1", 1, C::Index);
    row("TMemoSearchForm", "F1", 0, C::Contents);
    row("TMemoForm", "N4", 1, C::Contents);
    row("TMemoForm", "S1", 1, C::Index);
    // A1 exists and is triggered, yet must bring neither a help request nor a version window.
    row("TMemoForm", "A1", 0, C::Contents);
    row("TMemoForm", "F1", 0, C::Contents);
    row("TInputTextForm", "Contents1", 3, C::Contents);
    row("TInputTextForm", "SearchforHelpOn1", 3, C::Index);
    row("TInputTextForm", "F1", 0, C::Contents);
    row("TLogOnForm", "F1", 0, C::Contents);
    row("TIntakeFolderForm", "F1", 1, C::Topic, "intake_folder.html");
    row("TIntakeFolderForm", "HelpButton", 1, C::Topic, "intake_folder.html");
}

void TestHelpEntries::entries()
{
    QFETCH(QString, window);
    QFETCH(QString, entry);
    QFETCH(int, file);
    QFETCH(HelpRequest::Command, command);
    QFETCH(QString, topic);

    App app(window != QLatin1String("TLogOnForm"));
    // Errors from starting and connecting have to be looked at here, because inWindow clears the
    // record for most windows before act runs.
    QVERIFY2(app.desktop.errors.isEmpty(), qPrintable(app.desktop.errors.join(QLatin1Char('|'))));
    // Counted beforehand, so the check at the end notices a version window opened by the entry and
    // is not misled by one already there.
    const int versionWindowsBefore = app.main->findChildren<TVersionForm *>().size();

    QList<HelpRequest> requests;
    QStringList errors;
    QString missing;
    const QString failure = inWindow(app, window, [&](QWidget *shown) {
        if (entry == QLatin1String("F1")) {
            // F1 goes to the widget with the focus, as it would from a keyboard, but only if that
            // widget belongs to the window under test. Otherwise it goes to the window itself, so
            // another window cannot answer in its place.
            QWidget *target = QApplication::focusWidget() && QApplication::focusWidget()->window() == shown
                                  ? QApplication::focusWidget()
                                  : shown;
            QTest::keyClick(target, Qt::Key_F1);
        } else if (QAction *action = shown->findChild<QAction *>(entry)) {
            action->trigger();
        } else if (QPushButton *pressed = button(shown, qPrintable(entry))) {
            pressed->click();
        } else {
            missing = entry;
        }
        // Copied while the window is still up, so nothing recorded as it closes is counted.
        requests = app.desktop.helpRequests;
        errors = app.desktop.errors;
    });
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    QVERIFY2(missing.isEmpty(), qPrintable(QStringLiteral("no action ") + missing));
    QVERIFY2(errors.isEmpty(), qPrintable(errors.join(QLatin1Char('|'))));

    // The whole list is compared: an entry that asks for help twice fails, and so does one that
    // should do nothing but asks once.
    QList<HelpRequest> expected;
    if (file != 0)
        expected.append(HelpRequest{fileName(file), command, topic});
    QCOMPARE(requests, expected);
    // Only the main window's item opens the version window.
    QCOMPARE(app.main->findChildren<TVersionForm *>().size(), versionWindowsBefore);
}

void TestHelpEntries::helpMenus_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QStringList>("items");
    // Order counts, separators do not. TMemoForm has its own list because its items carry no
    // trailing dots.
    const QStringList usual{QStringLiteral("目次(&C)"), QStringLiteral("トピックの検索(&S)...")};
    QTest::newRow("TMainForm") << "TMainForm" << usual + QStringList{QStringLiteral("バージョン情報(&A)...")};
    for (const char *window : {"TUserRegistryForm", "TRegistrationForm", "TSearchForm", "TMemoRegistrationForm",
                               "TMemoSearchForm", "TInputTextForm"})
        QTest::newRow(window) << QString::fromLatin1(window) << usual;
    QTest::newRow("TMemoForm") << "TMemoForm"
                               << QStringList{QStringLiteral("目次(&C)"), QStringLiteral("トピックの検索(&S)"),
                                              QStringLiteral("バージョン情報(&A)")};
    // An empty list means that the window has no help menu, not that the menu is empty.
    QTest::newRow("TLogOnForm") << "TLogOnForm" << QStringList();
}

void TestHelpEntries::helpMenus()
{
    QFETCH(QString, window);
    QFETCH(QStringList, items);

    App app(window != QLatin1String("TLogOnForm"));
    QStringList shownItems;
    bool hasHelpMenu = false;
    const QString failure = inWindow(app, window, [&](QWidget *shown) {
        // The search takes in menu bars at any depth, and items from every matching menu collect
        // in one list. A second help menu in the window would thus fail the comparison.
        for (QMenuBar *bar : shown->findChildren<QMenuBar *>())
            for (QAction *menu : bar->actions())
                if (menu->text() == QStringLiteral("ヘルプ(&H)") && menu->menu()) {
                    hasHelpMenu = true;
                    for (QAction *item : menu->menu()->actions())
                        if (!item->isSeparator())
                            shownItems << item->text();
                }
    });
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    // Tells a window without a help menu from one whose help menu is empty; the item list alone
    // would be the same for both.
    QCOMPARE(hasHelpMenu, !items.isEmpty());
    QCOMPARE(shownItems, items);
}

void TestHelpEntries::searchWindowPages_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("entry"); // an action's object name, or "F1"
    QTest::addColumn<QString>("topic");
    // Pairs the object name of a tab page with its topic. Four pages with two entries each make
    // eight rows, named like "TabSheet3 F1".
    const QList<std::pair<const char *, const char *>> pages{{"keywordpage", "search_keyword.html"},
                                                             {"TabSheet1", "search_attributes.html"},
                                                             {"TabSheet3", "search_number.html"},
                                                             {"ContentPage", "search_content.html"}};
    for (const auto &[page, topic] : pages)
        for (const char *entry : {"F1", "Contents1"})
            QTest::addRow("%s %s", page, entry)
                << QString::fromLatin1(page) << QString::fromLatin1(entry) << QString::fromLatin1(topic);
}

// F1 and "目次" of the search window open the contents at the page of the
// search in front; the index item still opens the index.
void TestHelpEntries::searchWindowPages()
{
    QFETCH(QString, page);
    QFETCH(QString, entry);
    QFETCH(QString, topic);

    App app(true);
    QList<HelpRequest> requests;
    QString missing;
    const QString failure = inWindow(app, QStringLiteral("TSearchForm"), [&](QWidget *shown) {
        auto *tabs = shown->findChild<QTabWidget *>(QStringLiteral("PageControl1"));
        QWidget *tab = shown->findChild<QWidget *>(page);
        // The page must exist and also be one of the tabs. The return leaves only the callback, so
        // missing carries the news to the test.
        if (!tabs || !tab || tabs->indexOf(tab) < 0) {
            missing = page;
            return;
        }
        QTabBar *bar = tabs->tabBar();
        // Clicks the middle of the tab, as a user would, instead of setting the current page from
        // code.
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(tabs->indexOf(tab)).center());
        // Makes sure the click brought the page to the front. Otherwise a wrong topic further down
        // could come from the click and not from the help entry.
        if (tabs->currentWidget() != tab) {
            missing = QStringLiteral("a click on the tab of ") + page;
            return;
        }
        if (entry == QLatin1String("F1"))
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : shown, Qt::Key_F1);
        else
            shown->findChild<QAction *>(entry)->trigger();
        requests = app.desktop.helpRequests;
    });
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    QVERIFY2(missing.isEmpty(), qPrintable(missing));
    // The list must hold this one request, so the topic has to follow the page in front and be
    // asked for once.
    const QList<HelpRequest> expected{HelpRequest{Help::applicationHelpFile(), HelpRequest::Command::Topic, topic}};
    QCOMPARE(requests, expected);
}

QTEST_MAIN(TestHelpEntries)

#include "TestHelpEntries.moc"
