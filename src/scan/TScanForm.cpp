/*
 * Runs the scan window: a ScanWorker in its own thread lists and opens devices, scans pages and
 * makes the PDF, while the form posts requests to it and reacts to its signals in the GUI thread.
 * Opening goes from the device list to a device and then to its capabilities, after which scanning
 * is allowed. The page list is the record of the pages: the items hold the file paths, and their
 * order is the PDF's order. m_busy and the progress dialog span one scan or one save, from
 * startProgress() to endProgress(). A stored PDF closes the window.
 */
#include "scan/TScanForm.h"
#include "ui_TScanForm.h"

#include "content/ContentExtraction.h"
#include "data/scan/ScanSettings.h"
#include "data/scan/ScanWorker.h"
#include "dbwidgets/WindowFrame.h"
#include "desktop/Desktop.h"
#include "desktop/Guard.h"
#include "desktop/Help.h"
#include "registration/DocumentIntake.h"

#include <QCloseEvent>
#include <QDateTime>
#include <QFile>
#include <QProgressDialog>
#include <QStandardItemModel>

namespace {

// These values are the rows of the form's combo boxes, so they must match the order of the items
// there.
constexpr int kFeeder = 0;
constexpr int kGlass = 1;
constexpr int kColour = 0;
constexpr int kGrey = 1;
constexpr int kBothSides = 1;

// Works for combos of two entries: when the chosen entry is disabled, 1 - index picks the other
// one, so disabling row 0 moves the choice to row 1.
void enableChoice(QComboBox *combo, int index, bool enabled)
{
    if (auto *model = qobject_cast<QStandardItemModel *>(combo->model()))
        model->item(index)->setEnabled(enabled);
    if (!enabled && combo->currentIndex() == index)
        combo->setCurrentIndex(1 - index);
}

// Runs a request in the worker's thread.
template <class Request>
void post(ScanWorker *worker, Request request)
{
    // Returns at once; the worker's event loop runs the requests in the order posted. The lambdas
    // capture the worker pointer and copies of their values, not the form, so the worker's thread
    // does not read widgets or members.
    QMetaObject::invokeMethod(worker, std::move(request), Qt::QueuedConnection);
}

} // namespace

TScanForm::TScanForm(Session &session, std::unique_ptr<Scanner> scanner, QWidget *owner)
    : QDialog(owner)
    , m_session(session)
    , m_ui(std::make_unique<Ui::TScanForm>())
    , m_pages(std::make_unique<ContentExtraction::WorkFolder>())
{
    QFont font = this->font();
    font.setPixelSize(12);
    setFont(font);
    m_ui->setupUi(this);
    // close() therefore also destroys the form, which ends the worker and its thread through the
    // destructor.
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);

    // Created without a parent, because an object with one cannot be moved to another thread; the
    // destructor has to delete it.
    m_worker = new ScanWorker(std::move(scanner), m_pages->path());
    m_worker->moveToThread(&m_thread);
    // The form lives in the GUI thread and the worker in m_thread, so signals emitted there arrive
    // here as queued calls. One may arrive after the progress dialog is gone, hence the null
    // checks on m_progress.
    connect(m_worker, &ScanWorker::devicesListed, this, &TScanForm::devicesListed);
    connect(m_worker, &ScanWorker::noScannerAccess, this, &TScanForm::noScannerAccess);
    connect(m_worker, &ScanWorker::deviceOpened, this, &TScanForm::deviceOpened);
    connect(m_worker, &ScanWorker::pageStarted, this, &TScanForm::pageStarted);
    connect(m_worker, &ScanWorker::pageProgress, this, [this](int percent) {
        if (m_progress)
            m_progress->setValue(percent);
    });
    connect(m_worker, &ScanWorker::pageScanned, this, &TScanForm::pageScanned);
    connect(m_worker, &ScanWorker::scanEnded, this, &TScanForm::scanEnded);
    connect(m_worker, &ScanWorker::ocrProgress, this, &TScanForm::ocrProgress);
    connect(m_worker, &ScanWorker::pdfMade, this, &TScanForm::pdfMade);
    connect(m_worker, &ScanWorker::pdfCancelled, this, [this] {
        endProgress();
        m_ui->StatusLabel->setText(QStringLiteral("文字認識を中止しました。ページはそのまま残っています"));
    });
    connect(m_worker, &ScanWorker::failed, this, &TScanForm::workFailed);
    m_thread.start();

    connect(m_ui->ScanButton, &QPushButton::clicked, this, guarded(this, &TScanForm::ScanButtonClick));
    connect(m_ui->SaveButton, &QPushButton::clicked, this, guarded(this, &TScanForm::SaveButtonClick));
    connect(m_ui->CloseButton, &QPushButton::clicked, this, guarded(this, &TScanForm::CloseButtonClick));
    connect(m_ui->HelpButton, &QPushButton::clicked, this, guarded(this, &TScanForm::FormHelp));
    WindowFrame::onF1(this, [this] { FormHelp(); });
    connect(m_ui->PageUpButton, &QPushButton::clicked, this, guarded(this, &TScanForm::PageUpButtonClick));
    connect(m_ui->PageDownButton, &QPushButton::clicked, this, guarded(this, &TScanForm::PageDownButtonClick));
    connect(m_ui->PageRemoveButton, &QPushButton::clicked, this, guarded(this, &TScanForm::PageRemoveButtonClick));
    // activated fires for a user's choice but not for setCurrentIndex(), so filling the list does
    // not open devices on the way.
    connect(m_ui->ScannerCombo, &QComboBox::activated, this, guarded(this, &TScanForm::ScannerComboChange));
    connect(m_ui->SourceCombo, &QComboBox::currentIndexChanged, this, [this] { sourceChanged(); });
    connect(m_ui->PageList, &QListWidget::currentRowChanged, this, [this] { updateButtons(); });

    // Loaded after the connections above, so setting the source may already run sourceChanged().
    // The sides are set after the source because that call can put them back to row 0.
    m_saved = ScanSettings::load();
    m_ui->ColourCombo->setCurrentIndex(m_saved.colour ? kColour : kGrey);
    m_ui->SourceCombo->setCurrentIndex(m_saved.feeder ? kFeeder : kGlass);
    m_ui->SidesCombo->setCurrentIndex(m_saved.duplex ? kBothSides : 0);
    m_ui->StatusLabel->setText(QStringLiteral("スキャナーを探しています…"));
    updateButtons();
    post(m_worker, [worker = m_worker] { worker->listDevices(); });
}

TScanForm::~TScanForm()
{
    // The order matters: cancel() lets a running request end early, quit() stops the event loop
    // after it, and wait() blocks until the thread has finished. Only then can the worker be
    // deleted from this thread. m_pages is a member and outlives this body, so the folder object
    // is still there while the worker finishes.
    m_worker->cancel();
    m_thread.quit();
    m_thread.wait();
    delete m_worker;
}

void TScanForm::closeEvent(QCloseEvent *event)
{
    // Cancelling here shortens the wait in the destructor, which follows once the closed form is
    // deleted.
    if (m_busy)
        m_worker->cancel();
    event->accept();
}

QStringList TScanForm::pageFiles() const
{
    QStringList files;
    // The path travels with the list item, so moving or removing an item is enough to change what
    // is saved.
    for (int row = 0; row < m_ui->PageList->count(); ++row)
        files.append(m_ui->PageList->item(row)->data(Qt::UserRole).toString());
    return files;
}

Scanner::Settings TScanForm::settings() const
{
    Scanner::Settings settings;
    // With no device listed or no resolution filled in, currentData() is invalid and gives an
    // empty name or 0.
    settings.device = m_ui->ScannerCombo->currentData().toString();
    settings.resolution = m_ui->ResolutionCombo->currentData().toInt();
    settings.colour = m_ui->ColourCombo->currentIndex() == kColour;
    settings.feeder = m_ui->SourceCombo->currentIndex() == kFeeder;
    // Duplex needs all three: the feeder as source, the sides field enabled by sourceChanged(),
    // and its second row chosen. With the glass selected it is false whatever the sides field
    // shows.
    settings.duplex =
        settings.feeder && m_ui->SidesCombo->isEnabled() && m_ui->SidesCombo->currentIndex() == kBothSides;
    return settings;
}

void TScanForm::devicesListed(const QList<Scanner::Device> &devices)
{
    m_ui->ScannerCombo->clear();
    for (const Scanner::Device &device : devices)
        m_ui->ScannerCombo->addItem(device.label.isEmpty() ? device.name : device.label, device.name);
    if (devices.isEmpty()) {
        m_ui->StatusLabel->setText(QStringLiteral("スキャナーが見つかりません"));
        Desktop::instance().showMessage(
            this, QStringLiteral("スキャナーが見つかりません。スキャナーの電源が入っていて、このコンピューターに"
                                 "つながっているか確かめてから、もう一度「スキャン取り込み」を開いてください"));
        return;
    }
    // findData() gives -1 when the scanner used last time is not connected; the first one listed
    // is taken then.
    const int saved = m_ui->ScannerCombo->findData(m_saved.device);
    m_ui->ScannerCombo->setCurrentIndex(saved >= 0 ? saved : 0);
    // Called directly, since setting the index from code does not emit activated.
    ScannerComboChange();
}

void TScanForm::noScannerAccess(const QString &reason)
{
    m_ui->StatusLabel->setText(QStringLiteral("スキャナーを使えません"));
    Desktop::instance().showMessage(
        this, QStringLiteral("スキャナーを使えません。スキャナーを扱う SANE（libsane）を開始できませんでした。"
                             "システム管理者に連絡してください（%1）")
                  .arg(reason));
}

void TScanForm::ScannerComboChange()
{
    const QString device = m_ui->ScannerCombo->currentData().toString();
    if (device.isEmpty())
        return;
    // Scanning stays disabled from here until deviceOpened() sets the flag again. If opening
    // fails, workFailed() leaves it false, so another scanner has to be chosen or this one chosen
    // again.
    m_deviceReady = false;
    m_ui->StatusLabel->setText(QStringLiteral("スキャナーを準備しています…"));
    updateButtons();
    post(m_worker, [worker = m_worker, device] { worker->openDevice(device); });
}

void TScanForm::deviceOpened(const Scanner::Capabilities &capabilities)
{
    // Stored before the combos change, because a change of source below runs sourceChanged(),
    // which reads it.
    m_capabilities = capabilities;
    // Must be read before clear(). The first device starts from the saved resolution, later ones
    // from what the field shows.
    const int wanted =
        m_ui->ResolutionCombo->count() > 0 ? m_ui->ResolutionCombo->currentData().toInt() : m_saved.resolution;
    m_ui->ResolutionCombo->clear();
    // chosen is a row number; count() before addItem() is the row the current value will get. With
    // 300 wanted and 150, 200 and 400 offered, 200 replaces 150 (100 away against 150), and 400 is
    // equally near but not nearer, so row 1 stays chosen.
    int chosen = 0;
    for (const int dpi : capabilities.resolutions) {
        // The nearest the device offers to what was chosen before.
        if (std::abs(dpi - wanted) < std::abs(capabilities.resolutions.value(chosen) - wanted))
            chosen = int(m_ui->ResolutionCombo->count());
        m_ui->ResolutionCombo->addItem(QStringLiteral("%1 dpi").arg(dpi), dpi);
    }
    m_ui->ResolutionCombo->setCurrentIndex(chosen);
    enableChoice(m_ui->ColourCombo, kColour, capabilities.colour);
    enableChoice(m_ui->ColourCombo, kGrey, capabilities.grey);
    enableChoice(m_ui->SourceCombo, kFeeder, capabilities.feeder);
    enableChoice(m_ui->SourceCombo, kGlass, capabilities.glass);
    m_deviceReady = true;
    m_ui->StatusLabel->setText(QStringLiteral("原稿をセットして「スキャン」を押してください"));
    // Called even if the source kept its row, since the new device may differ in duplex; it also
    // refreshes the buttons.
    sourceChanged();
}

void TScanForm::sourceChanged()
{
    // Both sides only from a feeder that can turn the sheet.
    const bool duplex = m_capabilities.duplex && m_ui->SourceCombo->currentIndex() == kFeeder;
    m_ui->SidesCombo->setEnabled(duplex);
    if (!duplex)
        m_ui->SidesCombo->setCurrentIndex(0);
    updateButtons();
}

void TScanForm::ScanButtonClick()
{
    if (!m_deviceReady || m_busy)
        return;
    const Scanner::Settings chosen = settings();
    ScanSettings::save(chosen);
    m_saved = chosen;
    // Clears a cancel left from earlier work, which would otherwise stop this scan. It comes
    // before the dialog appears, so that a press of its cancel button is not wiped out.
    m_worker->clearCancel();
    // New pages go on after those in the list: with three pages there, the next is number 4.
    const int next = m_ui->PageList->count() + 1;
    // The dialog and m_busy are set before the request is posted, so the worker's answers find
    // them in place. The maximum is 100 because pageProgress reports percent.
    startProgress(QStringLiteral("スキャン中 %1 ページ目").arg(next), 100);
    post(m_worker, [worker = m_worker, chosen, next] { worker->scan(chosen, next); });
}

void TScanForm::pageStarted(int number)
{
    if (m_progress) {
        // On a modal dialog setValue() processes events, during which endProgress() may clear
        // m_progress. The label is therefore set first and the pointer is not used after
        // setValue().
        m_progress->setLabelText(QStringLiteral("スキャン中 %1 ページ目").arg(number));
        m_progress->setValue(0);
    }
}

void TScanForm::pageScanned(const QString &file, const QImage &preview)
{
    // Pages arrive one by one during a scan, so those already listed remain when a later page is
    // cancelled or fails.
    auto *item = new QListWidgetItem(QIcon(QPixmap::fromImage(preview)), QString());
    item->setData(Qt::UserRole, file);
    m_ui->PageList->addItem(item);
    m_ui->PageList->scrollToItem(item);
    updateButtons();
}

void TScanForm::scanEnded(int pages, bool cancelled, bool emptyFeeder)
{
    // Done before any message, so that the message box does not open beneath a progress dialog
    // that still blocks the window.
    endProgress();
    if (cancelled)
        m_ui->StatusLabel->setText(
            QStringLiteral("スキャンを中止しました（読み取り中だったページは加えていません）。%1 ページ読み取りました")
                .arg(pages));
    else
        m_ui->StatusLabel->setText(QStringLiteral("%1 ページ読み取りました").arg(pages));
    if (emptyFeeder)
        Desktop::instance().showMessage(
            this, QStringLiteral("フィーダーに原稿がありません。原稿をセットしてから「スキャン」を押してください"));
}

void TScanForm::workFailed(const QString &message)
{
    endProgress();
    m_ui->StatusLabel->setText(message);
    Desktop::instance().showMessage(this, message);
}

void TScanForm::startProgress(const QString &label, int maximum)
{
    m_busy = true;
    updateButtons();
    m_progress = new QProgressDialog(label, QStringLiteral("中止"), 0, maximum, this);
    m_progress->setObjectName(QStringLiteral("ScanProgress"));
    m_progress->setWindowTitle(windowTitle());
    m_progress->setWindowModality(Qt::WindowModal);
    // Reaching the maximum must not close or reset the dialog: a feeder scan gets to 100 percent
    // on one page and then starts the next at 0.
    m_progress->setAutoClose(false);
    m_progress->setAutoReset(false);
    m_progress->setMinimumDuration(0);
    m_progress->setMinimumWidth(320);
    connect(m_progress, &QProgressDialog::canceled, this, [this] {
        // A direct call, not a posted one: the worker's thread is occupied by the running request
        // and would take up a queued cancel only after it. The work ends later, when the worker
        // reports back and endProgress() runs.
        m_worker->cancel();
        if (m_progress) {
            m_progress->setLabelText(QStringLiteral("中止しています…"));
            m_progress->show(); // stays up until the work has stopped
        }
    });
    m_progress->setValue(0);
    m_progress->show();
}

void TScanForm::endProgress()
{
    m_busy = false;
    if (m_progress) {
        m_progress->hide();
        // deleteLater() because this can run while the dialog's own setValue() is still processing
        // events; deleting it there would pull it from under that call.
        m_progress->deleteLater();
        m_progress = nullptr;
    }
    updateButtons();
}

void TScanForm::SaveButtonClick()
{
    if (m_busy)
        return;
    const QStringList files = pageFiles();
    if (files.isEmpty()) {
        Desktop::instance().showMessage(
            this, QStringLiteral("PDF にするページがありません。先に「スキャン」で原稿を読み取ってください"));
        return;
    }
    const QString name =
        QStringLiteral("スキャン_%1.pdf").arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_HHmmss")));
    // The PDF is written to the same work folder as the pages; the time in its name tells apart
    // saves made in different seconds.
    const QString pdfPath = m_pages->filePath(name);
    m_worker->clearCancel();
    startProgress(QStringLiteral("文字認識中 …（%1 ページ）").arg(files.size()), int(files.size()));
    post(m_worker, [worker = m_worker, files, pdfPath] { worker->makePdf(files, pdfPath); });
}

void TScanForm::ocrProgress(int page, int pages)
{
    if (!m_progress)
        return;
    m_progress->setLabelText(QStringLiteral("文字認識中 %1/%2").arg(page).arg(pages));
    // The page reported is the one in work, so the bar shows those finished: page 3 of 3 gives 2,
    // and the bar is not full while the last page is read.
    m_progress->setValue(page - 1);
}

void TScanForm::pdfMade(const QString &pdfPath, const QString &text)
{
    endProgress();
    // Set only once registerMadeFile() has returned, so an error thrown from it leaves the flag
    // false and the window open.
    bool stored = false;
    runGuarded(this, [&] {
        registerMadeFile(m_session, pdfPath, text);
        stored = true;
    });
    // A failure keeps the pages here, to be saved again.
    if (stored)
        close();
}

void TScanForm::CloseButtonClick() { close(); }

void TScanForm::FormHelp() { Help::showTopic(this, Help::applicationHelpFile(), QStringLiteral("scan.html")); }

void TScanForm::PageUpButtonClick() { movePage(-1); }

void TScanForm::PageDownButtonClick() { movePage(+1); }

void TScanForm::movePage(int step)
{
    const int row = m_ui->PageList->currentRow();
    const int target = row + step;
    if (row < 0 || target < 0 || target >= m_ui->PageList->count() || m_busy)
        return;
    // takeItem() hands the item over without deleting it, and insertItem() gives it back to the
    // list. target remains valid in the shortened list: moving row 2 of four down leaves three
    // items, and inserting at 3 appends.
    QListWidgetItem *item = m_ui->PageList->takeItem(row);
    m_ui->PageList->insertItem(target, item);
    m_ui->PageList->setCurrentRow(target);
    updateButtons();
}

void TScanForm::PageRemoveButtonClick()
{
    const int row = m_ui->PageList->currentRow();
    if (row < 0 || m_busy)
        return;
    QListWidgetItem *item = m_ui->PageList->takeItem(row);
    // The file goes first, as its path is held by the item. After takeItem() the item belongs to
    // this method, which must delete it.
    QFile::remove(item->data(Qt::UserRole).toString());
    delete item;
    // Selects the page that moved up, or the new last one: removing row 2 of three gives min(2, 1)
    // = 1. Removing the sole page gives -1, no selection.
    m_ui->PageList->setCurrentRow(std::min(row, m_ui->PageList->count() - 1));
    updateButtons();
}

void TScanForm::updateButtons()
{
    const int count = m_ui->PageList->count();
    // Labels are rewritten from the row positions, so numbers stay consecutive after a move or
    // removal. Anything that changes the list, m_busy or m_deviceReady has to end with a call to
    // this method.
    for (int row = 0; row < count; ++row)
        m_ui->PageList->item(row)->setText(QStringLiteral("%1").arg(row + 1));
    m_ui->PageCountLabel->setText(QStringLiteral("ページ：%1").arg(count));
    const int row = m_ui->PageList->currentRow();
    m_ui->ScanButton->setEnabled(m_deviceReady && !m_busy);
    m_ui->SaveButton->setEnabled(count > 0 && !m_busy);
    m_ui->PageUpButton->setEnabled(!m_busy && row > 0);
    m_ui->PageDownButton->setEnabled(!m_busy && row >= 0 && row < count - 1);
    m_ui->PageRemoveButton->setEnabled(!m_busy && row >= 0);
}
