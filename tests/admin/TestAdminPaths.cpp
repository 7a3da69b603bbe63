#include "AdminFixture.h"
#include "OlderDatabase.h"

#include "connection/Connection.h"

#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>

#include <unistd.h>

using AdminFixture::Result;
using Variant = OlderDatabase::Variant;

// Database paths and file names with Japanese characters reach the client
// library as UTF-8 in any locale: a bare root shell or a service has no LANG.
class TestAdminPaths : public QObject
{
    Q_OBJECT

private slots:
    void japanesePathsInAnyLocale_data();
    void japanesePathsInAnyLocale();
};

void TestAdminPaths::japanesePathsInAnyLocale_data()
{
    QTest::addColumn<QString>("lang");
    QTest::addColumn<QString>("lcAll");
    QTest::newRow("LANG=C") << "C"
                            << "";
    QTest::newRow("LC_ALL=C") << ""
                              << "C";
    QTest::newRow("LANG and LC_ALL unset") << ""
                                           << "";
    QTest::newRow("ja_JP.UTF-8") << "ja_JP.UTF-8"
                                 << "";
}

void TestAdminPaths::japanesePathsInAnyLocale()
{
    QFETCH(QString, lang);
    QFETCH(QString, lcAll);
    OlderDatabase db(Variant::Utf8Schema);
    db.connection().close();
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("文書データ"));
    QVERIFY(QDir().mkpath(folder));
    const QString database = folder + QStringLiteral("/事務所.fdb");
    QVERIFY(QFile::copy(db.path(), database));

    QProcessEnvironment env;
    // Empty values stand for unset: the child's locale then falls back to C.
    env.insert(QStringLiteral("LANG"), lang);
    env.insert(QStringLiteral("LC_ALL"), lcAll);
    env.insert(QStringLiteral("LC_CTYPE"), lcAll);
    env.insert(QStringLiteral("LANGUAGE"), QString());

    const Result checked = AdminFixture::runProgram({QStringLiteral("check"), database}, env);
    QVERIFY2(checked.status == 0, qPrintable(checked.out + checked.err));

    // The services (backup, restore) and creating a database take the
    // names the same way.
    const QString backup = folder + QStringLiteral("/控え.fbk");
    const Result saved = AdminFixture::runProgram({QStringLiteral("backup"), database, backup}, env);
    QVERIFY2(saved.status == 0, qPrintable(saved.out + saved.err));
    QVERIFY(QFile::exists(backup));
    const QString restored = folder + QStringLiteral("/復元.fdb");
    const Result back = AdminFixture::runProgram({QStringLiteral("restore"), backup, restored}, env);
    QVERIFY2(back.status == 0, qPrintable(back.out + back.err));
    const Result again = AdminFixture::runProgram({QStringLiteral("check"), restored}, env);
    QVERIFY2(again.status == 0, qPrintable(again.out + again.err));
}

// The embedded engine stays loaded until the process ends (see
// tools/admin/main.cpp).
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    TestAdminPaths test;
    const int status = QTest::qExec(&test, argc, argv);
    std::fflush(stdout);
    std::fflush(stderr);
    _exit(status);
}

#include "TestAdminPaths.moc"
