/*
 * Checks how a help request turns into an external viewer process: its argument list, the
 * environment that makes it Japanese, its detached start and the lookup of the help collections.
 * The argument and environment tests compare returned values without running a process, while one
 * test runs a shell script in the viewer's place and reads back what it received. The lookup tests
 * build a throwaway prefix with a bin folder and ask again once a file lies beside the program.
 * The current folder belongs to the whole process, so tests that change it put it back before
 * their closing comparisons.
 */
#include "desktop/Help.h"
#include "desktop/HelpViewer.h"

#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>

// The viewer's command lines, its detached start, and where the help files
// are looked for.
class TestHelpViewer : public QObject
{
    Q_OBJECT

private slots:
    void commandLines_data();
    void commandLines();
    void relativeFileResolvedAgainstCurrentFolder();
    void startsProgramDetachedWithCommandLine();
    void viewerInJapanese_data();
    void viewerInJapanese();
    void noViewerDoesNothing();
    void applicationHelpBesideProgramOrInstalled();
    void windowHelpFoundFromAnyFolder();
    void fixedHelpFiles();
};

void TestHelpViewer::commandLines_data()
{
    // The command travels through the table as an int and is cast back to the enum in
    // commandLines().
    QTest::addColumn<int>("command");
    QTest::addColumn<QString>("topic");
    QTest::addColumn<QStringList>("expected"); // after "-collectionFile <file>"

    QTest::newRow("contents") << int(HelpRequest::Command::Contents) << QString()
                              << QStringList{"-show", "contents", "-activate", "contents", "-quiet"};
    QTest::newRow("index") << int(HelpRequest::Command::Index) << QString()
                           << QStringList{"-show", "index", "-activate", "index", "-quiet"};
    // A topic's file name is appended to the collection's qthelp address. The contents pane is
    // shown here but not activated, unlike in the row for the contents alone.
    QTest::newRow("topic") << int(HelpRequest::Command::Topic) << QStringLiteral("user_registry.htm")
                           << QStringList{"-showUrl", "qthelp://jp.fumikura.fumikurahelp/doc/user_registry.htm",
                                          "-show", "contents", "-quiet"};
}

void TestHelpViewer::commandLines()
{
    QFETCH(int, command);
    QFETCH(QString, topic);
    QFETCH(QStringList, expected);
    const QString file = QStringLiteral("/opt/help/FumikuraHelp.qhc");
    const QStringList args = HelpViewer::arguments({file, HelpRequest::Command(command), topic});
    // The list is compared element by element, so order counts too. The file is absolute already
    // and has to come through unchanged.
    QCOMPARE(args, QStringList({"-collectionFile", file}) + expected);
}

void TestHelpViewer::relativeFileResolvedAgainstCurrentFolder()
{
    QTemporaryDir dir;
    const QString before = QDir::currentPath();
    QVERIFY(QDir::setCurrent(dir.path()));
    // A relative help file (Help/ of the folder the program was started in).
    const QStringList args =
        HelpViewer::arguments({QStringLiteral("Help/FumikuraHelp.qhc"), HelpRequest::Command::Contents, {}});
    // The folder goes back before the comparison: a failing QCOMPARE returns at once and would
    // leave later tests in a temporary folder that is about to be deleted.
    QDir::setCurrent(before);
    // Element 0 is "-collectionFile", element 1 the file. With /tmp/x as the current folder it has
    // to be /tmp/x/Help/FumikuraHelp.qhc.
    QCOMPARE(args.at(1), QDir(dir.path()).absoluteFilePath(QStringLiteral("Help/FumikuraHelp.qhc")));
}

void TestHelpViewer::startsProgramDetachedWithCommandLine()
{
    // A stand-in viewer that writes its arguments down.
    QTemporaryDir dir;
    const QString program = dir.filePath(QStringLiteral("viewer"));
    const QString record = dir.filePath(QStringLiteral("arguments"));
    QFile script(program);
    QVERIFY(script.open(QIODevice::WriteOnly));
    // The shell's printf repeats its format for each argument, giving one line apiece, with the
    // two language variables last. The output goes to a .tmp file that is then renamed, so the
    // record appears under its final name only when complete.
    script.write(
        QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$@\" \"LC_ALL=$LC_ALL\" \"LANGUAGE=$LANGUAGE\" > '%1.tmp' && "
                       "mv '%1.tmp' '%1'\n")
            .arg(record)
            .toUtf8());
    // Closing writes out the buffered text; the script has to be whole, and no longer open for
    // writing, before it is run.
    script.close();
    QVERIFY(script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));

    const HelpRequest request{QStringLiteral("/opt/help/fumikura.qhc"), HelpRequest::Command::Index, {}};
    QVERIFY(HelpViewer::start(program, request));
    // A detached start does not wait for the script to finish, so the record is polled for, up to
    // 30 seconds.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(record), 30000);
    QFile written(record);
    QVERIFY(written.open(QIODevice::ReadOnly));
    // Skipping empty parts drops the piece after the last newline. No argument expected here is
    // empty, so none is lost.
    const QStringList lines = QString::fromUtf8(written.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(lines, HelpViewer::arguments(request)
                        << QStringLiteral("LC_ALL=ja_JP.UTF-8") << QStringLiteral("LANGUAGE=ja"));
}

void TestHelpViewer::viewerInJapanese_data()
{
    QTest::addColumn<QStringList>("inherited"); // NAME=VALUE
    QTest::newRow("no locale") << QStringList{};
    QTest::newRow("LANG=C") << QStringList{QStringLiteral("LANG=C")};
    QTest::newRow("LANG English") << QStringList{QStringLiteral("LANG=en_US.UTF-8")};
    // LC_ALL outranks LANG, so this caller is not Japanese in spite of its LANG.
    QTest::newRow("LC_ALL English") << QStringList{QStringLiteral("LANG=ja_JP.UTF-8"), QStringLiteral("LC_ALL=C")};
    QTest::newRow("LC_MESSAGES, LANGUAGE German")
        << QStringList{QStringLiteral("LC_MESSAGES=de_DE.UTF-8"), QStringLiteral("LANGUAGE=de:en")};
    QTest::newRow("Japanese already") << QStringList{QStringLiteral("LANG=ja_JP.UTF-8")};
}

void TestHelpViewer::viewerInJapanese()
{
    QFETCH(QStringList, inherited);
    // Starts empty, so the variables of the machine running the tests play no part.
    QProcessEnvironment caller;
    caller.insert(QStringLiteral("HOME"), QStringLiteral("/home/user"));
    // Splits at the first equals sign only: "LANG=en_US.UTF-8" gives the name LANG and the value
    // en_US.UTF-8.
    for (const QString &variable : inherited)
        caller.insert(variable.section(QLatin1Char('='), 0, 0), variable.section(QLatin1Char('='), 1));

    const QProcessEnvironment viewer = HelpViewer::environment(caller);
    // LC_ALL decides every locale category, LANGUAGE the order of languages.
    QCOMPARE(viewer.value(QStringLiteral("LC_ALL")), QStringLiteral("ja_JP.UTF-8"));
    QCOMPARE(viewer.value(QStringLiteral("LANGUAGE")), QStringLiteral("ja"));
    // The rest is the caller's.
    QCOMPARE(viewer.value(QStringLiteral("HOME")), QStringLiteral("/home/user"));
    for (const QString &variable : inherited) {
        const QString name = variable.section(QLatin1Char('='), 0, 0);
        // These two are replaced on purpose; without the exception the row with LC_ALL=C would
        // expect C back.
        if (name != QLatin1String("LC_ALL") && name != QLatin1String("LANGUAGE"))
            QCOMPARE(viewer.value(name), variable.section(QLatin1Char('='), 1));
    }
}

void TestHelpViewer::noViewerDoesNothing()
{
    const HelpRequest request{Help::applicationHelpFile(), HelpRequest::Command::Contents, {}};
    // An empty program name and a path with nothing at it both have to come back as false.
    QVERIFY(!HelpViewer::start(QString(), request));
    QTemporaryDir dir;
    QVERIFY(!HelpViewer::start(dir.filePath(QStringLiteral("not-installed")), request));
}

void TestHelpViewer::applicationHelpBesideProgramOrInstalled()
{
    QTemporaryDir prefix;
    QVERIFY(QDir(prefix.path()).mkpath(QStringLiteral("bin")));
    const QString bin = prefix.filePath(QStringLiteral("bin"));
    // The installed place is a sibling of bin: for /p/bin it is
    // /p/share/fumikura/help/fumikura.qhc.
    const QString installed = prefix.filePath(QStringLiteral("share/fumikura/help/fumikura.qhc"));
    // Nothing built beside the program: the installed place, even before
    // anything is there (a missing file is the viewer's affair).
    QCOMPARE(Help::applicationHelpFileFor(bin), installed);

    QVERIFY(QDir(bin).mkpath(QStringLiteral("help")));
    // An empty file is enough, as the lookup depends on its presence and not on its content.
    QFile built(bin + QStringLiteral("/help/fumikura.qhc"));
    QVERIFY(built.open(QIODevice::WriteOnly));
    built.close();
    QCOMPARE(Help::applicationHelpFileFor(bin), bin + QStringLiteral("/help/fumikura.qhc"));
}

void TestHelpViewer::windowHelpFoundFromAnyFolder()
{
    QTemporaryDir prefix;
    QVERIFY(QDir(prefix.path()).mkpath(QStringLiteral("bin")));
    const QString bin = prefix.filePath(QStringLiteral("bin"));
    // This folder is Help with a capital, the application's own is help. On a case-sensitive file
    // system they are two different folders.
    QCOMPARE(Help::windowHelpFileFor(bin), prefix.filePath(QStringLiteral("share/fumikura/Help/FumikuraHelp.qhc")));
    QVERIFY(QDir(bin).mkpath(QStringLiteral("Help")));
    QFile built(bin + QStringLiteral("/Help/FumikuraHelp.qhc"));
    QVERIFY(built.open(QIODevice::WriteOnly));
    built.close();
    QCOMPARE(Help::windowHelpFileFor(bin), bin + QStringLiteral("/Help/FumikuraHelp.qhc"));

    // Started from a folder without Help/: the program's own.
    QTemporaryDir elsewhere;
    const QString before = QDir::currentPath();
    QVERIFY(QDir::setCurrent(elsewhere.path()));
    const QString fromElsewhere = Help::windowHelpFile();
    // A Help/ folder where the program was started keeps its place first.
    QVERIFY(QDir(elsewhere.path()).mkpath(QStringLiteral("Help")));
    QFile local(elsewhere.filePath(QStringLiteral("Help/FumikuraHelp.qhc")));
    QVERIFY(local.open(QIODevice::WriteOnly));
    local.close();
    // This answer stays relative to the current folder; HelpViewer::arguments() is what makes it
    // absolute.
    const QString fromHelpFolder = Help::windowHelpFile();
    QDir::setCurrent(before);
    QCOMPARE(fromElsewhere, Help::windowHelpFileFor(QCoreApplication::applicationDirPath()));
    QCOMPARE(fromHelpFolder, QStringLiteral("Help/FumikuraHelp.qhc"));
}

void TestHelpViewer::fixedHelpFiles()
{
    // Only the form of the path is checked, not that a file exists there.
    QVERIFY(QDir::isAbsolutePath(Help::sampleHelpFile()));
    QVERIFY(Help::sampleHelpFile().endsWith(QStringLiteral("/sample/sample.qhc")));
}

QTEST_MAIN(TestHelpViewer)

#include "TestHelpViewer.moc"
