/*
 * Maintains one stored document's keywords, shows its text block and opens its file. Two datasets
 * feed the window: the document row goes through a field binding into the memo, the keyword list
 * through a grid binding into the grid. The number in ParamID is the key that the handlers for
 * inserting keywords, reading the text and opening the file take back from the field, so it must
 * be filled in before they run. Keyword changes go straight to the database, and the list is then
 * closed and reopened to show them.
 */
#include "registration/TRegistrationForm.h"
#include "ui_TRegistrationForm.h"

#include "connection/ClientDataSet.h"
#include "app/Session.h"
#include "dbwidgets/FieldBinding.h"
#include "dbwidgets/GridBinding.h"
#include "dbwidgets/WindowFrame.h"
#include "desktop/Desktop.h"
#include "desktop/Guard.h"
#include "desktop/Help.h"
#include "data/registration/RegistrationQueries.h"
#include "registration/TInputTextForm.h"
#include "registration/TemporaryCopy.h"
#include "store/Conversion.h"
#include "store/StoredFile.h"
#include "dbwidgets/FieldSanitizing.h"

#include <QDate>
#include <QPointer>

#include "preview/DocumentPreview.h"

TRegistrationForm::TRegistrationForm(Session &session, QWidget *owner)
    : QMainWindow(owner)
    , m_session(session)
    , m_ui(std::make_unique<Ui::TRegistrationForm>())
    , m_registeredFile(new ClientDataSet(this))
    , m_keywordList(new ClientDataSet(this))
{
    m_ui->setupUi(this);
    QFont font = this->font();
    font.setPixelSize(12);
    setFont(font);
    WindowFrame::placeMenuBar(this, QSize(941, 458));
    WindowFrame::centreOnWindow(this, m_session.mainWindow());
    WindowFrame::fitLabelBefore(m_ui->Label5, m_ui->ParamID);
    WindowFrame::fitLabelBefore(m_ui->Label1, m_ui->ParamFileName);

    m_registeredFile->setObjectName(QStringLiteral("QRegisteredFile"));
    m_keywordList->setObjectName(QStringLiteral("QKeywordItiran"));
    // The list is prepared once, together with the document row's dataset; openOnDocument passes
    // the document number to the row and not to the list.
    RegistrationQueries::prepareKeywordList(*m_keywordList, *m_registeredFile);

    m_dynamicSource = new FieldBinding(m_registeredFile, this);
    m_dynamicSource->setObjectName(QStringLiteral("DSDynamic"));
    m_dynamicSource->bind(m_ui->DBMemo1, QStringLiteral("TEXT_FILE"));
    m_keywordGrid = new GridBinding(m_ui->DBGrid1, m_keywordList,
                                    {{QStringLiteral("ID"), QStringLiteral("ID")},
                                     {QStringLiteral("KEY_WORD"), QStringLiteral("KEY_WORD")},
                                     {QStringLiteral("KEYWORD_NO"), QStringLiteral("KEYWORD_NO")},
                                     {QStringLiteral("TS"), QStringLiteral("TS")}});
    m_keywordGrid->setObjectName(QStringLiteral("DSKeyword"));
    // Number columns as wide as their titles, the date as wide as a date,
    // the keyword takes the rest: the four side by side without a scroll.
    m_keywordGrid->fitColumnWidths({{}, {}, {}, {0, QStringLiteral("0000/00/00")}}, 1);

    m_dialogFont = QFont(QStringLiteral("Tahoma"));
    m_dialogFont.setPixelSize(16);

    // The filter lets this window see the focus leave these two fields without subclassing them;
    // eventFilter then calls their exit handlers.
    m_ui->KeywordEdit->installEventFilter(this);
    m_ui->ParamFileName->installEventFilter(this);

    connect(m_ui->KRegistrationButton, &QPushButton::clicked, this,
            guarded(this, &TRegistrationForm::KRegistrationButtonClick));
    connect(m_ui->DeleteButton, &QPushButton::clicked, this, guarded(this, &TRegistrationForm::DeleteButtonClick));
    connect(m_ui->ButtonTextFileRegister, &QPushButton::clicked, this,
            guarded(this, &TRegistrationForm::ButtonTextFileRegisterClick));
    connect(m_ui->FileOpenButton2, &QPushButton::clicked, this,
            guarded(this, &TRegistrationForm::FileOpenButton2Click));
    connect(m_ui->EndRegistrationButton, &QPushButton::clicked, this,
            guarded(this, &TRegistrationForm::EndRegistrationButtonClick));
    connect(m_ui->CloseButton, &QPushButton::clicked, this, guarded(this, &TRegistrationForm::CloseButtonClick));
    connect(m_ui->Exit1, &QAction::triggered, this, guarded(this, &TRegistrationForm::Exit1Click));
    connect(m_ui->F1, &QAction::triggered, this, guarded(this, &TRegistrationForm::F1Click));
    connect(m_ui->Cut1, &QAction::triggered, this, guarded(this, &TRegistrationForm::Cut1Click));
    connect(m_ui->Copy1, &QAction::triggered, this, guarded(this, &TRegistrationForm::Copy1Click));
    connect(m_ui->Paste1, &QAction::triggered, this, guarded(this, &TRegistrationForm::Paste1Click));
    connect(m_ui->Contents1, &QAction::triggered, this, guarded(this, &TRegistrationForm::Contents1Click));
    connect(m_ui->SearchforHelpOn1, &QAction::triggered, this,
            guarded(this, &TRegistrationForm::SearchforHelpOn1Click));
    WindowFrame::onF1(this, [this] { FormHelp(); });
}

// This body runs before m_ui and the child widgets are destroyed, so both fields can still be
// reached.
TRegistrationForm::~TRegistrationForm()
{
    // Children lose the focus while they go: no exit handler then.
    m_ui->KeywordEdit->removeEventFilter(this);
    m_ui->ParamFileName->removeEventFilter(this);
}

void TRegistrationForm::setDatasetConnectionParams()
{
    m_session.setDatasetConnectionParams(*m_registeredFile);
    m_session.setDatasetConnectionParams(*m_keywordList);
}

void TRegistrationForm::chooseEndButton(RegistrationMode mode)
{
    // Exactly one of the two end buttons is enabled. Both remove the temporary copy and end the
    // window, but only CloseButton also announces changed keywords.
    const bool afterIntake = mode == RegistrationMode::AfterIntake;
    m_ui->EndRegistrationButton->setEnabled(afterIntake);
    m_ui->CloseButton->setEnabled(!afterIntake);
}

void TRegistrationForm::setDocumentFields(int documentId, const QString &fileText)
{
    m_ui->ParamID->setText(QString::number(documentId));
    m_ui->ParamFileName->setText(fileText);
}

void TRegistrationForm::openOnDocument(int documentId)
{
    // The row is prepared and opened before the list and the preview. An error thrown by one step
    // leaves the later ones undone, so a row that fails to open means no keywords and no preview
    // either.
    RegistrationQueries::prepareDocumentRow(*m_registeredFile, documentId);
    m_registeredFile->open();
    reopenKeywordList();
    m_ui->PreviewPanel->showDocument(m_session.mainConnection().params(), documentId);
}

void TRegistrationForm::focusKeywordField()
{
    // A field in an inactive window gets no typing, so the window is activated before the focus is
    // set.
    activateWindow();
    m_ui->KeywordEdit->setFocus(Qt::OtherFocusReason);
}

void TRegistrationForm::reloadDocumentRow()
{
    // Opens the row again as openOnDocument prepared it, so that must have run before. The keyword
    // list is left alone.
    m_registeredFile->close();
    m_registeredFile->open();
}

// The field is the only place where the window keeps its number: setDocumentFields writes 42 as
// "42", and this turns it back into a number on each call.
int TRegistrationForm::documentNumber() const
{
    return toInteger(m_ui->ParamID->text());
}

void TRegistrationForm::reopenKeywordList()
{
    // Closing first makes open() fetch the rows anew, which is how an insert or a delete becomes
    // visible in the grid.
    m_keywordList->close();
    m_keywordList->open();
}

bool TRegistrationForm::eventFilter(QObject *watched, QEvent *event)
{
    // Qt also sends FocusOut when the whole window loses activation, so switching to another
    // window sanitizes the field as well.
    if (event->type() == QEvent::FocusOut) {
        if (watched == m_ui->KeywordEdit)
            runGuarded(this, [this] { KeywordEditExit(); });
        else if (watched == m_ui->ParamFileName)
            runGuarded(this, [this] { ParamFileNameExit(); });
    }
    // The event is passed on in every case; the filter watches and does not swallow it.
    return QMainWindow::eventFilter(watched, event);
}

void TRegistrationForm::KRegistrationButtonClick()
{
    // Leaving the field sanitizes it; a press that did not take the focus
    // (a shortcut) must not store what leaving would have replaced.
    sanitizeFieldOnExit(m_ui->KeywordEdit, m_session.mainConnection().codec());
    const QString keyword = m_ui->KeywordEdit->text();
    // An empty field ends the press without a message and without touching the database.
    if (keyword.isEmpty())
        return;
    RegistrationQueries::insertKeyword(m_session.mainConnection(), documentNumber(), keyword,
                                       m_session.userName(), QDate::currentDate());
    // Cleared only after the insert has returned: if it throws, the keyword is still in the field
    // for another try.
    m_ui->KeywordEdit->clear();
    reopenKeywordList();
}

void TRegistrationForm::DeleteButtonClick()
{
    // The keyword is found by the number in the list's current row, not by its text or the
    // document. It is read before the list is reopened, and no confirmation is asked here.
    const int keywordNo = toInteger(m_keywordList->fieldValue(QStringLiteral("KEYWORD_NO")).toString());
    RegistrationQueries::deleteKeyword(m_session.mainConnection(), keywordNo);
    reopenKeywordList();
    // A deletion is announced at once. An insert is not: it is covered by the notification
    // CloseButtonClick sends at the end.
    m_session.notifyKeywordsChanged();
}

void TRegistrationForm::KeywordEditExit()
{
    sanitizeFieldOnExit(m_ui->KeywordEdit, m_session.mainConnection().codec());
}

void TRegistrationForm::ParamFileNameExit()
{
    sanitizeFieldOnExit(m_ui->ParamFileName, m_session.mainConnection().codec());
}

void TRegistrationForm::ButtonTextFileRegisterClick()
{
    // What the memo shows decides, typed text included; the editor's text
    // always comes from the database.
    QString text;
    // With an empty memo the query is skipped and the editor starts blank.
    if (!m_ui->DBMemo1->toPlainText().isEmpty())
        text = RegistrationQueries::storedText(m_session.mainConnection(), documentNumber());
    // No pointer is kept: the editor deletes itself when closed, or goes with this window as its
    // child.
    auto *editor = new TInputTextForm(m_session, this);
    editor->setText(text);
    editor->setDocumentFields(m_ui->ParamID->text(), m_ui->ParamFileName->text());
    WindowFrame::showInFront(editor);
}

void TRegistrationForm::FileOpenButton2Click()
{
    // Remembered once the desktop answers that it opened the copy.
    QPointer<TRegistrationForm> self(this);
    // The first function runs before openWithDesktop returns, so it can use this directly. The
    // second may run after the window has been deleted and therefore goes through self.
    TemporaryCopy::openWithDesktop(
        this, [this] { return StoredFile(m_session.mainConnection(), documentNumber()); },
        [self](const QString &path) {
            if (self)
                self->m_temporaryCopyPath = path;
        });
}

void TRegistrationForm::endRegistration()
{
    // The copy goes first, while its path is known; an empty path is ignored by remove().
    TemporaryCopy::remove(m_temporaryCopyPath);
    m_temporaryCopyPath.clear();
    close();
    // close() alone would only hide this window. Deletion waits for the event loop, so the button
    // handler that called this can finish, and CloseButtonClick still uses m_session afterwards.
    deleteLater();
}

void TRegistrationForm::EndRegistrationButtonClick()
{
    endRegistration();
}

void TRegistrationForm::CloseButtonClick()
{
    endRegistration();
    m_session.notifyKeywordsChanged();
}

void TRegistrationForm::Exit1Click()
{
    // Unlike the end buttons this only hides the window: the object stays, and an open text editor
    // can show it again through bringOpenerToFront.
    close();
}

void TRegistrationForm::F1Click()
{
    WindowFrame::chooseFont(this, m_dialogFont,
                            {m_ui->ParamID, m_ui->ParamFileName, m_ui->DBMemo1, m_ui->KeywordEdit, m_ui->DBGrid1});
}

QList<QWidget *> TRegistrationForm::clipboardFields() const
{
    // Cut, copy and paste share this list; the number and file name fields are not in it.
    return {m_ui->DBMemo1, m_ui->KeywordEdit};
}

void TRegistrationForm::Cut1Click()
{
    WindowFrame::clipboard(this, clipboardFields(), WindowFrame::Clipboard::Cut);
}

void TRegistrationForm::Copy1Click()
{
    WindowFrame::clipboard(this, clipboardFields(), WindowFrame::Clipboard::Copy);
}

void TRegistrationForm::Paste1Click()
{
    WindowFrame::clipboard(this, clipboardFields(), WindowFrame::Clipboard::Paste);
}

void TRegistrationForm::Contents1Click()
{
    Help::showContents(this, Help::applicationHelpFile());
}

void TRegistrationForm::SearchforHelpOn1Click()
{
    Help::showIndex(this, Help::applicationHelpFile());
}

void TRegistrationForm::FormHelp()
{
    // The F1 key arrives here through onF1, while the menu action named F1 opens the font dialog
    // in F1Click.
    Help::showContents(this, Help::applicationHelpFile());
}
