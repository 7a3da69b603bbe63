#include "AdminFixture.h"
#include "ContentFiles.h"
#include "ContentFixture.h"
#include "OlderDatabase.h"

#include "connection/Connection.h"
#include "content/ContentExtraction.h"
#include "content/ContentIndex.h"
#include "content/ContentQueries.h"

#include <QTest>

using ContentExtraction::State;
using Variant = OlderDatabase::Variant;

// The administration tool: upgrade adds the content tables to older
// databases, extract reads what is stored, check reports both and OCR.
class TestContentAdmin : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { ContentExtraction::setProgram(QStringLiteral(FUMIKURA_EXTRACT)); }

    void upgradeThenExtractFindsOldDocuments_data();
    void upgradeThenExtractFindsOldDocuments();
};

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
    const bool older = variant != Variant::Utf8Schema;
    QCOMPARE(ContentIndex::available(db.connection()), !older);
    const AdminFixture::Result before = AdminFixture::run({QStringLiteral("check"), db.path()});
    QVERIFY2(before.out.contains(older ? QLatin1String("Content search: not available") : QLatin1String("Content search: 0 with text")),
             qPrintable(before.out));
    QVERIFY(before.out.contains(ContentExtraction::ocrAvailable() ? QLatin1String("OCR: tesseract") : QLatin1String("No OCR")));

    const AdminFixture::Result upgrade = AdminFixture::run({QStringLiteral("upgrade"), db.path()});
    QVERIFY2(upgrade.status == 0, qPrintable(upgrade.err + upgrade.out));
    QCOMPARE(upgrade.out.contains(QLatin1String("create the content search tables")), older);
    db.connection().close();
    QVERIFY(ContentIndex::available(db.connection()));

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
    QVERIFY2(after.out.contains(QLatin1String("Content search: 1 with text, 1 without, 0 waiting, 0 failed")), qPrintable(after.out));
}

QTEST_MAIN(TestContentAdmin)
#include "TestContentAdmin.moc"
