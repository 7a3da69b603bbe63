// Puts the content search page and the previews on the screen and saves
// pictures of the whole screen: run under Xvfb with a window manager.
//   content-screens FOLDER

#include "ContentFiles.h"
#include "ContentFixture.h"
#include "SearchFixture.h"

#include "connection/ClientDataSet.h"
#include "app/Session.h"
#include "content/ContentExtraction.h"
#include "content/ContentIndex.h"
#include "preview/DocumentPreview.h"
#include "preview/PreviewViewer.h"
#include "registration/TRegistrationForm.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTest>

#include <cstdio>

namespace {

// Keeps handling events for at least ms milliseconds. A plain sleep would block this thread, and
// the windows would not repaint before the picture is taken.
void settle(int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
}

// Lets the windows settle, then saves the screen and prints the path of the picture.
void shoot(const QString &folder, const QString &name)
{
    settle(400);
    const QString path = QDir(folder).filePath(name);
    // Window 0 stands for the whole screen, so the picture includes window frames and anything
    // else on display.
    QApplication::primaryScreen()->grabWindow(0).save(path);
    std::printf("%s\n", qPrintable(path));
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QString folder = app.arguments().value(1, QStringLiteral("/tmp/shots18"));
    QDir().mkpath(folder);
    // Set before the first extractDocument call, so that extraction uses the program from this
    // build.
    ContentExtraction::setProgram(QStringLiteral(FUMIKURA_EXTRACT));

    SearchWindowSetup s;
    Connection &connection = s.db.check();
    // Two pages, because the registration window is later turned to the second. Both search words
    // used below occur in this PDF.
    const int pdf = storeDocument(connection,
                                  ContentFiles::pdf({QStringLiteral("令和六年度 第三回 定例会議\n議事録"),
                                                     QStringLiteral("一、予算の執行状況について報告があった。\n二、倉庫の棚卸し結果を確認した。\n三、次回の定例会議は五月十日とする。")}),
                                  QStringLiteral("定例会議議事録.pdf"));
    const int image = storeDocument(connection, ContentFiles::png(QStringLiteral("倉庫の棚卸し写真")), QStringLiteral("棚卸し写真.png"));
    ContentIndex::extractDocument(connection, pdf);
    ContentIndex::extractDocument(connection, image);

    // This text also holds both search words. Its long address has no spaces, so the picture shows
    // how the preview lays out a line that is hard to break.
    const int text = storeDocument(
        connection,
        QStringLiteral(
            "議事録の写し（テキスト版）。令和六年度第三回定例会議では、予算の執行状況、倉庫の棚卸し結果、"
            "次回の日程について話し合った。参照: https://intranet.example.jp/somu/kaigi/2024/teirei-03/gijiroku-full-text.txt")
            .toUtf8(),
        QStringLiteral("議事録の写し.txt"));
    ContentIndex::extractDocument(connection, text);

    s.form->move(10, 10);
    // Before any search: the preview and the keyword grid say what comes there.
    shoot(folder, QStringLiteral("0-search-window-empty.png"));
    auto *tabs = s.find<QTabWidget>("PageControl1");
    tabs->setCurrentIndex(3);
    s.type("ContentQueryEdit", QStringLiteral("棚卸し"));
    s.click("SearchByContentButton");
    // The word is in all three documents, so the row is picked by its ID and not by its position
    // in the result.
    for (int row = 0; row < s.result().recordCount(); ++row) {
        if (s.result().value(row, QStringLiteral("ID")).toInt() == text)
            s.result().setCurrentRow(row);
    }
    // The preview fills in after the row is chosen, so the picture waits for it, up to a minute.
    s.form->findChild<DocumentPreview *>(QStringLiteral("PreviewPanel"))->waitUntilShown(60000);
    shoot(folder, QStringLiteral("0-search-text-preview.png"));
    // The old word is cleared first, so that the next search is for the new word alone.
    s.find<QLineEdit>("ContentQueryEdit")->clear();
    s.type("ContentQueryEdit", QStringLiteral("定例会議"));
    s.click("SearchByContentButton");
    s.form->findChild<DocumentPreview *>(QStringLiteral("PreviewPanel"))->waitUntilShown(60000);
    shoot(folder, QStringLiteral("1-content-search-pdf.png"));

    s.find<QLineEdit>("ContentQueryEdit")->clear();
    s.type("ContentQueryEdit", QStringLiteral("棚卸し"));
    s.click("SearchByContentButton");
    auto &result = s.result();
    // The same search as the first, but now the picture's row is made current, to show an image in
    // the preview.
    for (int row = 0; row < result.recordCount(); ++row) {
        if (result.value(row, QStringLiteral("ID")).toInt() == image)
            result.setCurrentRow(row);
    }
    s.form->findChild<DocumentPreview *>(QStringLiteral("PreviewPanel"))->waitUntilShown(60000);
    shoot(folder, QStringLiteral("2-content-search-image.png"));

    // The registration window on the PDF, its second page.
    auto *form = new TRegistrationForm(*s.session, &s.mainWindow);
    form->setDatasetConnectionParams();
    form->setDocumentFields(pdf, QStringLiteral("定例会議議事録.pdf"));
    form->show();
    form->move(60, 120);
    form->openOnDocument(pdf);
    auto *preview = form->findChild<DocumentPreview *>(QStringLiteral("PreviewPanel"));
    // The first page is waited for before the next is asked for, and the second before the picture
    // is taken.
    preview->waitUntilShown(60000);
    preview->nextPage();
    preview->waitUntilShown(60000);
    shoot(folder, QStringLiteral("3-registration-preview-page2.png"));

    // The page opened large from the pane, then zoomed.
    preview->openLarge();
    // Looked up after openLarge, as a child of the registration window. The viewer has a preview
    // of its own, so the waits below are on that one and not on the pane's.
    auto *viewer = form->findChild<PreviewViewer *>();
    viewer->preview()->waitUntilShown(60000);
    shoot(folder, QStringLiteral("4-large-view.png"));
    // The key goes straight to the large preview, so it does not depend on which window has the
    // focus.
    QTest::keyClick(viewer->preview(), Qt::Key_Plus);
    viewer->preview()->waitUntilShown(60000);
    shoot(folder, QStringLiteral("5-large-view-zoomed.png"));
    // Deleted by hand while s still exists; left to its parent, it would go only when the main
    // window is torn down.
    delete form;
    return 0;
}
