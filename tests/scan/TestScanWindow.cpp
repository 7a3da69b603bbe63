/*
 * Works the scan window as a user does: log on, open it from the main window, choose, click, then
 * wait for the button, list or message that shows the background work is done. Pages come from a
 * scripted scanner set through the scanner factory or, with the factory left empty, from SANE's
 * test backend; either is in place before the window opens. Tests that save go on to the
 * registration window, the database and the text index, and one to the search window. Closing a
 * window is followed by processDeletes, so the next step does not meet the old one.
 */
#include "CheckQuery.h"
#include "RegistrationFixture.h"
#include "ScanFixture.h"

#include "app/TMainForm.h"
#include "content/BackgroundExtraction.h"
#include "content/ContentExtraction.h"
#include "content/ContentIndex.h"
#include "content/ContentQueries.h"
#include "core/Paths.h"
#include "desktop/Help.h"
#include "data/scan/SaneScanner.h"
#include "data/scan/ScanSettings.h"
#include "registration/TRegistrationForm.h"
#include "scan/ScanWindows.h"
#include "scan/TScanForm.h"
#include "search/TSearchForm.h"

#include <poppler-qt6.h>

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressDialog>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

// "スキャン取り込み" from the main window: the scan window, its pages, and
// the PDF taken in as a document.
class TestScanWindow : public QObject
{
    Q_OBJECT

private slots:
    // Qt runs this after each test and each data row, failed ones included, so a fake scanner does
    // not reach the next test.
    void cleanup() { setScannerFactory({}); }
    void commandOnlyAfterLogOn();
    void noScannerGivesClearMessage_data();
    void noScannerGivesClearMessage();
    void pagesReorderedAndRemoved();
    void choicesRememberedPerWorkstation();
    void testBackendFeederRunsOut();
    void emptyFeederSaysSo();
    void cancelMidPageKeepsEarlierPages();
    void savedPdfIsTakenInAndFoundByItsText();
    void blankScanIsStoredWithoutText();
    void scanIsRecordedByNameAndRestoredLater();
    void helpOpensItsPage_data();
    void helpOpensItsPage();
};

namespace {

// The script is captured by value, so each scanner made starts with a full feeder. The configured
// list is shared instead: through it the test sees the settings given to a scanner it cannot reach
// itself.
void useFake(FakeScanner::Script script, std::shared_ptr<QList<Scanner::Settings>> configured = {})
{
    setScannerFactory([script, configured] { return std::make_unique<FakeScanner>(script, configured); });
}

// Finds the window by type among the main window's children, so an earlier scan window has to be
// deleted before the next is opened. The result is null when none was made.
TScanForm *openScan(LoggedOnApp &app)
{
    trigger(app.main.get(), "Scan1");
    return app.main->findChild<TScanForm *>();
}

// The scanner is opened in the background, and the scan button becomes enabled once it can be
// used. False after 20 seconds.
bool waitReady(TScanForm *form)
{
    return QTest::qWaitFor([form] { return child<QPushButton>(form, "ScanButton")->isEnabled(); }, 20000);
}

// The marker text keeps an unreadable file from passing for an empty one when contents are
// compared.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

QListWidget *pageList(TScanForm *form) { return child<QListWidget>(form, "PageList"); }

// Throws on a missing text, since selecting index -1 would quietly clear the box and the test
// would go on with no choice.
void choose(TScanForm *form, const char *comboName, const QString &text)
{
    auto *combo = child<QComboBox>(form, comboName);
    const int index = combo->findText(text);
    if (index < 0)
        throw std::runtime_error(std::string("no choice in ") + comboName);
    combo->setCurrentIndex(index);
}

// One white page from the glass, saved as a document (text not extracted
// again); false when a step did not come in time. folder, when given, gets
// the work folder the page waited in.
bool saveBlankScan(LoggedOnApp &app, QString *folder = nullptr)
{
    // With no such program, reading the stored PDF for its text would fail and show up in the
    // index state.
    ContentExtraction::setProgram(QStringLiteral("/nonexistent/fumikura-extract"));
    FakeScanner::Script script;
    script.pages = {flatPage(Qt::white, 150)};
    useFake(script);
    TScanForm *form = openScan(app);
    if (!form || !waitReady(form))
        return false;
    choose(form, "SourceCombo", QStringLiteral("原稿台（ガラス面）"));
    click(form, "ScanButton");
    // Both are needed: the page arrives in the list first, and saving is possible only once the
    // button is enabled.
    if (!QTest::qWaitFor(
            [form] { return pageList(form)->count() == 1 && child<QPushButton>(form, "SaveButton")->isEnabled(); },
            20000))
        return false;
    // Taken before saving, because the window and its page list go away afterwards.
    if (folder)
        *folder = QFileInfo(form->pageFiles().first()).absolutePath();
    click(form, "SaveButton");
    // The registration window is the sign that the PDF was made and stored; text recognition comes
    // first, hence the long limit.
    return QTest::qWaitFor([&app] { return !app.registrationWindows().isEmpty(); }, 120000);
}

} // namespace

void TestScanWindow::commandOnlyAfterLogOn()
{
    {
        // A scan ends in a registration: nothing to do before log-on.
        TMainForm before;
        // This main window has no session, and it is gone before the logged-on one is made.
        QVERIFY(!child<QAction>(&before, "Scan1")->isEnabled());
        QCOMPARE(child<QAction>(&before, "Scan1")->text(), QStringLiteral("スキャン取り込み"));
    }
    LoggedOnApp app;
    QVERIFY(child<QAction>(app.main.get(), "Scan1")->isEnabled());
}

// The kind picks the scanner source: 0 a fake with an empty device list, 1 a fake that throws
// Unavailable, 2 real SANE without a backend. The message is only the beginning of the expected
// text. Kinds 0 and 2 must read the same to the user.
void TestScanWindow::noScannerGivesClearMessage_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("message");
    QTest::newRow("no device") << 0 << QStringLiteral("スキャナーが見つかりません。");
    QTest::newRow("no SANE") << 1 << QStringLiteral("スキャナーを使えません。スキャナーを扱う SANE");
    QTest::newRow("SANE without a backend") << 2 << QStringLiteral("スキャナーが見つかりません。");
}

void TestScanWindow::noScannerGivesClearMessage()
{
    QFETCH(int, kind);
    QFETCH(QString, message);
    LoggedOnApp app;
    std::unique_ptr<SaneTestBackend> backend;
    FakeScanner::Script script;
    if (kind == 0)
        script.devices.clear();
    if (kind == 1)
        script.unavailable = true;
    // No fake is set for this kind, so the window uses SANE itself.
    if (kind == 2)
        backend = std::make_unique<SaneTestBackend>(QMap<QString, QString>{}, false);
    else
        useFake(script);
    TScanForm *form = openScan(app);
    QVERIFY(form);
    QVERIFY(form->isVisible());
    // Devices are looked for after the window is already on the screen, so the message has to be
    // waited for.
    QTRY_VERIFY_WITH_TIMEOUT(!app.desktop.messages.isEmpty(), 20000);
    QCOMPARE(app.desktop.messages.size(), 1);
    QVERIFY2(app.desktop.messages.first().startsWith(message), qPrintable(app.desktop.messages.first()));
    // With no scanner there is nothing to scan and no page to save, yet the window itself stays
    // open.
    QVERIFY(!child<QPushButton>(form, "ScanButton")->isEnabled());
    QVERIFY(!child<QPushButton>(form, "SaveButton")->isEnabled());
    form->close();
    processDeletes();
}

void TestScanWindow::pagesReorderedAndRemoved()
{
    LoggedOnApp app;
    FakeScanner::Script script;
    // Three plain colours, so that each page can be recognised from its file after moving and
    // removing.
    script.pages = {flatPage(Qt::red), flatPage(Qt::green), flatPage(Qt::blue)};
    useFake(script);
    TScanForm *form = openScan(app);
    QVERIFY(waitReady(form));
    choose(form, "SourceCombo", QStringLiteral("フィーダー（ADF）"));
    click(form, "ScanButton");
    QTRY_COMPARE_WITH_TIMEOUT(pageList(form)->count(), 3, 20000);
    // The third page is in the list before the feeder has reported that it is empty, so the end of
    // the scan is a second wait.
    QTRY_VERIFY(child<QPushButton>(form, "ScanButton")->isEnabled());
    QVERIFY(!pageList(form)->item(0)->icon().isNull());
    QCOMPARE(child<QLabel>(form, "PageCountLabel")->text(), QStringLiteral("ページ：3"));

    // The files in scanned order, red, green and blue at 0, 1 and 2, as the reference for the
    // moves below.
    const QStringList scanned = form->pageFiles();
    pageList(form)->setCurrentRow(2);
    click(form, "PageUpButton"); // red, blue, green
    pageList(form)->setCurrentRow(0);
    click(form, "PageDownButton"); // blue, red, green
    pageList(form)->setCurrentRow(1);
    click(form, "PageRemoveButton"); // blue, green
    const QStringList files = form->pageFiles();
    // Blue was scanned third and green second, so the order of the files follows the list and not
    // the scan.
    QCOMPARE(files, (QStringList{scanned.at(2), scanned.at(1)}));
    // Removing a page deletes its file at once, without waiting for the window to close.
    QVERIFY(!QFile::exists(scanned.at(0)));
    const QColor first = meanColour(files.at(0));
    const QColor second = meanColour(files.at(1));
    // Limits rather than exact values, because the pages are stored as JPEG, which shifts colours
    // a little.
    QVERIFY2(first.blue() > 200 && first.red() < 60, qPrintable(first.name()));
    QVERIFY2(second.green() > 200 && second.red() < 60, qPrintable(second.name()));
    // The labels are positions and are numbered anew after each change: blue, scanned third, is
    // now page 1.
    QCOMPARE(pageList(form)->item(0)->text(), QStringLiteral("1"));
    QCOMPARE(pageList(form)->item(1)->text(), QStringLiteral("2"));

    // The pages' folder goes with the window.
    const QString folder = QFileInfo(files.first()).absolutePath();
    form->close();
    processDeletes();
    QVERIFY(!QFileInfo::exists(folder));
}

void TestScanWindow::choicesRememberedPerWorkstation()
{
    LoggedOnApp app;
    // Shared with the fake scanner, which adds one entry for each configure call.
    auto configured = std::make_shared<QList<Scanner::Settings>>();
    FakeScanner::Script script;
    script.devices.append({QStringLiteral("fake:1"), QStringLiteral("Second Scanner")});
    script.pages = {flatPage(Qt::white)};
    useFake(script, configured);
    TScanForm *form = openScan(app);
    QVERIFY(waitReady(form));
    // Both sides only from the feeder.
    choose(form, "SourceCombo", QStringLiteral("フィーダー（ADF）"));
    QVERIFY(child<QComboBox>(form, "SidesCombo")->isEnabled());
    choose(form, "SourceCombo", QStringLiteral("原稿台（ガラス面）"));
    QVERIFY(!child<QComboBox>(form, "SidesCombo")->isEnabled());

    auto *scanners = child<QComboBox>(form, "ScannerCombo");
    scanners->setCurrentIndex(1);
    // Qt sends activated only for a choice made by the user, not for setCurrentIndex, so the test
    // sends it itself.
    emit scanners->activated(1);
    QVERIFY(waitReady(form));
    choose(form, "ResolutionCombo", QStringLiteral("150 dpi"));
    choose(form, "ColourCombo", QStringLiteral("白黒（グレー）"));
    choose(form, "SourceCombo", QStringLiteral("原稿台（ガラス面）"));
    click(form, "ScanButton");
    QTRY_COMPARE_WITH_TIMEOUT(pageList(form)->count(), 1, 20000);
    // One press configures the scanner once; opening a device does not count.
    QCOMPARE(configured->size(), 1);
    const Scanner::Settings used = configured->first();
    // The scanner gets the device's name, while the box shows its description.
    QCOMPARE(used.device, QStringLiteral("fake:1"));
    QCOMPARE(used.resolution, 150);
    QVERIFY(!used.colour);
    QVERIFY(!used.feeder);
    QVERIFY(!used.duplex);
    form->close();
    processDeletes();

    // Read from the stored settings after the window has gone, so nothing held in the window can
    // answer for them.
    const Scanner::Settings saved = ScanSettings::load();
    QCOMPARE(saved.device, QStringLiteral("fake:1"));
    QCOMPARE(saved.resolution, 150);
    TScanForm *again = openScan(app);
    QVERIFY(again != form);
    // The remembered choices can be shown only after the scanner has been listed and opened again.
    QVERIFY(waitReady(again));
    QCOMPARE(child<QComboBox>(again, "ScannerCombo")->currentText(), QStringLiteral("Second Scanner"));
    QCOMPARE(child<QComboBox>(again, "ResolutionCombo")->currentText(), QStringLiteral("150 dpi"));
    QCOMPARE(child<QComboBox>(again, "ColourCombo")->currentText(), QStringLiteral("白黒（グレー）"));
    QCOMPARE(child<QComboBox>(again, "SourceCombo")->currentText(), QStringLiteral("原稿台（ガラス面）"));
    // The settings file keeps the database password too: still private.
    const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther;
    // The mask holds the read and write bits of group and others, and one of them set is enough to
    // fail: mode 0600 passes, 0640 does not.
    QVERIFY(!(QFile::permissions(Paths::applicationSettingsFile()) & others));
    again->close();
    processDeletes();
}

void TestScanWindow::testBackendFeederRunsOut()
{
    LoggedOnApp app;
    SaneTestBackend backend;
    TScanForm *form = openScan(app);
    QVERIFY(waitReady(form));
    // The fixture's default of two devices, listed through real SANE.
    QCOMPARE(child<QComboBox>(form, "ScannerCombo")->count(), 2);
    choose(form, "ResolutionCombo", QStringLiteral("75 dpi"));
    choose(form, "SourceCombo", QStringLiteral("フィーダー（ADF）"));
    choose(form, "ColourCombo", QStringLiteral("カラー"));
    click(form, "ScanButton");
    // The button is disabled during a scan and enabled again when the feeder has run out.
    QTRY_VERIFY_WITH_TIMEOUT(child<QPushButton>(form, "ScanButton")->isEnabled(), 60000);
    QCOMPARE(pageList(form)->count(), 10);
    // Running out after at least one page is the normal end: the count goes to the status line and
    // no message box appears.
    QVERIFY(app.desktop.messages.isEmpty());
    QCOMPARE(child<QLabel>(form, "StatusLabel")->text(), QStringLiteral("10 ページ読み取りました"));
    QVERIFY(child<QPushButton>(form, "SaveButton")->isEnabled());
    form->close();
    processDeletes();
}

void TestScanWindow::emptyFeederSaysSo()
{
    LoggedOnApp app;
    // The default script has a device but no pages, so the first page asked for already gives
    // NoMorePages.
    useFake(FakeScanner::Script());
    TScanForm *form = openScan(app);
    QVERIFY(waitReady(form));
    choose(form, "SourceCombo", QStringLiteral("フィーダー（ADF）"));
    click(form, "ScanButton");
    QTRY_VERIFY_WITH_TIMEOUT(!app.desktop.messages.isEmpty(), 20000);
    // The scanner reports the same outcome as after a last page; having no page at all is what
    // turns it into a message.
    QCOMPARE(
        app.desktop.messages,
        QStringList{QStringLiteral("フィーダーに原稿がありません。原稿をセットしてから「スキャン」を押してください")});
    QCOMPARE(pageList(form)->count(), 0);
    // The user can fill the feeder and press again without opening the window anew.
    QTRY_VERIFY(child<QPushButton>(form, "ScanButton")->isEnabled());
    form->close();
    processDeletes();
}

// Scans one whole page in a first window, then cancels a slow page in a second one. The second
// window starts with an empty list, and the cancelled page must not appear in it.
void TestScanWindow::cancelMidPageKeepsEarlierPages()
{
    LoggedOnApp app;
    // Glass pages: the first quick, then a slow one to cancel.
    std::unique_ptr<SaneTestBackend> backend = std::make_unique<SaneTestBackend>();
    TScanForm *form = openScan(app);
    QVERIFY(waitReady(form));
    choose(form, "ResolutionCombo", QStringLiteral("75 dpi"));
    choose(form, "SourceCombo", QStringLiteral("原稿台（ガラス面）"));
    click(form, "ScanButton");
    QTRY_VERIFY_WITH_TIMEOUT(child<QPushButton>(form, "ScanButton")->isEnabled(), 30000);
    QCOMPARE(pageList(form)->count(), 1);
    // The window is closed because new backend options are read only when SANE starts again.
    form->close();
    processDeletes();

    backend = std::make_unique<SaneTestBackend>(
        QMap<QString, QString>{{QStringLiteral("read-limit"), QStringLiteral("true")},
                               {QStringLiteral("read-limit-size"), QStringLiteral("2048")},
                               {QStringLiteral("read-delay"), QStringLiteral("true")},
                               {QStringLiteral("read-delay-duration"), QStringLiteral("20000")}});
    form = openScan(app);
    QVERIFY(waitReady(form));
    // Resolution and source are not chosen again: the second window takes them from the choices
    // remembered by the first.
    click(form, "ScanButton");
    QProgressDialog *progress = nullptr;
    // The dialog is looked up anew on each try, as it may not exist yet. A value of at least 1
    // means the page is partly read, so the cancel falls in the middle of it.
    QTRY_VERIFY_WITH_TIMEOUT((progress = form->findChild<QProgressDialog *>(QStringLiteral("ScanProgress")))
                                 && progress->value() >= 1,
                             30000);
    QCOMPARE(progress->labelText(), QStringLiteral("スキャン中 1 ページ目"));
    // The window stays usable meanwhile: the scan runs elsewhere.
    QVERIFY(!child<QPushButton>(form, "ScanButton")->isEnabled());
    // Found by type alone: the dialog's cancel button.
    progress->findChild<QPushButton *>()->click();
    QTRY_VERIFY_WITH_TIMEOUT(child<QPushButton>(form, "ScanButton")->isEnabled(), 20000);
    QCOMPARE(pageList(form)->count(), 0);
    QVERIFY(child<QLabel>(form, "StatusLabel")->text().startsWith(QStringLiteral("スキャンを中止しました")));
    // A cancel the user asked for is told in the status line only, not in a message box.
    QVERIFY(app.desktop.messages.isEmpty());
    form->close();
    processDeletes();
}

// Follows one scan from the feeder to a search hit: two pages, text recognition, one PDF, one
// document row, the registration window, the text index and the end of the work folder.
void TestScanWindow::savedPdfIsTakenInAndFoundByItsText()
{
    LoggedOnApp app;
    // Were the PDF read again for its text, it would fail: no extractor.
    ContentExtraction::setProgram(QStringLiteral("/nonexistent/fumikura-extract"));
    FakeScanner::Script script;
    // One Japanese and one English page, with letters 60 pixels high at 300 dpi, large enough to
    // be recognised reliably.
    script.pages = {textPage({QStringLiteral("東京都千代田区丸の内"), QStringLiteral("文書管理の試験です")}, 300, 60),
                    textPage({QStringLiteral("Delivery note")}, 300, 60)};
    useFake(script);
    TScanForm *form = openScan(app);
    QVERIFY(waitReady(form));
    choose(form, "SourceCombo", QStringLiteral("フィーダー（ADF）"));
    click(form, "ScanButton");
    QTRY_COMPARE_WITH_TIMEOUT(pageList(form)->count(), 2, 20000);
    QTRY_VERIFY(child<QPushButton>(form, "SaveButton")->isEnabled());
    const QString folder = QFileInfo(form->pageFiles().first()).absolutePath();
    click(form, "SaveButton");
    // Looked up without a wait: the dialog must be there as soon as the click returns.
    auto *progress = form->findChild<QProgressDialog *>(QStringLiteral("ScanProgress"));
    QVERIFY(progress);
    QVERIFY(progress->labelText().startsWith(QStringLiteral("文字認識中")));
    // Recognising two full pages takes time, so the limit is three minutes.
    QTRY_VERIFY_WITH_TIMEOUT(!app.registrationWindows().isEmpty(), 180000);
    QVERIFY2(app.desktop.errors.isEmpty(), qPrintable(app.desktop.errors.join(QLatin1Char('\n'))));
    QCOMPARE(app.desktop.messages,
             QStringList({QStringLiteral("ファイルのデータを1件登録"),
                          QStringLiteral("ファイルのデータを1件登録しました。文書名・ファイル番号を表示します")}));

    CheckQuery query(app.db.check());
    QVERIFY(query.exec(QStringLiteral("select id, file_name, data_file, user_name from documents")));
    QVERIFY(query.next());
    const int id = query.value(0).toInt();
    const QString name = query.value(1).toString();
    // The word, eight digits, an underscore, six digits and the ending, with nothing before or
    // after.
    QVERIFY2(QRegularExpression(QStringLiteral("^スキャン_\\d{8}_\\d{6}\\.pdf$")).match(name).hasMatch(),
             qPrintable(name));
    const QByteArray pdf = query.value(2).toByteArray();
    QCOMPARE(query.value(3).toString(), app.user);
    // The two pages became one document, not one each.
    QVERIFY(!query.next());
    std::unique_ptr<Poppler::Document> document = Poppler::Document::loadFromData(pdf);
    QVERIFY(document);
    QCOMPARE(document->numPages(), 2);
    // Poppler counts pages from 0, so this is the second page, and a null rectangle means the
    // whole of it. Finding the word shows that the recognised text is inside the PDF.
    QVERIFY(document->page(1)->text(QRectF()).contains(QStringLiteral("Delivery")));

    TRegistrationForm *registration = app.registrationWindows().first();
    // The registration window has to show the new document, matched by both name and number.
    QCOMPARE(child<QLineEdit>(registration, "ParamFileName")->text(), name);
    QCOMPARE(child<QLineEdit>(registration, "ParamID")->text(), QString::number(id));

    // The text from the scan went to the index as it was.
    QVERIFY(BackgroundExtraction::instance().waitUntilIdle(60000));
    QCOMPARE(ContentIndex::state(app.db.check(), id), ContentExtraction::State::Text);
    // The words are the beginning of the first page's second line, so the hit depends on text read
    // from the picture.
    const ContentQueries::Found found = ContentQueries::search(app.db.check(), QStringLiteral("文書管理"));
    QCOMPARE(found.hits.size(), 1);
    QCOMPARE(found.hits.first().id, id);

    // The scan window closed, its pages and PDF with it.
    processDeletes();
    // Nobody closed the window here; a successful save does that itself.
    QVERIFY(!app.main->findChild<TScanForm *>());
    QVERIFY(!QFileInfo::exists(folder));
}

void TestScanWindow::blankScanIsStoredWithoutText()
{
    LoggedOnApp app;
    QVERIFY(saveBlankScan(app));
    // The highest number is the document just stored.
    const int id = app.value(QStringLiteral("select max(ID) from DOCUMENTS")).toInt();
    QVERIFY(BackgroundExtraction::instance().waitUntilIdle(60000));
    QString reason;
    // No text is a result of its own, distinct from a failed extraction: the scan already knew
    // that nothing was recognised, so the absent extractor does not matter.
    QCOMPARE(ContentIndex::state(app.db.check(), id, &reason), ContentExtraction::State::NoText);
    QCOMPARE(reason, QStringLiteral("no text recognised in the scan"));
}

void TestScanWindow::scanIsRecordedByNameAndRestoredLater()
{
    LoggedOnApp app;
    QString folder;
    // Also hands back the work folder, so that the test can see it disappear.
    QVERIFY(saveBlankScan(app, &folder));
    QVERIFY(BackgroundExtraction::instance().waitUntilIdle(60000));
    processDeletes();
    // From here on the scanned files are gone, so what is opened or restored below has to come
    // from the database.
    QVERIFY(!QFileInfo::exists(folder));

    // The document records the name the scan was given, not the work
    // folder that is gone.
    CheckQuery query(app.db.check());
    QVERIFY(query.exec(QStringLiteral("select id, file_name, address_of_file, data_file from documents")));
    QVERIFY(query.next());
    const int id = query.value(0).toInt();
    const QString name = query.value(1).toString();
    QVERIFY2(QRegularExpression(QStringLiteral("^スキャン_\\d{8}_\\d{6}\\.pdf$")).match(name).hasMatch(),
             qPrintable(name));
    // The address is the bare file name with no folder in front.
    QCOMPARE(query.value(2).toString(), name);
    const QByteArray pdf = query.value(3).toByteArray();
    // The mark that PDF data begins with; the bytes are kept for the comparisons with the opened
    // and restored files.
    QVERIFY(pdf.startsWith("%PDF-"));
    TRegistrationForm *registration = app.registrationWindows().first();
    QCOMPARE(child<QLineEdit>(registration, "ParamFileName")->text(), name);

    // Its file checked from the registration window: a copy of the PDF.
    click(registration, "FileOpenButton2");
    QCOMPARE(app.desktop.openedFiles.size(), 1);
    // The copy is opened under the scan's own name, whatever folder it was put in.
    QCOMPARE(QFileInfo(app.desktop.openedFiles.first()).fileName(), name);
    QCOMPARE(readAll(app.desktop.openedFiles.first()), pdf);

    // Restored from the search window, byte for byte, under that name.
    app.desktop.clear();
    const std::unique_ptr<TSearchForm> search = TSearchForm::create(app.main->session(), app.main.get());
    search->show();
    // The same number at both ends narrows the search to this one document.
    QTest::keyClicks(child<QLineEdit>(search.get(), "EditFileNumberFirst"), QString::number(id));
    QTest::keyClicks(child<QLineEdit>(search.get(), "EditFileNumberEnd"), QString::number(id));
    click(search.get(), "SearchByIDButton");
    const QString target = app.files.filePath(QStringLiteral("restored.pdf"));
    // Queued before the click, because the restore asks for a file name while the click is being
    // handled.
    app.desktop.saveAnswers.enqueue(target);
    click(search.get(), "RestoreButton");
    // The name proposed is the scan's, although the answer given is restored.pdf.
    QCOMPARE(app.desktop.saveProposals, QStringList{name});
    // Exactly one message, as those from saving the scan were cleared before the search window was
    // opened.
    QCOMPARE(app.desktop.messages, QStringList{QStringLiteral("ファイルを復元しました。復元場所で確認してください")});
    QVERIFY2(app.desktop.errors.isEmpty(), qPrintable(app.desktop.errors.join(QLatin1Char('\n'))));
    QCOMPARE(readAll(target), pdf);
}

void TestScanWindow::helpOpensItsPage_data()
{
    QTest::addColumn<bool>("key"); // F1, else the help button
    QTest::newRow("F1") << true;
    QTest::newRow("help button") << false;
}

void TestScanWindow::helpOpensItsPage()
{
    QFETCH(bool, key);
    LoggedOnApp app;
    // The default script offers one scanner, so no message about a missing one comes up. Its empty
    // page list does not matter, as nothing is scanned.
    useFake({});
    TScanForm *form = openScan(app);
    QVERIFY(form);
    QVERIFY(waitReady(form));
    // The key goes to a box inside the window and not to the window itself, as when the user is in
    // the middle of choosing.
    if (key)
        QTest::keyClick(child<QComboBox>(form, "ResolutionCombo"), Qt::Key_F1);
    else
        click(form, "HelpButton");
    // Both ways must ask for the same topic in the application's help file, and only once.
    const QList<HelpRequest> expected{
        HelpRequest{Help::applicationHelpFile(), HelpRequest::Command::Topic, QStringLiteral("scan.html")}};
    QCOMPARE(app.desktop.helpRequests, expected);
    form->close();
    processDeletes();
}

QTEST_MAIN(TestScanWindow)
#include "TestScanWindow.moc"
