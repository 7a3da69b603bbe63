/*
 * Drives the desktop layer with real things where it can: shell scripts in temporary folders act
 * as openers, Qt's dialogs are found among the application's widgets and operated, and links are
 * made on disk. Answers from another process arrive through the event loop, so those tests wait
 * with it running, and a modal dialog is closed by a timer set going beforehand. The tests of the
 * starting folder create a TestDatabase first for its private settings folder. Only the test of
 * the busy cursor replaces the desktop with a ScriptedDesktop, to read the recorded progress
 * labels.
 */
#include "ScriptedDesktop.h"
#include "TestDatabase.h"

#include "app/QtTexts.h"
#include "core/AppError.h"
#include "desktop/DesktopOpener.h"
#include "desktop/FileWork.h"
#include "desktop/RealDesktop.h"
#include "core/Paths.h"
#include "core/ReplacingFile.h"
#include "store/DateFormat.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QTimer>
#include <QLocale>
#include <QLabel>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

// What the windows ask of the desktop, seen from outside: the opener's
// answer, temporary copies beside links, where dialogs start, Qt's own
// texts and the date form of grids.
class TestDesktopSeam : public QObject
{
    Q_OBJECT

private slots:
    void openerAnswerDecides_data();
    void openerAnswerDecides();
    void lateOpenerAnswerIsHeard();
    void saveDialogOverwriteQuestion_data();
    void saveDialogOverwriteQuestion();
    void replacingBesideLink_data();
    void replacingBesideLink();
    void dialogsStartInDocuments();
    void dialogsStartAtHomeWithoutDocuments();
    void systemDateFormat_data();
    void systemDateFormat();
    void qtTextsAreJapanese();
    void progressDialogShowsFileBytesAndCancels();
    void shortWorkKeepsBusyCursor();

private:
    // A file that cannot be opened gives a marker text and not empty bytes, so a failed comparison
    // tells a missing file from an empty one.
    static QByteArray readAll(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
    }
    // A failing QVERIFY returns from this helper alone: the failure is recorded, but the calling
    // test goes on. The local QFile closes the file on return, so scripts written here are
    // complete before they are started.
    static void writeAll(const QString &path, const QByteArray &bytes)
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }
};

void TestDesktopSeam::openerAnswerDecides_data()
{
    QTest::addColumn<QString>("script"); // the opener's body; empty: no opener installed
    QTest::addColumn<bool>("opened");
    QTest::newRow("application started") << "exit 0" << true;
    // xdg-open's answers: 3 no tool for the type, 4 the action failed.
    QTest::newRow("no application for the type") << "exit 3" << false;
    QTest::newRow("application would not start") << "exit 4" << false;
    // $$ is the shell's own process number, so the script dies by a signal and leaves no exit code
    // of its own.
    QTest::newRow("killed") << "kill -9 $$" << false;
    // The opener file is then never written, so the path handed to DesktopOpener names a program
    // that does not exist.
    QTest::newRow("no opener on this desktop") << "" << false;
}

void TestDesktopSeam::openerAnswerDecides()
{
    QFETCH(QString, script);
    QFETCH(bool, opened);
    QTemporaryDir dir;
    const QString opener = dir.filePath(QStringLiteral("opener"));
    const QString record = dir.filePath(QStringLiteral("asked"));
    if (!script.isEmpty()) {
        // The script saves its first argument in the record file, then runs the row's body, such
        // as "exit 3". Both places are filled by a single arg call, so a percent sign and digit
        // inside the record path would not be taken for a place marker.
        writeAll(opener, QStringLiteral("#!/bin/sh\nprintf '%s' \"$1\" > '%1'\n%2\n").arg(record, script).toUtf8());
        // The script can be started as a program only with the execute permission.
        QVERIFY(QFile::setPermissions(opener, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }
    // The space and the Japanese letters show whether the path reaches the opener as one unchanged
    // argument.
    const QString path = dir.filePath(QStringLiteral("議事録 1.doc"));
    writeAll(path, "x");

    // An empty optional means no answer yet, which a plain bool could not tell from a failure.
    std::optional<bool> answer;
    int answers = 0;
    // The DesktopOpener is a temporary and is gone at the end of this statement, so the answer has
    // to arrive without it.
    DesktopOpener(opener).open(path, [&](bool done) {
        answer = done;
        ++answers;
    });
    QTRY_VERIFY_WITH_TIMEOUT(answer.has_value(), 20000);
    QCOMPARE(*answer, opened);
    // Leaves time for a second answer to turn up; the callback must run exactly once for one open.
    QTest::qWait(50);
    QCOMPARE(answers, 1);
    if (!script.isEmpty())
        QCOMPARE(QString::fromUtf8(readAll(record)), path);
}

void TestDesktopSeam::lateOpenerAnswerIsHeard()
{
    // An opener that answers only when the test lets it: open returns at
    // once, and a failure however late is still a failure.
    QTemporaryDir dir;
    const QString opener = dir.filePath(QStringLiteral("opener"));
    const QString release = dir.filePath(QStringLiteral("release"));
    // The loop looks for the release file every 0.05 seconds. The exit code 3 after it is the
    // failure that must come back as false.
    writeAll(opener,
             QStringLiteral("#!/bin/sh\nwhile [ ! -e '%1' ]; do sleep 0.05; done\nexit 3\n").arg(release).toUtf8());
    QVERIFY(QFile::setPermissions(opener, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    const QString path = dir.filePath(QStringLiteral("a.pdf"));
    writeAll(path, "x");

    std::optional<bool> answer;
    DesktopOpener(opener).open(path, [&](bool done) { answer = done; });
    QVERIFY(!answer.has_value());
    // The event loop runs during this wait, so code that took 700 ms without a failure for success
    // would be caught by the next check.
    QTest::qWait(700);
    QVERIFY(!answer.has_value());
    // The mere existence of the file ends the script's loop; its contents do not matter.
    writeAll(release, "");
    QTRY_VERIFY_WITH_TIMEOUT(answer.has_value(), 20000);
    QCOMPARE(*answer, false);
}

void TestDesktopSeam::saveDialogOverwriteQuestion_data()
{
    QTest::addColumn<bool>("replace");
    QTest::addColumn<bool>("asks");
    QTest::newRow("ask") << false << true;
    QTest::newRow("replace: the choice is the answer") << true << false;
}

void TestDesktopSeam::saveDialogOverwriteQuestion()
{
    QFETCH(bool, replace);
    QFETCH(bool, asks);
    const Desktop::Overwrite overwrite = replace ? Desktop::Overwrite::Replace : Desktop::Overwrite::Ask;
    RealDesktop desktop;
    bool seen = false;
    bool confirms = false;
    // getSaveFileName blocks until its dialog closes, so the dialog can be examined only from
    // inside its event loop. The timer is therefore started before the call and looks for the
    // dialog every 20 ms.
    QTimer look;
    look.setInterval(20);
    connect(&look, &QTimer::timeout, this, [&] {
        if (auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget())) {
            seen = true;
            // The option is a negative one: when it is set, the dialog does not ask, and confirms
            // becomes false.
            confirms = !dialog->testOption(QFileDialog::DontConfirmOverwrite);
            // Ends the blocking call, which then returns an empty name. Without this the test
            // would wait for a user.
            dialog->reject();
        }
    });
    look.start();
    const QString chosen = desktop.getSaveFileName(nullptr, QString(), QStringLiteral("a.txt"), QString(), overwrite);
    // Needed because confirms starts as false, which would satisfy the "replace" row even if no
    // dialog had appeared.
    QVERIFY(seen);
    QVERIFY(chosen.isEmpty());
    QCOMPARE(confirms, asks);
}

void TestDesktopSeam::replacingBesideLink_data()
{
    QTest::addColumn<bool>("follow");
    QTest::newRow("restore follows the link") << true;
    QTest::newRow("temporary copy replaces the link") << false;
}

void TestDesktopSeam::replacingBesideLink()
{
    QFETCH(bool, follow);
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("target.txt"));
    const QString link = dir.filePath(QStringLiteral("link.txt"));
    writeAll(target, "before");
    QVERIFY(QFile::link(target, link));

    ReplacingFile file(link, follow ? ReplacingFile::Links::Follow : ReplacingFile::Links::Replace);
    file.write("after", 5);
    file.commit();

    // Following keeps the link and changes its target to "after". Replacing turns the name
    // link.txt into a plain file and leaves "before" in the target. Reading through the link name
    // gives "after" in both rows.
    QCOMPARE(QFileInfo(link).isSymLink(), follow);
    QCOMPARE(readAll(link), QByteArray("after"));
    QCOMPARE(readAll(target), follow ? QByteArray("after") : QByteArray("before"));
    // The target and the link name are the two entries; hidden files are listed as well, so a
    // leftover temporary file would make it three.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System).size(), 2);
}

void TestDesktopSeam::dialogsStartInDocuments()
{
    TestDatabase db; // a settings folder of the test's own
    const QString documents = db.root() + QStringLiteral("/書類");
    QVERIFY(QDir().mkpath(documents));
    // writeAll creates no folders, so this one must exist before user-dirs.dirs is written into
    // it.
    QVERIFY(QDir().mkpath(db.root() + QStringLiteral("/config")));
    writeAll(db.root() + QStringLiteral("/config/user-dirs.dirs"),
             QStringLiteral("XDG_DOCUMENTS_DIR=\"%1\"\n").arg(documents).toUtf8());
    // Started from anywhere: the working folder plays no part.
    const QString before = QDir::currentPath();
    QDir::setCurrent(QDir::tempPath());
    const QString start = Paths::dialogStartFolder();
    const QString proposal = Paths::saveDialogStart(QStringLiteral("議事録.doc"));
    // Set back before the comparisons: a failing QCOMPARE returns at once and would leave the
    // following tests in the temporary folder.
    QDir::setCurrent(before);

    QCOMPARE(start, documents);
    QCOMPARE(proposal, documents + QStringLiteral("/議事録.doc"));
    // With no file name the proposal is the folder alone, without a slash at the end.
    QCOMPARE(Paths::saveDialogStart(QString()), documents);
}

void TestDesktopSeam::dialogsStartAtHomeWithoutDocuments()
{
    TestDatabase db;
    QVERIFY(QDir().mkpath(db.root() + QStringLiteral("/config")));
    // The folder "none" is named but never created, so the setting has to be passed over in favour
    // of the home folder.
    writeAll(db.root() + QStringLiteral("/config/user-dirs.dirs"),
             QStringLiteral("XDG_DOCUMENTS_DIR=\"%1/none\"\n").arg(db.root()).toUtf8());
    QCOMPARE(Paths::dialogStartFolder(), QDir::homePath());
}

void TestDesktopSeam::systemDateFormat_data()
{
    QTest::addColumn<QLocale>("system");
    // A day above 12 cannot be mistaken for a month, so swapped fields would show.
    QTest::addColumn<QString>("shown"); // 16 December 2026 in a grid
    QTest::newRow("no locale (LANG unset)") << QLocale::c() << "2026/12/16";
    QTest::newRow("ja_JP") << QLocale(QLocale::Japanese, QLocale::Japan) << "2026/12/16";
    QTest::newRow("en_US keeps its own") << QLocale(QLocale::English, QLocale::UnitedStates) << "12/16/26";
    QTest::newRow("de_DE keeps its own") << QLocale(QLocale::German, QLocale::Germany) << "16.12.26";
}

void TestDesktopSeam::systemDateFormat()
{
    QFETCH(QLocale, system);
    QFETCH(QString, shown);
    QCOMPARE(QDate(2026, 12, 16).toString(DateFormat::systemShortFormat(system)), shown);
}

void TestDesktopSeam::qtTextsAreJapanese()
{
    // Comes before the box is built, so that its buttons find the Japanese texts when they are
    // created.
    QVERIFY2(installJapaneseQtTexts(*qApp), "qtbase_ja.qm is missing: install qt6-translations-l10n");
    QMessageBox box(QMessageBox::Question, QStringLiteral("文書管理システム"), QStringLiteral("上書きしますか"),
                    QMessageBox::Yes | QMessageBox::No);
    QCOMPARE(box.button(QMessageBox::Yes)->text(), QStringLiteral("はい(&Y)"));
    QCOMPARE(box.button(QMessageBox::No)->text(), QStringLiteral("いいえ(&N)"));
    // The source text must match Qt's own to the letter to be found. It has three lines, and
    // section 1 to 1 picks the middle one, past the line with the unfilled %1.
    QCOMPARE(QCoreApplication::translate("QFileDialog",
                                         "%1\nFile not found.\nPlease verify the correct file name was given.")
                 .section(QLatin1Char('\n'), 1, 1),
             QStringLiteral("ファイルが見つかりません。"));
}

void TestDesktopSeam::progressDialogShowsFileBytesAndCancels()
{
    RealDesktop desktop;
    QWidget owner;
    const qint64 total = 200 * 1024 * 1024;
    std::unique_ptr<ProgressDialog> progress =
        desktop.startProgress(&owner, QStringLiteral("「大きい.bin」を登録しています"), total);
    // True means that the work may go on. A quarter of the total is 52,428,800 bytes, shown below
    // as 50.0 MB, so a megabyte here is 1024 * 1024 bytes.
    QVERIFY(progress->advance(total / 4));
    QProgressDialog *dialog = nullptr;
    // ProgressDialog is not used to reach the widget behind it; the visible QProgressDialog is
    // looked up among the application's windows.
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (auto *found = qobject_cast<QProgressDialog *>(widget); found && found->isVisible())
            dialog = found;
    QVERIFY(dialog);
    const QLabel *label = dialog->findChild<QLabel *>();
    QVERIFY(label);
    QCOMPARE(label->text(), QStringLiteral("「大きい.bin」を登録しています\n50.0 MB / 200.0 MB"));
    auto *cancel = dialog->findChild<QPushButton *>();
    QVERIFY(cancel);
    QCOMPARE(cancel->text(), QStringLiteral("キャンセル"));
    cancel->click();
    // After the click the answer turns false, which is how the working code learns that it should
    // stop.
    QVERIFY(!progress->advance(total / 2));
}

void TestDesktopSeam::shortWorkKeepsBusyCursor()
{
    ScriptedDesktop desktop;
    {
        // One byte below the threshold is still short work: a wait cursor and no dialog. The inner
        // block ends the life of the FileWork, and the cursor must be gone right after it.
        FileWork work(nullptr, QStringLiteral("「小さい.txt」を登録しています"), kProgressThreshold - 1);
        QVERIFY(QApplication::overrideCursor());
        QCOMPARE(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
        // Short work hands out an empty function, so there is nothing to call for progress.
        QVERIFY(!work.report());
    }
    QVERIFY(!QApplication::overrideCursor());
    QVERIFY(desktop.progressLabels.isEmpty());
    {
        // The threshold itself already counts as long work, which gets a progress label in place
        // of the wait cursor.
        FileWork work(nullptr, QStringLiteral("「大きい.bin」を登録しています"), kProgressThreshold);
        QVERIFY(!QApplication::overrideCursor());
        // The first call yields the progress function, the second reports one byte; true lets the
        // work continue.
        QVERIFY(work.report()(1));
    }
    // Exactly one label in the list also shows that the short work added none.
    QCOMPARE(desktop.progressLabels, QStringList{QStringLiteral("「大きい.bin」を登録しています")});
}

QTEST_MAIN(TestDesktopSeam)

#include "TestDesktopSeam.moc"
