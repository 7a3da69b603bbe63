/*
 * Edits the intake folder settings and lists the files taken in from the folder. The constructor
 * loads the saved settings into the fields, then fills the grid from the log and the status line
 * from the settings. Saving checks the folder, writes folder and keywords, and only then restarts
 * the watcher and refreshes the status. The grid doubles as data: opening a document reads its
 * number and file name back out of the current row.
 */
#include "registration/TIntakeFolderForm.h"
#include "ui_TIntakeFolderForm.h"

#include "app/Session.h"
#include "data/intakefolder/IntakeFolderSettings.h"
#include "dbwidgets/WindowFrame.h"
#include "desktop/Desktop.h"
#include "desktop/Guard.h"
#include "desktop/Help.h"
#include "registration/IntakeFolderWindows.h"
#include "registration/RegistrationWindows.h"
#include "store/Sanitizing.h"

#include <QFileInfo>
#include <QHeaderView>

TIntakeFolderForm::TIntakeFolderForm(Session &session, QWidget *parent)
    : QWidget(parent, Qt::Window)
    , m_ui(std::make_unique<Ui::TIntakeFolderForm>())
    , m_session(session)
{
    m_ui->setupUi(this);
    setAttribute(Qt::WA_DeleteOnClose);
    m_ui->TakenGrid->horizontalHeader()->setStretchLastSection(true);
    m_ui->TakenGrid->verticalHeader()->hide();

    const IntakeFolderSettings settings = IntakeFolderSettings::read();
    m_ui->FolderEdit->setText(settings.folder);
    m_ui->KeywordsEdit->setPlainText(settings.keywords.join(QLatin1Char('\n')));

    connect(m_ui->SaveButton, &QPushButton::clicked, this, guarded(this, &TIntakeFolderForm::SaveButtonClick));
    connect(m_ui->OpenButton, &QPushButton::clicked, this, guarded(this, &TIntakeFolderForm::OpenButtonClick));
    connect(m_ui->CloseButton, &QPushButton::clicked, this, guarded(this, &TIntakeFolderForm::CloseButtonClick));
    connect(m_ui->TakenGrid, &QTableWidget::cellDoubleClicked, this,
            guarded(this, &TIntakeFolderForm::OpenButtonClick));
    connect(m_ui->HelpButton, &QPushButton::clicked, this, guarded(this, &TIntakeFolderForm::FormHelp));
    WindowFrame::onF1(this, [this] { FormHelp(); });
    refreshList();
    showStatus();
    WindowFrame::centreOnWindow(this, parent);
}

TIntakeFolderForm::~TIntakeFolderForm() = default;

void TIntakeFolderForm::SaveButtonClick()
{
    const QString folder = m_ui->FolderEdit->text().trimmed();
    // An empty folder is valid and skips the checks; once saved, the status line reads as not
    // watching.
    if (!folder.isEmpty()) {
        const QFileInfo info(folder);
        // A relative path would depend on the working directory of the process. isDir() is false
        // both for a missing path and for a plain file.
        if (!info.isAbsolute() || !info.isDir()) {
            Desktop::instance().showMessage(
                this, QStringLiteral("フォルダ「%1」が見つかりません。フォルダの場所をフルパスで入力してください。")
                          .arg(folder));
            // Both refusals return before anything is written, so the saved settings stay as they
            // are and the watcher is not restarted.
            return;
        }
        if (!info.isWritable()) {
            Desktop::instance().showMessage(
                this, QStringLiteral(
                          "フォルダ「%1」に書き込めません。取り込んだファイルを移すため、書き込みの権限が必要です。")
                          .arg(folder));
            return;
        }
    }
    // Read afresh and changed in place, so a setting without an input field here, such as the
    // workstation, is written back as it was read.
    IntakeFolderSettings settings = IntakeFolderSettings::read();
    settings.folder = folder;
    settings.keywords.clear();
    for (const QString &line : m_ui->KeywordsEdit->toPlainText().split(QLatin1Char('\n'))) {
        // The emptiness test comes after trimming and replacing, so a line of blanks never becomes
        // a keyword. Duplicates are kept.
        const QString keyword = ChangeCharacters(line.trimmed());
        if (!keyword.isEmpty())
            settings.keywords.append(keyword);
    }
    settings.write();
    // Shows the list as it was saved, which can differ from what was typed.
    m_ui->KeywordsEdit->setPlainText(settings.keywords.join(QLatin1Char('\n')));
    restartIntakeFolderWatcher(m_session);
    showStatus();
}

void TIntakeFolderForm::OpenButtonClick()
{
    // currentRow() is -1 while no row is current, for example with an empty list.
    const int row = m_ui->TakenGrid->currentRow();
    if (row < 0)
        return;
    // The cell is empty for a file that was not registered, and toInt() makes 0 of empty text:
    // "42" gives 42 and opens, "" gives 0 and leads to the message.
    const int documentId = m_ui->TakenGrid->item(row, 1)->text().toInt();
    if (documentId == 0) {
        Desktop::instance().showMessage(
            this, QStringLiteral("このファイルは登録されていません。「登録できません」フォルダの理由をご覧ください。"));
        return;
    }
    // The new window becomes a child of this one. Closing this window deletes it, and the
    // registration window goes with it.
    openRegistrationWindow(m_session, this, documentId, RegistrationMode::FromSearch,
                           m_ui->TakenGrid->item(row, 2)->text());
}

void TIntakeFolderForm::CloseButtonClick() { close(); }

void TIntakeFolderForm::FormHelp()
{
    Help::showTopic(this, Help::applicationHelpFile(), QStringLiteral("intake_folder.html"));
}

void TIntakeFolderForm::refreshList()
{
    const QList<IntakeFolderEntry> entries = IntakeFolderLog::read();
    QTableWidget *grid = m_ui->TakenGrid;
    grid->setRowCount(int(entries.size()));
    for (int row = 0; row < entries.size(); ++row) {
        const IntakeFolderEntry &entry = entries.at(row);
        const QString outcome =
            entry.documentId != 0 ? QStringLiteral("登録済み") : QStringLiteral("登録できません: ") + entry.reason;
        // The order matters: OpenButtonClick takes the number from column 1 and the file name from
        // column 2.
        const QStringList cells{entry.at.toString(QStringLiteral("yyyy/MM/dd HH:mm:ss")),
                                entry.documentId != 0 ? QString::number(entry.documentId) : QString(), entry.fileName,
                                outcome};
        // The grid owns its items and deletes the one it replaces, so repeated refreshes do not
        // pile up items.
        for (int column = 0; column < cells.size(); ++column)
            grid->setItem(row, column, new QTableWidgetItem(cells.at(column)));
    }
    grid->resizeColumnsToContents();
}

void TIntakeFolderForm::showStatus()
{
    // Reads the saved settings, not the fields, so an edit that has not been saved does not change
    // the status.
    const IntakeFolderSettings settings = IntakeFolderSettings::read();
    m_ui->StatusLabel->setText(
        settings.folder.isEmpty()
            ? QStringLiteral("見張っていません")
            : QStringLiteral("見張っています（このワークステーション: %1）").arg(settings.workstation));
}
