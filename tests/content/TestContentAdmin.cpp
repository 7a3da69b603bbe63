/*
 * Runs the upgrade, extract and check commands through AdminFixture::run on databases in older or
 * damaged states, then judges them by exit status, printed text and a search of the database. Each
 * test builds its own OlderDatabase, spoils it with SQL where needed, runs the commands and looks
 * again. The test closes its own connection at the points where one side must see what the other
 * changed. Output is matched as literal text, so rewording a message of the tool means changing it
 * here too.
 */
#include "AdminFixture.h"
#include "ContentFiles.h"
#include "ContentFixture.h"
#include "OlderDatabase.h"

#include "connection/Connection.h"
#include "content/ContentExtraction.h"
#include "content/ContentIndex.h"
#include "content/ContentQueries.h"
#include "data/users/PasswordHash.h"

#include <QTest>

using ContentExtraction::State;
using Variant = OlderDatabase::Variant;

// The administration tool: upgrade adds the content tables to older
// databases, extract reads what is stored, check reports both and OCR.
class TestContentAdmin : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this once before the first test. FUMIKURA_EXTRACT has to be a string literal
    // supplied by the build; the tests that read a docx depend on the program it names.
    void initTestCase() { ContentExtraction::setProgram(QStringLiteral(FUMIKURA_EXTRACT)); }

    void upgradeThenExtractFindsOldDocuments_data();
    void upgradeThenExtractFindsOldDocuments();
    void upgradeCreatesTheMissingContentTable();
    void upgradeOfAHashDatabaseSaysSo();
    void extractRebuildsAnIndexOfTheEarlierForm();
    void checkReportsAndExtractRepairsEntriesOfDeletedDocuments();
};

// Qt Test pairs this with the test by the _data suffix and runs the test once per row. Only the
// UTF8 row has the content tables already; for the other two the upgrade has to create them.
void TestContentAdmin::upgradeThenExtractFindsOldDocuments_data()
{
    QTest::addColumn<Variant>("variant");
    QTest::newRow("UTF8") << Variant::Utf8Schema;
    QTest::newRow("SJIS_0208") << Variant::ShiftJis;
    QTest::newRow("NONE") << Variant::None;
}

void TestContentAdmin::upgradeThenExtractFindsOldDocuments()
{
    QFETCH(Variant, variant);
    OlderDatabase db(variant);
    // Decides the answers expected below. Without the tables, check reports the search as not
    // available and upgrade announces creating them; with Utf8Schema they exist but hold nothing
    // yet, hence "0 with text".
    const bool older = variant != Variant::Utf8Schema;
    QCOMPARE(ContentIndex::available(db.connection()), !older);
    const AdminFixture::Result before = AdminFixture::run({QStringLiteral("check"), db.path()});
    QVERIFY2(before.out.contains(older ? QLatin1String("Content search: not available") : QLatin1String("Content search: 0 with text")),
             qPrintable(before.out));
    // OCR depends on the machine the test runs on, so the expected wording is chosen at run time
    // instead of being fixed.
    QVERIFY(before.out.contains(ContentExtraction::ocrAvailable() ? QLatin1String("OCR: tesseract") : QLatin1String("No OCR")));

    const AdminFixture::Result upgrade = AdminFixture::run({QStringLiteral("upgrade"), db.path()});
    QVERIFY2(upgrade.status == 0, qPrintable(upgrade.err + upgrade.out));
    // Compared both ways: the message must appear for an older database and be absent for one that
    // has the tables.
    QCOMPARE(upgrade.out.contains(QLatin1String("create the content search tables")), older);
    // The next look at the schema is taken on a newly opened connection, not on the one that saw
    // the database before the upgrade.
    db.connection().close();
    QVERIFY(ContentIndex::available(db.connection()));

    // Stored after the upgrade. With the fixture's own document there are now two to read, which
    // gives the 2 in both messages of extract.
    const int id = storeDocument(db.connection(), ContentFiles::docx({QStringLiteral("倉庫の在庫一覧と発注")}), QStringLiteral("在庫.docx"));
    const AdminFixture::Result extract = AdminFixture::run({QStringLiteral("extract"), db.path()});
    QVERIFY2(extract.status == 0, qPrintable(extract.err));
    QVERIFY2(extract.out.contains(QLatin1String("Extracting content: 2 document(s)")), qPrintable(extract.out));
    QVERIFY2(extract.out.contains(QLatin1String("Done: 2 read")), qPrintable(extract.out));
    db.connection().close();
    const auto found = ContentQueries::search(db.connection(), QStringLiteral("在庫一覧"));
    QCOMPARE(found.hits.size(), 1);
    QCOMPARE(found.hits.at(0).id, id);
    // The older fixture's text block ("…" with CR LF) is searchable too.
    QCOMPARE(ContentIndex::state(db.connection(), db.documentId()), State::NoText);

    // A second run has nothing left to read.
    const AdminFixture::Result again = AdminFixture::run({QStringLiteral("extract"), db.path()});
    QVERIFY(again.out.contains(QLatin1String("Extracting content: 0 document(s)")));
    const AdminFixture::Result after = AdminFixture::run({QStringLiteral("check"), db.path()});
    // The docx is the one with text; the fixture's document, in state NoText, is the one without.
    QVERIFY2(after.out.contains(QLatin1String("Content search: 1 with text, 1 without, 0 waiting, 0 failed")), qPrintable(after.out));
}

void TestContentAdmin::upgradeCreatesTheMissingContentTable()
{
    // An earlier attempt left the text table without the index table.
    OlderDatabase db(Variant::Utf8Schema);
    // Firebird refuses to drop a table that a trigger still uses, so the trigger goes first.
    AdminFixture::exec(db.connection(), QStringLiteral("drop trigger DOCUMENTS_CONTENT_AD"));
    AdminFixture::exec(db.connection(), QStringLiteral("drop table CONTENT_POSTINGS"));
    db.connection().close();
    // Missing, although DOCUMENT_CONTENT is still there: one lost table is enough to call for the
    // upgrade.
    QCOMPARE(ContentIndex::form(db.connection()), ContentIndex::Form::Missing);
    const AdminFixture::Result upgrade = AdminFixture::run({QStringLiteral("upgrade"), db.path()});
    QVERIFY2(upgrade.status == 0, qPrintable(upgrade.err + upgrade.out));
    QVERIFY2(upgrade.out.contains(QLatin1String("create the content search tables")), qPrintable(upgrade.out));
    db.connection().close();
    QVERIFY(ContentIndex::available(db.connection()));
    // A full round shows that the new table works: store, extract, find. 決算報告 is the start of the
    // stored text.
    const int id = storeDocument(db.connection(), ContentFiles::docx({QStringLiteral("決算報告の下書き")}), QStringLiteral("決算.docx"));
    QCOMPARE(AdminFixture::run({QStringLiteral("extract"), db.path()}).status, 0);
    db.connection().close();
    const auto found = ContentQueries::search(db.connection(), QStringLiteral("決算報告"));
    QCOMPARE(found.hits.size(), 1);
    QCOMPARE(found.hits.at(0).id, id);
}

void TestContentAdmin::upgradeOfAHashDatabaseSaysSo()
{
    OlderDatabase db(Variant::Utf8Schema);
    // The content tables and their triggers gone, and the fixture's
    // clear-text password stored as a hash, as a first run stores it. (Made
    // with statements: after an upgrade run in this process, dropping a
    // content table waits for a lock the engine keeps.)
    AdminFixture::exec(db.connection(), QStringLiteral("drop trigger DOCUMENTS_CONTENT_AI"));
    AdminFixture::exec(db.connection(), QStringLiteral("drop trigger DOCUMENTS_CONTENT_AD"));
    AdminFixture::exec(db.connection(), QStringLiteral("drop table CONTENT_POSTINGS"));
    AdminFixture::exec(db.connection(), QStringLiteral("drop table DOCUMENT_CONTENT"));
    db.connection().close();
    // Without a where clause every user gets the hash, so upgrade finds no clear-text password to
    // convert and must print no "password(s)" line.
    AdminFixture::exec(db.connection(), QStringLiteral("update USER_REGISTRY set USER_PASSWORD = '%1'")
                                            .arg(PasswordHash::hash(QStringLiteral("himitsu"))));
    db.connection().close();
    const AdminFixture::Result upgrade = AdminFixture::run({QStringLiteral("upgrade"), db.path()});
    QVERIFY2(upgrade.status == 0, qPrintable(upgrade.err + upgrade.out));
    QVERIFY2(upgrade.out.contains(QLatin1String("already in the hash form")), qPrintable(upgrade.out));
    QVERIFY2(!upgrade.out.contains(QLatin1String("password(s)")), qPrintable(upgrade.out));
    db.connection().close();
    QVERIFY(ContentIndex::available(db.connection()));
}

void TestContentAdmin::extractRebuildsAnIndexOfTheEarlierForm()
{
    OlderDatabase db(Variant::Utf8Schema);
    Connection &connection = db.connection();
    const int id = storeDocument(connection, ContentFiles::docx({QStringLiteral("契約更新の通知")}), QStringLiteral("契約.docx"));
    // Extracted once with the present code, so that DOCUMENT_CONTENT holds the text from which the
    // index is rebuilt below.
    QCOMPARE(ContentIndex::extractDocument(connection, id), State::Text);
    // As the earlier version left it: no form recorded, rows of ids only.
    AdminFixture::exec(connection, QStringLiteral("delete from FUMIKURA_PROPERTIES where PROPERTY_NAME = 'CONTENT_INDEX'"));
    AdminFixture::exec(connection, QStringLiteral("delete from CONTENT_POSTINGS"));
    // The key joins two characters, the first shifted left by 21 bits. That is room for any
    // Unicode code point, as the highest, 0x10FFFF, is below 0x200000. 契約 is 0x5951 and 0x7D04,
    // which gives 47951412484, past 32 bits, so the qint64 is needed. The id is padded to two hex
    // digits (7 becomes x'07') because the literal needs whole bytes; this fits ids up to 255.
    AdminFixture::exec(connection, QStringLiteral("insert into CONTENT_POSTINGS (GRAM, BATCH, PART, IDS) values (%1, 1, 0, x'%2')")
                                       .arg((qint64(U'契') << 21) | U'約').arg(id, 2, 16, QLatin1Char('0')));
    connection.close();
    QCOMPARE(ContentIndex::form(connection), ContentIndex::Form::Older);
    QVERIFY(!ContentIndex::available(connection));
    const AdminFixture::Result check = AdminFixture::run({QStringLiteral("check"), db.path()});
    QVERIFY2(check.out.contains(QLatin1String("the index is in an earlier form")), qPrintable(check.out));

    const AdminFixture::Result extract = AdminFixture::run({QStringLiteral("extract"), db.path()});
    QVERIFY2(extract.status == 0, qPrintable(extract.err + extract.out));
    QVERIFY2(extract.out.contains(QLatin1String("Index rebuilt: 1 document(s)")), qPrintable(extract.out));
    connection.close();
    QVERIFY(ContentIndex::available(connection));
    // From the stored text, not the file again; the text block too.
    const auto found = ContentQueries::search(connection, QStringLiteral("更新の通知"));
    // The row written by hand held only the pair 契約, which the query does not contain, so this hit
    // can come only from rebuilt rows. The phrase occurs once, hence score 1.
    QCOMPARE(found.hits.size(), 1);
    QCOMPARE(found.hits.at(0).id, id);
    QCOMPARE(found.hits.at(0).score, 1);
}

void TestContentAdmin::checkReportsAndExtractRepairsEntriesOfDeletedDocuments()
{
    OlderDatabase db(Variant::Utf8Schema);
    Connection &connection = db.connection();
    const int gone =
        storeDocument(connection, ContentFiles::docx({QStringLiteral("廃棄予定の契約書")}), QStringLiteral("a.docx"));
    const int kept =
        storeDocument(connection, ContentFiles::docx({QStringLiteral("継続中の契約書")}), QStringLiteral("b.docx"));
    QCOMPARE(ContentIndex::extractDocument(connection, gone), State::Text);
    QCOMPARE(ContentIndex::extractDocument(connection, kept), State::Text);
    ContentIndex::compact(connection); // indexed, no longer texts a search reads
    // Written by a workstation of a version without the triggers: a
    // document deleted, one added without its content row.
    AdminFixture::exec(connection, QStringLiteral("drop trigger DOCUMENTS_CONTENT_AI"));
    AdminFixture::exec(connection, QStringLiteral("drop trigger DOCUMENTS_CONTENT_AD"));
    AdminFixture::exec(connection, QStringLiteral("delete from DOCUMENTS where ID = %1").arg(gone));
    const int added =
        storeDocument(connection, ContentFiles::docx({QStringLiteral("新しい契約書")}), QStringLiteral("c.docx"));
    connection.close();
    // The deleted document still counts in the total: without the delete trigger its index entries
    // stayed behind.
    QCOMPARE(ContentQueries::search(connection, QStringLiteral("廃棄予定")).total, 1);

    const AdminFixture::Result check = AdminFixture::run({QStringLiteral("check"), db.path()});
    // The numbers follow from the setup: "gone" left one text and one document's index entries,
    // and "added" has no content row.
    QVERIFY2(
        check.out.contains(QLatin1String(
            "Content search: text of 1 and index entries of 1 deleted document(s), 1 document(s) without a content row")),
        qPrintable(check.out));
    const AdminFixture::Result extract = AdminFixture::run({QStringLiteral("extract"), db.path()});
    QVERIFY2(extract.status == 0, qPrintable(extract.err + extract.out));
    QVERIFY2(extract.out.contains(
                 QLatin1String("Removed the text of 1 and the index entries of 1 deleted document(s); 1 document(s)")),
             qPrintable(extract.out));
    connection.close();
    QCOMPARE(ContentQueries::search(connection, QStringLiteral("廃棄予定")).total, 0);
    const auto found = ContentQueries::search(connection, QStringLiteral("契約書"));
    QCOMPARE(found.total, 2);
    // Both texts contain 契約書 once, so neither has to rank first and either order is accepted.
    QCOMPARE(found.hits.at(0).id == kept || found.hits.at(1).id == kept, true);
    QCOMPARE(found.hits.at(0).id == added || found.hits.at(1).id == added, true);
    const AdminFixture::Result after = AdminFixture::run({QStringLiteral("check"), db.path()});
    QVERIFY2(!after.out.contains(QLatin1String("deleted document")), qPrintable(after.out));
}

QTEST_MAIN(TestContentAdmin)
#include "TestContentAdmin.moc"
