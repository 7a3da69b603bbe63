/*
 * Follows the temporary copy of a document from the click on FileOpenButton2, through the answer
 * of the simulated desktop, to the end of the window. The window remembers the copy's path once
 * the desktop has opened it, and the end buttons delete the remembered copy; a failed open or a
 * plain close leaves the file on disk. The tests compare temporaryCopyPath, the files on disk and
 * what app.desktop recorded. The last two tests check that a stored name or an existing link
 * cannot make the copy land outside the temporary folder.
 */
#include "RegistrationFixture.h"

#include "app/TMainForm.h"
#include "core/Paths.h"
#include "registration/RegistrationWindows.h"
#include "registration/TRegistrationForm.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QTest>

// "ファイル内容確認": the copy in the private temporary folder, the desktop
// opening it, and what the end buttons do with it.
class TestTemporaryCopy : public QObject
{
    Q_OBJECT

private slots:
    void copyOfEmptyFileDoesNothing();
    void copyOpensAndEndDeletesIt();
    void failedOpenLeavesCopy();
    void slowAnswerKeepsWindowUsable_data();
    void slowAnswerKeepsWindowUsable();
    void closingWithoutEndLeavesCopy_data();
    void closingWithoutEndLeavesCopy();
    void closeButtonDeletesCopy();
    void missingTemporaryFolderReportsFileError();
    void storedNameBecomesPathOnlyByLastComponent_data();
    void storedNameBecomesPathOnlyByLastComponent();
    void plantedLinkIsReplacedNotWrittenThrough_data();
    void plantedLinkIsReplacedNotWrittenThrough();

private:
    static QByteArray readAll(const QString &path);
    static QStringList filesUnder(const QString &folder);
};

// Returns a marker when the file cannot be opened, so that a missing file is not mistaken for an
// empty one.
QByteArray TestTemporaryCopy::readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// Lists the files at every depth below the folder, hidden ones included. The result is sorted
// because QDirIterator promises no order, and snapshots taken before and after a click are
// compared as lists.
QStringList TestTemporaryCopy::filesUnder(const QString &folder)
{
    QStringList found;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext())
        found.append(it.next());
    found.sort();
    return found;
}

void TestTemporaryCopy::copyOfEmptyFileDoesNothing()
{
    LoggedOnApp app;
    // The file has no bytes, so there is nothing to copy. The click is then ignored without an
    // error or a message, and no file appears.
    TRegistrationForm *form = app.intake(app.writeFile(QStringLiteral("empty.pdf"), QByteArray()));
    QVERIFY(form);
    app.desktop.clear();
    click(form, "FileOpenButton2");
    QVERIFY(app.desktop.openedFiles.isEmpty());
    QVERIFY(app.desktop.messages.isEmpty());
    QVERIFY(app.desktop.errors.isEmpty());
    QVERIFY(filesUnder(Paths::tempFolder()).isEmpty());
    QVERIFY(form->temporaryCopyPath().isEmpty());
}

void TestTemporaryCopy::copyOpensAndEndDeletesIt()
{
    LoggedOnApp app;
    const QByteArray bytes = everyByteValue();
    TRegistrationForm *form = app.intake(app.writeFile(QStringLiteral("Ⅰ章.pdf"), bytes));
    QVERIFY(form);
    app.desktop.clear();

    click(form, "FileOpenButton2");
    // The copy takes the name under which the document is registered, in which Ⅰ has become ？.
    const QString expected = Paths::tempFolder() + QStringLiteral("/？章.pdf");
    QCOMPARE(app.desktop.openedFiles, QStringList{expected});
    QVERIFY(app.desktop.messages.isEmpty());
    // Compared byte for byte, so a conversion of line ends or characters on the way through the
    // database would be found.
    QCOMPARE(readAll(expected), bytes);
    QCOMPARE(form->temporaryCopyPath(), expected);
    const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther
                                      | QFile::WriteOther | QFile::ExeOther;
    // No right of any kind for group or others on the folder: mode 0700 passes, 0750 fails.
    QVERIFY(!(QFileInfo(Paths::tempFolder()).permissions() & others));

    QPointer<TRegistrationForm> guard(form);
    // Ending the registration deletes the copy as well as the window.
    click(form, "EndRegistrationButton");
    processDeletes();
    QVERIFY(!QFileInfo::exists(expected));
    QVERIFY(guard.isNull());
}

void TestTemporaryCopy::failedOpenLeavesCopy()
{
    LoggedOnApp app;
    TRegistrationForm *form = app.intake(app.writeFile(QStringLiteral("odd.xyz"), "content"));
    QVERIFY(form);
    app.desktop.clear();
    // Makes the desktop report that it could not open the file.
    app.desktop.openResult = false;

    click(form, "FileOpenButton2");
    const QString copy = Paths::tempFolder() + QStringLiteral("/odd.xyz");
    QCOMPARE(app.desktop.messages, QStringList{QStringLiteral("現在の環境ではこのファイルを開けません")});
    QCOMPARE(readAll(copy), QByteArray("content"));
    // The path is not remembered after a failed open, which is why the end button below does not
    // delete the file.
    QVERIFY(form->temporaryCopyPath().isEmpty());

    click(form, "EndRegistrationButton");
    QVERIFY(QFileInfo::exists(copy));
}

void TestTemporaryCopy::slowAnswerKeepsWindowUsable_data()
{
    QTest::addColumn<bool>("opened");
    QTest::addColumn<bool>("endFirst"); // the window ended before the answer
    QTest::newRow("late failure") << false << false;
    QTest::newRow("late success") << true << false;
    QTest::newRow("failure after the window ended") << false << true;
}

// The desktop's answer is held back to show that the window does not wait for it, and that the
// answer is still handled properly when it comes late or after the window has gone.
void TestTemporaryCopy::slowAnswerKeepsWindowUsable()
{
    QFETCH(bool, opened);
    QFETCH(bool, endFirst);
    LoggedOnApp app;
    TRegistrationForm *form = app.intake(app.writeFile(QStringLiteral("slow.pdf"), "slow"));
    QVERIFY(form);
    app.desktop.clear();
    // From here on a request is recorded at once, but its answer comes only when the test calls
    // answerOpen.
    app.desktop.holdOpenAnswers = true;

    click(form, "FileOpenButton2");
    const QString copy = Paths::tempFolder() + QStringLiteral("/slow.pdf");
    QCOMPARE(app.desktop.openedFiles, QStringList{copy});
    // No answer yet: nothing said, nothing remembered, the window takes typing.
    QVERIFY(app.desktop.messages.isEmpty());
    // The copy is already written at this point, but its path is remembered only after a
    // successful answer.
    QVERIFY(form->temporaryCopyPath().isEmpty());
    auto *keyword = child<QLineEdit>(form, "KeywordEdit");
    keyword->setFocus();
    QTest::keyClicks(keyword, QStringLiteral("abc"));
    QCOMPARE(keyword->text(), QStringLiteral("abc"));

    QPointer<TRegistrationForm> guard(form);
    if (endFirst) {
        click(form, "EndRegistrationButton");
        processDeletes();
        QVERIFY(guard.isNull());
    }
    QVERIFY(app.desktop.answerOpen(opened));
    QVERIFY(app.desktop.errors.isEmpty());
    // No data row combines success with endFirst, so form is still alive in this branch.
    if (opened) {
        QVERIFY(app.desktop.messages.isEmpty());
        QCOMPARE(form->temporaryCopyPath(), copy);
        click(form, "EndRegistrationButton");
        QVERIFY(!QFileInfo::exists(copy));
        return;
    }
    // However late, the failure is told: over the window while it is there.
    QCOMPARE(app.desktop.messages, QStringList{QStringLiteral("現在の環境ではこのファイルを開けません")});
    // Without a window the message has no parent. When the window has ended, form is a dangling
    // pointer, so the conditional leaves it unread in that case.
    QCOMPARE(app.desktop.messageParents.first().data(), endFirst ? nullptr : static_cast<QWidget *>(form));
    QVERIFY(QFileInfo::exists(copy));
    // The form may be asked only when it has not been destroyed.
    if (!endFirst)
        QVERIFY(form->temporaryCopyPath().isEmpty());
}

void TestTemporaryCopy::closingWithoutEndLeavesCopy_data()
{
    QTest::addColumn<bool>("closeBox");
    QTest::newRow("close box") << true;
    QTest::newRow("終了(&X)") << false;
}

// The close box and the Exit1 entry are not an end of the registration, so the remembered copy
// survives them.
void TestTemporaryCopy::closingWithoutEndLeavesCopy()
{
    QFETCH(bool, closeBox);
    LoggedOnApp app;
    TRegistrationForm *form = app.intake(app.writeFile(QStringLiteral("keep.txt"), "keep"));
    QVERIFY(form);
    click(form, "FileOpenButton2");
    const QString copy = form->temporaryCopyPath();
    // Also fails for an empty path, so it proves that a copy was made and remembered before the
    // window closes.
    QVERIFY(QFileInfo::exists(copy));

    if (closeBox)
        form->close();
    else
        trigger(form, "Exit1");
    processDeletes();
    QVERIFY(QFileInfo::exists(copy));
}

void TestTemporaryCopy::closeButtonDeletesCopy()
{
    LoggedOnApp app;
    const int id = app.addDocument(QStringLiteral("found.txt"), "found");
    TRegistrationForm *form = openRegistrationWindow(app.main->session(), app.main.get(), id,
                                                     RegistrationMode::FromSearch, QStringLiteral("found.txt"));
    click(form, "FileOpenButton2");
    const QString copy = Paths::tempFolder() + QStringLiteral("/found.txt");
    QCOMPARE(form->temporaryCopyPath(), copy);
    // A second look replaces the remembered copy.
    click(form, "FileOpenButton2");
    QCOMPARE(app.desktop.openedFiles, QStringList({copy, copy}));
    // In a window opened from the search this button deletes the copy, just as
    // EndRegistrationButton does after an intake.
    click(form, "CloseButton");
    QVERIFY(!QFileInfo::exists(copy));
    QVERIFY(app.desktop.errors.isEmpty());
}

void TestTemporaryCopy::missingTemporaryFolderReportsFileError()
{
    LoggedOnApp app;
    TRegistrationForm *form = app.intake(app.writeFile(QStringLiteral("m.txt"), "m"));
    QVERIFY(form);
    app.desktop.clear();
    // Removed only after the intake has succeeded, so the click on the button is the step that
    // fails.
    QVERIFY(QDir(Paths::tempFolder()).removeRecursively());

    click(form, "FileOpenButton2");
    QCOMPARE(app.desktop.errors.size(), 1);
    QVERIFY(app.desktop.openedFiles.isEmpty());
    QVERIFY(form->temporaryCopyPath().isEmpty());
}

// Only the part after the last separator may become the file name. Names whose last part is empty,
// "." or ".." are refused.
void TestTemporaryCopy::storedNameBecomesPathOnlyByLastComponent_data()
{
    QTest::addColumn<QString>("storedName");
    QTest::addColumn<QString>("copyName"); // empty: refused
    QTest::newRow("../x") << "../x" << "x";
    QTest::newRow("../../x") << "../../x" << "x";
    QTest::newRow("absolute") << "/etc/x" << "x";
    // The marker is replaced in the test, because the root folder is known only once the
    // application exists. The copy must land in the temporary folder and not at this path.
    QTest::newRow("absolute into the test folder") << "<root>/victim.txt" << "victim.txt";
    // A backslash separates folders as well, though on Unix it is an ordinary character in a file
    // name.
    QTest::newRow("backslashes") << "..\\..\\y.doc" << "y.doc";
    QTest::newRow("dots inside") << "a/../../z.txt" << "z.txt";
    QTest::newRow("..") << ".." << "";
    QTest::newRow(".") << "." << "";
    QTest::newRow("../..") << "../.." << "";
    // Nothing follows the last slash, so no name is left.
    QTest::newRow("trailing slash") << "dir/" << "";
    QTest::newRow("empty") << "" << "";
}

void TestTemporaryCopy::storedNameBecomesPathOnlyByLastComponent()
{
    QFETCH(QString, storedName);
    QFETCH(QString, copyName);
    LoggedOnApp app;
    storedName.replace(QStringLiteral("<root>"), app.db.root());
    const int id = app.addDocument(storedName, "shared database content");
    TRegistrationForm *form = openRegistrationWindow(app.main->session(), app.main.get(), id,
                                                     RegistrationMode::FromSearch, storedName);
    // Everything the test owns: the temporary folder, its parents up to the test root.
    const QString root = app.db.root();
    // Taken after the window has opened, so that the difference shows only what the click does.
    const QStringList before = filesUnder(root);
    app.desktop.clear();

    click(form, "FileOpenButton2");
    QStringList after = filesUnder(root);
    const QString copy = Paths::tempFolder() + QLatin1Char('/') + copyName;
    if (copyName.isEmpty()) {
        QCOMPARE(app.desktop.errors.size(), 1);
        QVERIFY(app.desktop.openedFiles.isEmpty());
        // A refused name leaves no file behind anywhere under the root.
        QCOMPARE(after, before);
    } else {
        QVERIFY(app.desktop.errors.isEmpty());
        QCOMPARE(app.desktop.openedFiles, QStringList{copy});
        QCOMPARE(readAll(copy), QByteArray("shared database content"));
        // With the expected copy taken out, both lists must be equal. A file written to a second
        // place or deleted would make them differ.
        after.removeOne(copy);
        QCOMPARE(after, before);
    }
}

void TestTemporaryCopy::plantedLinkIsReplacedNotWrittenThrough_data()
{
    QTest::addColumn<bool>("victimExists");
    QTest::newRow("link to a file of the user's") << true;
    QTest::newRow("dangling link") << false;
}

// A link already lies where the copy will go. Writing through it would change or create the file
// it points to, so the link itself has to give way to a regular file.
void TestTemporaryCopy::plantedLinkIsReplacedNotWrittenThrough()
{
    QFETCH(bool, victimExists);
    LoggedOnApp app;
    const int id = app.addDocument(QStringLiteral("notes.txt"), "stored bytes");
    const QString victim = app.db.root() + QStringLiteral("/victim.txt");
    if (victimExists) {
        // The file is closed at the end of this block, so its content is on disk before the copy
        // is made.
        QFile file(victim);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("the user's own file");
    }
    // The link needs its folder, and no window has made a copy yet.
    QVERIFY(Paths::ensureTempFolder());
    const QString copy = Paths::tempFolder() + QStringLiteral("/notes.txt");
    // The first argument is the target and the second the new link. On Unix this works even when
    // the target does not exist.
    QVERIFY(QFile::link(victim, copy));
    TRegistrationForm *form = openRegistrationWindow(app.main->session(), app.main.get(), id,
                                                     RegistrationMode::FromSearch, QStringLiteral("notes.txt"));
    app.desktop.clear();

    click(form, "FileOpenButton2");
    QVERIFY2(app.desktop.errors.isEmpty(), qPrintable(app.desktop.errors.join(QLatin1Char('\n'))));
    QCOMPARE(app.desktop.openedFiles, QStringList{copy});
    const QFileInfo info(copy);
    // The check for a link comes first, because isFile() follows links and would also accept one
    // that leads to a file.
    QVERIFY(!info.isSymLink());
    QVERIFY(info.isFile());
    QCOMPARE(readAll(copy), QByteArray("stored bytes"));
    // An existing target keeps its bytes, and a missing one is not created.
    if (victimExists)
        QCOMPARE(readAll(victim), QByteArray("the user's own file"));
    else
        QVERIFY(!QFileInfo::exists(victim));
}

QTEST_MAIN(TestTemporaryCopy)

#include "TestTemporaryCopy.moc"
