/*
 * Takes a title and a text and stores them as a new note under the session's user name. The fields
 * are bound to no dataset: a press of the insert button checks them, sends them to the database
 * and empties them, leaving the window open for the next note. Leaving the title field cleans its
 * content against the connection's codec, by way of an event filter set up in the constructor.
 * Closing stores nothing, so text not yet inserted is dropped with the window.
 */
#include "notes/TMemoRegistrationForm.h"
#include "ui_TMemoRegistrationForm.h"

#include "app/Session.h"
#include "dbwidgets/WindowFrame.h"
#include "desktop/Desktop.h"
#include "desktop/Guard.h"
#include "desktop/Help.h"
#include "data/notes/NoteQueries.h"
#include "notes/NoteWindowSupport.h"
#include "dbwidgets/FieldSanitizing.h"

#include <QFocusEvent>

using namespace NoteWindowSupport;

TMemoRegistrationForm::TMemoRegistrationForm(Session &session, QWidget *parent)
    : QDialog(parent)
    , m_ui(std::make_unique<Ui::TMemoRegistrationForm>())
    , m_session(session)
    , m_FontDialog1(tahoma(16))
{
    // Must run first, as the menu, fonts, connections and filter below all need the widgets it
    // creates.
    m_ui->setupUi(this);
    WindowFrame::placeMenuBar(this, m_ui->MainMenu1, m_ui->ClientArea, WindowFrame::Sizing::Fixed);
    // The casts give the braced list a single element type; without them the mix of label and
    // editor pointers would not compile.
    for (QWidget *w : {static_cast<QWidget *>(m_ui->Label1), static_cast<QWidget *>(m_ui->Label2),
                       static_cast<QWidget *>(m_ui->Title), static_cast<QWidget *>(m_ui->Memo)})
        w->setFont(tahoma(13));

    connect(m_ui->InsertButton, &QPushButton::clicked, this, guarded(this, &TMemoRegistrationForm::InsertButtonClick));
    connect(m_ui->CloseButton, &QPushButton::clicked, this, guarded(this, &TMemoRegistrationForm::CloseButtonClick));
    connect(m_ui->T1, &QAction::triggered, this, guarded(this, &TMemoRegistrationForm::T1Click));
    connect(m_ui->C1, &QAction::triggered, this, guarded(this, &TMemoRegistrationForm::C1Click));
    connect(m_ui->P1, &QAction::triggered, this, guarded(this, &TMemoRegistrationForm::P1Click));
    connect(m_ui->N2, &QAction::triggered, this, guarded(this, &TMemoRegistrationForm::N2Click));
    connect(m_ui->Contents1, &QAction::triggered, this, guarded(this, &TMemoRegistrationForm::Contents1Click));
    connect(m_ui->SearchforHelpOn1, &QAction::triggered, this,
            guarded(this, &TMemoRegistrationForm::SearchforHelpOn1Click));
    // The title's focus-out events reach eventFilter() only through this registration; without it
    // TitleExit() would not run.
    m_ui->Title->installEventFilter(this);
    m_ui->Title->setFocus();
}

TMemoRegistrationForm::~TMemoRegistrationForm() = default;

bool TMemoRegistrationForm::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_ui->Title && isLeavingField(event))
        runGuarded(this, [this] { TitleExit(); });
    // The event is not swallowed after the cleaning, so the title still does its own focus-out
    // handling.
    return QDialog::eventFilter(watched, event);
}

void TMemoRegistrationForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    WindowFrame::centreOnScreen(this);
}

void TMemoRegistrationForm::InsertButtonClick()
{
    // Only a wholly empty title is refused; a single space counts as text here. The title is
    // checked first, so with both fields empty only its message appears.
    if (m_ui->Title->text().isEmpty()) {
        Desktop::instance().showMessage(this, QStringLiteral("タイトルを入力してください"));
        return;
    }
    if (m_ui->Memo->toPlainText().isEmpty()) {
        Desktop::instance().showMessage(this, QStringLiteral("記事を入力してください"));
        return;
    }
    // The fields are cleared only after this returns. If it throws, the lines below are skipped
    // and the typed note stays in the window for another try.
    NoteQueries::insertNote(m_session.mainConnection(), m_ui->Title->text(), m_ui->Memo->toPlainText(),
                            m_session.userName());
    Desktop::instance().showMessage(this, QStringLiteral("１件追加しました"));
    // Both fields start empty again, so a second press straight away stops at the title check
    // instead of storing the note twice.
    m_ui->Title->clear();
    m_ui->Memo->clear();
}

void TMemoRegistrationForm::TitleExit() { sanitizeFieldOnExit(m_ui->Title, m_session.mainConnection().codec()); }

void TMemoRegistrationForm::CloseButtonClick()
{
    close();
}

void TMemoRegistrationForm::T1Click()
{
    WindowFrame::clipboard(this, {m_ui->Title, m_ui->Memo}, WindowFrame::Clipboard::Cut);
}

void TMemoRegistrationForm::C1Click()
{
    WindowFrame::clipboard(this, {m_ui->Title, m_ui->Memo}, WindowFrame::Clipboard::Copy);
}

void TMemoRegistrationForm::P1Click()
{
    WindowFrame::clipboard(this, {m_ui->Title, m_ui->Memo}, WindowFrame::Clipboard::Paste);
}

void TMemoRegistrationForm::N2Click()
{
    WindowFrame::chooseFont(this, m_FontDialog1, {m_ui->Title, m_ui->Memo});
}

void TMemoRegistrationForm::Contents1Click()
{
    Help::showContents(this, Help::applicationHelpFile());
}

void TMemoRegistrationForm::SearchforHelpOn1Click()
{
    Help::showIndex(this, Help::applicationHelpFile());
}
