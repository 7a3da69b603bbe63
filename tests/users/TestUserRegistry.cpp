/*
 * Drives the user registration window as a person would, by typing into its fields and pressing
 * its buttons, and checks the outcome on the screen and in the database. Each test builds its own
 * ConnectedMainWindow, so it starts from a fresh database, then passes a lambda that runs while
 * the window is open modally. Checks inside the lambda see the live window; those after it see the
 * stored rows, the recorded messages and whether the window is gone. The date format outlives a
 * single test, so it is put back before each run.
 */
#include "UsersFixture.h"

#include "connection/ClientDataSet.h"
#include "store/DateFormat.h"
#include "data/users/PasswordHash.h"
#include "users/TLogOnForm.h"
#include "users/TUserRegistryForm.h"
#include "desktop/Help.h"
#include "core/Paths.h"

#include <QAction>
#include <QDate>
#include <QFile>
#include <QHeaderView>
#include <QLocale>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>

// A failed QCOMPARE or QVERIFY returns from the function it stands in. Inside a lambda that is the
// lambda alone: withUserRegistry then closes the window and the checks after it still run, so one
// cause can be reported more than once.
class TestUserRegistry : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void refusedRegistrations_data();
    void refusedRegistrations();
    void registrationStoresHashAndCloses();
    void newUserIsListedWithTheDate_data();
    void newUserIsListedWithTheDate();
    void leavingStoresNothing_data();
    void leavingStoresNothing();
    void helpEntries_data();
    void helpEntries();
    void usableAfterLogOn();
    void centredOnScreenTypingAtUserName();
};

namespace {

// fill and fields both follow this order, so a list typed by one compares directly with the list
// read by the other.
const char *const kFields[] = {"USERNameEdit", "PasswordEdit", "PasswordEdit2", "NameEdit"};

void fill(TUserRegistryForm &form, const QStringList &texts)
{
    // Needs four entries, as at() asserts on a shorter list. An empty entry still clears its
    // field.
    for (int i = 0; i < 4; ++i)
        type(&form, kFields[i], texts.at(i));
}

QStringList fields(TUserRegistryForm &form)
{
    QStringList texts;
    for (const char *field : kFields)
        texts.append(fieldText(&form, field));
    return texts;
}

} // namespace

void TestUserRegistry::centredOnScreenTypingAtUserName()
{
    ConnectedMainWindow app;
    // The main window off centre: the registry still opens in the screen's middle.
    app.main->move(0, 0);
    app.withUserRegistry([](TUserRegistryForm &form) {
        const QPoint offset = form.geometry().center() - form.screen()->availableGeometry().center();
        // Up to four pixels in x and y together are accepted: (2,-2) passes, (3,2) fails.
        QVERIFY2(offset.manhattanLength() <= 4, qPrintable(QStringLiteral("%1,%2").arg(offset.x()).arg(offset.y())));
        QCOMPARE(form.focusWidget(), form.findChild<QLineEdit *>(QStringLiteral("USERNameEdit")));
    });
}

void TestUserRegistry::init()
{
    // Qt Test calls init before each test function and before each row of its data. Without the
    // reset, the row that switches to yyyy/mm/dd would leave that format to the tests that run
    // after it.
    DateFormat::resetToSystem();
}

void TestUserRegistry::refusedRegistrations_data()
{
    QTest::addColumn<QStringList>("typed"); // user name, password, re-entry, full name
    QTest::addColumn<QStringList>("messages");
    const QString taken = QStringLiteral("すでに同じユーザーが登録されています。");
    // A blank field is refused without a message, so these four rows expect an empty list.
    QTest::newRow("empty user name") << QStringList{"", "pw", "pw", "山田"} << QStringList{};
    QTest::newRow("empty password") << QStringList{"jiro", "", "pw", "山田"} << QStringList{};
    QTest::newRow("empty re-entry") << QStringList{"jiro", "pw", "", "山田"} << QStringList{};
    QTest::newRow("empty full name") << QStringList{"jiro", "pw", "pw", ""} << QStringList{};
    // pw and pW differ in case alone, so a comparison that ignored case would accept this row.
    QTest::newRow("re-entry differs") << QStringList{"jiro", "pw", "pW", "山田"}
                                      << QStringList{QStringLiteral("入力し直して下さい。")};
    QTest::newRow("name taken") << QStringList{"taro", "pw", "pw", "山田"} << QStringList{taken};
    // The user name alone decides: another password and another full name do not make taro free.
    QTest::newRow("name taken, other password") << QStringList{"taro", "x", "x", "別人"} << QStringList{taken};
}

void TestUserRegistry::refusedRegistrations()
{
    QFETCH(QStringList, typed);
    QFETCH(QStringList, messages);
    ConnectedMainWindow app;
    addUser(app.db, QStringLiteral("taro"), QStringLiteral("taro-pw"), QStringLiteral("太郎"));
    // Read before the attempt, so that the last check can show that a refused registration left
    // the stored password of taro as it was.
    const QVariant storedBefore = userColumn(app.db, QStringLiteral("taro"), QStringLiteral("USER_PASSWORD"));

    app.withUserRegistry([&](TUserRegistryForm &form) {
        fill(form, typed);
        press(&form, "UserRegisterButton");
        QCOMPARE(app.desktop.messages, messages);
        QVERIFY(form.isVisible());
        // After a refusal the window stays open with all four texts in place, so the user can
        // correct just one of them.
        QCOMPARE(fields(form), typed);
    });
    QCOMPARE(app.desktop.errors, QStringList());
    // The one row is taro from addUser; a second would be the refused user.
    QCOMPARE(userCount(app.db), 1);
    QCOMPARE(userColumn(app.db, QStringLiteral("taro"), QStringLiteral("NAME")).toString(), QStringLiteral("太郎"));
    QCOMPARE(userColumn(app.db, QStringLiteral("taro"), QStringLiteral("USER_PASSWORD")), storedBefore);
}

void TestUserRegistry::registrationStoresHashAndCloses()
{
    ConnectedMainWindow app;
    const QString password = QStringLiteral("Hanako-2024");
    app.withUserRegistry([&](TUserRegistryForm &form) {
        fill(form, {QStringLiteral("hanako"), password, password, QStringLiteral("山田花子")});
        press(&form, "UserRegisterButton");
        QCOMPARE(app.desktop.messages, QStringList{QStringLiteral("ユーザー登録を完了しました。")});
        // The outer parentheses keep the commas of the braced list from being read as further
        // macro arguments.
        QCOMPARE(fields(form), (QStringList{"", "", "", ""}));
        // Hidden at this point but still alive, which is why its fields can be read above. The
        // object is gone only once the modal call has returned.
        QVERIFY(!form.isVisible());
    });
    QCOMPARE(app.desktop.errors, QStringList());
    // Freed once closed.
    QCOMPARE(app.main->findChildren<TUserRegistryForm *>().size(), 0);

    QCOMPARE(userCount(app.db), 1);
    QCOMPARE(userColumn(app.db, QStringLiteral("hanako"), QStringLiteral("NAME")).toString(),
             QStringLiteral("山田花子"));
    // Registering a user does not log that user in; the flag becomes 1 through the log-on window,
    // as usableAfterLogOn shows.
    QCOMPARE(userColumn(app.db, QStringLiteral("hanako"), QStringLiteral("USER_LOG_IN")).toInt(), 0);
    QCOMPARE(userColumn(app.db, QStringLiteral("hanako"), QStringLiteral("TS")).toDate(), QDate::currentDate());
    // No clear text in the password column, only a hash of it.
    const QString stored = userColumn(app.db, QStringLiteral("hanako"), QStringLiteral("USER_PASSWORD")).toString();
    // The prefix names the hash algorithm; the check two lines below shows that the stored text
    // really belongs to this password.
    QVERIFY(stored.startsWith(QLatin1String("$argon2id$")));
    QVERIFY(!stored.contains(password));
    QCOMPARE(PasswordHash::check(stored, password), PasswordHash::Match::Hashed);
    // CONTAINING ignores case in Firebird, so this also finds the password in other letter case,
    // which the case-sensitive contains above would miss.
    QCOMPARE(app.db.scalar(QStringLiteral("select count(*) from user_registry where user_password "
                                          "containing 'Hanako-2024'"))
                 .toInt(),
             0);
}

void TestUserRegistry::newUserIsListedWithTheDate_data()
{
    QTest::addColumn<bool>("yearMonthDay");
    QTest::newRow("before the first intake or search: the desktop's format") << false;
    QTest::newRow("after it: yyyy/mm/dd") << true;
}

void TestUserRegistry::newUserIsListedWithTheDate()
{
    QFETCH(bool, yearMonthDay);
    ConnectedMainWindow app;
    addUser(app.db, QStringLiteral("taro"), QStringLiteral("pw"), QStringLiteral("山田太郎"));
    app.withUserRegistry([](TUserRegistryForm &form) {
        fill(form, {QStringLiteral("jiro"), QStringLiteral("pw2"), QStringLiteral("pw2"), QStringLiteral("山田次郎")});
        press(&form, "UserRegisterButton");
    });
    QCOMPARE(userColumn(app.db, QStringLiteral("jiro"), QStringLiteral("TS")).toDate(), QDate::currentDate());
    // Switched between the two windows: the first one only registers jiro, the second is the one
    // whose dates are read.
    if (yearMonthDay)
        DateFormat::useYearMonthDay();

    // A new window lists both, with name, full name and date.
    app.withUserRegistry([&](TUserRegistryForm &form) {
        auto *grid = form.findChild<QTableView *>(QStringLiteral("DBGridUser"));
        QVERIFY(grid);
        const QAbstractItemModel *model = grid->model();
        QCOMPARE(model->rowCount(), 2);
        QStringList shown;
        int visible = 0;
        // Counted over the whole model, so a column shown in excess of the three expected ones is
        // noticed too.
        for (int c = 0; c < model->columnCount(); ++c)
            visible += grid->isColumnHidden(c) ? 0 : 1;
        QCOMPARE(visible, 3);
        const int visualTs = 2;
        // logicalIndex turns a position on the screen into a model column, so the test follows
        // what the user sees even when columns have been moved.
        const int tsColumn = grid->horizontalHeader()->logicalIndex(visualTs);
        QCOMPARE(model->headerData(grid->horizontalHeader()->logicalIndex(0), Qt::Horizontal).toString(),
                 QStringLiteral("ユーザー名"));
        QCOMPARE(model->headerData(grid->horizontalHeader()->logicalIndex(1), Qt::Horizontal).toString(),
                 QStringLiteral("名前"));
        QCOMPARE(model->headerData(tsColumn, Qt::Horizontal).toString(), QStringLiteral("登録日時"));
        for (int r = 0; r < model->rowCount(); ++r)
            shown.append(model->index(r, grid->horizontalHeader()->logicalIndex(0)).data().toString() + QLatin1Char('|')
                         + model->index(r, grid->horizontalHeader()->logicalIndex(1)).data().toString()
                         + QLatin1Char('|') + model->index(r, tsColumn).data().toString());
        // The order of the rows is not under test; once sorted, jiro comes before taro.
        shown.sort();
        const QString today = yearMonthDay ? QDate::currentDate().toString(QStringLiteral("yyyy/MM/dd"))
                                           : QDate::currentDate().toString(DateFormat::systemShortFormat(QLocale::system()));
        QCOMPARE(shown, (QStringList{QStringLiteral("jiro|山田次郎|") + today, QStringLiteral("taro|山田太郎|") + today}));
        // The password never reaches the list.
        QCOMPARE(form.QUserList().columnIndex(QStringLiteral("USER_PASSWORD")), -1);
    });
}

void TestUserRegistry::leavingStoresNothing_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<bool>("tempFileRemoved");
    // The object names run against the row titles: キャンセル presses EndButton and 終了 presses
    // CancelButton. CancelButton is the one expected to delete the temporary password file; the
    // other two leave it.
    QTest::newRow("キャンセル") << QStringLiteral("EndButton") << false;
    QTest::newRow("終了") << QStringLiteral("CancelButton") << true;
    QTest::newRow("終了(&X)") << QStringLiteral("Exit1") << false;
}

void TestUserRegistry::leavingStoresNothing()
{
    QFETCH(QString, command);
    QFETCH(bool, tempFileRemoved);
    ConnectedMainWindow app;
    const QString tempFile = TUserRegistryForm::tempPasswordFile();
    QVERIFY(tempFile.startsWith(Paths::settingsFolder()));
    {
        // An empty file is enough, as only its existence is checked later. The block ends the
        // QFile and so closes it before the window opens.
        QFile file(tempFile);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    app.withUserRegistry([&](TUserRegistryForm &form) {
        fill(form, {QStringLiteral("jiro"), QStringLiteral("pw"), QStringLiteral("pw"), QStringLiteral("山田次郎")});
        // A command found as a QAction is triggered, any other name is pressed as a button. The
        // Latin-1 temporary lives until press returns, so its pointer stays valid.
        if (auto *action = form.findChild<QAction *>(command))
            action->trigger();
        else
            press(&form, command.toLatin1().constData());
        QVERIFY(!form.isVisible());
    });
    QCOMPARE(app.main->findChildren<TUserRegistryForm *>().size(), 0);
    QCOMPARE(app.desktop.messages, QStringList());
    QCOMPARE(app.desktop.errors, QStringList());
    QCOMPARE(userCount(app.db), 0);
    QCOMPARE(QFile::exists(tempFile), !tempFileRemoved);
}

void TestUserRegistry::helpEntries_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<HelpRequest>("expected");
    // The two menu entries open the application's help file without a topic; F1 opens the window's
    // help file at the page of this form.
    QTest::newRow("目次(&C)") << QStringLiteral("Contents1")
                           << HelpRequest{Help::applicationHelpFile(), HelpRequest::Command::Contents, {}};
    QTest::newRow("トピックの検索(&S)...")
        << QStringLiteral("SearchforHelpOn1")
        << HelpRequest{Help::applicationHelpFile(), HelpRequest::Command::Index, {}};
    QTest::newRow("F1") << QStringLiteral("F1")
                        << HelpRequest{Help::windowHelpFile(), HelpRequest::Command::Topic,
                                       QStringLiteral("user_registry.htm")};
}

void TestUserRegistry::helpEntries()
{
    QFETCH(QString, entry);
    QFETCH(HelpRequest, expected);
    ConnectedMainWindow app;
    app.withUserRegistry([&](TUserRegistryForm &form) {
        // Sent to a child field instead of the form, as happens when the user presses F1 while
        // typing.
        if (entry == QLatin1String("F1"))
            QTest::keyClick(form.findChild<QLineEdit *>(QStringLiteral("USERNameEdit")), Qt::Key_F1);
        else
            form.findChild<QAction *>(entry)->trigger();
        QVERIFY(form.isVisible());
    });
    QCOMPARE(app.desktop.helpRequests.size(), 1);
    QVERIFY(app.desktop.helpRequests.first() == expected);
}

void TestUserRegistry::usableAfterLogOn()
{
    ConnectedMainWindow app;
    addUser(app.db, QStringLiteral("taro"), QStringLiteral("pw"));
    app.withLogOn([](TLogOnForm &form) {
        type(&form, "USER_NAME", QStringLiteral("taro"));
        type(&form, "USER_PASSWORD", QStringLiteral("pw"));
        press(&form, "LogOnButton");
    });
    // Logging on must leave the button enabled, since withUserRegistry opens the window by
    // clicking it.
    QVERIFY(app.button("UserRegistrationButton")->isEnabled());
    app.withUserRegistry([](TUserRegistryForm &form) {
        fill(form, {QStringLiteral("jiro"), QStringLiteral("pw2"), QStringLiteral("pw2"), QStringLiteral("山田次郎")});
        press(&form, "UserRegisterButton");
    });
    QCOMPARE(userCount(app.db), 2);
    // Registering jiro leaves taro logged in.
    QCOMPARE(userColumn(app.db, QStringLiteral("taro"), QStringLiteral("USER_LOG_IN")).toInt(), 1);
}

QTEST_MAIN(TestUserRegistry)

#include "TestUserRegistry.moc"
