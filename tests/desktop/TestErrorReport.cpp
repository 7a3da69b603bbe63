/*
 * Pins down which Japanese sentence ErrorReport puts before an error's own text. A first table
 * builds errors by hand from codes and system error numbers; a second provokes them by opening
 * databases that cannot be attached, so the codes are those the client really delivers. The last
 * test goes through the main window's connect button and reads the text that ScriptedDesktop
 * recorded. The expected sentences are shared constants, and an empty one in the first table means
 * that the error's own text stands alone.
 */
#include "ScriptedDesktop.h"
#include "TestDatabase.h"

#include "app/TMainForm.h"
#include "connection/Connection.h"
#include "core/AppError.h"
#include "desktop/ErrorReport.h"

#include <QFile>
#include <QPushButton>
#include <QTest>

#include <cerrno>
#include <memory>

using Codes = QList<qint64>;

namespace {

// The sentences are written out here and not taken from the program, so a change of wording there
// makes these tests fail until both agree.
const QString kUnreachable = QStringLiteral(
    "データベースサーバーに接続できません。サーバーが動いていること、ネットワークにつながっていること、"
    "Connection.ini の Database に書いたサーバー名とポート番号を確かめてください。");
const QString kConnectionLost = QStringLiteral(
    "データベースサーバーとの接続が切れました。サーバーが動いていることを確かめてから、もう一度操作してください。");
const QString kWrongLogin = QStringLiteral(
    "データベースのユーザー名かパスワードが違います。Connection.ini の User_Name と Password"
    "（各画面の一覧は fumikura.conf の Database/UserName と Database/Password）を確かめてください。");
const QString kMissingDatabase = QStringLiteral(
    "データベースファイルが見つかりません。Connection.ini の Database に書いたパスを確かめてください。");
const QString kNotDatabase = QStringLiteral(
    "指定されたファイルはデータベースファイルではありません。Connection.ini の Database に書いたパスを確かめてください。");
const QString kUnreadable = QStringLiteral("データベースファイルを読み書きできません。");
const QString kNoRightToFile = QStringLiteral(
    "データベースファイルかそのフォルダーを使う権限がありません。ファイルとフォルダーの読み書きの権限を確かめてください。");
const QString kNoPrivilege = QStringLiteral(
    "このデータベースでこの操作をする権限がありません。データベースの管理者に確かめてください。");
const QString kDiskFull = QStringLiteral(
    "ディスクの空き容量が足りません。不要なファイルを削除して空きを作ってから、もう一度操作してください。");
const QString kTooLong = QStringLiteral("入力した文字が長すぎて、データベースの項目に収まりません。短くしてください。");
const QString kOutOfRange = QStringLiteral("数値がデータベースの項目の範囲を超えています。");
// Differs from kNoRightToFile: that one speaks of the database file and its folder, while this one
// also suggests choosing another place.
const QString kNoRightToFolder = QStringLiteral(
    "このファイルかフォルダーを使う権限がありません。別の場所を選ぶか、権限を確かめてください。");
const QString kFileTooLarge = QStringLiteral("ファイルが大きすぎて書き込めません（ファイルの大きさの上限）。");

} // namespace

// The default error report: a Japanese sentence a user can act on before
// the client's or file layer's own text.
class TestErrorReport : public QObject
{
    Q_OBJECT

private slots:
    void sentenceForError_data();
    void sentenceForError();
    void realClientErrors_data();
    void realClientErrors();
    void unreachableServerAtConnect();
};

void TestErrorReport::sentenceForError_data()
{
    QTest::addColumn<QString>("kind"); // database, file or conversion
    QTest::addColumn<Codes>("codes");
    QTest::addColumn<int>("systemError");
    QTest::addColumn<QString>("sentence"); // empty: the text alone

    // Code 335544721 stands in this row and the next two, yet they expect two sentences. The
    // second code decides: 335544722 and 335544704 lead to kUnreachable, 335544726 to
    // kConnectionLost.
    QTest::newRow("server not reachable") << "database" << Codes{335544721, 335544722} << 111 << kUnreachable;
    QTest::newRow("server name unknown") << "database" << Codes{335544721, 335544704} << 0 << kUnreachable;
    QTest::newRow("connection lost while working")
        << "database" << Codes{335544721, 335544726} << 104 << kConnectionLost;
    QTest::newRow("wrong user or password") << "database" << Codes{335544472} << 0 << kWrongLogin;
    // This row and the next two carry the same codes and differ in the system error alone: ENOENT
    // and ENOTDIR mean a missing file, EACCES means no right to it.
    QTest::newRow("database file missing") << "database" << Codes{335544344, 335544734} << ENOENT << kMissingDatabase;
    QTest::newRow("folder of the database missing")
        << "database" << Codes{335544344, 335544734} << ENOTDIR << kMissingDatabase;
    QTest::newRow("no right to the database file")
        << "database" << Codes{335544344, 335544734} << EACCES << kNoRightToFile;
    QTest::newRow("database disk full") << "database" << Codes{335544344, 335544737} << ENOSPC << kDiskFull;
    QTest::newRow("not a database") << "database" << Codes{335544323} << 0 << kNotDatabase;
    // Different codes from the row above but the same sentence, as for the user both are files
    // that hold no database.
    QTest::newRow("file shorter than a database") << "database" << Codes{335544344, 335544382} << 0 << kNotDatabase;
    QTest::newRow("read failed on the disk") << "database" << Codes{335544344, 335544736} << EIO << kUnreadable;
    QTest::newRow("no privilege") << "database" << Codes{335544352} << 0 << kNoPrivilege;
    QTest::newRow("value too long") << "database" << Codes{335544321, 335544914} << 0 << kTooLong;
    QTest::newRow("number out of range") << "database" << Codes{335544321, 335544916} << 0 << kOutOfRange;
    QTest::newRow("unique key: the program's own message")
        << "database" << Codes{335544665} << 0 << QString();
    QTest::newRow("data layer's Japanese message") << "database" << Codes{} << 0 << QString();
    // File errors carry no codes, so the system error number alone picks the sentence.
    QTest::newRow("file: disk full") << "file" << Codes{} << ENOSPC << kDiskFull;
    QTest::newRow("file: quota") << "file" << Codes{} << EDQUOT << kDiskFull;
    // The same EACCES gave kNoRightToFile for a database error, so the kind of error counts as
    // well as the number.
    QTest::newRow("file: no right to folder") << "file" << Codes{} << EACCES << kNoRightToFolder;
    QTest::newRow("file: read-only disk") << "file" << Codes{} << EROFS << kNoRightToFolder;
    QTest::newRow("file: size limit") << "file" << Codes{} << EFBIG << kFileTooLarge;
    // Zero stands for no system error, and then no sentence is added.
    QTest::newRow("file: no system error") << "file" << Codes{} << 0 << QString();
    QTest::newRow("conversion") << "conversion" << Codes{} << 0 << QString();
}

void TestErrorReport::sentenceForError()
{
    QFETCH(QString, kind);
    QFETCH(Codes, codes);
    QFETCH(int, systemError);
    QFETCH(QString, sentence);
    const QString own = QStringLiteral("the client's own text");
    // Held as the base class, so advice and text must work out the kind of error from an AppError
    // reference, whichever of the three was built.
    std::unique_ptr<AppError> error;
    if (kind == QLatin1String("database"))
        error = std::make_unique<DatabaseError>(own, codes, systemError);
    else if (kind == QLatin1String("file"))
        error = std::make_unique<FileError>(own, systemError);
    else
        error = std::make_unique<ConversionError>(own);

    QCOMPARE(ErrorReport::advice(*error), sentence);
    // Without a sentence the text has no blank line in front; with one it reads sentence, blank
    // line, own text.
    QCOMPARE(ErrorReport::text(*error), sentence.isEmpty() ? own : sentence + QStringLiteral("\n\n") + own);
}

void TestErrorReport::realClientErrors_data()
{
    QTest::addColumn<QString>("database"); // <root> for the test's folder
    QTest::addColumn<QString>("sentence");
    // The test's folder is not known while the table is filled, so <root> holds its place until
    // realClientErrors() puts in the path.
    QTest::newRow("missing file") << "<root>/no-such.fdb" << kMissingDatabase;
    QTest::newRow("missing folder") << "<root>/no-such-folder/a.fdb" << kMissingDatabase;
    QTest::newRow("not a database") << "<root>/notes.txt" << kNotDatabase;
    QTest::newRow("small file, not a database") << "<root>/short.txt" << kNotDatabase;
    // Nothing listens on port 1 of this machine.
    QTest::newRow("server not reachable") << "127.0.0.1/1:/srv/a.fdb" << kUnreachable;
}

void TestErrorReport::realClientErrors()
{
    QFETCH(QString, database);
    QFETCH(QString, sentence);
    TestDatabase db;
    QFile notes(db.root() + QStringLiteral("/notes.txt"));
    QVERIFY(notes.open(QIODevice::WriteOnly));
    // 8192 bytes of the letter n, against the 12 bytes of short.txt: a larger and a very small
    // file that are both no database must lead to the same sentence.
    notes.write(QByteArray(8192, 'n'));
    // Closing writes the bytes out before the client opens the file by its path.
    notes.close();
    QFile shortFile(db.root() + QStringLiteral("/short.txt"));
    QVERIFY(shortFile.open(QIODevice::WriteOnly));
    shortFile.write("hello world\n");
    shortFile.close();
    // The server row contains no <root> and passes through unchanged.
    database.replace(QStringLiteral("<root>"), db.root());

    Connection connection;
    connection.params().append(QStringLiteral("Database"), database);
    connection.params().append(QStringLiteral("User_Name"), QStringLiteral("SYSDBA"));
    try {
        connection.open();
        // Reached only if open() did not throw; QFAIL records the failure and leaves the test.
        QFAIL("the attach succeeded");
    } catch (const DatabaseError &error) {
        QCOMPARE(ErrorReport::advice(error), sentence);
        // The client's own text stays, after a blank line.
        QCOMPARE(ErrorReport::text(error), sentence + QStringLiteral("\n\n") + error.text());
    }
}

void TestErrorReport::unreachableServerAtConnect()
{
    TestDatabase db;
    // Written before the form exists and before the click, so the attempt goes to port 1, where no
    // server answers.
    db.writeConnectionSettings(QStringLiteral("127.0.0.1/1:/srv/fumikura.fdb"));
    // Created ahead of the form so that the message raised by the click ends up in its errors
    // list.
    ScriptedDesktop desktop;
    TMainForm form;
    form.findChild<QPushButton *>(QStringLiteral("ConnectButton"))->click();
    QCOMPARE(desktop.errors.size(), 1);
    // The exact comparison stops after the blank line, because the client's own wording follows.
    // Of that, the next check asks only for the server's address.
    QVERIFY2(desktop.errors.first().startsWith(kUnreachable + QStringLiteral("\n\n")), qPrintable(desktop.errors.first()));
    QVERIFY2(desktop.errors.first().contains(QStringLiteral("127.0.0.1")), qPrintable(desktop.errors.first()));
    // After a failed attempt the button must be usable again, so that the user can retry without
    // restarting.
    QVERIFY(form.findChild<QPushButton *>(QStringLiteral("ConnectButton"))->isEnabled());
}

QTEST_MAIN(TestErrorReport)

#include "TestErrorReport.moc"
