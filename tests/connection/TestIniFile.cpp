/*
 * Feeds the ini parser raw bytes in several encodings and line forms, then points the loader at
 * paths it must refuse. The parsing tests call IniFile::parse on bytes in memory and compare the
 * key and value lines of one section, in file order. The loading tests set up a path in a
 * QTemporaryDir and expect IniFile::load to throw a FileError whose text holds that path in
 * quotes.
 */
#include "connection/IniFile.h"
#include "connection/TextCodec.h"
#include "core/AppError.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>


#include <QStringEncoder>
#include <QTest>

#include <sys/stat.h>

using Lines = QList<IniFile::Line>;
Q_DECLARE_METATYPE(Lines)

class TestIniFile : public QObject
{
    Q_OBJECT

private slots:
    void section_data();
    void section();
    void unreadableFileNamesItsPath_data();
    void unreadableFileNamesItsPath();
    void ambiguousNamesReadAsWritten_data();
    void ambiguousNamesReadAsWritten();
    void onlyRegularFilesAreRead_data();
    void onlyRegularFilesAreRead();
};

void TestIniFile::section_data()
{
    // Bytes and not text, since working out the encoding is part of what parse does.
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<Lines>("expected");

    const QString section = QStringLiteral("[FBFUMIKURACONNECTION]\n");
    auto utf8 = [](const QString &s) { return s.toUtf8(); };

    QTest::newRow("plain") << utf8(section + "Database=/db/a.fdb\nUser_Name=SYSDBA\n")
                           << Lines{{"Database", "/db/a.fdb"}, {"User_Name", "SYSDBA"}};
    // Blanks are removed at the ends only; the one inside a b.fdb belongs to the path.
    QTest::newRow("blanks around key and value removed")
        << utf8(section + "  Database =   /db/a b.fdb  \n") << Lines{{"Database", "/db/a b.fdb"}};
    QTest::newRow("other sections ignored")
        << utf8("[Other]\nDatabase=/wrong\n" + section + "Database=/right\n[More]\nDatabase=/also wrong\n")
        << Lines{{"Database", "/right"}};
    QTest::newRow("section name in small letters")
        << utf8("[fbfumikuraconnection]\nDatabase=/x\n") << Lines{{"Database", "/x"}};
    QTest::newRow("comments and empty lines ignored, order kept")
        << utf8(section + "; a comment\n\nPassword=p\n  ;Database=/no\nDatabase=/yes\n")
        << Lines{{"Password", "p"}, {"Database", "/yes"}};
    // An escape-aware reader such as QSettings would change such a value; a path must come out as
    // typed, and the quotes around r stay part of it.
    QTest::newRow("backslashes, commas and quotes as they stand")
        << utf8(section + "Database=C:\\DB\\a,b.fdb\nRoleName=\"r\"\n")
        << Lines{{"Database", "C:\\DB\\a,b.fdb"}, {"RoleName", "\"r\""}};
    QTest::newRow("server path") << utf8(section + "Database=localhost/3051:/srv/db.fdb\n")
                                 << Lines{{"Database", "localhost/3051:/srv/db.fdb"}};
    QTest::newRow("CRLF line ends") << QByteArray("[FBFUMIKURACONNECTION]\r\nDatabase=/c\r\n")
                                    << Lines{{"Database", "/c"}};
    // The split is at the first equals sign, so later ones belong to the value.
    QTest::newRow("value with equals sign") << utf8(section + "Password=a=b\n") << Lines{{"Password", "a=b"}};
    QTest::newRow("UTF-8 BOM") << QByteArray("\xEF\xBB\xBF") + utf8(section + "Database=/データ.fdb\n")
                               << Lines{{"Database", "/データ.fdb"}};
    // QStringEncoder writes no byte order mark unless asked to, so the row puts FF FE in front
    // itself.
    QStringEncoder utf16(QStringConverter::Utf16LE);
    QTest::newRow("UTF-16LE BOM")
        << QByteArray("\xFF\xFE") + QByteArray(utf16(section + "Database=/文書.fdb\n"))
        << Lines{{"Database", "/文書.fdb"}};
    QTest::newRow("no section") << utf8("Database=/x\n") << Lines{};
    QTest::newRow("key without equals sign left out")
        << utf8(section + "Database=/x\nServerCharSet\nUser_Name=SYSDBA\n")
        << Lines{{"Database", "/x"}, {"User_Name", "SYSDBA"}};
    // What a Windows workstation wrote: code page 932 without a mark.
    // 文書 is 95 B6 8F 91; 表 ends in 0x5C, which a naive reader takes for "\\".
    QTest::newRow("code page 932 without mark")
        << QByteArray("[FBFUMIKURACONNECTION]\r\nDatabase=C:\\\x95\xB6\x8F\x91\\\x95\x5C.fdb\r\n")
        << Lines{{"Database", QStringLiteral("C:\\文書\\表.fdb")}};
    // 0x87 cannot begin a UTF-8 character, which rules UTF-8 out; 87 40 is ① and 87 8A is ㈱ in
    // code page 932.
    QTest::newRow("code page 932 NEC row 13")
        << QByteArray("[FBFUMIKURACONNECTION]\nDatabase=/db/\x87\x40\x87\x8A.fdb\n")
        << Lines{{"Database", QStringLiteral("/db/①㈱.fdb")}};
    // 表 is E8 A1 A8 in UTF-8, and those bytes can also be read as code page 932, a kanji and a
    // half-width katakana, so UTF-8 has to take precedence here.
    QTest::newRow("valid UTF-8 stays UTF-8") << utf8(section + "Database=/表.fdb\n")
                                             << Lines{{"Database", QStringLiteral("/表.fdb")}};
}

void TestIniFile::section()
{
    QFETCH(QByteArray, content);
    QFETCH(Lines, expected);
    QCOMPARE(IniFile::parse(content).section(QStringLiteral("FBFUMIKURACONNECTION")), expected);
}

void TestIniFile::unreadableFileNamesItsPath_data()
{
    QTest::addColumn<bool>("folder");
    QTest::newRow("a folder in its place") << true;
    QTest::newRow("no read permission") << false;
}

void TestIniFile::unreadableFileNamesItsPath()
{
    QFETCH(bool, folder);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Connection.ini"));
    if (folder) {
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("Connection.ini")));
    } else {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("[FBFUMIKURACONNECTION]\nDatabase=/x\n");
        file.close();
        // Leaves the owner write permission only. Root can open the file even so, hence the trial
        // open below, which skips the row instead of failing it.
        QVERIFY(file.setPermissions(QFileDevice::WriteOwner));
        if (QFile(path).open(QIODevice::ReadOnly))
            QSKIP("this user reads files without read permission (root)");
    }
    try {
        IniFile::load(path);
        QFAIL("an unreadable file was read");
    } catch (const FileError &error) {
        QVERIFY2(error.text().contains(QStringLiteral("'%1'").arg(path)), qPrintable(error.text()));
    }
}

void TestIniFile::ambiguousNamesReadAsWritten_data()
{
    QTest::addColumn<QString>("name");
    // Two half-width katakana whose code page 932 bytes are also valid
    // UTF-8 (ﾂｦ is C2 A6, "¦"), and names around them.
    for (const char *name : {"ﾂｦ", "ﾃｽ", "ﾄｷ", "ﾅｶ", "ﾏｸ", "ﾐｽ", "ﾊｼ", "ﾜｲ", "ﾈｺ", "ﾓｰ", "ﾃﾞｰﾀ", "ｱｲｳ", "ﾂｦ\\ﾃｽ",
                             "報告ﾂｦ", "ﾄｷ2024", "文書"})
        QTest::newRow(name) << QString::fromUtf8(name);
}

void TestIniFile::ambiguousNamesReadAsWritten()
{
    QFETCH(QString, name);
    const QString text =
        QStringLiteral("[FBFUMIKURACONNECTION]\r\nDatabase=C:\\%1\\db.fdb\r\nUser_Name=SYSDBA\r\n").arg(name);
    const Lines expected{{"Database", QStringLiteral("C:\\%1\\db.fdb").arg(name)}, {"User_Name", "SYSDBA"}};
    // As a Windows workstation wrote it, and as a UTF-8 editor does.
    const QByteArray windows = TextCodec(TextCodec::Kind::Cp932).encode(text, QStringLiteral("Database"));
    // ﾂｦ is C2 A6 in windows but EF BE 82 EF BD A6 in the UTF-8 bytes. As the first form is valid
    // UTF-8 as well, validity alone cannot tell the two apart, yet both must give the same name.
    QCOMPARE(IniFile::parse(windows).section(QStringLiteral("FBFUMIKURACONNECTION")), expected);
    QCOMPARE(IniFile::parse(text.toUtf8()).section(QStringLiteral("FBFUMIKURACONNECTION")), expected);
}

void TestIniFile::onlyRegularFilesAreRead_data()
{
    // /dev/zero never ends and /dev/null reads as an empty file, so a loader that just opened the
    // path would either run on or report no settings; a pipe would block it.
    QTest::addColumn<QString>("target");
    QTest::newRow("link to a named pipe") << QStringLiteral("fifo");
    QTest::newRow("link to /dev/zero") << QStringLiteral("/dev/zero");
    QTest::newRow("link to /dev/null") << QStringLiteral("/dev/null");
    QTest::newRow("named pipe itself") << QStringLiteral("itself");
}

void TestIniFile::onlyRegularFilesAreRead()
{
    QFETCH(QString, target);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Connection.ini"));
    const QString fifo = dir.filePath(QStringLiteral("pipe"));
    if (target == QLatin1String("itself")) {
        // Mode 0600 lets this user read the pipe, so a refusal comes from its type and not from
        // its permissions.
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    } else {
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        // QFile::link takes the target first and the name of the new link second.
        QVERIFY(QFile::link(target == QLatin1String("fifo") ? fifo : target, path));
    }
    // Nobody writes into the pipe: a reader that waited would hang here.
    try {
        IniFile::load(path);
        QFAIL("a file that is not a regular file was read");
    } catch (const FileError &error) {
        QVERIFY2(error.text().contains(QStringLiteral("'%1'").arg(path)), qPrintable(error.text()));
        // The wording, that this is not a regular file, sets this refusal apart from a failure to
        // open.
        QVERIFY2(error.text().contains(QStringLiteral("通常のファイルではありません")), qPrintable(error.text()));
    }
}

QTEST_MAIN(TestIniFile)

#include "TestIniFile.moc"
