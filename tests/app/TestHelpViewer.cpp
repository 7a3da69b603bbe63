#include "desktop/Help.h"
#include "desktop/HelpViewer.h"

#include <QDir>
#include <QFile>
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
    void noViewerDoesNothing();
    void applicationHelpBesideProgramOrInstalled();
    void windowHelpFoundFromAnyFolder();
    void fixedHelpFiles();
};

void TestHelpViewer::commandLines_data()
{
    QTest::addColumn<int>("command");
    QTest::addColumn<QString>("topic");
    QTest::addColumn<QStringList>("expected"); // after "-collectionFile <file>"

    QTest::newRow("contents") << int(HelpRequest::Command::Contents) << QString()
                              << QStringList{"-show", "contents", "-activate", "contents", "-quiet"};
    QTest::newRow("index") << int(HelpRequest::Command::Index) << QString()
                           << QStringList{"-show", "index", "-activate", "index", "-quiet"};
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
    QDir::setCurrent(before);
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
    script.write(QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$@\" > '%1.tmp' && mv '%1.tmp' '%1'\n")
                     .arg(record)
                     .toUtf8());
    script.close();
    QVERIFY(script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));

    const HelpRequest request{QStringLiteral("/opt/help/fumikura.qhc"), HelpRequest::Command::Index, {}};
    QVERIFY(HelpViewer::start(program, request));
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(record), 30000);
    QFile written(record);
    QVERIFY(written.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(written.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(lines, HelpViewer::arguments(request));
}

void TestHelpViewer::noViewerDoesNothing()
{
    const HelpRequest request{Help::applicationHelpFile(), HelpRequest::Command::Contents, {}};
    QVERIFY(!HelpViewer::start(QString(), request));
    QTemporaryDir dir;
    QVERIFY(!HelpViewer::start(dir.filePath(QStringLiteral("not-installed")), request));
}

void TestHelpViewer::applicationHelpBesideProgramOrInstalled()
{
    QTemporaryDir prefix;
    QVERIFY(QDir(prefix.path()).mkpath(QStringLiteral("bin")));
    const QString bin = prefix.filePath(QStringLiteral("bin"));
    const QString installed = prefix.filePath(QStringLiteral("share/fumikura/help/fumikura.qhc"));
    // Nothing built beside the program: the installed place, even before
    // anything is there (a missing file is the viewer's affair).
    QCOMPARE(Help::applicationHelpFileFor(bin), installed);

    QVERIFY(QDir(bin).mkpath(QStringLiteral("help")));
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
    const QString fromHelpFolder = Help::windowHelpFile();
    QDir::setCurrent(before);
    QCOMPARE(fromElsewhere, Help::windowHelpFileFor(QCoreApplication::applicationDirPath()));
    QCOMPARE(fromHelpFolder, QStringLiteral("Help/FumikuraHelp.qhc"));
}

void TestHelpViewer::fixedHelpFiles()
{
    QVERIFY(QDir::isAbsolutePath(Help::sampleHelpFile()));
    QVERIFY(Help::sampleHelpFile().endsWith(QStringLiteral("/sample/sample.qhc")));
}

QTEST_MAIN(TestHelpViewer)

#include "TestHelpViewer.moc"
