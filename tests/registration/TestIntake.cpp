#include "RegistrationFixture.h"

#include "app/TMainForm.h"
#include "connection/ClientDataSet.h"
#include "registration/TRegistrationForm.h"
#include "store/DateFormat.h"
#include "store/Sanitizing.h"

#include <QDate>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRandomGenerator>
#include "CheckQuery.h"
#include <QTest>

// "文書登録" on the main window: the file dialog, the stored row, the window.
class TestIntake : public QObject
{
    Q_OBJECT

private slots:
    void init() { DateFormat::resetToSystem(); }
    void cancelStoresNothing();
    void storesFileByteForByte_data();
    void storesFileByteForByte();
    void sameFileTwiceGivesTwoNumbers();
    void machineDependentCharactersOnlyInFileName();
    void unreadableFileStoresNothing_data();
    void unreadableFileStoresNothing();
};

void TestIntake::cancelStoresNothing()
{
    LoggedOnApp app;
    app.pressRegister(QString());
    QCOMPARE(app.desktop.openFilters.size(), 1);
    QVERIFY(app.desktop.openFilters.first().startsWith(QStringLiteral("文書ファイル (")));
    QCOMPARE(app.count(QStringLiteral("select count(*) from documents")), 0);
    QVERIFY(app.desktop.messages.isEmpty());
    QVERIFY(app.desktop.errors.isEmpty());
    QVERIFY(app.registrationWindows().isEmpty());
    QVERIFY(!DateFormat::isYearMonthDay());
}

void TestIntake::storesFileByteForByte_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("every byte value") << everyByteValue();
    QTest::newRow("zero bytes") << QByteArray();
    QByteArray large(3 * 1024 * 1024 + 17, Qt::Uninitialized);
    QRandomGenerator random(20240607);
    for (char &c : large)
        c = char(random.bounded(256));
    QTest::newRow("three megabytes") << large;
}

void TestIntake::storesFileByteForByte()
{
    QFETCH(QByteArray, bytes);
    LoggedOnApp app;
    const QString path = app.writeFile(QStringLiteral("報告書 v2.pdf"), bytes);

    TRegistrationForm *form = app.intake(path);
    QVERIFY(form);
    QVERIFY(app.desktop.errors.isEmpty());
    QCOMPARE(app.desktop.messages,
             QStringList({QStringLiteral("ファイルのデータを1件登録"),
                          QStringLiteral("ファイルのデータを1件登録しました。文書名・ファイル番号を表示します")}));
    QVERIFY(DateFormat::isYearMonthDay());

    CheckQuery query(app.db.check());
    QVERIFY(query.exec(QStringLiteral("select id, data_file, file_name, address_of_file, user_name, data_code, "
                                      "registered_date, ts, text_file from documents")));
    QVERIFY(query.next());
    const int id = query.value(0).toInt();
    QCOMPARE(query.value(1).toByteArray(), bytes);
    QCOMPARE(query.value(2).toString(), QStringLiteral("報告書 v2.pdf"));
    QCOMPARE(query.value(3).toString(), path);
    QCOMPARE(query.value(4).toString(), app.user);
    QCOMPARE(query.value(5).toString(), QStringLiteral("code"));
    QCOMPARE(query.value(6).toDate(), QDate::currentDate());
    QCOMPARE(query.value(7).toDate(), query.value(6).toDate());
    QVERIFY(query.value(8).isNull());
    QVERIFY(!query.next());

    // The window opened on the new row, modeless, with the end button of intake.
    QVERIFY(form->isVisible());
    QVERIFY(!form->isModal());
    QCOMPARE(form->parentWidget(), app.main.get());
    QCOMPARE(form->windowTitle(), QStringLiteral("文書属性登録"));
    QCOMPARE(child<QLineEdit>(form, "ParamID")->text(), QString::number(id));
    QCOMPARE(child<QLineEdit>(form, "ParamFileName")->text(), path);
    QVERIFY(child<QPushButton>(form, "EndRegistrationButton")->isEnabled());
    QVERIFY(!child<QPushButton>(form, "CloseButton")->isEnabled());
    QCOMPARE(form->documentRowView()->recordCount(), 1);
    QCOMPARE(form->documentRowView()->fieldValue(QStringLiteral("ID")).toInt(), id);
    QCOMPARE(form->documentRowView()->fieldValue(QStringLiteral("FILE_NAME")).toString(),
             QStringLiteral("報告書 v2.pdf"));
    QVERIFY(form->keywordList()->isActive());
    QCOMPARE(form->keywordList()->recordCount(), 0);
    QVERIFY(child<QPlainTextEdit>(form, "DBMemo1")->toPlainText().isEmpty());
}

void TestIntake::sameFileTwiceGivesTwoNumbers()
{
    LoggedOnApp app;
    const QString path = app.writeFile(QStringLiteral("same.txt"), "same content");
    TRegistrationForm *first = app.intake(path);
    TRegistrationForm *second = app.intake(path);
    QVERIFY(first && second && first != second);
    QVERIFY(first->isVisible() && second->isVisible());
    QCOMPARE(app.count(QStringLiteral("select count(distinct id) from documents")), 2);
    const int firstId = child<QLineEdit>(first, "ParamID")->text().toInt();
    const int secondId = child<QLineEdit>(second, "ParamID")->text().toInt();
    QVERIFY(secondId > firstId);
    QCOMPARE(app.count(QStringLiteral("select min(id) from documents")), firstId);
    QCOMPARE(app.count(QStringLiteral("select max(id) from documents")), secondId);
    // The main window stays usable for a further intake.
    QVERIFY(app.main->findChild<QPushButton *>(QStringLiteral("RegisterButton"))->isEnabled());
}

void TestIntake::machineDependentCharactersOnlyInFileName()
{
    LoggedOnApp app;
    // Bad characters in the folder part and in the file's own name.
    const QString path = app.writeFile(QStringLiteral("第Ⅱ期/ⅰ資料№5.txt"), "content");
    TRegistrationForm *form = app.intake(path);
    QVERIFY(form);

    QCOMPARE(app.value(QStringLiteral("select file_name from documents")).toString(),
             QStringLiteral("？資料？5.txt"));
    QCOMPARE(app.value(QStringLiteral("select address_of_file from documents")).toString(), path);

    auto *fileName = child<QLineEdit>(form, "ParamFileName");
    QCOMPARE(fileName->text(), path);
    QVERIFY(activate(form));
    fileName->setFocus();
    QVERIFY(fileName->hasFocus());
    QCOMPARE(fileName->text(), path); // still raw while the field has the focus
    child<QLineEdit>(form, "KeywordEdit")->setFocus();
    QVERIFY(path.contains(QStringLiteral("Ⅱ")));
    QCOMPARE(fileName->text(), ChangeCharacters(path));
    QVERIFY(fileName->text() != path);
    // The field is never stored.
    QCOMPARE(app.value(QStringLiteral("select address_of_file from documents")).toString(), path);
}

void TestIntake::unreadableFileStoresNothing_data()
{
    QTest::addColumn<QString>("relative");
    QTest::newRow("missing file") << "no-such-file.pdf";
    QTest::newRow("a folder") << "folder";
}

void TestIntake::unreadableFileStoresNothing()
{
    QFETCH(QString, relative);
    LoggedOnApp app;
    app.writeFile(QStringLiteral("folder/inside.txt"), "x");
    const QString path = app.files.path() + QLatin1Char('/') + relative;

    app.pressRegister(path);
    QCOMPARE(app.desktop.errors.size(), 1);
    QVERIFY2(app.desktop.errors.first().contains(path), qPrintable(app.desktop.errors.first()));
    QVERIFY(app.desktop.messages.isEmpty());
    QCOMPARE(app.count(QStringLiteral("select count(*) from documents")), 0);
    QVERIFY(app.registrationWindows().isEmpty());
}

int runIntakeTests(int argc, char **argv)
{
    TestIntake test;
    return QTest::qExec(&test, argc, argv);
}

#include "TestIntake.moc"
