/*
 * Edits one document's text block in a plain memo and stores it on request. The opener fills memo,
 * number and file name through setText and setDocumentFields before showing the window; from then
 * on the number field alone tells which document is edited. Registering stores the text, has the
 * opener reread its row, then closes this window and brings the opener forward.
 */
#include "registration/TInputTextForm.h"
#include "ui_TInputTextForm.h"

#include "app/Session.h"
#include "dbwidgets/WindowFrame.h"
#include "desktop/Desktop.h"
#include "desktop/Guard.h"
#include "desktop/Help.h"
#include "data/registration/RegistrationQueries.h"
#include "registration/TRegistrationForm.h"
#include "store/Conversion.h"

TInputTextForm::TInputTextForm(Session &session, TRegistrationForm *opener)
    : QMainWindow(opener)
    , m_session(session)
    , m_opener(opener)
    , m_ui(std::make_unique<Ui::TInputTextForm>())
{
    m_ui->setupUi(this);
    setAttribute(Qt::WA_DeleteOnClose);
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(11);
    setFont(font);
    WindowFrame::placeMenuBar(this, QSize(573, 407));
    WindowFrame::centreOnWindow(this, m_session.mainWindow());
    WindowFrame::fitLabelBefore(m_ui->Label5, m_ui->ID);
    WindowFrame::fitLabelBefore(m_ui->Label1, m_ui->FileName);

    // Handed to chooseFont by F1Click; the window itself starts with the 11-pixel font set above.
    m_dialogFont = QFont(QStringLiteral("Tahoma"));
    m_dialogFont.setPixelSize(16);

    connect(m_ui->TextTourokuButton, &QPushButton::clicked, this,
            guarded(this, &TInputTextForm::TextTourokuButtonClick));
    connect(m_ui->Button1, &QPushButton::clicked, this, guarded(this, &TInputTextForm::Button1Click));
    connect(m_ui->Exit1, &QAction::triggered, this, guarded(this, &TInputTextForm::Exit1Click));
    connect(m_ui->F1, &QAction::triggered, this, guarded(this, &TInputTextForm::F1Click));
    connect(m_ui->Cut1, &QAction::triggered, this, guarded(this, &TInputTextForm::Cut1Click));
    connect(m_ui->Copy1, &QAction::triggered, this, guarded(this, &TInputTextForm::Copy1Click));
    connect(m_ui->Paste1, &QAction::triggered, this, guarded(this, &TInputTextForm::Paste1Click));
    connect(m_ui->Contents1, &QAction::triggered, this, guarded(this, &TInputTextForm::Contents1Click));
    connect(m_ui->SearchforHelpOn1, &QAction::triggered, this,
            guarded(this, &TInputTextForm::SearchforHelpOn1Click));
}

TInputTextForm::~TInputTextForm() = default;

void TInputTextForm::setText(const QString &text)
{
    // Plain on the way in and out, so text that looks like markup stays as typed.
    m_ui->MemoText->setPlainText(text);
}

void TInputTextForm::setDocumentFields(const QString &documentNumberText, const QString &fileText)
{
    m_ui->ID->setText(documentNumberText);
    m_ui->FileName->setText(fileText);
}

void TInputTextForm::TextTourokuButtonClick()
{
    const QString text = m_ui->MemoText->toPlainText();
    // An empty memo skips the store and the message: the stored text stays as it was, yet the
    // window still closes.
    if (!text.isEmpty()) {
        RegistrationQueries::storeText(m_session.mainConnection(), toInteger(m_ui->ID->text()), text);
        // Reloading comes after the store, or the opener would show the old text again.
        if (m_opener)
            m_opener->reloadDocumentRow();
        Desktop::instance().showMessage(this, QStringLiteral("テキストデータを登録しました。"));
    }
    m_ui->MemoText->clear();
    // WA_DeleteOnClose deletes through the event loop, so this object still exists for the call
    // that follows.
    close();
    bringOpenerToFront();
}

void TInputTextForm::bringOpenerToFront()
{
    // Also when the opener was closed with its close box meanwhile.
    if (!m_opener)
        return;
    // A registration window closed by its close box is only hidden, as it does not set
    // WA_DeleteOnClose; show() brings back the same window.
    m_opener->show();
    m_opener->raise();
    m_opener->activateWindow();
}

void TInputTextForm::Button1Click()
{
    // Nothing is stored and nothing is asked: text typed since opening goes with the window.
    close();
}

void TInputTextForm::Exit1Click()
{
    close();
}

void TInputTextForm::F1Click()
{
    WindowFrame::chooseFont(this, m_dialogFont, {m_ui->MemoText});
}

void TInputTextForm::Cut1Click()
{
    WindowFrame::clipboard(this, {m_ui->MemoText}, WindowFrame::Clipboard::Cut);
}

void TInputTextForm::Copy1Click()
{
    WindowFrame::clipboard(this, {m_ui->MemoText}, WindowFrame::Clipboard::Copy);
}

void TInputTextForm::Paste1Click()
{
    WindowFrame::clipboard(this, {m_ui->MemoText}, WindowFrame::Clipboard::Paste);
}

void TInputTextForm::Contents1Click()
{
    Help::showContents(this, Help::sampleHelpFile());
}

void TInputTextForm::SearchforHelpOn1Click()
{
    Help::showIndex(this, Help::sampleHelpFile());
}
