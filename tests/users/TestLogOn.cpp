/*
 * Drives the log-on window through the main window and checks both what the user sees and what
 * ends up in USER_REGISTRY. Each test builds its own ConnectedMainWindow with its own database,
 * fills in users, works the window inside a lambda given to withLogOn or pressLogOn, and then
 * looks at the main window and the row. The state that ties it together is USER_LOG_IN: 0 or no
 * value lets a user in, 1 is refused with a message, and 2 is refused silently. Messages and
 * errors pile up in app.desktop, so a test that checks a later step clears it first.
 */
#include "UsersFixture.h"

#include "ModalDriver.h"

#include "connection/ClientDataSet.h"
#include "app/Session.h"
#include "dbwidgets/DBNavigator.h"
#include "data/users/PasswordHash.h"
#include "users/TLogOnForm.h"
#include "users/TUserRegistryForm.h"

#include <QAction>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTest>
#include <QToolButton>

// Qt Test runs the private slots in the order declared, and calls a slot ending in _data first to
// fill the table for the slot of the same name without that ending. The class holds no members, so
// no test depends on what an earlier one left behind.
class TestLogOn : public QObject
{
    Q_OBJECT

private slots:
    void attempts_data();
    void attempts();
    void registeredUserLogsOnAtFirstTry();
    void correctingAfterAFailure();
    void cancelFreesTheWindow();
    void closeBoxOnlyHides();
    void clearEmptiesBothFields();
    void listShowsEveryUserWithFlag();
    void shutDownLogsOff_data();
    void shutDownLogsOff();
    void shutDownWithoutLogOnTouchesNoFlag();
    void failedLogOffKeepsApplicationOpen();
    void clearTextRowIsRestoredHashed();
    void twoWorkstationsSameUser();
    void typingStartsAtUserNameEnterLogsOn();
};

namespace {

// The same text answers an unknown name and a wrong password, so the user is not told which of the
// two was wrong. The tests compare it exactly.
const QString kWrong = QStringLiteral("ユーザー名・パスワードが違います。");
const QString kAlready = QStringLiteral("すでにログインしています");

// Makes one whole attempt and checks nothing itself. It also serves for attempts that are meant to
// be refused, so the caller has to look at the messages or the flag afterwards.
void logOn(ConnectedMainWindow &app, const QString &userName, const QString &password)
{
    app.withLogOn([&](TLogOnForm &form) {
        type(&form, "USER_NAME", userName);
        type(&form, "USER_PASSWORD", password);
        press(&form, "LogOnButton");
    });
}

// findChildren searches the whole object tree, and a log-on window is a child of the main window
// even while hidden. Comparing window() keeps the buttons of such windows out of the list. A
// button inside a disabled parent counts as disabled too.
QStringList enabledButtons(TMainForm &main)
{
    QStringList names;
    for (auto *button : main.findChildren<QPushButton *>())
        if (button->window() == &main && button->isEnabled())
            names.append(button->objectName());
    // findChildren gives the order in the object tree, which a change of layout can alter; sorted
    // names can be compared with the constants below.
    names.sort();
    return names;
}

// Both lists have to stay in alphabetical order, because enabledButtons sorts its result.
// LogOnButton is in the first list alone: once somebody is logged on, it is disabled and the memo,
// search and register buttons take its place.
const QStringList kConnected = {"CloseButton", "LogOnButton", "UserRegistrationButton"};
const QStringList kLoggedOn = {"CloseButton", "MemoRegistrationButton", "MemoSearchButton", "RegisterButton",
                               "SearchButton", "UserRegistrationButton"};

} // namespace

// Each row gives the exact messages expected as well as the outcome, because a refusal need not
// show one: flag 2 expects an empty list and still no log-on.
void TestLogOn::attempts_data()
{
    QTest::addColumn<QString>("flag");     // SQL value put into USER_LOG_IN of taro
    QTest::addColumn<QString>("userName"); // as typed
    QTest::addColumn<QString>("password");
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<bool>("loggedOn");
    QTest::newRow("flag 0") << "0" << "taro" << "taro-pw" << QStringList{} << true;
    QTest::newRow("flag without value") << "null" << "taro" << "taro-pw" << QStringList{} << true;
    // Differs from the stored password in case only, so the comparison has to be case-sensitive.
    QTest::newRow("wrong password") << "0" << "taro" << "taro-PW" << QStringList{kWrong} << false;
    QTest::newRow("unknown user") << "0" << "saburo" << "taro-pw" << QStringList{kWrong} << false;
    // The password exists in the table but belongs to taro, so it must be checked against the row
    // of the name typed.
    QTest::newRow("another user's password") << "0" << "hanako" << "taro-pw" << QStringList{kWrong} << false;
    QTest::newRow("flag 1") << "1" << "taro" << "taro-pw" << QStringList{kAlready} << false;
    QTest::newRow("flag 2 ends silently") << "2" << "taro" << "taro-pw" << QStringList{} << false;
    QTest::newRow("leading blank in name") << "0" << " taro" << "taro-pw" << QStringList{kWrong} << false;
    // Firebird's = ignores trailing blanks by default, so a plain comparison in SQL would find
    // taro for this name. The name typed has to match exactly.
    QTest::newRow("blank after name") << "0" << "taro " << "taro-pw" << QStringList{kWrong} << false;
    QTest::newRow("name in other case") << "0" << "Taro" << "taro-pw" << QStringList{kWrong} << false;
    QTest::newRow("blank after password") << "0" << "taro" << "taro-pw " << QStringList{kWrong} << false;
    // The full name is a column of the same row, but it does not identify the user at log-on.
    QTest::newRow("full name instead of user name") << "0" << "山田太郎" << "taro-pw" << QStringList{kWrong}
                                                     << false;
    QTest::newRow("empty user name") << "0" << "" << "taro-pw" << QStringList{} << false;
    QTest::newRow("empty password") << "0" << "taro" << "" << QStringList{} << false;
}

// Runs one row of the table: set taro's flag, try to log on, then compare the window, the main
// window and both users' flags with the expected outcome.
void TestLogOn::attempts()
{
    QFETCH(QString, flag);
    QFETCH(QString, userName);
    QFETCH(QString, password);
    QFETCH(QStringList, messages);
    QFETCH(bool, loggedOn);
    ConnectedMainWindow app;
    addUser(app.db, QStringLiteral("taro"), QStringLiteral("taro-pw"), QStringLiteral("山田太郎"));
    addUser(app.db, QStringLiteral("hanako"), QStringLiteral("hanako-pw"), QStringLiteral("山田花子"));
    // The flag goes into the statement without quotes, so the text null becomes an SQL NULL and
    // not a string.
    app.db.exec(QStringLiteral("update user_registry set user_log_in = %1 where user_name = 'taro'").arg(flag));
    // Read back from the database rather than taken from the row, so that a refused attempt can be
    // compared with the very value that was there before, such as 2.
    const QVariant flagBefore = userColumn(app.db, QStringLiteral("taro"), QStringLiteral("USER_LOG_IN"));

    app.withLogOn([&](TLogOnForm &form) {
        type(&form, "USER_NAME", userName);
        type(&form, "USER_PASSWORD", password);
        press(&form, "LogOnButton");
        // A failing QCOMPARE in the lambda returns from the lambda only. The failure is recorded,
        // and the test carries on after withLogOn.
        QCOMPARE(app.desktop.messages, messages);
        // A failed attempt leaves the window open with both fields as typed.
        QCOMPARE(form.isVisible(), !loggedOn);
        // The fields are compared for refused attempts only, since a successful log-on empties the
        // password field.
        if (!loggedOn) {
            QCOMPARE(fieldText(&form, "USER_NAME"), userName);
            QCOMPARE(fieldText(&form, "USER_PASSWORD"), password);
        }
    });
    QCOMPARE(app.desktop.errors, QStringList());
    // The main window takes over the name only on success; after a refusal its field stays empty
    // and disabled, and the buttons are those of a connected but not logged-on window.
    QCOMPARE(app.userNameField()->text(), loggedOn ? userName : QString());
    QCOMPARE(app.userNameField()->isEnabled(), loggedOn);
    QCOMPARE(enabledButtons(*app.main), loggedOn ? kLoggedOn : kConnected);
    const QVariant flagAfter = userColumn(app.db, QStringLiteral("taro"), QStringLiteral("USER_LOG_IN"));
    // Success sets 1 whether the flag was 0 or had no value. A refusal must write nothing at all,
    // so 1 stays 1 and 2 stays 2.
    if (loggedOn)
        QCOMPARE(flagAfter.toInt(), 1);
    else
        QCOMPARE(flagAfter, flagBefore);
    // hanako is never logged on, not even in the row that types her name, so her flag must not
    // change.
    QCOMPARE(userColumn(app.db, QStringLiteral("hanako"), QStringLiteral("USER_LOG_IN")).toInt(), 0);
}

// Registers through the window instead of addUser, which shows that what registration stores is
// what log-on accepts. The name has capitals and a dot and the password a blank, so altering
// either on the way would make the log-on fail.
void TestLogOn::registeredUserLogsOnAtFirstTry()
{
    ConnectedMainWindow app;
    app.withUserRegistry([](TUserRegistryForm &form) {
        type(&form, "USERNameEdit", QStringLiteral("Jiro.Y"));
        type(&form, "PasswordEdit", QStringLiteral("s3cret pass"));
        type(&form, "PasswordEdit2", QStringLiteral("s3cret pass"));
        type(&form, "NameEdit", QStringLiteral("山田次郎"));
        press(&form, "UserRegisterButton");
    });
    // Drops whatever the registration reported, so that the empty lists expected below speak of
    // the log-on alone.
    app.desktop.clear();

    logOn(app, QStringLiteral("Jiro.Y"), QStringLiteral("s3cret pass"));
    QCOMPARE(app.desktop.messages, QStringList());
    QCOMPARE(app.desktop.errors, QStringList());
    QCOMPARE(app.userNameField()->text(), QStringLiteral("Jiro.Y"));
    QVERIFY(app.userNameField()->isEnabled());
    QVERIFY(!app.button("LogOnButton")->isEnabled());
    QCOMPARE(userColumn(app.db, QStringLiteral("Jiro.Y"), QStringLiteral("USER_LOG_IN")).toInt(), 1);
    // The window stays, hidden, for the log-off; it keeps no password.
    auto *form = qobject_cast<TLogOnForm *>(app.main->session().logOnForm());
    // The cast gives null for a missing window or one of another class; stopping here keeps the
    // next lines from using a null pointer.
    QVERIFY(form);
    QVERIFY(form->isHidden());
    QCOMPARE(fieldText(form, "USER_PASSWORD"), QString());
}

// Tries twice in the same window, typing only the password again. The name must survive the
// refusal, and the second password must replace the first.
void TestLogOn::correctingAfterAFailure()
{
    ConnectedMainWindow app;
    addUser(app.db, QStringLiteral("taro"), QStringLiteral("taro-pw"));
    app.withLogOn([&](TLogOnForm &form) {
        type(&form, "USER_NAME", QStringLiteral("taro"));
        type(&form, "USER_PASSWORD", QStringLiteral("wrong"));
        press(&form, "LogOnButton");
        QVERIFY(form.isVisible());
        type(&form, "USER_PASSWORD", QStringLiteral("taro-pw"));
        press(&form, "LogOnButton");
        QVERIFY(!form.isVisible());
    });
    // One entry after two attempts: the refusal gave it, and the success added none.
    QCOMPARE(app.desktop.messages, QStringList{kWrong});
    QCOMPARE(app.userNameField()->text(), QStringLiteral("taro"));
}

// Cancel deletes the window, whereas the close box only hides it. Valid data is typed first, so an
// unchanged flag shows that cancelling did not log on.
void TestLogOn::cancelFreesTheWindow()
{
    ConnectedMainWindow app;
    addUser(app.db, QStringLiteral("taro"), QStringLiteral("taro-pw"));
    app.withLogOn([&](TLogOnForm &form) {
        type(&form, "USER_NAME", QStringLiteral("taro"));
        type(&form, "USER_PASSWORD", QStringLiteral("taro-pw"));
        press(&form, "CancelButton");
        QVERIFY(!form.isVisible());
    });
    // The deletion has to be complete by the time withLogOn returns, or the old window would still
    // be counted here.
    QCOMPARE(app.main->findChildren<TLogOnForm *>().size(), 0);
    QCOMPARE(enabledButtons(*app.main), kConnected);
    QCOMPARE(app.userNameField()->text(), QString());
    QCOMPARE(userColumn(app.db, QStringLiteral("taro"), QStringLiteral("USER_LOG_IN")).toInt(), 0);

    // A second opening starts with empty fields, so nothing typed before the cancel is carried
    // over.
    app.withLogOn([&](TLogOnForm &form) {
        QCOMPARE(fieldText(&form, "USER_NAME"), QString());
        QCOMPARE(fieldText(&form, "USER_PASSWORD"), QString());
    });
    QCOMPARE(app.desktop.messages, QStringList());
}

// close() takes the same path as the close box of the window. The hidden window stays a child of
// the main window, and the buttons go back to those of a connected window.
void TestLogOn::closeBoxOnlyHides()
{
    ConnectedMainWindow app;
    app.withLogOn([](TLogOnForm &form) {
        type(&form, "USER_NAME", QStringLiteral("taro"));
        form.close();
    });
    // Taken before the window is opened again, so that the new one can be told from the old one by
    // its address.
    const auto forms = app.main->findChildren<TLogOnForm *>();
    QCOMPARE(forms.size(), 1);
    QVERIFY(forms.first()->isHidden());
    QCOMPARE(enabledButtons(*app.main), kConnected);
    // The next press opens a new window.
    app.withLogOn([&](TLogOnForm &form) {
        QVERIFY(&form != forms.first());
        QCOMPARE(fieldText(&form, "USER_NAME"), QString());
    });
}

void TestLogOn::clearEmptiesBothFields()
{
    ConnectedMainWindow app;
    app.withLogOn([](TLogOnForm &form) {
        type(&form, "USER_NAME", QStringLiteral("taro"));
        type(&form, "USER_PASSWORD", QStringLiteral("pw"));
        press(&form, "ClearButton");
        QCOMPARE(fieldText(&form, "USER_NAME"), QString());
        QCOMPARE(fieldText(&form, "USER_PASSWORD"), QString());
        QVERIFY(form.isVisible());
    });
}

// Covers the three kinds of flag the list can meet: 0, 1 and no value. Rows are expected in the
// order the users were added.
void TestLogOn::listShowsEveryUserWithFlag()
{
    ConnectedMainWindow app;
    addUser(app.db, QStringLiteral("taro"), QStringLiteral("taro-pw"), QStringLiteral("山田太郎"));
    addUser(app.db, QStringLiteral("hanako"), QStringLiteral("hanako-pw"), QStringLiteral("山田花子"));
    app.db.exec(QStringLiteral("update user_registry set user_log_in = 1 where user_name = 'hanako'"));
    addUser(app.db, QStringLiteral("jiro"), QStringLiteral("jiro-pw"), QStringLiteral("山田次郎"));
    app.db.exec(QStringLiteral("update user_registry set user_log_in = null where user_name = 'jiro'"));
    app.withLogOn([](TLogOnForm &form) {
        // Re-read when shown, with the dataset connection the opener set.
        QCOMPARE(form.SimpleDataSet1().connectionParams().value(QStringLiteral("drivername")),
                 QStringLiteral("Firebird"));
        auto *grid = form.findChild<QTableView *>(QStringLiteral("DBGrid1"));
        QVERIFY(grid);
        // Columns are read in the order shown on screen. logicalIndex turns a position on screen
        // into the model's column, so the test also holds when the header has moved columns or the
        // model has more than these three.
        QHeaderView *header = grid->horizontalHeader();
        const QAbstractItemModel *model = grid->model();
        QStringList titles;
        for (int visual = 0; visual < 3; ++visual)
            titles.append(model->headerData(header->logicalIndex(visual), Qt::Horizontal).toString());
        QCOMPARE(titles, (QStringList{"ユーザー名", "名前", "ログイン"}));
        QStringList rows;
        for (int r = 0; r < model->rowCount(); ++r) {
            QStringList cells;
            // What the grid draws in each cell.
            for (int visual = 0; visual < 3; ++visual) {
                const QModelIndex index = model->index(r, header->logicalIndex(visual));
                // The delegate turns the value into the text that is painted. Reading the model
                // alone would miss any formatting it does.
                auto *delegate = qobject_cast<QStyledItemDelegate *>(grid->itemDelegateForIndex(index));
                QVERIFY(delegate);
                cells.append(delegate->displayText(index.data(), grid->locale()));
            }
            rows.append(cells.join(QLatin1Char('|')));
        }
        // A flag without a value shows as an empty cell.
        QCOMPARE(rows, (QStringList{"taro|山田太郎|0", "hanako|山田花子|1", "jiro|山田次郎|"}));
        // -1 means there is no such column: the list must not fetch the stored passwords at all,
        // not merely hide them.
        QCOMPARE(form.SimpleDataSet1().columnIndex(QStringLiteral("USER_PASSWORD")), -1);

        // The navigator moves the current row.
        auto *navigator = form.findChild<DBNavigator *>(QStringLiteral("DBNavigator1"));
        QVERIFY(navigator);
        navigator->lastButton()->click();
        // Rows count from 0, so the last of the three users is row 2.
        QCOMPARE(form.SimpleDataSet1().currentRow(), 2);
        navigator->firstButton()->click();
        QCOMPARE(form.SimpleDataSet1().currentRow(), 0);
    });
}

// The row names are captions, while command holds the object name by which the test finds the
// button or the menu action.
void TestLogOn::shutDownLogsOff_data()
{
    QTest::addColumn<QString>("command");
    QTest::newRow("終了") << QStringLiteral("CloseButton");
    QTest::newRow("終了(&X)") << QStringLiteral("Exit1");
}

// Both ways of ending the program must clear the flag of the user logged on here. hanako stands
// for somebody at another workstation, whose flag has to stay 1.
void TestLogOn::shutDownLogsOff()
{
    QFETCH(QString, command);
    ConnectedMainWindow app;
    addUser(app.db, QStringLiteral("taro"), QStringLiteral("taro-pw"));
    addUser(app.db, QStringLiteral("hanako"), QStringLiteral("hanako-pw"));
    app.db.exec(QStringLiteral("update user_registry set user_log_in = 1 where user_name = 'hanako'"));
    logOn(app, QStringLiteral("taro"), QStringLiteral("taro-pw"));
    QCOMPARE(userColumn(app.db, QStringLiteral("taro"), QStringLiteral("USER_LOG_IN")).toInt(), 1);
    // The log-on window must still exist while the user is logged on, because shut-down uses it
    // for the log-off.
    QPointer<QWidget> logOnForm = app.main->session().logOnForm();
    QVERIFY(logOnForm);

    // Exit1 is a QAction and not a button, so it is triggered directly.
    if (command == QLatin1String("Exit1"))
        app.main->findChild<QAction *>(command)->trigger();
    else
        press(app.main.get(), "CloseButton");

    QCOMPARE(app.desktop.errors, QStringList());
    QCOMPARE(userColumn(app.db, QStringLiteral("taro"), QStringLiteral("USER_LOG_IN")).toInt(), 0);
    QCOMPARE(userColumn(app.db, QStringLiteral("hanako"), QStringLiteral("USER_LOG_IN")).toInt(), 1);
    QVERIFY(!app.main->isVisible());
    // The flag has to be cleared before the connection closes; the other way round the log-off
    // could not be written and taro would stay locked out.
    QVERIFY(!app.main->session().mainConnection().isOpen());
}

// After a refused attempt nobody is logged on here, and the 1 in taro's row belongs to another
// session. Clearing it by the name last typed would let a second workstation in beside that
// session.
void TestLogOn::shutDownWithoutLogOnTouchesNoFlag()
{
    ConnectedMainWindow app;
    addUser(app.db, QStringLiteral("taro"), QStringLiteral("taro-pw"));
    app.db.exec(QStringLiteral("update user_registry set user_log_in = 1"));
    logOn(app, QStringLiteral("taro"), QStringLiteral("taro-pw")); // refused: flag 1
    QCOMPARE(app.desktop.messages, QStringList{kAlready});
    press(app.main.get(), "CloseButton");
    QVERIFY(!app.main->isVisible());
    QCOMPARE(userColumn(app.db, QStringLiteral("taro"), QStringLiteral("USER_LOG_IN")).toInt(), 1);
}

// If the log-off cannot be written, the program must stay open and logged on, so that the user can
// try again instead of leaving a flag of 1 behind.
void TestLogOn::failedLogOffKeepsApplicationOpen()
{
    ConnectedMainWindow app;
    addUser(app.db, QStringLiteral("taro"), QStringLiteral("taro-pw"));
    logOn(app, QStringLiteral("taro"), QStringLiteral("taro-pw"));
    // The exception has to exist before the trigger that names it. The trigger refuses only
    // updates that set the flag to 0, and it is created after the log-on.
    app.db.exec(QStringLiteral("create exception no_log_off 'log-off refused'"));
    app.db.exec(QStringLiteral("create trigger refuse_log_off for user_registry before update as "
                               "begin if (new.user_log_in = 0) then exception no_log_off; end"));

    press(app.main.get(), "CloseButton");
    QCOMPARE(app.desktop.errors.size(), 1);
    QVERIFY(app.desktop.errors.first().contains(QLatin1String("log-off refused")));
    QVERIFY(app.main->isVisible());
    QVERIFY(app.main->session().mainConnection().isOpen());
    QCOMPARE(app.userNameField()->text(), QStringLiteral("taro"));
    // The main window must look as it did before the attempt, with nothing half shut down.
    QCOMPARE(enabledButtons(*app.main), kLoggedOn);
    QCOMPARE(userColumn(app.db, QStringLiteral("taro"), QStringLiteral("USER_LOG_IN")).toInt(), 1);

    // Once the database lets it, the next try ends the application.
    app.db.exec(QStringLiteral("drop trigger refuse_log_off"));
    app.main->findChild<QAction *>(QStringLiteral("Exit1"))->trigger();
    // The list was not cleared, so still one error means that the second try added none.
    QCOMPARE(app.desktop.errors.size(), 1);
    QVERIFY(!app.main->isVisible());
    QCOMPARE(userColumn(app.db, QStringLiteral("taro"), QStringLiteral("USER_LOG_IN")).toInt(), 0);
}

// A password stored in clear text is accepted once and replaced by its hash during that log-on. A
// refused attempt must leave the stored text alone.
void TestLogOn::clearTextRowIsRestoredHashed()
{
    ConnectedMainWindow app;
    // Rows as an older program stored them.
    app.db.exec(QStringLiteral("insert into user_registry (user_name, user_password, name, user_log_in) "
                               "values ('taro', 'old-secret', '山田太郎', 0)"));
    app.db.exec(QStringLiteral("insert into user_registry (user_name, user_password, name) "
                               "values ('hanako', 'her-secret', '山田花子')"));

    // This is taro's password typed for hanako. Her row must keep its clear text, since replacing
    // it after a failed match would change her password.
    logOn(app, QStringLiteral("hanako"), QStringLiteral("old-secret"));
    QCOMPARE(app.desktop.messages, QStringList{kWrong});
    QCOMPARE(userColumn(app.db, QStringLiteral("hanako"), QStringLiteral("USER_PASSWORD")).toString(),
             QStringLiteral("her-secret"));
    app.desktop.clear();

    logOn(app, QStringLiteral("taro"), QStringLiteral("old-secret"));
    QCOMPARE(app.desktop.messages, QStringList());
    QCOMPARE(app.desktop.errors, QStringList());
    QCOMPARE(app.userNameField()->text(), QStringLiteral("taro"));
    const QString stored = userColumn(app.db, QStringLiteral("taro"), QStringLiteral("USER_PASSWORD")).toString();
    QVERIFY(stored.startsWith(QLatin1String("$argon2id$")));
    // Hashed, and not Clear, shows that the new text is checked as a hash.
    QCOMPARE(PasswordHash::check(stored, QStringLiteral("old-secret")), PasswordHash::Match::Hashed);
    QCOMPARE(userColumn(app.db, QStringLiteral("taro"), QStringLiteral("USER_LOG_IN")).toInt(), 1);

    // After shut-down, the next run logs on against the hash.
    press(app.main.get(), "CloseButton");
    // The first window has to be closed before this, or taro's flag would still be 1 and the next
    // log-on would be refused.
    std::unique_ptr<TMainForm> next = connectSecondWorkstation();
    app.desktop.clear();
    pressLogOn(*next, [](TLogOnForm &form) {
        type(&form, "USER_NAME", QStringLiteral("taro"));
        type(&form, "USER_PASSWORD", QStringLiteral("old-secret"));
        press(&form, "LogOnButton");
    });
    QCOMPARE(app.desktop.messages, QStringList());
    QCOMPARE(next->findChild<QLineEdit *>(QStringLiteral("UserName"))->text(), QStringLiteral("taro"));
    // Hashing again would draw a new salt and give another text, so equality shows that a row
    // already hashed is not rewritten.
    QCOMPARE(userColumn(app.db, QStringLiteral("taro"), QStringLiteral("USER_PASSWORD")).toString(), stored);
}

// Two main windows on the same database compete for one name. The flag in the database decides at
// the moment of the press, not the list each window read when it opened.
void TestLogOn::twoWorkstationsSameUser()
{
    ConnectedMainWindow app;
    addUser(app.db, QStringLiteral("taro"), QStringLiteral("taro-pw"));
    std::unique_ptr<TMainForm> other = connectSecondWorkstation();
    app.desktop.clear();
    // With a shared connection both windows would be one attachment, and the test would not stand
    // for two workstations.
    QVERIFY(&app.main->session().mainConnection() != &other->session().mainConnection());

    // Both log-on windows are open, both list taro as not logged on; the
    // second workstation presses first.
    app.withLogOn([&](TLogOnForm &form) {
        type(&form, "USER_NAME", QStringLiteral("taro"));
        type(&form, "USER_PASSWORD", QStringLiteral("taro-pw"));
        // Runs inside the first window's lambda, so the other workstation opens its window, logs
        // on and finishes while the first is still waiting with its fields filled in.
        pressLogOn(*other, [](TLogOnForm &otherForm) {
            type(&otherForm, "USER_NAME", QStringLiteral("taro"));
            type(&otherForm, "USER_PASSWORD", QStringLiteral("taro-pw"));
            press(&otherForm, "LogOnButton");
        });
        // The list in this window was read before the other log-on, yet the attempt has to be
        // refused.
        press(&form, "LogOnButton");
        QVERIFY(form.isVisible());
    });
    QCOMPARE(app.desktop.messages, QStringList{kAlready});
    QCOMPARE(app.desktop.errors, QStringList());
    QCOMPARE(app.userNameField()->text(), QString());
    QCOMPARE(other->findChild<QLineEdit *>(QStringLiteral("UserName"))->text(), QStringLiteral("taro"));
    QCOMPARE(userColumn(app.db, QStringLiteral("taro"), QStringLiteral("USER_LOG_IN")).toInt(), 1);

    // The winner's shut-down frees the name for the other workstation.
    press(other.get(), "CloseButton");
    app.desktop.clear();
    // The same name and password that were refused above now succeed, because the other window's
    // shut-down set the flag back to 0.
    logOn(app, QStringLiteral("taro"), QStringLiteral("taro-pw"));
    QCOMPARE(app.desktop.messages, QStringList());
    QCOMPARE(app.userNameField()->text(), QStringLiteral("taro"));
}

// Uses real key events instead of the helpers, so that focus and keyboard handling are tested too.
// No button is pressed; Return in the password field has to start the log-on.
void TestLogOn::typingStartsAtUserNameEnterLogsOn()
{
    ConnectedMainWindow app;
    addUser(app.db, QStringLiteral("taro"), QStringLiteral("taro-pw"));
    app.withLogOn([](TLogOnForm &form) {
        auto *userName = form.findChild<QLineEdit *>(QStringLiteral("USER_NAME"));
        auto *password = form.findChild<QLineEdit *>(QStringLiteral("USER_PASSWORD"));
        // focusWidget() names the child that has the focus within the window, even if the window
        // itself is not the active one on the desktop.
        QCOMPARE(form.focusWidget(), userName);
        QTest::keyClicks(userName, QStringLiteral("taro"));
        password->setFocus();
        QTest::keyClicks(password, QStringLiteral("taro-pw"));
        QTest::keyClick(password, Qt::Key_Return);
    });
    QCOMPARE(app.userNameField()->text(), QStringLiteral("taro"));
    QCOMPARE(userColumn(app.db, QStringLiteral("taro"), QStringLiteral("USER_LOG_IN")).toInt(), 1);
}

// Creates a QApplication, which the widgets need.
QTEST_MAIN(TestLogOn)

#include "TestLogOn.moc"
