/*
 * Drives the search window's fourth tab by typing and clicking, then checks the result set, the ID
 * field, the snippets, the preview and the messages shown. Each test has its own SearchWindowSetup
 * with window, database and recorded messages; where hits are wanted it first extracts a PDF or
 * stores text in the index directly. Widgets are looked up by object name, so renaming one in the
 * form breaks these tests. Some expectations rest on documents the fixture brings.
 */
#include "ContentFiles.h"
#include "ContentFixture.h"
#include "SearchFixture.h"

#include "connection/ClientDataSet.h"
#include "content/ContentExtraction.h"
#include "content/ContentIndex.h"
#include "preview/DocumentPreview.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTextBrowser>

using ContentExtraction::State;
using Ids = QList<int>;

// The search window's "本文検索" page, driven as a user does.
class TestContentPage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { ContentExtraction::setProgram(QStringLiteral(FUMIKURA_EXTRACT)); }

    void findsPdfByWordInsideWithHighlightedLine();
    void previewOpensAtPageOfMatch();
    void nothingFoundSaysSo();
    void otherSearchesKeepNumberOrderAfterwards();
    void olderDatabaseSaysContentSearchIsUnavailable();
    void clipboardCommandsServeTheQueryField();
};

void TestContentPage::findsPdfByWordInsideWithHighlightedLine()
{
    SearchWindowSetup s;
    Connection &connection = s.db.check();
    // 会議 stands twice on the second page and not on the first, so both the page label and the
    // place in the ranking have one right value.
    const int pdf = storeDocument(connection,
                                  ContentFiles::pdf({QStringLiteral("表紙"), QStringLiteral("定例会議の議事録\n次回の会議は五月")}),
                                  QStringLiteral("定例.pdf"));
    QCOMPARE(ContentIndex::extractDocument(connection, pdf), State::Text);
    // Document 6 of the fixture has "会議の記録" in its text block only.
    ContentIndex::store(connection, {{6, State::NoText, QString(), QStringLiteral("a type without text")}});

    auto *tabs = s.find<QTabWidget>("PageControl1");
    QCOMPARE(tabs->count(), 4);
    QCOMPARE(tabs->tabText(3), QStringLiteral("本文検索"));
    tabs->setCurrentIndex(3);
    s.type("ContentQueryEdit", QStringLiteral("会議"));
    s.click("SearchByContentButton");

    QVERIFY2(s.desktop.errors.isEmpty(), qPrintable(s.desktop.errors.join(QLatin1Char(10))));
    QCOMPARE(s.desktop.messages, QStringList());
    // Twice in the PDF, once in the text block: best first.
    QCOMPARE(SearchFixture::ids(s.result()), (Ids{pdf, 6}));
    QCOMPARE(s.find<QLineEdit>("ID")->text(), QString::number(pdf));
    QVERIFY(s.find<QPushButton>("RestoreButton")->isEnabled());
    const QString shown = s.find<QTextBrowser>("ContentSnippets")->toHtml();
    QVERIFY2(shown.contains(QStringLiteral("[2ページ]")), qPrintable(shown));
    // Qt releases differ in the weight that toHtml writes for bold, so both are accepted.
    QVERIFY(shown.contains(QStringLiteral("font-weight:600")) || shown.contains(QStringLiteral("font-weight:700")));
    // Looked for in the plain text because the markup of the highlight splits the phrase in the
    // HTML.
    QVERIFY(s.find<QTextBrowser>("ContentSnippets")->toPlainText().contains(QStringLiteral("会議の議事録")));
    QCOMPARE(s.find<QLabel>("ContentStatusLabel")->text().left(3), QStringLiteral("2 件"));

    // Moving the result set is enough: the ID field and the snippets follow the current record.
    s.result().next();
    QCOMPARE(s.find<QLineEdit>("ID")->text(), QStringLiteral("6"));
    const QString second = s.find<QTextBrowser>("ContentSnippets")->toPlainText();
    // A hit in the text block belongs to no page, so its snippet is labelled [テキスト] instead.
    QVERIFY2(second.contains(QStringLiteral("[テキスト] 会議の記録")), qPrintable(second));
}

void TestContentPage::previewOpensAtPageOfMatch()
{
    SearchWindowSetup s;
    Connection &connection = s.db.check();
    const int pdf = storeDocument(
        connection, ContentFiles::pdf({QStringLiteral("表紙"), QStringLiteral("目次"), QStringLiteral("棚卸しの結果")}),
        QStringLiteral("棚卸し.pdf"));
    QCOMPARE(ContentIndex::extractDocument(connection, pdf), State::Text);
    s.find<QTabWidget>("PageControl1")->setCurrentIndex(3);
    s.type("ContentQueryEdit", QStringLiteral("棚卸し"));
    s.click("SearchByContentButton");
    QCOMPARE(SearchFixture::ids(s.result()), Ids{pdf});
    auto *preview = s.form->findChild<DocumentPreview *>(QStringLiteral("PreviewPanel"));
    QVERIFY(preview->waitUntilShown(60000));
    QCOMPARE(preview->documentId(), pdf);
    QCOMPARE(preview->pageCount(), 3);
    // The preview counts pages from 0 while the snippets count from 1, so the third page, which
    // holds the word, is 2 here.
    QCOMPARE(preview->page(), 2);
    QVERIFY(preview->hasPicture());
}

void TestContentPage::nothingFoundSaysSo()
{
    SearchWindowSetup s;
    s.find<QTabWidget>("PageControl1")->setCurrentIndex(3);
    s.type("ContentQueryEdit", QStringLiteral("存在しない語"));
    s.click("SearchByContentButton");
    QCOMPARE(s.desktop.messages, QStringList{QStringLiteral("該当するデータがありません")});
    QVERIFY(s.result().isEmpty());
    QVERIFY(!s.find<QPushButton>("RestoreButton")->isEnabled());
}

void TestContentPage::otherSearchesKeepNumberOrderAfterwards()
{
    SearchWindowSetup s;
    Connection &connection = s.db.check();
    // Document 7 has the word three times and document 2 once, so ranking gives 7, 2, the reverse
    // of number order. That makes a leftover ranking visible in the search that follows.
    ContentIndex::store(connection, {{2, State::Text, QStringLiteral("予定"), {}},
                                     {7, State::Text, QStringLiteral("予定 予定 予定"), {}}});
    s.find<QTabWidget>("PageControl1")->setCurrentIndex(3);
    s.type("ContentQueryEdit", QStringLiteral("予定"));
    s.click("SearchByContentButton");
    QCOMPARE(SearchFixture::ids(s.result()), (Ids{7, 2}));
    s.find<QTabWidget>("PageControl1")->setCurrentIndex(0);
    s.type("EditKeyWord1", QStringLiteral("b"));
    s.click("SearchByKeyWordButton");
    // Rank order and snippets belong to the content search alone; a keyword search must drop both.
    QCOMPARE(SearchFixture::ids(s.result()), (Ids{1, 2, 7}));
    QVERIFY(s.find<QTextBrowser>("ContentSnippets")->toPlainText().isEmpty());
}

void TestContentPage::olderDatabaseSaysContentSearchIsUnavailable()
{
    SearchWindowSetup s;
    // The tables go after the window is set up, so the search itself has to notice that they are
    // missing.
    s.db.exec(QStringLiteral("drop trigger DOCUMENTS_CONTENT_AI"));
    s.db.exec(QStringLiteral("drop trigger DOCUMENTS_CONTENT_AD"));
    s.db.exec(QStringLiteral("drop table CONTENT_POSTINGS"));
    s.db.exec(QStringLiteral("drop table DOCUMENT_CONTENT"));
    s.find<QTabWidget>("PageControl1")->setCurrentIndex(3);
    s.type("ContentQueryEdit", QStringLiteral("会議"));
    s.click("SearchByContentButton");
    // One message and no error: the missing tables have to be recognised, not surface as a failed
    // statement.
    QCOMPARE(s.desktop.messages.size(), 1);
    QVERIFY(s.desktop.messages.at(0).contains(QStringLiteral("本文検索は使えません")));
    QVERIFY(s.desktop.errors.isEmpty());
}

void TestContentPage::clipboardCommandsServeTheQueryField()
{
    SearchWindowSetup s;
    s.find<QTabWidget>("PageControl1")->setCurrentIndex(3);
    auto *field = s.find<QLineEdit>("ContentQueryEdit");
    QApplication::clipboard()->setText(QStringLiteral("見積書"));
    // The actions serve the focused field, and a widget gets keyboard focus only in an active
    // window, hence the wait before the first trigger.
    field->setFocus();
    QVERIFY(QTest::qWaitForWindowActive(s.form.get()));
    s.form->findChild<QAction *>(QStringLiteral("Paste1"))->trigger();
    QCOMPARE(field->text(), QStringLiteral("見積書"));
    field->selectAll();
    s.form->findChild<QAction *>(QStringLiteral("Cut1"))->trigger();
    QCOMPARE(field->text(), QString());
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("見積書"));
}

// QTEST_MAIN supplies main with the application object that widgets need. The .moc include is
// required because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestContentPage)
#include "TestContentPage.moc"
