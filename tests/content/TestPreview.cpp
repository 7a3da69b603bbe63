/*
 * Drives the preview pane and its large viewer with real widgets and stored documents. A test
 * stores a file, asks the pane for it by number and waits until it is shown, because reading and
 * drawing happen off the window's thread; only then do the page, caption, picture and text belong
 * to that document. The same wait follows key presses whenever the redrawn result is checked next.
 * Child widgets are found by object name, so those names are part of what the tests rely on.
 */
#include "ContentFiles.h"
#include "ContentFixture.h"
#include "TestDatabase.h"

#include "content/ContentExtraction.h"
#include "content/ContentIndex.h"
#include "preview/DocumentPreview.h"
#include "preview/PreviewViewer.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextLayout>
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
    void pageFillsPaneWidth();
    void opensLargeWithZoomAndPageKeys_data();
    void opensLargeWithZoomAndPageKeys();
    void longTextLinesWrap();
    void onlyTheNewestRowIsDrawn();
    void failedExtractionIsMarked();

private:
    // The preview is given parameters, not the test's open connection, so it reaches the same
    // database file by itself.
    ConnectionParams params(const TestDatabase &db) const
    {
        ConnectionParams p;
        p.setValue(QStringLiteral("Database"), db.path());
        p.setValue(QStringLiteral("User_Name"), QStringLiteral("SYSDBA"));
        return p;
    }
};

// A row with textShown expects the text widget, and the others the picture label. The picture
// column is false for an unknown type although the label then shows an icon: hasPicture() counts
// only drawn content.
void TestPreview::showsEachKind_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<bool>("picture");
    QTest::addColumn<QString>("textShown");
    QTest::newRow("pdf") << ContentFiles::pdf({QStringLiteral("見積書")}) << QStringLiteral("見積.pdf") << true << QString();
    QTest::newRow("image") << ContentFiles::png(QStringLiteral("写真")) << QStringLiteral("写真.png") << true << QString();
    // Stored as CP932 but expected as the Unicode original, so the encoding has to be recognised
    // on the way.
    QTest::newRow("text") << ContentFiles::encoded(QStringLiteral("議事録の冒頭\n二行目"), "CP932") << QStringLiteral("議事録.txt") << false
                          << QStringLiteral("議事録の冒頭\n二行目");
    // The length is given because the data begins with a zero byte; without it the array would end
    // there and be empty.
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
    // Needed for the visibility check below: a child of a hidden widget never counts as visible.
    preview.show();
    preview.showDocument(params(db), id);
    QVERIFY(preview.waitUntilShown(60000));
    QCOMPARE(preview.documentId(), id);
    QCOMPARE(preview.hasPicture(), picture);
    QVERIFY(preview.caption().startsWith(fileName));
    auto *label = preview.findChild<QLabel *>(QStringLiteral("PreviewPicture"));
    auto *text = preview.findChild<QPlainTextEdit *>(QStringLiteral("PreviewText"));
    QCOMPARE(text->isVisible(), !textShown.isEmpty());
    if (!textShown.isEmpty())
        QCOMPARE(text->toPlainText(), textShown);
    else
        QVERIFY(!label->pixmap().isNull()); // the page, the image or the type's icon
}

// Goes down past the end and back up, checking that the page stays within 0 to 2. page() counts
// from 0 while the caption counts from 1, so page 0 reads "1 / 3".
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
    // Each key is followed by a wait, so the next one starts from a page that has been drawn.
    QTest::keyClick(&preview, Qt::Key_PageDown);
    QVERIFY(preview.waitUntilShown(60000));
    QCOMPARE(preview.page(), 1);
    QTest::keyClick(&preview, Qt::Key_PageDown);
    QVERIFY(preview.waitUntilShown(60000));
    QTest::keyClick(&preview, Qt::Key_PageDown); // past the last page: stays
    QVERIFY(preview.waitUntilShown(60000));
    QCOMPARE(preview.page(), 2);
    // Must lead to page 1. Had the extra Page Down been counted, going up would only return to
    // page 2.
    QTest::keyClick(&preview, Qt::Key_PageUp);
    QVERIFY(preview.waitUntilShown(60000));
    QCOMPARE(preview.page(), 1);
    QVERIFY(preview.hasPicture());
}

// The page takes the pane's full width and overflows downwards instead of being shrunk to fit
// whole.
void TestPreview::pageFillsPaneWidth()
{
    TestDatabase db;
    const int id =
        storeDocument(db.check(), ContentFiles::pdf({QStringLiteral("見積書の本文")}), QStringLiteral("見積.pdf"));
    DocumentPreview preview;
    preview.resize(332, 402); // the registration window's pane
    preview.show();
    preview.showDocument(params(db), id);
    QVERIFY(preview.waitUntilShown(60000));
    auto *scroll = preview.findChild<QScrollArea *>(QStringLiteral("PreviewScroll"));
    auto *label = preview.findChild<QLabel *>(QStringLiteral("PreviewPicture"));
    // The viewport is the area left beside any scroll bar, so this is the width the page can
    // really fill.
    const int pane = scroll->viewport()->width();
    // Guards the comparisons below, which a collapsed layout could also meet.
    QVERIFY2(pane > 250, qPrintable(QString::number(pane)));
    // As wide as the pane, drawn at that width (not a small page stretched),
    // higher than wide: the rest scrolls.
    QVERIFY2(qAbs(label->width() - pane) <= 2, qPrintable(QStringLiteral("%1 %2").arg(label->width()).arg(pane)));
    // Compared in device pixels. With a ratio of 2 and a pane of 300, the pixmap needs at least
    // 598 pixels; a 300-pixel one stretched to fit would fail. The 2 allows for rounding.
    QVERIFY2(label->pixmap().width() >= pane * label->pixmap().devicePixelRatio() - 2,
             qPrintable(QString::number(label->pixmap().width())));
    QVERIFY(label->height() > pane);
    QVERIFY(scroll->verticalScrollBar()->maximum() > 0);
}

void TestPreview::opensLargeWithZoomAndPageKeys_data()
{
    QTest::addColumn<bool>("byKey");
    QTest::newRow("click") << false;
    QTest::newRow("Return key") << true;
}

// Opens the viewer by click or by key, then checks that it starts at the pane's document and page
// but moves and zooms on its own afterwards.
void TestPreview::opensLargeWithZoomAndPageKeys()
{
    QFETCH(bool, byKey);
    TestDatabase db;
    const int id =
        storeDocument(db.check(), ContentFiles::pdf({QStringLiteral("一"), QStringLiteral("二"), QStringLiteral("三")}),
                      QStringLiteral("三頁.pdf"));
    QWidget window;
    window.resize(600, 500);
    auto *preview = new DocumentPreview(&window);
    preview->setGeometry(300, 10, 232, 400);
    window.show();
    preview->showDocument(params(db), id);
    QVERIFY(preview->waitUntilShown(60000));
    // Leaves page 0 first, so that a viewer which always started at the beginning would be caught.
    preview->nextPage();
    QVERIFY(preview->waitUntilShown(60000));
    QCOMPARE(preview->page(), 1);

    if (byKey) {
        // The key goes to the pane itself, which takes the focus as it would from a user.
        preview->setFocus();
        QTest::keyClick(preview, Qt::Key_Return);
    } else {
        QTest::mouseClick(preview->findChild<QLabel *>(QStringLiteral("PreviewPicture")), Qt::LeftButton);
    }
    // Found among the window's children, so the window owns the viewer, although it is a top-level
    // window of its own.
    auto *viewer = window.findChild<PreviewViewer *>();
    QVERIFY(viewer);
    QVERIFY(viewer->isVisible());
    QVERIFY(viewer->isWindow());
    DocumentPreview *large = viewer->preview();
    QVERIFY(large->waitUntilShown(60000));
    // The same document at the same page, larger.
    QCOMPARE(large->documentId(), id);
    QCOMPARE(large->page(), 1);
    auto width = [](DocumentPreview *p) { return p->findChild<QLabel *>(QStringLiteral("PreviewPicture"))->width(); };
    // Multiplied before dividing to stay in whole numbers: a pane picture 200 wide needs more than
    // 300 here.
    QVERIFY2(width(large) > width(preview) * 3 / 2,
             qPrintable(QStringLiteral("%1 %2").arg(width(large)).arg(width(preview))));
    QVERIFY(viewer->windowTitle().contains(QStringLiteral("三頁.pdf")));

    // The width at zoom 1.0 is the base for the next check. One step up gives 1.25, so 800 would
    // become 1000, give or take 2 for rounding.
    const int fitted = width(large);
    QTest::keyClick(large, Qt::Key_Plus);
    QVERIFY(large->waitUntilShown(60000));
    QCOMPARE(large->zoom(), 1.25);
    QVERIFY(qAbs(width(large) - fitted * 1.25) <= 2);
    QTest::keyClick(large, Qt::Key_0);
    // Checked without a wait, since the zoom factor changes with the key itself and only the
    // drawing follows later.
    QCOMPARE(large->zoom(), 1.0);
    QTest::keyClick(large, Qt::Key_Minus);
    QVERIFY(large->zoom() < 1.0);
    QTest::keyClick(large, Qt::Key_PageDown);
    QVERIFY(large->waitUntilShown(60000));
    QCOMPARE(large->page(), 2);
    QCOMPARE(preview->page(), 1); // the pane stays where it was

    // Clicks in the large view do not open another one; closing frees it.
    QTest::mouseClick(large->findChild<QLabel *>(QStringLiteral("PreviewPicture")), Qt::LeftButton);
    QCOMPARE(window.findChildren<PreviewViewer *>().size(), 1);
    // Turns null by itself when the viewer is destroyed. The check is retried because deletion may
    // come only after the click has returned, once events are processed.
    QPointer<PreviewViewer> guard(viewer);
    viewer->findChild<QPushButton *>(QStringLiteral("CloseButton"))->click();
    QTRY_VERIFY(guard.isNull());
}

// One line of 300 letters without a break, a wide space and 200 ideographs. The letters offer no
// place to wrap between words, so the pane has to break inside them.
void TestPreview::longTextLinesWrap()
{
    TestDatabase db;
    const QString line = QString(300, QLatin1Char('x')) + QStringLiteral("　") + QString(200, QChar(0x4F1A));
    const int id = storeDocument(db.check(), line.toUtf8(), QStringLiteral("長い行.txt"));
    DocumentPreview preview;
    preview.resize(332, 402);
    preview.show();
    preview.showDocument(params(db), id);
    QVERIFY(preview.waitUntilShown(60000));
    auto *text = preview.findChild<QPlainTextEdit *>(QStringLiteral("PreviewText"));
    // Wrapping belongs to the layout alone; the text itself gains no line breaks.
    QCOMPARE(text->toPlainText(), line);
    // Wrapped into the pane: nothing to scroll sideways, several lines down.
    QCOMPARE(text->horizontalScrollBar()->maximum(), 0);
    // The whole text is one block, as it has no newline, so the layout's line count is the number
    // of rows on screen.
    const QTextLayout *layout = text->document()->firstBlock().layout();
    QVERIFY(layout);
    QVERIFY2(layout->lineCount() >= 3, qPrintable(QString::number(layout->lineCount())));
}

// Five documents are requested without waiting in between. Requests overtaken by a newer one must
// be dropped silently, leaving one signal, for the last.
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
    // Connected before the first request, so that no signal can be missed.
    connect(&preview, &DocumentPreview::shown, this, [&shown] { ++shown; });
    for (const int id : ids)
        preview.showDocument(params(db), id); // the user moving down the rows
    QVERIFY(preview.waitUntilShown(60000));
    QCOMPARE(preview.documentId(), ids.last());
    QCOMPARE(shown, 1);
}

// The caption tells a failed extraction from one still to come. The first document is really
// extracted and fails; the second is only marked, and nothing here extracts it, so it stays
// waiting while it is shown.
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

// Creates the application object before the tests run; Qt widgets cannot be made without it.
QTEST_MAIN(TestPreview)
#include "TestPreview.moc"
