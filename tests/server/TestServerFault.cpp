#include "ServerFixture.h"
#include "ScriptedDesktop.h"
#include "Workstation.h"

#include "connection/ClientDataSet.h"
#include "connection/Connection.h"
#include "connection/Statement.h"
#include "registration/TRegistrationForm.h"
#include "search/TSearchForm.h"
#include "data/users/UserQueries.h"

#include <QApplication>
#include <QDate>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

// The server goes away under a logged-on workstation and comes back.
class TestServerFault : public QObject
{
    Q_OBJECT

private slots:
    void serverStoppedWhileLoggedOn();
    void firstActionAfterRestartSucceeds_data();
    void firstActionAfterRestartSucceeds();

private:
    // What the client says when its attachment is gone or cannot be made.
    const QRegularExpression m_lostConnection{
        QStringLiteral("Error (reading|writing) data (from|to) the connection|connection shutdown|"
                       "Unable to complete network request|connection rejected by remote interface")};
};

namespace {

QString writeFile(const QTemporaryDir &dir, const QString &name, const QByteArray &content)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(path));
    file.write(content);
    return path;
}

TRegistrationForm *newestRegistrationWindow(TMainForm &form)
{
    const auto windows = form.findChildren<TRegistrationForm *>();
    return windows.isEmpty() ? nullptr : windows.last();
}

} // namespace

void TestServerFault::serverStoppedWhileLoggedOn()
{
    REQUIRE_TEST_SERVER();
    PrivateServer server;
    ServerDatabase db(server.endpoint());
    db.writeConnectionSettings();
    {
        QCOMPARE(UserQueries::registerUser(db.check(), QStringLiteral("kato"), QStringLiteral("pw-kato"), QStringLiteral("加藤"),
                                           QDate::currentDate()),
                 UserQueries::Registration::Registered);
    }
    db.dropCheck();
    QTemporaryDir files;
    QByteArray content;
    for (int i = 0; i < 70000; ++i)
        content.append(char(i * 7));
    const QString before = writeFile(files, QStringLiteral("before.bin"), content);
    const QString during = writeFile(files, QStringLiteral("during.bin"), "not stored");
    const QString after = writeFile(files, QStringLiteral("after.bin"), "stored later");

    ScriptedDesktop desktop;
    Workstation station;
    station.connectToDatabase();
    QVERIFY(station.isConnected());
    QVERIFY(station.logOn(QStringLiteral("kato"), QStringLiteral("pw-kato")));
    QVERIFY(station.isLoggedOn());
    desktop.clear();

    // Committed before the fault: a document and one of its keywords.
    desktop.openAnswers.enqueue(before);
    station.click("RegisterButton");
    QCOMPARE(desktop.errors, QStringList());
    TRegistrationForm *registration = newestRegistrationWindow(station.form());
    QVERIFY(registration);
    auto *keywordEdit = registration->findChild<QLineEdit *>(QStringLiteral("KeywordEdit"));
    auto *addKeyword = registration->findChild<QPushButton *>(QStringLiteral("KRegistrationButton"));
    QVERIFY(keywordEdit && addKeyword);
    keywordEdit->setText(QStringLiteral("障害前"));
    addKeyword->click();
    QCOMPARE(desktop.errors, QStringList());

    server.pause();

    // The next intake: the client's error in the default error report, and
    // no word of success.
    desktop.clear();
    desktop.openAnswers.enqueue(during);
    station.click("RegisterButton");
    QCOMPARE(desktop.errors.size(), 1);
    QVERIFY2(desktop.errors.first().contains(m_lostConnection), qPrintable(desktop.errors.first()));
    QCOMPARE(desktop.messages, QStringList());
    QCOMPARE(station.form().findChildren<TRegistrationForm *>().size(), 1);

    // The open registration window reports its own failure the same way and
    // stays open with what was typed.
    desktop.clear();
    keywordEdit->setText(QStringLiteral("障害中"));
    addKeyword->click();
    QCOMPARE(desktop.errors.size(), 1);
    QVERIFY2(desktop.errors.first().contains(m_lostConnection), qPrintable(desktop.errors.first()));
    QVERIFY(registration->isVisible());
    QCOMPARE(keywordEdit->text(), QStringLiteral("障害中"));

    // A search: the same.
    desktop.clear();
    QVERIFY(inModal<TSearchForm>(station.button("SearchButton"), [&](TSearchForm &search) {
        typeInto(&search, "EditKeyWord1", QStringLiteral("障害前"));
        pressIn(&search, "SearchByKeyWordButton");
        QVERIFY(search.isVisible());
    }));
    QCOMPARE(desktop.errors.size(), 1);
    QVERIFY2(desktop.errors.first().contains(m_lostConnection), qPrintable(desktop.errors.first()));

    // Shut-down cannot log the user off: it says so and the program stays.
    desktop.clear();
    station.click("CloseButton");
    QCOMPARE(desktop.errors.size(), 1);
    QVERIFY2(desktop.errors.first().contains(m_lostConnection), qPrintable(desktop.errors.first()));

    // The program keeps running: still logged on, its windows answer.
    QVERIFY(station.form().isVisible());
    QVERIFY(station.isLoggedOn());
    QCOMPARE(station.userName(), QStringLiteral("kato"));

    server.resume();

    // Everything committed before the fault is there, byte for byte;
    // nothing of the failed actions is.
    QCOMPARE(db.scalar(QStringLiteral("select count(*) from documents")).toInt(), 1);
    QCOMPARE(db.scalar(QStringLiteral("select data_file from documents where file_name = 'before.bin'")).toByteArray(),
             content);
    QCOMPARE(db.scalar(QStringLiteral("select count(*) from key_words where key_word = '障害前'")).toInt(), 1);
    QCOMPARE(db.scalar(QStringLiteral("select count(*) from key_words")).toInt(), 1);

    // With the server back the same workstation goes on working.
    desktop.clear();
    desktop.openAnswers.enqueue(after);
    station.click("RegisterButton");
    QCOMPARE(desktop.errors, QStringList());
    QCOMPARE(db.scalar(QStringLiteral("select count(*) from documents where file_name = 'after.bin'")).toInt(), 1);
    desktop.clear();
    addKeyword->click(); // the text that failed before
    QCOMPARE(desktop.errors, QStringList());
    QCOMPARE(db.scalar(QStringLiteral("select count(*) from key_words where key_word = '障害中'")).toInt(), 1);
    QList<int> found;
    QVERIFY(inModal<TSearchForm>(station.button("SearchButton"), [&](TSearchForm &search) {
        typeInto(&search, "EditKeyWord1", QStringLiteral("障害"));
        pressIn(&search, "SearchByKeyWordButton");
        for (int row = 0; row < search.QDynamic().recordCount(); ++row)
            found.append(search.QDynamic().value(row, QStringLiteral("ID")).toInt());
        // The stored file comes back over the new attachment, byte for byte.
        desktop.saveAnswers.enqueue(files.filePath(QStringLiteral("restored.bin")));
        pressIn(&search, "RestoreButton");
    }));
    QCOMPARE(desktop.errors, QStringList());
    QCOMPARE(found.size(), 1);
    QFile restored(files.filePath(QStringLiteral("restored.bin")));
    QVERIFY(restored.open(QIODevice::ReadOnly));
    QVERIFY(restored.readAll() == content);

    // Trying shut-down again logs the user off and ends.
    QCOMPARE(db.scalar(QStringLiteral("select user_log_in from user_registry where user_name = 'kato'")).toInt(), 1);
    station.click("CloseButton");
    QCOMPARE(desktop.errors, QStringList());
    QVERIFY(!station.form().isVisible());
    QCOMPARE(db.scalar(QStringLiteral("select user_log_in from user_registry where user_name = 'kato'")).toInt(), 0);
}

void TestServerFault::firstActionAfterRestartSucceeds_data()
{
    QTest::addColumn<QString>("action");
    QTest::newRow("shut-down logs off") << QStringLiteral("close");
    QTest::newRow("intake") << QStringLiteral("intake");
    QTest::newRow("search") << QStringLiteral("search");
}

// The server restarts while nobody acts: every attachment made before is
// dead, and the first action attaches anew instead of failing.
void TestServerFault::firstActionAfterRestartSucceeds()
{
    REQUIRE_TEST_SERVER();
    QFETCH(QString, action);
    PrivateServer server;
    ServerDatabase db(server.endpoint());
    db.writeConnectionSettings();
    {
        UserQueries::registerUser(db.check(), QStringLiteral("kato"), QStringLiteral("pw-kato"), QStringLiteral("加藤"),
                                  QDate::currentDate());
    }
    db.dropCheck();
    QTemporaryDir files;
    const QString file = writeFile(files, QStringLiteral("after-restart.bin"), "bytes");

    ScriptedDesktop desktop;
    Workstation station;
    station.connectToDatabase();
    QVERIFY(station.logOn(QStringLiteral("kato"), QStringLiteral("pw-kato")));
    // The search window's own attachments exist before the restart too.
    QVERIFY(inModal<TSearchForm>(station.button("SearchButton"), [&](TSearchForm &search) {
        typeInto(&search, "EditKeyWord1", QStringLiteral("x"));
        pressIn(&search, "SearchByKeyWordButton");
    }));
    desktop.clear();

    server.pause();
    server.resume();

    if (action == QLatin1String("close")) {
        station.click("CloseButton");
        QCOMPARE(desktop.errors, QStringList());
        QVERIFY(!station.form().isVisible());
        QCOMPARE(db.scalar(QStringLiteral("select user_log_in from user_registry")).toInt(), 0);
    } else if (action == QLatin1String("intake")) {
        desktop.openAnswers.enqueue(file);
        station.click("RegisterButton");
        QCOMPARE(desktop.errors, QStringList());
        QCOMPARE(db.scalar(QStringLiteral("select count(*) from documents")).toInt(), 1);
    } else {
        QVERIFY(inModal<TSearchForm>(station.button("SearchButton"), [&](TSearchForm &search) {
            typeInto(&search, "EditKeyWord1", QStringLiteral("x"));
            pressIn(&search, "SearchByKeyWordButton");
        }));
        QCOMPARE(desktop.errors, QStringList());
    }
}

QTEST_MAIN(TestServerFault)

#include "TestServerFault.moc"
