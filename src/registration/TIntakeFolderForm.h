#pragma once

#include <QWidget>

#include <memory>

namespace Ui {
class TIntakeFolderForm;
}
class Session;

// "取り込みフォルダ": this workstation's watched folder and its preset
// keywords, and the list of files taken in from it; a document of the list
// opens in the registration window to complete its keywords.
class TIntakeFolderForm : public QWidget
{
    Q_OBJECT

public:
    TIntakeFolderForm(Session &session, QWidget *parent);
    ~TIntakeFolderForm() override;

    void SaveButtonClick();
    void OpenButtonClick();
    void CloseButtonClick();
    // The help button and F1: the help page of this window.
    void FormHelp();
    // Reads the list again (a file was taken in meanwhile).
    void refreshList();

private:
    void showStatus();

    std::unique_ptr<Ui::TIntakeFolderForm> m_ui;
    Session &m_session;
};
