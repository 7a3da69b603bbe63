/*
 * Follows a file from the register button to its row in documents and the window that opens on it.
 * Each test starts its own LoggedOnApp, puts a file in that object's temporary folder and presses
 * the button with the path queued as the dialog's answer. The outcome is read from three places:
 * the table, the open registration windows, and the lists of messages, errors and progress kept by
 * the scripted desktop. Refused intakes must leave no row and no window. The tests of files
 * changing on the way act from the progress callback, so their files must be large enough to show
 * progress.
 */
#include "RegistrationFixture.h"

#include "app/TMainForm.h"
#include "connection/ClientDataSet.h"
#include "registration/TRegistrationForm.h"
#include "store/DateFormat.h"
#include "core/Progress.h"
#include "store/Sanitizing.h"

#include <QDate>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRandomGenerator>
#include "CheckQuery.h"
#include <QTest>

#include <utility>

#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

// "文書登録" on the main window: the file dialog, the stored row, the window.
class TestIntake : public QObject
{
    Q_OBJECT

private slots:
    // The date format is shared by the whole process and a successful intake changes it. Without
    // this reset before each test and data row, the last check of cancelStoresNothing would depend
    // on what ran earlier.
    void init() { DateFormat::resetToSystem(); }
    void cancelStoresNothing();
    void storesFileByteForByte_data();
    void storesFileByteForByte();
    void sameFileTwiceGivesTwoNumbers();
    void machineDependentCharactersOnlyInFileName();
    void unreadableFileStoresNothing_data();
    void unreadableFileStoresNothing();
    void registrationWindowComesForward();
    void typingGoesToKeywordField();
    void largeFileShowsProgress();
    void smallFileKeepsBusyCursorOnly();
    void cancelledProgressStoresNothing();
    void fileGrowingWhileReadStopsIntake();
    void fileChangedWhileReadStopsIntake_data();
    void fileChangedWhileReadStopsIntake();
};

void TestIntake::cancelStoresNothing()
{
    LoggedOnApp app;
    app.pressRegister(QString());
    // The dialog was shown once, so the cancel happened there and the button was not simply
    // ignored.
    QCOMPARE(app.desktop.openFilters.size(), 1);
    QVERIFY(app.desktop.openFilters.first().startsWith(QStringLiteral("文書ファイル (")));
    QCOMPARE(app.count(QStringLiteral("select count(*) from documents")), 0);
    QVERIFY(app.desktop.messages.isEmpty());
    QVERIFY(app.desktop.errors.isEmpty());
    QVERIFY(app.registrationWindows().isEmpty());
    // A cancelled intake ends before the date format is switched; storesFileByteForByte checks the
    // opposite after a success.
    QVERIFY(!DateFormat::isYearMonthDay());
}

void TestIntake::storesFileByteForByte_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("every byte value") << everyByteValue();
    // An empty file is a valid document: it is stored with no bytes, not refused.
    QTest::newRow("zero bytes") << QByteArray();
    // 3145745 bytes. The odd 17 at the end means the file does not divide evenly into blocks of a
    // round size, so a lost remainder would show.
    QByteArray large(3 * 1024 * 1024 + 17, Qt::Uninitialized);
    // A fixed seed gives the same bytes on each run, so a failure can be repeated.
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
    // The full path goes here, while file_name above holds only its last part.
    QCOMPARE(query.value(3).toString(), path);
    QCOMPARE(query.value(4).toString(), app.user);
    QCOMPARE(query.value(5).toString(), QStringLiteral("code"));
    QCOMPARE(query.value(6).toDate(), QDate::currentDate());
    QCOMPARE(query.value(7).toDate(), query.value(6).toDate());
    // Null, not an empty text: intake stores the file alone.
    QVERIFY(query.value(8).isNull());
    // No second row, so one press stored one document.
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
    // The list has been opened and is empty, which is not the same as never opened; the record
    // count alone would not tell them apart.
    QVERIFY(form->keywordList()->isActive());
    QCOMPARE(form->keywordList()->recordCount(), 0);
    QVERIFY(child<QPlainTextEdit>(form, "DBMemo1")->toPlainText().isEmpty());
}

void TestIntake::sameFileTwiceGivesTwoNumbers()
{
    LoggedOnApp app;
    const QString path = app.writeFile(QStringLiteral("same.txt"), "same content");
    TRegistrationForm *first = app.intake(path);
    // The second time intake asks first; "はい" stores it again.
    app.desktop.questionAnswers.enqueue(true);
    TRegistrationForm *second = app.intake(path);
    QVERIFY(first && second && first != second);
    // One question for two intakes: the first file was stored without asking.
    QCOMPARE(app.desktop.questions.size(), 1);
    QVERIFY(first->isVisible() && second->isVisible());
    QCOMPARE(app.count(QStringLiteral("select count(distinct id) from documents")), 2);
    // The smallest number belongs to the first window and the largest to the second, so each
    // window shows its own document and the later intake did not change the earlier window.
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

    // One full-width question mark for each replaced character: "ⅰ資料№5.txt" has two, "ⅰ" and "№".
    // The stored path checked next keeps all its characters, folder included.
    QCOMPARE(app.value(QStringLiteral("select file_name from documents")).toString(),
             QStringLiteral("？資料？5.txt"));
    QCOMPARE(app.value(QStringLiteral("select address_of_file from documents")).toString(), path);

    auto *fileName = child<QLineEdit>(form, "ParamFileName");
    QCOMPARE(fileName->text(), path);
    // Focus events are sent only in the active window, and the replacement checked below hangs on
    // the field losing the focus.
    QVERIFY(activate(form));
    fileName->setFocus();
    QVERIFY(fileName->hasFocus());
    QCOMPARE(fileName->text(), path); // still raw while the field has the focus
    // Moving to another field is what sets off the replacement in the displayed path.
    child<QLineEdit>(form, "KeywordEdit")->setFocus();
    // Makes sure the path holds something to replace; the comparison after it would otherwise pass
    // with nothing done.
    QVERIFY(path.contains(QStringLiteral("Ⅱ")));
    QCOMPARE(fileName->text(), ChangeCharacters(path));
    QVERIFY(fileName->text() != path);
    // The field is never stored.
    QCOMPARE(app.value(QStringLiteral("select address_of_file from documents")).toString(), path);
}

void TestIntake::unreadableFileStoresNothing_data()
{
    QTest::addColumn<QString>("relative"); // under the test's files, or an absolute path
    QTest::addColumn<QString>("message");  // what the report says, <path> for the path
    QTest::newRow("missing file") << "no-such-file.pdf" << "ファイル <path> を開けません。";
    QTest::newRow("a folder") << "folder" << "「<path>」はフォルダーのため登録できません。登録できるのは通常のファイルだけです。";
    QTest::newRow("a named pipe") << "pipe" << "「<path>」は名前付きパイプのため登録できません。";
    QTest::newRow("a socket") << "socket" << "「<path>」はソケットのため登録できません。";
    // Starts with a slash, so the test uses it as it stands instead of placing it under its own
    // files.
    QTest::newRow("a device") << "/dev/zero" << "「<path>」はデバイスのため登録できません。";
    // The message names the device, not the link: the link is followed before the kind of file is
    // judged.
    QTest::newRow("a link to a device") << "zero-link" << "「<path>」はデバイスのため登録できません。";
}

void TestIntake::unreadableFileStoresNothing()
{
    QFETCH(QString, relative);
    QFETCH(QString, message);
    LoggedOnApp app;
    // Also creates the folder that the "a folder" row chooses. All the special files are made for
    // each row, though a row uses at most one of them.
    app.writeFile(QStringLiteral("folder/inside.txt"), "x");
    const QString path = relative.startsWith(QLatin1Char('/')) ? relative : app.files.path() + QLatin1Char('/') + relative;
    // A writer never comes: reading the pipe would wait for good.
    QCOMPARE(::mkfifo(QFile::encodeName(app.files.filePath(QStringLiteral("pipe"))).constData(), 0600), 0);
    QVERIFY(QFile::link(QStringLiteral("/dev/zero"), app.files.filePath(QStringLiteral("zero-link"))));
    // Binding a local socket to a path is enough to create its entry in the folder; nobody has to
    // listen or connect.
    const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    QVERIFY(listener >= 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray socketPath = QFile::encodeName(app.files.filePath(QStringLiteral("socket")));
    // sun_path is a short fixed array. The name must be smaller than it, not equal, so that a zero
    // from the cleared structure is left to end it.
    QVERIFY(size_t(socketPath.size()) < sizeof address.sun_path);
    std::memcpy(address.sun_path, socketPath.constData(), size_t(socketPath.size()));
    QCOMPARE(::bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);

    app.pressRegister(path);
    ::close(listener);
    QCOMPARE(app.desktop.errors.size(), 1);
    const QString expected = QString(message).replace(QStringLiteral("<path>"), path);
    // Only part of the report is compared, as it may have more text around this sentence.
    QVERIFY2(app.desktop.errors.first().contains(expected), qPrintable(app.desktop.errors.first()));
    QVERIFY(app.desktop.messages.isEmpty());
    QCOMPARE(app.count(QStringLiteral("select count(*) from documents")), 0);
    QVERIFY(app.registrationWindows().isEmpty());
}

void TestIntake::registrationWindowComesForward()
{
    LoggedOnApp app;
    TRegistrationForm *form = app.intake(app.writeFile(QStringLiteral("a.txt"), "a"));
    QVERIFY(form);
    // Owned by the main window, so kept above it; the second message is
    // shown over it, so confirming the message leaves it in front.
    QCOMPARE(form->parentWidget(), app.main.get());
    // It has a parent and is still a window of its own, not a panel inside the main window.
    QVERIFY(form->isWindow());
    QCOMPARE(app.desktop.messages.size(), 2);
    QCOMPARE(app.desktop.messageParents.at(1).data(), form);
    QVERIFY(QTest::qWaitForWindowActive(form));
    QCOMPARE(QApplication::activeWindow(), form);
}

void TestIntake::typingGoesToKeywordField()
{
    LoggedOnApp app;
    TRegistrationForm *form = app.intake(app.writeFile(QStringLiteral("b.txt"), "b"));
    QVERIFY(form);
    // Until the window is active no widget has the keyboard focus, and focusWidget could be null
    // below.
    QVERIFY(QTest::qWaitForWindowActive(form));
    auto *keyword = form->findChild<QLineEdit *>(QStringLiteral("KeywordEdit"));
    QCOMPARE(QApplication::focusWidget(), keyword);
    // Keys go to whatever has the focus, as the keyboard's do.
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("kaigi"));
    QCOMPARE(keyword->text(), QStringLiteral("kaigi"));
}

void TestIntake::largeFileShowsProgress()
{
    LoggedOnApp app;
    // Above the threshold by an uneven amount, so the last piece read is unlikely to be a full
    // one.
    QByteArray bytes(kProgressThreshold + 12345, Qt::Uninitialized);
    QRandomGenerator random(15);
    for (char &c : bytes)
        c = char(random.bounded(256));
    const QString path = app.writeFile(QStringLiteral("大きい.bin"), bytes);

    TRegistrationForm *form = app.intake(path);
    QVERIFY(form);
    QCOMPARE(app.desktop.progressLabels, QStringList{QStringLiteral("「大きい.bin」を登録しています")});
    QCOMPARE(app.desktop.progressTotals, QList<qint64>{bytes.size()});
    // The progress reached exactly the total, so the last, shorter piece was counted too.
    QCOMPARE(app.desktop.progressDone, QList<qint64>{bytes.size()});
    QCOMPARE(app.value(QStringLiteral("select data_file from documents")).toByteArray(), bytes);
}

void TestIntake::smallFileKeepsBusyCursorOnly()
{
    LoggedOnApp app;
    // One byte below the threshold. cancelledProgressStoresNothing uses a file of exactly the
    // threshold and does get a progress window, so the two together fix the limit: progress from
    // that size upwards.
    QVERIFY(app.intake(app.writeFile(QStringLiteral("small.bin"), QByteArray(kProgressThreshold - 1, 'x'))));
    QVERIFY(app.desktop.progressLabels.isEmpty());
}

void TestIntake::cancelledProgressStoresNothing()
{
    LoggedOnApp app;
    // Set before the button is pressed, because the progress window comes and goes within that
    // call.
    app.desktop.cancelProgressAt = 1;
    app.pressRegister(app.writeFile(QStringLiteral("big.bin"), QByteArray(kProgressThreshold, 'b')));
    QCOMPARE(app.desktop.progressLabels.size(), 1);
    // The reading stopped before the end, so the cancel did not merely take effect after the whole
    // file had been read.
    QVERIFY(app.desktop.progressDone.first() < kProgressThreshold);
    QCOMPARE(app.count(QStringLiteral("select count(*) from documents")), 0);
    // A short note that the cancel took effect, nothing else.
    QCOMPARE(app.desktop.messages, QStringList{QStringLiteral("登録を中止しました。ファイルは登録されていません")});
    // Cancelling is the user's choice and must not be reported as an error.
    QVERIFY(app.desktop.errors.isEmpty());
    QVERIFY(app.registrationWindows().isEmpty());
}

void TestIntake::fileGrowingWhileReadStopsIntake()
{
    LoggedOnApp app;
    const QString path = app.writeFile(QStringLiteral("log.txt"), QByteArray(kProgressThreshold, 'a'));
    // Another program appends while the file is on its way.
    app.desktop.onProgress = [&](qint64) {
        // Runs inside pressRegister, between two steps of the reading. Each progress report adds
        // another 70000 bytes, so the file is longer than when it was chosen.
        QFile file(path);
        if (file.open(QIODevice::Append))
            file.write(QByteArray(70000, 'b'));
    };
    app.pressRegister(path);
    QCOMPARE(app.desktop.errors.size(), 1);
    // The size named is the one at the time of choosing, not the grown one. Growth has its own
    // message; a file cut or overwritten gets the one in the next test.
    QVERIFY2(app.desktop.errors.first().startsWith(
                 QStringLiteral("「%1」は選んだ後に大きくなりました（選んだときは %2 バイト）。").arg(path).arg(kProgressThreshold)),
             qPrintable(app.desktop.errors.first()));
    QCOMPARE(app.count(QStringLiteral("select count(*) from documents")), 0);
    QVERIFY(app.desktop.messages.isEmpty());
    QVERIFY(app.registrationWindows().isEmpty());
}

void TestIntake::fileChangedWhileReadStopsIntake_data()
{
    QTest::addColumn<bool>("cutShort"); // else written over in place
    QTest::newRow("cut short") << true;
    QTest::newRow("written over in place") << false;
}

void TestIntake::fileChangedWhileReadStopsIntake()
{
    QFETCH(bool, cutShort);
    LoggedOnApp app;
    const QString path = app.writeFile(QStringLiteral("log.txt"), QByteArray(kProgressThreshold, 'a'));
    bool written = false;
    app.desktop.onProgress = [&](qint64) {
        // exchange returns the old value, so the first report passes with false and later ones
        // leave here. The file is changed once, after reading has begun.
        if (std::exchange(written, true))
            return;
        // The file object closes at the end of the callback, so the change is on disk before
        // reading goes on.
        QFile file(path);
        // The other branch opens with ReadWrite because WriteOnly would empty the file and turn it
        // into this case. There, 7 bytes are overwritten at the start and the length stays the
        // same, so comparing sizes could not reveal the change.
        if (cutShort)
            file.resize(1000);
        else if (file.open(QIODevice::ReadWrite))
            file.write("changed");
    };
    app.pressRegister(path);
    // The callback did run, so the error checked next follows a real change to the file.
    QVERIFY(written);
    QCOMPARE(app.desktop.errors.size(), 1);
    QVERIFY2(app.desktop.errors.first().startsWith(
                 QStringLiteral("「%1」は読んでいる間に書き換えられました。書き込み中のファイルは登録できません。")
                     .arg(path)),
             qPrintable(app.desktop.errors.first()));
    QCOMPARE(app.count(QStringLiteral("select count(*) from documents")), 0);
    QVERIFY(app.desktop.messages.isEmpty());
    QVERIFY(app.registrationWindows().isEmpty());
}

QTEST_MAIN(TestIntake)

#include "TestIntake.moc"
