/*
 * Checks that storing bytes already held raises one question naming the earlier document, and that
 * the hashes behind it stay in step with the documents. Expected values come from helpers that
 * make repeatable bytes and hash them apart from the program. Most tests drive intake through the
 * logged-on application and read the tables back with SQL; the upgrade test calls the
 * administration tool and the query functions directly. Each run makes its own application or
 * database, so the exact counts hold. Where hashing happens in the background, a test waits for it
 * to be idle before reading or deleting.
 */
#include "AdminFixture.h"
#include "ContentFixture.h"
#include "OlderDatabase.h"
#include "RegistrationFixture.h"

#include "app/Session.h"
#include "app/TMainForm.h"
#include "connection/Connection.h"
#include "content/BackgroundExtraction.h"
#include "content/ContentExtraction.h"
#include "data/registration/HashQueries.h"
#include "data/registration/RegistrationQueries.h"
#include "registration/TRegistrationForm.h"
#include "store/IntakeSource.h"

#include <QCryptographicHash>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using Variant = OlderDatabase::Variant;

namespace {

// Has to match the program's question to the letter, since tests compare the whole string. The
// number in it is the earlier document's, so a match also proves which document was found.
QString question(int id)
{
    return QStringLiteral("この文書は文書番号 %1 として登録済みです。もう一度登録しますか？").arg(id);
}

// 64 lower-case hex digits, the form in which DOCUMENT_HASHES is read and searched here. The SQL
// comparisons are plain string matches, so upper case would find nothing.
QString hexSha256(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// Gives the same bytes for the same size and seed. The multiplier alone would repeat every 256
// bytes; the xor with the block number breaks that, so a segment lost, doubled or swapped changes
// the hash. With seed 1, byte 0 is 1, while byte 256 is 33537 with low byte 1, xored with 1,
// giving 0.
QByteArray sampleBytes(int size, char seed)
{
    // Left unfilled because the loop writes every position; with size 0 it simply stays empty.
    QByteArray bytes(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        bytes[i] = char((i * 131 + seed) ^ (i >> 8));
    return bytes;
}

} // namespace

// A file stored already is asked about at intake, by the SHA-256 kept with
// each document; documents of older workstations get theirs when the
// extraction or the administration tool reads them.
class TestDuplicateFiles : public QObject
{
    Q_OBJECT

private slots:
    // The program is set for the whole process, so once before the first test is enough.
    // FUMIKURA_EXTRACT comes from the build.
    void initTestCase() { ContentExtraction::setProgram(QStringLiteral(FUMIKURA_EXTRACT)); }

    void intakeKeepsTheHashOfWhatItRead_data();
    void intakeKeepsTheHashOfWhatItRead();
    void sameFileAsksBeforeStoring_data();
    void sameFileAsksBeforeStoring();
    void olderClientsDocumentIsAskedAboutOnceExtracted();
    void upgradeAndExtractHashOlderDatabases_data();
    void upgradeAndExtractHashOlderDatabases();
    void deletedDocumentLosesItsHash();
};

// Sizes sit around a segment of 65535 bytes: nothing at all, 65534 bytes that fit in one, and 5 *
// 65535 + 7 = 327682 bytes, which need five full ones and a rest of 7. A hash that missed the
// last, short piece would fail the third row.
void TestDuplicateFiles::intakeKeepsTheHashOfWhatItRead_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("one segment less one") << sampleBytes(65534, 1);
    QTest::newRow("several segments and a bit") << sampleBytes(5 * 65535 + 7, 2);
}

// Compares the stored hash with one computed from the bytes in memory, so a slip in reading or in
// hashing shows. A missing row gives an empty string, which never equals 64 digits; the empty file
// therefore needs its row too.
void TestDuplicateFiles::intakeKeepsTheHashOfWhatItRead()
{
    QFETCH(QByteArray, bytes);
    LoggedOnApp app;
    const QString path = app.writeFile(QStringLiteral("見積.bin"), bytes);
    TRegistrationForm *form = app.intake(path);
    QVERIFY(form);
    // The form shows the number of the document just stored, which ties the hash row to this
    // intake.
    const int id = child<QLineEdit>(form, "ParamID")->text().toInt();
    QCOMPARE(app.value(QStringLiteral("select SHA256 from DOCUMENT_HASHES where ID = %1").arg(id)).toString(),
             hexSha256(bytes));
    QVERIFY(app.desktop.questions.isEmpty());
}

void TestDuplicateFiles::sameFileAsksBeforeStoring_data()
{
    QTest::addColumn<bool>("answer");
    QTest::newRow("yes stores it again") << true;
    QTest::newRow("no stores nothing") << false;
}

// Three intakes: a file, a different one, then the first one's bytes again. Only the third may
// ask, and the answer decides whether a third document exists.
void TestDuplicateFiles::sameFileAsksBeforeStoring()
{
    QFETCH(bool, answer);
    LoggedOnApp app;
    const QByteArray bytes = sampleBytes(200000, 3);
    // Another file before it, so the number asked about is not just the last.
    QVERIFY(app.intake(app.writeFile(QStringLiteral("a.pdf"), bytes)));
    // Read before the second file goes in, while the highest number is still the first document's.
    const int first = app.value(QStringLiteral("select max(ID) from DOCUMENTS")).toInt();
    QVERIFY(app.intake(app.writeFile(QStringLiteral("other.pdf"), sampleBytes(1000, 4))));
    QVERIFY(app.desktop.questions.isEmpty());
    // Drops what the first two intakes left, so the checks below see the third intake alone.
    app.desktop.clear();

    // The same bytes under another name and folder.
    const QString again = app.writeFile(QStringLiteral("sub/コピー.pdf"), bytes);
    // Queued before the intake, because the question is answered while intake runs.
    app.desktop.questionAnswers.enqueue(answer);
    TRegistrationForm *form = app.intake(again);
    QCOMPARE(app.desktop.questions, QStringList{question(first)});
    QCOMPARE(app.count(QStringLiteral("select count(*) from DOCUMENTS")), answer ? 3 : 2);
    // A form comes back only if something was stored, so its presence mirrors the answer.
    QCOMPARE(bool(form), answer);
    if (answer) {
        QCOMPARE(app.desktop.messages.first(), QStringLiteral("ファイルのデータを1件登録"));
        const int id = child<QLineEdit>(form, "ParamID")->text().toInt();
        // The new document keeps its own path, not that of the document it duplicates.
        QCOMPARE(app.value(QStringLiteral("select ADDRESS_OF_FILE from DOCUMENTS where ID = %1").arg(id)).toString(),
                 again);
        // Two documents may share one hash: the table does not force hashes to be unique, and
        // agreeing to store again adds a second row.
        QCOMPARE(
            app.count(QStringLiteral("select count(*) from DOCUMENT_HASHES where SHA256 = '%1'").arg(hexSha256(bytes))),
            2);
    } else {
        QVERIFY(app.desktop.messages.isEmpty());
        QVERIFY(app.desktop.errors.isEmpty());
        // One hash for each of the two files stored before; the declined one leaves none behind.
        QCOMPARE(app.count(QStringLiteral("select count(*) from DOCUMENT_HASHES")), 2);
    }
}

// A document without a hash cannot be recognised, so the duplicate is offered only after a second
// start has extracted and hashed the first one.
void TestDuplicateFiles::olderClientsDocumentIsAskedAboutOnceExtracted()
{
    LoggedOnApp app;
    const QByteArray bytes = sampleBytes(70000, 5);
    // Inserted with plain SQL as an older workstation does: no hash.
    const int older = app.addDocument(QStringLiteral("古い.doc"), bytes);
    QCOMPARE(app.count(QStringLiteral("select count(*) from DOCUMENT_HASHES")), 0);

    // The next start's extraction passes it and hashes it on the way.
    TMainForm next;
    // Connecting is what sets off the extraction of waiting documents, so the button is pressed as
    // a user would.
    next.findChild<QPushButton *>(QStringLiteral("ConnectButton"))->click();
    QVERIFY(next.session().mainConnection().isOpen());
    // Hashing runs in the background; reading the table sooner could find no row yet.
    QVERIFY(BackgroundExtraction::instance().waitUntilIdle(120000));
    QCOMPARE(app.value(QStringLiteral("select SHA256 from DOCUMENT_HASHES where ID = %1").arg(older)).toString(),
             hexSha256(bytes));

    app.desktop.clear();
    // No answer was queued, and the question then counts as declined: no form, and still one
    // document.
    QVERIFY(!app.intake(app.writeFile(QStringLiteral("scan.doc"), bytes)));
    QCOMPARE(app.desktop.questions, QStringList{question(older)});
    QCOMPARE(app.count(QStringLiteral("select count(*) from DOCUMENTS")), 1);
}

void TestDuplicateFiles::upgradeAndExtractHashOlderDatabases_data()
{
    QTest::addColumn<Variant>("variant");
    QTest::addColumn<bool>("extractedBefore");
    QTest::newRow("SJIS_0208 of the older program") << Variant::ShiftJis << false;
    QTest::newRow("NONE of the older program") << Variant::None << false;
    // An earlier version of this program: text extracted, no hashes yet.
    QTest::newRow("UTF8, extracted before") << Variant::Utf8Schema << true;
}

// Walks one database through the tool: upgrade adds the table, extract fills it, intake then
// recognises the bytes, and a second upgrade changes nothing. The order matters, since extract can
// keep hashes only once the table exists.
void TestDuplicateFiles::upgradeAndExtractHashOlderDatabases()
{
    QFETCH(Variant, variant);
    QFETCH(bool, extractedBefore);
    OlderDatabase db(variant);
    if (variant == Variant::Utf8Schema) {
        // The trigger goes first, as Firebird refuses to drop a table that another object still
        // depends on.
        AdminFixture::exec(db.connection(), QStringLiteral("drop trigger DOCUMENTS_HASH_AD"));
        AdminFixture::exec(db.connection(), QStringLiteral("drop table DOCUMENT_HASHES"));
        db.connection().close();
    }
    QVERIFY(!HashQueries::available(db.connection()));
    const QByteArray bytes = sampleBytes(150000, 6);
    const int older = storeDocument(db.connection(), bytes, QStringLiteral("report.pdf"));
    // Closed before the tool opens the same file by its path; the next use of the connection then
    // reads what the tool left.
    db.connection().close();
    if (extractedBefore)
        QCOMPARE(AdminFixture::run({QStringLiteral("extract"), db.path()}).status, 0);

    const AdminFixture::Result upgrade = AdminFixture::run({QStringLiteral("upgrade"), db.path()});
    QVERIFY2(upgrade.status == 0, qPrintable(upgrade.err + upgrade.out));
    QVERIFY2(upgrade.out.contains(QLatin1String("DOCUMENT_HASHES")), qPrintable(upgrade.out));
    db.connection().close();
    QVERIFY(HashQueries::available(db.connection()));
    // Two, because the database already held one document before this test stored its own. The
    // upgrade adds the table but fills in no hashes.
    QCOMPARE(HashQueries::withoutHash(db.connection(), 0, 100).size(), 2);

    const AdminFixture::Result extract = AdminFixture::run({QStringLiteral("extract"), db.path()});
    QVERIFY2(extract.status == 0, qPrintable(extract.err + extract.out));
    // With the text already extracted, only hashing is left for both documents, and the tool
    // reports it in a line of its own. The other rows are judged by the result below.
    if (extractedBefore)
        QVERIFY2(extract.out.contains(QLatin1String("Hashed 2 document(s)")), qPrintable(extract.out));
    db.connection().close();
    QVERIFY(HashQueries::withoutHash(db.connection(), 0, 100).isEmpty());
    QCOMPARE(HashQueries::documentWithHash(db.connection(), hexSha256(bytes).toLatin1()), older);

    // Intake of the same bytes now asks; "no" stores nothing.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("again.pdf"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
    file.close();
    QList<int> asked;
    RegistrationQueries::IntakeOptions options;
    // Called with the earlier document's number when the bytes are known; returning false
    // declines. Recording the numbers shows it was called exactly once, and for the right
    // document.
    options.storeDuplicate = [&asked](int id) {
        asked.append(id);
        return false;
    };
    IntakeSource source(path);
    const auto result = RegistrationQueries::storeFile(db.connection(), source, QStringLiteral("tanaka"), options);
    QCOMPARE(result.outcome, RegistrationQueries::IntakeOutcome::Declined);
    QCOMPARE(asked, QList<int>{older});
    QCOMPARE(AdminFixture::scalar(db.connection(), QStringLiteral("select count(*) from DOCUMENTS")).toInt(), 2);

    // A second upgrade finds nothing to add.
    db.connection().close();
    const AdminFixture::Result again = AdminFixture::run({QStringLiteral("upgrade"), db.path()});
    QVERIFY2(!again.out.contains(QLatin1String("DOCUMENT_HASHES")), qPrintable(again.out));
}

// A hash left behind by a deleted document would make intake ask about a number that no longer
// exists. The same bytes are therefore taken in again under another name, and nothing may be
// asked.
void TestDuplicateFiles::deletedDocumentLosesItsHash()
{
    LoggedOnApp app;
    const QByteArray bytes = sampleBytes(3000, 7);
    QVERIFY(app.intake(app.writeFile(QStringLiteral("x.txt"), bytes)));
    const int id = app.value(QStringLiteral("select max(ID) from DOCUMENTS")).toInt();
    // Not while the background still writes its text (the row is busy).
    QVERIFY(BackgroundExtraction::instance().waitUntilIdle(120000));
    app.db.exec(QStringLiteral("delete from DOCUMENTS where ID = %1").arg(id));
    QCOMPARE(app.count(QStringLiteral("select count(*) from DOCUMENT_HASHES")), 0);
    app.desktop.clear();
    QVERIFY(app.intake(app.writeFile(QStringLiteral("y.txt"), bytes)));
    QVERIFY(app.desktop.questions.isEmpty());
}

// Runs the private slots in the order of their declaration. The class is declared in a .cpp file,
// so its moc output has to be included after it.
QTEST_MAIN(TestDuplicateFiles)
#include "TestDuplicateFiles.moc"
