#include "content/ContentExtraction.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTest>

// Every build of the program holds the programs it starts and the tool
// installed beside it: this test is built with the program alone, so a
// missing dependency leaves a program out of its tree.
class TestChildPrograms : public QObject
{
    Q_OBJECT

private slots:
    void programTreeHoldsIt_data();
    void programTreeHoldsIt();
};

void TestChildPrograms::programTreeHoldsIt_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected"); // where the build puts it
    QTest::addColumn<bool>("startedByWindows");
    QTest::newRow("extraction and preview child")
        << QStringLiteral("fumikura-extract")
        << QDir(QStringLiteral(FUMIKURA_BUILD_DIR)).filePath(QStringLiteral("fumikura-extract")) << true;
    QTest::newRow("administration tool") << QStringLiteral("fumikura-admin") << QStringLiteral(FUMIKURA_ADMIN) << false;
}

void TestChildPrograms::programTreeHoldsIt()
{
    QFETCH(QString, name);
    QFETCH(QString, expected);
    QFETCH(bool, startedByWindows);
    const QFileInfo built(expected);
    QVERIFY2(built.isFile() && built.isExecutable(), qPrintable(expected + QStringLiteral(" is not built")));
    if (startedByWindows) {
        // Found the way the program looks for it, from the program's folder.
        const QString found = ContentExtraction::programBeside(QStringLiteral(FUMIKURA_PROGRAM_DIR));
        QCOMPARE(found, built.canonicalFilePath());
    }
    if (QStringLiteral(FUMIKURA_GENERATOR) != QLatin1String("Ninja"))
        QSKIP("the build rule is read from Ninja's files only");
    // The program's own build step names it, whatever else was built.
    const QDir build(QStringLiteral(FUMIKURA_BUILD_DIR));
    QProcess ninja;
    ninja.start(QStringLiteral(FUMIKURA_MAKE_PROGRAM),
                {QStringLiteral("-C"), build.path(), QStringLiteral("-t"), QStringLiteral("query"),
                 build.relativeFilePath(QStringLiteral(FUMIKURA_PROGRAM_TARGET))});
    QVERIFY(ninja.waitForFinished(60000));
    QCOMPARE(ninja.exitCode(), 0);
    const QString query = QString::fromUtf8(ninja.readAllStandardOutput());
    const QString input = query.section(QStringLiteral("outputs:"), 0, 0);
    QStringList inputs;
    for (const QString &line : input.split(QLatin1Char('\n')))
        inputs.append(line.trimmed().remove(QStringLiteral("|")).trimmed());
    QVERIFY2(inputs.contains(build.relativeFilePath(expected)),
             qPrintable(name + QStringLiteral(" not among:\n") + input));
}

QTEST_MAIN(TestChildPrograms)
#include "TestChildPrograms.moc"
