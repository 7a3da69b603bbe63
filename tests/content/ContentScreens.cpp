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

void settle(int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
}

void shoot(const QString &folder, const QString &name)
{
    settle(400);
    const QString path = QDir(folder).filePath(name);
    QApplication::primaryScreen()->grabWindow(0).save(path);
    std::printf("%s\n", qPrintable(path));
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QString folder = app.arguments().value(1, QStringLiteral("/tmp/shots18"));
    QDir().mkpath(folder);
    ContentExtraction::setProgram(QStringLiteral(FUMIKURA_EXTRACT));

    SearchWindowSetup s;
    Connection &connection = s.db.check();
    const int pdf = storeDocument(connection,
                                  ContentFiles::pdf({QStringLiteral("令和六年度 第三回 定例会議\n議事録"),
                                                     QStringLiteral("一、予算の執行状況について報告があった。\n二、倉庫の棚卸し結果を確認した。\n三、次回の定例会議は五月十日とする。")}),
                                  QStringLiteral("定例会議議事録.pdf"));
    const int image = storeDocument(connection, ContentFiles::png(QStringLiteral("倉庫の棚卸し写真")), QStringLiteral("棚卸し写真.png"));
    ContentIndex::extractDocument(connection, pdf);
    ContentIndex::extractDocument(connection, image);

    s.form->move(10, 10);
    auto *tabs = s.find<QTabWidget>("PageControl1");
    tabs->setCurrentIndex(3);
    s.type("ContentQueryEdit", QStringLiteral("定例会議"));
    s.click("SearchByContentButton");
    s.form->findChild<DocumentPreview *>(QStringLiteral("PreviewPanel"))->waitUntilShown(60000);
    shoot(folder, QStringLiteral("1-content-search-pdf.png"));

    s.find<QLineEdit>("ContentQueryEdit")->clear();
    s.type("ContentQueryEdit", QStringLiteral("棚卸し"));
    s.click("SearchByContentButton");
    auto &result = s.result();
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
    preview->waitUntilShown(60000);
    preview->nextPage();
    preview->waitUntilShown(60000);
    shoot(folder, QStringLiteral("3-registration-preview-page2.png"));
    delete form;
    return 0;
}
