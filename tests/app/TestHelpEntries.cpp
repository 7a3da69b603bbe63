#include "ScriptedDesktop.h"
#include "TestDatabase.h"

#include "app/TMainForm.h"
#include "desktop/Help.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QTest>

// Every help entry of every window: which help file, contents or index,
// which topic; and where F1 does nothing.
class TestHelpEntries : public QObject
{
    Q_OBJECT

private slots:
    void entries_data();
    void entries();
    void helpMenuTitles();

private:
    enum class File { None, Application, Window, Sample };
    static QString fileName(File file);
};

Q_DECLARE_METATYPE(HelpRequest::Command)

QString TestHelpEntries::fileName(File file)
{
    switch (file) {
    case File::Application:
        return Help::applicationHelpFile();
    case File::Window:
        return Help::windowHelpFile();
    case File::Sample:
        return Help::sampleHelpFile();
    case File::None:
        break;
    }
    return QString();
}

void TestHelpEntries::entries_data()
{
    QTest::addColumn<QString>("entry"); // an action's object name, or "F1"
    QTest::addColumn<int>("file");
    QTest::addColumn<HelpRequest::Command>("command");
    QTest::addColumn<QString>("topic");

    using C = HelpRequest::Command;
    const int app = int(File::Application);
    QTest::newRow("main window: 目次") << "Contents1" << app << C::Contents << QString();
    QTest::newRow("main window: トピックの検索") << "SearchforHelpOn1" << app << C::Index << QString();
    QTest::newRow("main window: F1") << "F1" << app << C::Contents << QString();
}

void TestHelpEntries::entries()
{
    QFETCH(QString, entry);
    QFETCH(int, file);
    QFETCH(HelpRequest::Command, command);
    QFETCH(QString, topic);

    TestDatabase db;
    ScriptedDesktop desktop;
    TMainForm mainForm;
    mainForm.show();
    QVERIFY(QTest::qWaitForWindowActive(&mainForm));

    if (entry == QLatin1String("F1")) {
        QWidget *target = QApplication::focusWidget() ? QApplication::focusWidget() : &mainForm;
        QTest::keyClick(target, Qt::Key_F1);
    } else {
        QAction *action = mainForm.findChild<QAction *>(entry);
        QVERIFY2(action, qPrintable(entry));
        action->trigger();
    }

    const QList<HelpRequest> expected{HelpRequest{fileName(File(file)), command, topic}};
    QCOMPARE(desktop.helpRequests, expected);
    QVERIFY(desktop.errors.isEmpty());
    QVERIFY(desktop.messages.isEmpty());
}

void TestHelpEntries::helpMenuTitles()
{
    TestDatabase db;
    ScriptedDesktop desktop;
    TMainForm mainForm;
    QMenu *help = nullptr;
    for (QAction *menu : mainForm.menuBar()->actions())
        if (menu->text() == QStringLiteral("ヘルプ(&H)"))
            help = menu->menu();
    QVERIFY(help);
    QStringList items;
    for (QAction *item : help->actions())
        if (!item->isSeparator())
            items << item->objectName() + QLatin1Char('=') + item->text();
    QCOMPARE(items, (QStringList{QStringLiteral("Contents1=目次(&C)"),
                                 QStringLiteral("SearchforHelpOn1=トピックの検索(&S)..."),
                                 QStringLiteral("About1=バージョン情報(&A)...")}));
}

int runHelpEntryTests(int argc, char **argv)
{
    TestHelpEntries test;
    return QTest::qExec(&test, argc, argv);
}

#include "TestHelpEntries.moc"
