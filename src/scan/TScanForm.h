#pragma once

#include "data/scan/Scanner.h"

#include <QDialog>
#include <QThread>

#include <memory>

namespace Ui {
class TScanForm;
}
namespace ContentExtraction {
class WorkFolder;
}
class QProgressDialog;
class ScanWorker;
class Session;

// "スキャン取り込み": pages scanned one after another with a preview each,
// put in order or removed, then saved as one PDF with a text layer and
// taken in as a document. The scanner and the OCR run in the worker's
// thread; this window only shows what it reports.
class TScanForm : public QDialog
{
    Q_OBJECT

public:
    TScanForm(Session &session, std::unique_ptr<Scanner> scanner, QWidget *owner);
    ~TScanForm() override;

    // The scanned pages' JPEG files in their current order.
    QStringList pageFiles() const;
    // The settings as the fields show them.
    Scanner::Settings settings() const;

    void ScanButtonClick();
    void SaveButtonClick();
    void CloseButtonClick();
    // The help button and F1: the help page of this window.
    void FormHelp();
    void PageUpButtonClick();
    void PageDownButtonClick();
    void PageRemoveButtonClick();
    void ScannerComboChange();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void devicesListed(const QList<Scanner::Device> &devices);
    void noScannerAccess(const QString &reason);
    void deviceOpened(const Scanner::Capabilities &capabilities);
    void pageStarted(int number);
    void pageScanned(const QString &file, const QImage &preview);
    void scanEnded(int pages, bool cancelled, bool emptyFeeder);
    void ocrProgress(int page, int pages);
    void pdfMade(const QString &pdfPath, const QString &text);
    void workFailed(const QString &message);
    void startProgress(const QString &label, int maximum);
    void endProgress();
    void movePage(int step);
    void updateButtons();
    void sourceChanged();

    Session &m_session;
    std::unique_ptr<Ui::TScanForm> m_ui;
    std::unique_ptr<ContentExtraction::WorkFolder> m_pages;
    QThread m_thread;
    ScanWorker *m_worker = nullptr;
    QProgressDialog *m_progress = nullptr;
    Scanner::Capabilities m_capabilities;
    Scanner::Settings m_saved;
    bool m_deviceReady = false;
    bool m_busy = false;
};
