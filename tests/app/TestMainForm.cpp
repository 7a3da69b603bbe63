/*
 * Drives the main window as a user does, by clicking its buttons and triggering its menu actions,
 * then checks its widgets, its Session and the reports it made. Each test sets up a TestDatabase
 * for the paths and settings, and a ScriptedDesktop whose messages and errors lists collect the
 * reports, before it creates a TMainForm. Locals are destroyed in reverse order, so the form goes
 * while both are still there. Between them the tests follow the window from unconnected to
 * connected to logged on, and out again through shutdown.
 */
#include "ScriptedDesktop.h"
#include "TestDatabase.h"

#include "app/TMainForm.h"
#include "connection/ClientDataSet.h"
#include "app/Session.h"
#include "core/AppError.h"
#include "core/Paths.h"

#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTest>

class TestMainForm : public QObject
{
    Q_OBJECT

private slots:
    void startState();
    void connectsWithSettingsFile_data();
    void connectsWithSettingsFile();
    void missingSettingsFileNamesPathThenConnects();
    void wrongDatabaseReportsClientError();
    void settingsWithoutDatabaseNamesTheFile_data();
    void settingsWithoutDatabaseNamesTheFile();
    void windowOpenedAfterPathEditGetsChangedPath();
    void shutDownWithNobodyLoggedOn();
    void shutDownLogsOffFromBothCommands_data();
    void shutDownLogsOffFromBothCommands();
    void failedLogOffKeepsApplicationOpen();
    void titleBarCannotClose();
    void temporaryFolderCreatedExistingKept();
    void centredOnScreen();
    void installedProgramMakesDefaultsAtFirstConnect();

private:
    // Looks the widget up by object name. An unknown name gives null, and callers use the result
    // at once, so the names here have to match those set in the form.
    static QPushButton *button(TMainForm &form, const char *name)
    {
        return form.findChild<QPushButton *>(QString::fromLatin1(name));
    }
    static QLineEdit *edit(TMainForm &form, const char *name)
    {
        return form.findChild<QLineEdit *>(QString::fromLatin1(name));
    }
    // Collects the object names of the enabled buttons and sorts them, so the result does not
    // depend on the order of creation. Expected lists have to be in alphabetical order. Comparing
    // the whole list also catches a button that is enabled when it should not be.
    static QStringList enabledButtons(TMainForm &form)
    {
        QStringList names;
        for (QPushButton *b : form.findChildren<QPushButton *>())
            if (b->isEnabled())
                names.append(b->objectName());
        names.sort();
        return names;
    }
};

void TestMainForm::installedProgramMakesDefaultsAtFirstConnect()
{
    TestDatabase db;
    // Kept so that the guard below can put it back; the environment is shared by every test in the
    // process.
    const QByteArray dataHome = qgetenv("XDG_DATA_HOME");
    // Moves the user's data folder under the test's own root, so the default database is created
    // there and not in the real home folder.
    qputenv("XDG_DATA_HOME", QFile::encodeName(db.root() + QStringLiteral("/data")));
    qputenv("FUMIKURA_SCHEMA", FUMIKURA_SCHEMA);
    // Installed, the database tool lies beside the program.
    const QString tool = QCoreApplication::applicationDirPath() + QStringLiteral("/fumikura-createdb");
    // QFile::link() fails if the name is already taken, which is why the guard has to remove the
    // link after the test.
    QVERIFY(QFile::link(QStringLiteral(FUMIKURA_CREATEDB), tool));
    // Runs on every way out from here on, including the early return of a failed check. An empty
    // saved value is treated as not set, because qgetenv() returns an empty array in both cases.
    const auto restore = qScopeGuard([&] {
        QFile::remove(tool);
        if (dataHome.isEmpty())
            qunsetenv("XDG_DATA_HOME");
        else
            qputenv("XDG_DATA_HOME", dataHome);
    });
    // With both settings files gone, the click below meets the state of a first start.
    QFile::remove(Paths::connectionSettingsFile());
    QFile::remove(Paths::applicationSettingsFile());
    ScriptedDesktop desktop;
    TMainForm form;

    QTest::mouseClick(button(form, "ConnectButton"), Qt::LeftButton);
    // Checked first so that a failure prints the reported errors instead of a mere mismatch in the
    // messages.
    QVERIFY2(desktop.errors.isEmpty(), qPrintable(desktop.errors.join(QLatin1Char('\n'))));
    const QString database = db.root() + QStringLiteral("/data/fumikura/fumikura.fdb");
    // Two messages in this order: what was created and where, then the usual notice of a
    // connection. One click does both.
    QCOMPARE(desktop.messages,
             (QStringList{QStringLiteral("初めての起動のため、データベースと接続設定ファイルを作りました。\n"
                                         "データベース：%1\n接続設定ファイル：%2")
                              .arg(database, Paths::connectionSettingsFile()),
                          QStringLiteral("データベースに接続しました")}));
    QCOMPARE(edit(form, "DatabaseNameEdit")->text(), database);
    // The six group and other flags together. A file passes only if it has none of them and its
    // owner can still write to it.
    const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther
                                      | QFile::WriteOther | QFile::ExeOther;
    for (const QString &file : {Paths::connectionSettingsFile(), Paths::applicationSettingsFile()}) {
        QVERIFY2(!(QFile::permissions(file) & others), qPrintable(file));
        QVERIFY2(QFile::permissions(file) & QFile::WriteOwner, qPrintable(file));
    }
    QVERIFY(QFileInfo(database).isFile());
}

void TestMainForm::centredOnScreen()
{
    TestDatabase db;
    ScriptedDesktop desktop;
    TMainForm form;
    form.show();
    // geometry() leaves out the window frame, and centres are rounded to whole pixels, so a small
    // offset is allowed. The horizontal and vertical parts are added: (2, -2) makes 4 and passes,
    // (3, 2) makes 5 and fails.
    const QPoint offset = form.geometry().center() - form.screen()->availableGeometry().center();
    QVERIFY2(offset.manhattanLength() <= 4, qPrintable(QStringLiteral("%1,%2").arg(offset.x()).arg(offset.y())));
}

void TestMainForm::startState()
{
    TestDatabase db;
    ScriptedDesktop desktop;
    TMainForm form;
    QCOMPARE(form.windowTitle(), QStringLiteral("文書管理ソフト -Fumikura.exe"));
    // Before a connection the user can only connect or close.
    QCOMPARE(enabledButtons(form), (QStringList{"CloseButton", "ConnectButton"}));
    QVERIFY(!edit(form, "UserName")->isEnabled());
    QVERIFY(edit(form, "UserName")->text().isEmpty());
    QVERIFY(edit(form, "DatabaseNameEdit")->text().isEmpty());
    // These menu actions do not depend on a connection.
    for (const char *action : {"Exit1", "Contents1", "SearchforHelpOn1", "About1"})
        QVERIFY2(form.findChild<QAction *>(QString::fromLatin1(action))->isEnabled(), action);
    QCOMPARE(button(form, "ConnectButton")->text(), QStringLiteral("データベース接続"));
    QCOMPARE(button(form, "ConnectButton")->geometry(), QRect(344, 82, 140, 57));
}

void TestMainForm::connectsWithSettingsFile_data()
{
    QTest::addColumn<QString>("layout"); // %1 = database path
    QTest::newRow("plain") << QStringLiteral("[FBFUMIKURACONNECTION]\nDatabase=%1\nUser_Name=SYSDBA\n");
    // Blanks before the key and on both sides of the value must not become part of the path.
    QTest::newRow("blanks around the path")
        << QStringLiteral("[FBFUMIKURACONNECTION]\n  Database =   %1   \nUser_Name=SYSDBA\n");
    // A Database line stands both before and after the right section, so a reader that took the
    // first or the last one in the file would end up with a path that does not exist.
    QTest::newRow("other sections ignored")
        << QStringLiteral("[Other]\nDatabase=/nowhere.fdb\n[FBFUMIKURACONNECTION]\nDatabase=%1\n"
                          "[Later]\nDatabase=/nowhere2.fdb\n");
    // Section names match without regard to case. This row also leaves out User_Name, so
    // connecting has to work without that line.
    QTest::newRow("section in small letters") << QStringLiteral("[fbfumikuraconnection]\nDatabase=%1\n");
}

void TestMainForm::connectsWithSettingsFile()
{
    QFETCH(QString, layout);
    TestDatabase db;
    db.writeConnectionFile(layout.arg(db.path()).toUtf8());
    ScriptedDesktop desktop;
    TMainForm form;
    QTest::mouseClick(button(form, "ConnectButton"), Qt::LeftButton);
    QCOMPARE(desktop.errors, QStringList());
    QCOMPARE(desktop.messages, QStringList{QStringLiteral("データベースに接続しました")});
    // The path is shown without the blanks that surround it in the second row's file.
    QCOMPARE(edit(form, "DatabaseNameEdit")->text(), db.path());
    QVERIFY(form.session().mainConnection().isOpen());
    // Connecting swaps the connect button for the log-on and registration buttons.
    QCOMPARE(enabledButtons(form),
             (QStringList{"CloseButton", "LogOnButton", "UserRegistrationButton"}));
    QVERIFY(!button(form, "SecretButton")->isEnabled());
}

void TestMainForm::missingSettingsFileNamesPathThenConnects()
{
    TestDatabase db;
    ScriptedDesktop desktop;
    TMainForm form;
    // Removed after the form is built and before the click, so the test holds only if the file is
    // looked for when the button is pressed.
    QFile::remove(Paths::connectionSettingsFile());
    QTest::mouseClick(button(form, "ConnectButton"), Qt::LeftButton);
    QCOMPARE(desktop.errors.size(), 1);
    const QString report = desktop.errors.first();
    // The client's sentence first, then where the file goes and what it needs.
    QVERIFY2(report.startsWith(QStringLiteral("ドライバ/接続レジストリファイル '%1' が見つかりません\n\n")
                                   .arg(Paths::connectionSettingsFile())),
             qPrintable(report));
    // The report gives lines the user can copy, with the default database path already filled in.
    QVERIFY2(report.contains(QStringLiteral("[FBFUMIKURACONNECTION]\nDatabase=") + Paths::defaultDatabaseFile()),
             qPrintable(report));
    QVERIFY(button(form, "ConnectButton")->isEnabled());
    QVERIFY(!button(form, "LogOnButton")->isEnabled());

    // The same form is used again: a failed attempt must leave nothing behind that prevents the
    // next one.
    db.writeConnectionSettings();
    QTest::mouseClick(button(form, "ConnectButton"), Qt::LeftButton);
    // A single entry, so the failed attempt added no message of its own.
    QCOMPARE(desktop.messages, QStringList{QStringLiteral("データベースに接続しました")});
    QVERIFY(!button(form, "ConnectButton")->isEnabled());
}

void TestMainForm::wrongDatabaseReportsClientError()
{
    TestDatabase db;
    // The settings are well formed; only the database they name is absent.
    db.writeConnectionSettings(db.root() + QStringLiteral("/no-such.fdb"));
    ScriptedDesktop desktop;
    TMainForm form;
    QTest::mouseClick(button(form, "ConnectButton"), Qt::LeftButton);
    QCOMPARE(desktop.errors.size(), 1);
    // Only the file name is looked for, as the rest of the sentence is the database client's.
    QVERIFY2(desktop.errors.first().contains(QStringLiteral("no-such.fdb")), qPrintable(desktop.errors.first()));
    QVERIFY(desktop.messages.isEmpty());
    QCOMPARE(enabledButtons(form), (QStringList{"CloseButton", "ConnectButton"}));
    // The path is shown only once a connection succeeds.
    QVERIFY(edit(form, "DatabaseNameEdit")->text().isEmpty());
}

void TestMainForm::settingsWithoutDatabaseNamesTheFile_data()
{
    QTest::addColumn<QString>("layout");
    QTest::newRow("no Database line") << QStringLiteral("[FBFUMIKURACONNECTION]\nUser_Name=SYSDBA\n");
    // A value of nothing but blanks counts as empty, in the same way as a missing line.
    QTest::newRow("Database left empty") << QStringLiteral("[FBFUMIKURACONNECTION]\nDatabase=  \nUser_Name=SYSDBA\n");
    QTest::newRow("only in another section") << QStringLiteral("[Other]\nDatabase=/srv/a.fdb\n");
}

void TestMainForm::settingsWithoutDatabaseNamesTheFile()
{
    QFETCH(QString, layout);
    TestDatabase db;
    db.writeConnectionFile(layout.toUtf8());
    ScriptedDesktop desktop;
    TMainForm form;
    QTest::mouseClick(button(form, "ConnectButton"), Qt::LeftButton);
    QCOMPARE(desktop.errors.size(), 1);
    const QString report = desktop.errors.first();
    // Unlike a missing file, this report names the file that was found and the section that needs
    // the line.
    QVERIFY2(report.startsWith(QStringLiteral("接続設定ファイル '%1' の [FBFUMIKURACONNECTION] の節に Database= の行")
                                   .arg(Paths::connectionSettingsFile())),
             qPrintable(report));
    QVERIFY2(report.contains(QStringLiteral("\nDatabase=") + Paths::defaultDatabaseFile()), qPrintable(report));
    QVERIFY(desktop.messages.isEmpty());
    QCOMPARE(enabledButtons(form), (QStringList{"CloseButton", "ConnectButton"}));

    // Once the file names the database, the same button connects.
    db.writeConnectionSettings();
    QTest::mouseClick(button(form, "ConnectButton"), Qt::LeftButton);
    QCOMPARE(desktop.messages, QStringList{QStringLiteral("データベースに接続しました")});
}

void TestMainForm::windowOpenedAfterPathEditGetsChangedPath()
{
    TestDatabase db;
    db.writeConnectionSettings();
    ScriptedDesktop desktop;
    TMainForm form;
    QTest::mouseClick(button(form, "ConnectButton"), Qt::LeftButton);
    // No button is pressed afterwards: the edited text alone has to reach data sets set up from
    // now on.
    edit(form, "DatabaseNameEdit")->setText(QStringLiteral("/elsewhere/other.fdb"));

    ClientDataSet first, second;
    form.session().setDatasetConnectionParams(first);
    form.session().setDatasetConnectionParams(second);
    // Two data sets, to show that the changed path is not used up by the first one. The driver and
    // user name have to stay as they were.
    for (ClientDataSet *ds : {&first, &second}) {
        const ConnectionParams &p = ds->connectionParams();
        QCOMPARE(p.value(QStringLiteral("Database")), QStringLiteral("/elsewhere/other.fdb"));
        QCOMPARE(p.value(QStringLiteral("drivername")), QStringLiteral("Firebird"));
        QCOMPARE(p.value(QStringLiteral("User_Name")), QStringLiteral("SYSDBA"));
        // Only the presence of the entry is checked; its value is left out of the test.
        QVERIFY(p.contains(QStringLiteral("Password")));
    }
    // The main connection stays on the database it was opened on.
    QCOMPARE(form.session().mainConnection().databaseName(), db.path());
}

void TestMainForm::shutDownWithNobodyLoggedOn()
{
    TestDatabase db;
    db.writeConnectionSettings();
    ScriptedDesktop desktop;
    TMainForm form;
    int logOffs = 0;
    // The session calls this function to log the user off; here it only counts.
    form.session().setLogOff([&] { ++logOffs; });
    form.show();
    QTest::mouseClick(button(form, "ConnectButton"), Qt::LeftButton);
    QTest::mouseClick(button(form, "CloseButton"), Qt::LeftButton);
    // With no user there is nobody to log off, so the function must not be called, yet the window
    // and the connection still have to close.
    QCOMPARE(logOffs, 0);
    QVERIFY(!form.isVisible());
    QVERIFY(!form.session().mainConnection().isOpen());
}

void TestMainForm::shutDownLogsOffFromBothCommands_data()
{
    QTest::addColumn<bool>("fromMenu");
    QTest::newRow("終了 button") << false;
    QTest::newRow("終了(&X) menu item") << true;
}

void TestMainForm::shutDownLogsOffFromBothCommands()
{
    QFETCH(bool, fromMenu);
    TestDatabase db;
    db.writeConnectionSettings();
    ScriptedDesktop desktop;
    TMainForm form;
    QStringList loggedOff;
    // Reads the name at the moment of the call, so the test also shows that the session still
    // knows the user while logging off.
    form.session().setLogOff([&] { loggedOff.append(form.session().userName()); });
    form.show();
    QTest::mouseClick(button(form, "ConnectButton"), Qt::LeftButton);
    // Takes the place of a real log-on. The blanks around the name are there to show that it is
    // kept exactly as given, in the edit field and in the session.
    form.session().notifyLoggedOn(QStringLiteral(" 山田 "));
    QCOMPARE(edit(form, "UserName")->text(), QStringLiteral(" 山田 "));
    QVERIFY(edit(form, "UserName")->isEnabled());
    // Logging on disables its own button, while registration stays available.
    QVERIFY(!button(form, "LogOnButton")->isEnabled());
    QVERIFY(button(form, "UserRegistrationButton")->isEnabled());
    if (fromMenu)
        form.findChild<QAction *>(QStringLiteral("Exit1"))->trigger();
    else
        QTest::mouseClick(button(form, "CloseButton"), Qt::LeftButton);
    // One entry means one call: closing the window must not log the user off a second time.
    QCOMPARE(loggedOff, QStringList{QStringLiteral(" 山田 ")});
    QVERIFY(!form.isVisible());
}

void TestMainForm::failedLogOffKeepsApplicationOpen()
{
    TestDatabase db;
    db.writeConnectionSettings();
    ScriptedDesktop desktop;
    TMainForm form;
    // The exception has to be caught inside the form, as it must not travel out through Qt's event
    // handling.
    form.session().setLogOff([] { throw DatabaseError(QStringLiteral("connection lost")); });
    form.show();
    QTest::mouseClick(button(form, "ConnectButton"), Qt::LeftButton);
    form.session().notifyLoggedOn(QStringLiteral("u"));
    QTest::mouseClick(button(form, "CloseButton"), Qt::LeftButton);
    // The exception's text reaches the user unchanged.
    QCOMPARE(desktop.errors, QStringList{QStringLiteral("connection lost")});
    QVERIFY(form.isVisible());
    // Shows the order of shutdown: logging off comes before the connection is closed, so after a
    // failure the user can go on working or try again.
    QVERIFY(form.session().mainConnection().isOpen());
}

void TestMainForm::titleBarCannotClose()
{
    TestDatabase db;
    ScriptedDesktop desktop;
    TMainForm form;
    QVERIFY(!(form.windowFlags() & Qt::WindowCloseButtonHint));
    form.show();
    // close() returns false when the window refuses its close event. Calling it directly covers
    // requests that do not come from the title bar, such as a keyboard shortcut of the window
    // manager.
    QVERIFY(!form.close());
    QVERIFY(form.isVisible());
}

void TestMainForm::temporaryFolderCreatedExistingKept()
{
    TestDatabase db;
    ScriptedDesktop desktop;
    const QString folder = Paths::tempFolder();
    // The folder must not exist yet, or the next check would prove nothing about its creation.
    QVERIFY(!QDir(folder).exists());
    {
        // The inner block destroys the first form before the folder is changed and a second form
        // meets it.
        TMainForm form;
        QVERIFY(QDir(folder).exists());
        // In Qt's flags the last two hex digits stand for group and others: ReadGroup is 0x0040
        // and ReadOther 0x0004. The mask 0x0077 therefore covers all six of them, and none may be
        // set.
        QCOMPARE(QFile::permissions(folder) & 0x0077, QFile::Permissions()); // private to the user
    }
    // Opening creates the file but no folder, so this also shows that the folder outlives the form
    // that made it.
    QFile keep(folder + QStringLiteral("/keep.txt"));
    QVERIFY(keep.open(QIODevice::WriteOnly));
    keep.write("x");
    keep.close();
    // Group access is something the form does not give to a folder it creates, so a second form
    // that reset the permissions would be noticed.
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
                                      | QFile::ExeGroup);
    // Its constructor alone is tested; the form is never shown.
    TMainForm again;
    QVERIFY(QFile::exists(folder + QStringLiteral("/keep.txt")));
    QVERIFY(QFile::permissions(folder) & QFile::ReadGroup); // left as it was
}

QTEST_MAIN(TestMainForm)

#include "TestMainForm.moc"
