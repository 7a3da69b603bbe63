#include "ContentFiles.h"
#include "ContentFixture.h"
#include "TestDatabase.h"

#include "content/ContentExtraction.h"
#include "content/ContentIndex.h"
#include "preview/DocumentPreview.h"

#include <QLabel>
#include <QTest>

using ContentExtraction::State;

// The preview beside a window's fields, drawn off the window's thread.
class TestPreview : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { ContentExtraction::setProgram(QStringLiteral(FUMIKURA_EXTRACT)); }

    void showsEachKind_data();
    void showsEachKind();
    void pdfPagesWithPageKeys();
    void onlyTheNewestRowIsDrawn();
    void failedExtractionIsMarked();

private:
    ConnectionParams params(const TestDatabase &db) const
    {
        ConnectionParams p;
        p.setValue(QStringLiteral("Database"), db.path());
        p.setValue(QStringLiteral("User_Name"), QStringLiteral("SYSDBA"));
        return p;
    }
};

void TestPreview::showsEachKind_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<bool>("picture");
    QTest::addColumn<QString>("textShown");
    QTest::newRow("pdf") << ContentFiles::pdf({QStringLiteral("見積書")}) << QStringLiteral("見積.pdf") << true << QString();
    QTest::newRow("image") << ContentFiles::png(QStringLiteral("写真")) << QStringLiteral("写真.png") << true << QString();
    QTest::newRow("text") << ContentFiles::encoded(QStringLiteral("議事録の冒頭\n二行目"), "CP932") << QStringLiteral("議事録.txt") << false
                          << QStringLiteral("議事録の冒頭\n二行目");
    QTest::newRow("other") << QByteArray("\x00\x01\x02\x03", 4) << QStringLiteral("data.xyz") << false << QString();
}

void TestPreview::showsEachKind()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, fileName);
    QFETCH(bool, picture);
    QFETCH(QString, textShown);
    TestDatabase db;
    const int id = storeDocument(db.check(), bytes, fileName);
    DocumentPreview preview;
    preview.resize(240, 340);
    preview.show();
    preview.showDocument(params(db), id);
    QVERIFY(preview.waitUntilShown(60000));
    QCOMPARE(preview.documentId(), id);
    QCOMPARE(preview.hasPicture(), picture);
    QVERIFY(preview.caption().startsWith(fileName));
    auto *label = preview.findChild<QLabel *>(QStringLiteral("PreviewPicture"));
    if (!textShown.isEmpty())
        QCOMPARE(label->text(), textShown);
    else
        QVERIFY(!label->pixmap().isNull()); // the page, the image or the type's icon
}

void TestPreview::pdfPagesWithPageKeys()
{
    TestDatabase db;
    const int id = storeDocument(db.check(), ContentFiles::pdf({QStringLiteral("一"), QStringLiteral("二"), QStringLiteral("三")}),
                                 QStringLiteral("三頁.pdf"));
    DocumentPreview preview;
    preview.resize(240, 340);
    preview.show();
    preview.showDocument(params(db), id);
    QVERIFY(preview.waitUntilShown(60000));
    QCOMPARE(preview.pageCount(), 3);
    QCOMPARE(preview.page(), 0);
    QVERIFY(preview.caption().contains(QStringLiteral("1 / 3 ページ")));
    QTest::keyClick(&preview, Qt::Key_PageDown);
    QVERIFY(preview.waitUntilShown(60000));
    QCOMPARE(preview.page(), 1);
    QTest::keyClick(&preview, Qt::Key_PageDown);
    QVERIFY(preview.waitUntilShown(60000));
    QTest::keyClick(&preview, Qt::Key_PageDown); // past the last page: stays
    QVERIFY(preview.waitUntilShown(60000));
    QCOMPARE(preview.page(), 2);
    QTest::keyClick(&preview, Qt::Key_PageUp);
    QVERIFY(preview.waitUntilShown(60000));
    QCOMPARE(preview.page(), 1);
    QVERIFY(preview.hasPicture());
}

void TestPreview::onlyTheNewestRowIsDrawn()
{
    TestDatabase db;
    QList<int> ids;
    for (int i = 0; i < 5; ++i)
        ids.append(storeDocument(db.check(), ContentFiles::pdf({QStringLiteral("頁 %1").arg(i)}), QStringLiteral("%1.pdf").arg(i)));
    DocumentPreview preview;
    preview.resize(240, 340);
    preview.show();
    int shown = 0;
    connect(&preview, &DocumentPreview::shown, this, [&shown] { ++shown; });
    for (const int id : ids)
        preview.showDocument(params(db), id); // the user moving down the rows
    QVERIFY(preview.waitUntilShown(60000));
    QCOMPARE(preview.documentId(), ids.last());
    QCOMPARE(shown, 1);
}

void TestPreview::failedExtractionIsMarked()
{
    TestDatabase db;
    const int id = storeDocument(db.check(), ContentFiles::zipBomb(), QStringLiteral("bomb.docx"));
    QCOMPARE(ContentIndex::extractDocument(db.check(), id), State::Failed);
    const int waiting = storeDocument(db.check(), QByteArray("abc"), QStringLiteral("w.txt"));
    ContentIndex::markWaiting(db.check(), waiting);
    DocumentPreview preview;
    preview.show();
    preview.showDocument(params(db), id);
    QVERIFY(preview.waitUntilShown(60000));
    QVERIFY2(preview.caption().contains(QStringLiteral("本文: 抽出失敗")), qPrintable(preview.caption()));
    preview.showDocument(params(db), waiting);
    QVERIFY(preview.waitUntilShown(60000));
    QVERIFY2(preview.caption().contains(QStringLiteral("本文: 抽出待ち")), qPrintable(preview.caption()));
}

QTEST_MAIN(TestPreview)
#include "TestPreview.moc"
