/*
 * Edits the current row of the caller's data source and writes it to the database only when the
 * reserve button is pressed. The fields are bound to the same source as the opener's, so both
 * windows work on one row. Every way of closing ends in done(), which puts the typed text into
 * that row, saved or not. The title is also cleaned when focus leaves it, through an event filter.
 */
#include "notes/TMemoForm.h"
#include "ui_TMemoForm.h"

#include "app/Session.h"
#include "dbwidgets/WindowFrame.h"
#include "desktop/Desktop.h"
#include "desktop/Guard.h"
#include "desktop/Help.h"
#include "notes/NoteDataSource.h"
#include "data/notes/NoteQueries.h"
#include "notes/NoteWindowSupport.h"
#include "store/Conversion.h"
#include "store/Names.h"
#include "dbwidgets/FieldSanitizing.h"

#include <QFocusEvent>

using namespace NoteWindowSupport;

TMemoForm::TMemoForm(Session &session, NoteDataSource *dataSource, QWidget *fontSource, QWidget *parent)
    : QDialog(parent)
    , m_ui(std::make_unique<Ui::TMemoForm>())
    , m_session(session)
    , m_boundControls(new BoundControls(dataSource, this))
    , m_fontSource(fontSource)
    , m_FontDialog1(tahoma(11))
{
    // Creates the widgets that every later line of this constructor uses, so it must stay first.
    m_ui->setupUi(this);
    WindowFrame::placeMenuBar(this, m_ui->MainMenu1, m_ui->ClientArea, WindowFrame::Sizing::Fixed);

    m_boundControls->bindField(m_ui->Inputno, Columns::InputNo);
    m_boundControls->bindField(m_ui->Title, Columns::Title);
    m_boundControls->bindField(m_ui->Memo, Columns::MemoText);

    connect(m_ui->ReserveButton, &QPushButton::clicked, this, guarded(this, &TMemoForm::ReserveButtonClick));
    connect(m_ui->CloseButton, &QPushButton::clicked, this, guarded(this, &TMemoForm::CloseButtonClick));
    connect(m_ui->T1, &QAction::triggered, this, guarded(this, &TMemoForm::T1Click));
    connect(m_ui->C1, &QAction::triggered, this, guarded(this, &TMemoForm::C1Click));
    connect(m_ui->P1, &QAction::triggered, this, guarded(this, &TMemoForm::P1Click));
    connect(m_ui->N2, &QAction::triggered, this, guarded(this, &TMemoForm::N2Click));
    connect(m_ui->N4, &QAction::triggered, this, guarded(this, &TMemoForm::N4Click));
    connect(m_ui->S1, &QAction::triggered, this, guarded(this, &TMemoForm::S1Click));
    // A1 ("バージョン情報(&A)") has no action bound to it.
    m_ui->Title->installEventFilter(this);
    m_ui->Title->setFocus();
}

TMemoForm::~TMemoForm() = default;

bool TMemoForm::eventFilter(QObject *watched, QEvent *event)
{
    // Runs before the title handles the focus change itself, and the event is still passed on
    // below, so the field finishes its own focus-out work.
    if (watched == m_ui->Title && isLeavingField(event))
        runGuarded(this, [this] { TitleExit(); });
    return QDialog::eventFilter(watched, event);
}

void TMemoForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Centred on showing rather than in the constructor, after the base class has handled the
    // event.
    WindowFrame::centreOnScreen(this);
    runGuarded(this, [this] { FormShow(); });
}

void TMemoForm::done(int result)
{
    // What was typed stays in the search window's row, as leaving a bound
    // field would leave it.
    m_boundControls->submit();
    QDialog::done(result);
}

void TMemoForm::FormShow()
{
    // Null once the search window's field is gone; the title and text then keep the fonts they
    // have.
    if (m_fontSource) {
        m_ui->Title->setFont(m_fontSource->font());
        m_ui->Memo->setFont(m_fontSource->font());
    }
}

void TMemoForm::ReserveButtonClick()
{
    // Read from the widgets, not from the row, which receives the typed text only in done().
    const QString title = m_ui->Title->toPlainText();
    const QString memo = m_ui->Memo->toPlainText();
    // The number picks the note to update, and it is taken from the field's text as it stands at
    // this moment.
    const int inputno = toInteger(m_ui->Inputno->text());
    // If this throws, neither the message nor the close is reached, and the window stays open with
    // the text in it.
    NoteQueries::updateNote(m_session.mainConnection(), title, memo, inputno);
    Desktop::instance().showMessage(this, QStringLiteral("データを更新しました"));
    // Closing a visible dialog goes through reject() to done(), so the row in the search window
    // picks up the text just saved.
    close();
}

void TMemoForm::TitleExit() { sanitizeFieldOnExit(m_ui->Title, m_session.mainConnection().codec()); }

void TMemoForm::CloseButtonClick()
{
    // Takes the same road through done(): the typed text reaches the row in memory, but no update
    // is sent to the database.
    close();
}

void TMemoForm::T1Click()
{
    WindowFrame::clipboard(this, {m_ui->Inputno, m_ui->Title, m_ui->Memo}, WindowFrame::Clipboard::Cut);
}

void TMemoForm::C1Click()
{
    WindowFrame::clipboard(this, {m_ui->Inputno, m_ui->Title, m_ui->Memo}, WindowFrame::Clipboard::Copy);
}

void TMemoForm::P1Click()
{
    WindowFrame::clipboard(this, {m_ui->Inputno, m_ui->Title, m_ui->Memo}, WindowFrame::Clipboard::Paste);
}

void TMemoForm::N2Click()
{
    // The same QFont member is handed over at each call, together with the fields the choice is
    // meant for.
    WindowFrame::chooseFont(this, m_FontDialog1, {m_ui->Title, m_ui->Memo});
}

void TMemoForm::N4Click()
{
    Help::showContents(this, Help::applicationHelpFile());
}

void TMemoForm::S1Click()
{
    Help::showIndex(this, Help::applicationHelpFile());
}
