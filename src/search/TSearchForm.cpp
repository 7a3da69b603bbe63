/*
 * Drives the document search window, where keyword, attribute, number and content searches all
 * fill one dataset, m_dynamic. The result grid, the bound fields, the navigator and the preview
 * follow its current row, and m_showKeyWords lists that row's keywords through a master link.
 * After a search, resultCheck() switches the buttons that act on a document, and these take its
 * number from the bound ID field. Windows are to be made with create(), which gives the datasets
 * their connection before a search can open them.
 */
#include "search/TSearchForm.h"

#include "ui_TSearchForm.h"

#include "connection/ClientDataSet.h"
#include "app/Session.h"
#include "dbwidgets/EmptyGridText.h"
#include "dbwidgets/FieldBinding.h"
#include "dbwidgets/GridBinding.h"
#include "dbwidgets/TitleColourHeader.h"
#include "dbwidgets/TypedKeys.h"
#include "dbwidgets/WindowFrame.h"
#include "desktop/BusyCursor.h"
#include "desktop/FileWork.h"
#include "desktop/Desktop.h"
#include "desktop/Guard.h"
#include "desktop/Help.h"
#include "registration/RegistrationWindows.h"
#include "registration/TemporaryCopy.h"
#include "preview/DocumentPreview.h"
#include "search/ContentSearchPage.h"
#include "data/search/SearchQueries.h"
#include "store/Conversion.h"
#include "store/DateFormat.h"
#include "store/StoredFile.h"

#include <QKeyEvent>

#include <optional>

using namespace SearchQueries;

namespace {

const QString kNothingFound = QStringLiteral("該当するデータがありません");

void keepDigitsAndBackspace(QChar &Key)
{
    // Character 8 is the backspace, let through so that typing can be corrected; any other
    // character that is not 0 to 9 is replaced by the null character.
    if (Key != QChar(8) && !(Key >= QLatin1Char('0') && Key <= QLatin1Char('9')))
        Key = QChar(0);
}

} // namespace

TSearchForm::TSearchForm(Session &session, QWidget *owner)
    : QDialog(owner)
    , m_ui(std::make_unique<Ui::TSearchForm>())
    , m_session(session)
    , m_dynamic(new ClientDataSet(this))
    , m_showKeyWords(new ClientDataSet(this))
    , m_fields(nullptr)
    , m_dialogFont(QStringLiteral("Tahoma"))
{
    m_dialogFont.setPixelSize(16);
    m_ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint
                   | Qt::WindowContextHelpButtonHint);
    WindowFrame::placeMenuBar(this, m_ui->MainMenu1);
    FormCreate();

    m_dynamic->setObjectName(QStringLiteral("QDynamic"));
    // ContentSearchPage swaps this for its rank column while it opens a result, then sets it back
    // to ID.
    m_dynamic->setIndexFieldName(QStringLiteral("ID"));
    m_showKeyWords->setObjectName(QStringLiteral("QShowKeyWords"));
    m_showKeyWords->setCommandText(keywordListText());
    // Ties the keyword list to the ID of the current result row, so moving through the grid
    // changes the keywords shown.
    m_showKeyWords->setMaster(m_dynamic, QStringLiteral("ID"), QStringLiteral("ID"));

    m_ui->GridResult->setHorizontalHeader(
        new TitleColourHeader(QStringLiteral("登録日"), QColor(192, 192, 192), m_ui->GridResult));
    m_resultGrid = new GridBinding(m_ui->GridResult, m_dynamic,
                                   {{QStringLiteral("ID"), QStringLiteral("ID")},
                                    {QStringLiteral("FILE_NAME"), QStringLiteral("ファイル名")},
                                    {QStringLiteral("REGISTERED_DATE"), QStringLiteral("登録日")},
                                    {QStringLiteral("USER_NAME"), QStringLiteral("ユーザー名")}});
    m_resultGrid->showTitlesWhileClosed();
    // 36, 180, 80 and 65 pixels, unless a title needs more on this
    // platform's font ("ユーザー名" does): the file name gives that up.
    m_resultGrid->fitColumnWidths({{36}, {180}, {80}, {65}}, 1);
    auto *keywordGrid = new GridBinding(m_ui->DBKeyWordGrid, m_showKeyWords,
                                        {{QStringLiteral("KEY_WORD"), QStringLiteral("キーワード")},
                                         {QStringLiteral("ID"), QStringLiteral("ID")}});
    keywordGrid->fitColumnWidths({{145}, {}}, 1);
    showWhenEmpty(m_ui->DBKeyWordGrid, QStringLiteral("選んだ文書のキーワードがここに表示されます"));

    // These widgets show the current row's values. The ID field is more than display:
    // currentDocumentId() reads the number from it.
    m_fields = new FieldBinding(m_dynamic, this);
    m_fields->bind(m_ui->ID, QStringLiteral("ID"));
    m_fields->bind(m_ui->DBFILE_NAME, QStringLiteral("FILE_NAME"));
    m_fields->bind(m_ui->DBTextMemo, QStringLiteral("TEXT_FILE"));
    m_ui->DBNavigator1->setDataSet(m_dynamic);

    // Number fields take no input method; their typed characters are filtered.
    for (QLineEdit *field : {m_ui->EditFileNumberFirst, m_ui->EditFileNumberEnd}) {
        field->setAttribute(Qt::WA_InputMethodEnabled, false);
        field->setInputMethodHints(Qt::ImhDigitsOnly);
    }
    filterTypedKeys(m_ui->EditFileNumberFirst, [this](QChar &Key) { EditFileNumberFirstKeyPress(Key); });
    filterTypedKeys(m_ui->EditFileNumberEnd, [this](QChar &Key) { EditFileNumberEndKeyPress(Key); });
    for (QDateEdit *picker : {m_ui->DateTimePickerFrom, m_ui->DateTimePickerTill})
        picker->setAttribute(Qt::WA_InputMethodEnabled, false);
    WindowFrame::clipboardKeysToMenu(this);

    connect(m_ui->SearchByKeyWordButton, &QPushButton::clicked, this, guarded(this, &TSearchForm::SearchByKeyWordButtonClick));
    connect(m_ui->SearchByZokuseiButton, &QPushButton::clicked, this, guarded(this, &TSearchForm::SearchByZokuseiButtonClick));
    connect(m_ui->SearchByIDButton, &QPushButton::clicked, this, guarded(this, &TSearchForm::SearchByIDButtonClick));
    connect(m_ui->KeyWordClearButton, &QPushButton::clicked, this, guarded(this, &TSearchForm::KeyWordClearButtonClick));
    connect(m_ui->ZokuseiClearButton, &QPushButton::clicked, this, guarded(this, &TSearchForm::ZokuseiClearButtonClick));
    connect(m_ui->IDClearButton, &QPushButton::clicked, this, guarded(this, &TSearchForm::IDClearButtonClick));
    connect(m_ui->RestoreButton, &QPushButton::clicked, this, guarded(this, &TSearchForm::RestoreButtonClick));
    connect(m_ui->FileOpenButton, &QPushButton::clicked, this, guarded(this, &TSearchForm::FileOpenButtonClick));
    connect(m_ui->NaiyouHensyuuButton, &QPushButton::clicked, this, guarded(this, &TSearchForm::NaiyouHensyuuButtonClick));
    connect(m_ui->CloseButton, &QPushButton::clicked, this, guarded(this, &TSearchForm::CloseButtonClick));
    connect(m_ui->Exit1, &QAction::triggered, this, guarded(this, &TSearchForm::Exit1Click));
    connect(m_ui->Cut1, &QAction::triggered, this, guarded(this, &TSearchForm::Cut1Click));
    connect(m_ui->Copy1, &QAction::triggered, this, guarded(this, &TSearchForm::Copy1Click));
    connect(m_ui->Paste1, &QAction::triggered, this, guarded(this, &TSearchForm::Paste1Click));
    connect(m_ui->F1, &QAction::triggered, this, guarded(this, &TSearchForm::F1Click));
    connect(m_ui->Contents1, &QAction::triggered, this, guarded(this, &TSearchForm::Contents1Click));
    connect(m_ui->SearchforHelpOn1, &QAction::triggered, this, guarded(this, &TSearchForm::SearchforHelpOn1Click));
    WindowFrame::onF1(this, [this] { FormHelp(); });
    // Keywords can be changed elsewhere while this window is open; the list is then read again for
    // the current row.
    connect(&m_session, &Session::documentKeywordsChanged, this, guarded(this, &TSearchForm::reopenKeywordList));
    // The preview follows the current row, off this thread.
    m_ui->PreviewPanel->follow(*m_dynamic, m_session.mainConnection());
    // The page works on the same dataset as the other searches, so its hits appear in the same
    // grid and replace what was there.
    m_ui->ContentPage->attach(m_session, *m_dynamic);
    // Opened at the page of the match the snippets show first.
    connect(m_ui->ContentPage, &ContentSearchPage::matchShown, m_ui->PreviewPanel,
            [preview = m_ui->PreviewPanel](int id, int page) { preview->showPageOf(id, page - 1); });
    // The content page opens the result itself; what remains is the part it cannot reach: the
    // grid, which a rejected keyword search disables, the keyword list and the buttons.
    connect(m_ui->ContentPage, &ContentSearchPage::searched, this, [this] {
        m_ui->GridResult->setEnabled(true);
        reopenKeywordList();
        resultCheck();
    });

    m_session.setSearchForm(this);
}

TSearchForm::~TSearchForm() = default;

std::unique_ptr<TSearchForm> TSearchForm::create(Session &session, QWidget *owner)
{
    // The constructor only builds and connects the window. The datasets get their connection
    // parameters here, so a form made without create() has none.
    auto form = std::make_unique<TSearchForm>(session, owner);
    session.setDatasetConnectionParams(form->QDynamic());
    session.setDatasetConnectionParams(form->QShowKeyWords());
    // There is no result yet; resultCheck() enables the three buttons once a search has found
    // something.
    form->m_ui->RestoreButton->setEnabled(false);
    form->m_ui->FileOpenButton->setEnabled(false);
    form->m_ui->NaiyouHensyuuButton->setEnabled(false);
    WindowFrame::centreOnScreen(form.get());
    form->m_ui->EditKeyWord1->setFocus();
    return form;
}

void TSearchForm::FormCreate()
{
    // Called before shortFormat() is read below, so the date fields get the year-month-day form.
    DateFormat::useYearMonthDay();
    for (QDateEdit *picker : {m_ui->DateTimePickerFrom, m_ui->DateTimePickerTill})
        picker->setDisplayFormat(DateFormat::shortFormat());
}

// ---- searches -------------------------------------------------------------

void TSearchForm::SearchByKeyWordButtonClick()
{
    m_session.mainConnection().open();
    const QString keyword1 = m_ui->EditKeyWord1->text();
    const QString keyword2 = m_ui->EditKeyWord2->text();
    const QString keyword3 = m_ui->EditKeyWord3->text();
    // The keywords are checked before anything is searched. Any verdict other than Accepted and
    // MissingFirst gets the message asking for the second keyword.
    const KeywordCheck check = checkKeywords(keyword1, keyword2, keyword3);
    if (check != KeywordCheck::Accepted) {
        // A rejected search closes the keyword list and disables the grid, but m_dynamic keeps the
        // rows it had.
        m_ui->RestoreButton->setEnabled(false);
        m_showKeyWords->close();
        m_ui->GridResult->setEnabled(false);
        Desktop::instance().showMessage(this, check == KeywordCheck::MissingFirst
                                                  ? QStringLiteral("キーワード１に入力してください")
                                                  : QStringLiteral("キーワード２に入力してください"));
        return;
    }
    m_ui->GridResult->setEnabled(true);
    // Spans both the keyword list and the result being opened. Here the list is reopened before
    // the search, in the attribute and number searches after it; in all three finish() comes
    // before resultCheck(), which may stop at a message.
    ClientDataSet::DetailReads keywordList(*m_dynamic);
    reopenKeywordList();
    const KeywordMode mode = m_ui->RadioGroup1And->isChecked() ? KeywordMode::And : KeywordMode::Or;
    openSearch(*m_dynamic, keywordSearch(m_dynamic->connection(), keyword1, keyword2, keyword3, mode));
    keywordList.finish();
    resultCheck();
}

void TSearchForm::SearchByZokuseiButtonClick()
{
    // Unlike the keyword search, nothing is checked here: empty fields and the two dates go to
    // attributeSearch() as they stand.
    const QString fileName = m_ui->FileNameEdit->text();
    const QString user = m_ui->UserEdit->text();
    // The old result is closed before the new statement is built, so its rows are gone even if the
    // search then fails.
    m_dynamic->close();
    m_showKeyWords->close();
    ClientDataSet::DetailReads keywordList(*m_dynamic);
    openSearch(*m_dynamic, attributeSearch(m_dynamic->connection(), fileName, user, m_ui->DateTimePickerFrom->date(),
                                           m_ui->DateTimePickerTill->date()));
    reopenKeywordList();
    keywordList.finish();
    resultCheck();
}

void TSearchForm::SearchByIDButtonClick()
{
    // Returns before the datasets are touched, so an earlier result stays on show.
    if (m_ui->EditFileNumberFirst->text().isEmpty()) {
        Desktop::instance().showMessage(this, QStringLiteral("文書番号自が空欄です"));
        return;
    }
    if (m_ui->EditFileNumberEnd->text().isEmpty())
        m_ui->EditFileNumberEnd->setText(m_ui->EditFileNumberFirst->text());
    // The range is written back to the fields, so they show the numbers that were really searched.
    // A first number of 12 with an empty end has already become 12 and 12 above.
    const NumberRange range = numberRange(m_ui->EditFileNumberFirst->text(), m_ui->EditFileNumberEnd->text());
    m_ui->EditFileNumberFirst->setText(range.firstText);
    m_ui->EditFileNumberEnd->setText(range.lastText);
    ClientDataSet::DetailReads keywordList(*m_dynamic);
    openSearch(*m_dynamic, numberSearch(range.first, range.last));
    reopenKeywordList();
    keywordList.finish();
    resultCheck();
}

void TSearchForm::resultCheck()
{
    if (m_dynamic->isEmpty()) {
        // The buttons are switched before the message, so they are already disabled while it waits
        // for an answer.
        setResultButtonsEnabled(false);
        Desktop::instance().showMessage(this, kNothingFound);
    } else {
        setResultButtonsEnabled(true);
    }
}

void TSearchForm::setResultButtonsEnabled(bool enabled)
{
    m_ui->RestoreButton->setEnabled(enabled);
    m_ui->NaiyouHensyuuButton->setEnabled(enabled);
    m_ui->FileOpenButton->setEnabled(enabled);
}

void TSearchForm::reopenKeywordList()
{
    // Closed first so that the rows are read anew from the database for the current document.
    m_showKeyWords->close();
    m_showKeyWords->open();
}

// ---- clears and the number fields -----------------------------------------

void TSearchForm::KeyWordClearButtonClick()
{
    // Clearing drops the result too, not just the fields. The closed signal of m_dynamic also
    // empties the content page's snippets.
    m_dynamic->close();
    m_showKeyWords->close();
    m_ui->EditKeyWord1->clear();
    m_ui->EditKeyWord2->clear();
    m_ui->EditKeyWord3->clear();
    m_ui->DBTextMemo->clear();
    setResultButtonsEnabled(false);
}

void TSearchForm::ZokuseiClearButtonClick()
{
    // The two dates keep their values; just the file name and user fields are emptied.
    m_dynamic->close();
    m_showKeyWords->close();
    m_ui->FileNameEdit->clear();
    m_ui->UserEdit->clear();
    setResultButtonsEnabled(false);
}

void TSearchForm::IDClearButtonClick()
{
    m_dynamic->close();
    m_showKeyWords->close();
    m_ui->EditFileNumberFirst->clear();
    m_ui->EditFileNumberEnd->clear();
    // This clear also empties the keyword fields of the other search, which the attribute clear
    // does not.
    m_ui->EditKeyWord1->clear();
    m_ui->EditKeyWord2->clear();
    m_ui->EditKeyWord3->clear();
    setResultButtonsEnabled(false);
}

void TSearchForm::EditFileNumberFirstKeyPress(QChar &Key)
{
    keepDigitsAndBackspace(Key);
}

void TSearchForm::EditFileNumberEndKeyPress(QChar &Key)
{
    keepDigitsAndBackspace(Key);
}

void TSearchForm::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    // The menu bar and the button strip span the window; the preview takes
    // what the fixed fields leave.
    m_ui->MainMenu1->resize(width(), m_ui->MainMenu1->height());
    m_ui->Panel1->resize(width(), m_ui->Panel1->height());
    QWidget *preview = m_ui->PreviewPanel;
    // The 8 pixels are the margin to the window's edge and 120 the least size. With the preview at
    // x = 600, a width of 1000 gives 392, while a width of 700 would give 92 and is raised to 120.
    preview->resize(std::max(120, width() - preview->x() - 8), std::max(120, height() - preview->y() - 8));
}

void TSearchForm::keyPressEvent(QKeyEvent *event)
{
    // The window closes by its commands and its title bar only.
    if (event->key() == Qt::Key_Escape) {
        // QDialog would take Escape as reject() and close the window; accepting the key here ends
        // it without effect.
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

// ---- retrieval ------------------------------------------------------------

int TSearchForm::currentDocumentId() const
{
    // Taken from the bound field, so it is the document of the row that is current at the time of
    // the call. Callers that go on to open dialogs keep the number in a local variable.
    return toInteger(m_ui->ID->text());
}

void TSearchForm::RestoreButtonClick()
{
    const int id = currentDocumentId();
    // optional lets the document be read inside the block, under the busy cursor, and still be
    // used after it. The cursor is back to normal before the file dialog opens.
    std::optional<StoredFile> stored;
    {
        BusyCursor busy;
        stored.emplace(m_session.mainConnection(), id);
    }
    // A document without stored bytes has nothing to restore, so no file name is asked for.
    if (!stored->hasBytes())
        return;
    const QString proposal = proposedFileName(stored->fileName());
    // The file chosen here is the user's answer; it is replaced atomically.
    const QString path =
        Desktop::instance().getSaveFileName(this, QString(), proposal, QString(), Desktop::Overwrite::Replace);
    // An empty path means the dialog was cancelled.
    if (path.isEmpty())
        return;
    {
        // The progress display lives in this block, so it has ended before the message of success
        // appears. The stored size gives it the total to measure against.
        FileWork work(this, QStringLiteral("「%1」を復元しています").arg(proposal), stored->size());
        if (!stored->writeTo(path, ReplacingFile::Links::Follow, work.report()))
            return; // cancelled: an earlier file of that name stays as it was
    }
    Desktop::instance().showMessage(this, QStringLiteral("ファイルを復元しました。復元場所で確認してください"));
}

void TSearchForm::FileOpenButtonClick()
{
    const int id = currentDocumentId();
    // The number is captured by value and the document is read when the lambda is called, so a
    // later change of row does not switch the document.
    TemporaryCopy::openWithDesktop(this, [this, id] { return StoredFile(m_session.mainConnection(), id); });
}

void TSearchForm::NaiyouHensyuuButtonClick()
{
    // Without a current document there is nothing to edit.
    if (m_ui->DBFILE_NAME->text().isEmpty() || m_ui->ID->text().isEmpty())
        return;
    const int id = currentDocumentId();
    // This window is passed as the owner, and the registration window opens in the mode for
    // documents reached from a search.
    openRegistrationWindow(m_session, this, id, RegistrationMode::FromSearch, m_ui->DBFILE_NAME->text());
}

void TSearchForm::CloseButtonClick()
{
    // Closing the datasets and emptying the fields comes before close(). Exit1Click() goes
    // straight to close() and leaves the datasets to be freed with the form that owns them.
    m_dynamic->close();
    m_showKeyWords->close();
    m_ui->EditKeyWord1->clear();
    m_ui->EditKeyWord2->clear();
    m_ui->EditKeyWord3->clear();
    m_ui->RestoreButton->setEnabled(false);
    m_ui->FileOpenButton->setEnabled(false);
    close();
}

void TSearchForm::Exit1Click()
{
    close();
}

// ---- menus ----------------------------------------------------------------

QList<QWidget *> TSearchForm::clipboardFields(WindowFrame::Clipboard command) const
{
    // The fields that display the current document, such as its ID and text, are not in this list.
    // The content page's query field is reached through queryField(), as its widgets are private
    // to that page.
    QList<QWidget *> fields = {m_ui->EditKeyWord1, m_ui->EditKeyWord2, m_ui->EditKeyWord3,
                               m_ui->FileNameEdit, m_ui->UserEdit, m_ui->ContentPage->queryField()};
    // Pasting could put other characters than digits in the number fields.
    if (command != WindowFrame::Clipboard::Paste)
        fields << m_ui->EditFileNumberFirst << m_ui->EditFileNumberEnd;
    return fields;
}

void TSearchForm::Cut1Click()
{
    WindowFrame::clipboard(this, clipboardFields(WindowFrame::Clipboard::Cut), WindowFrame::Clipboard::Cut);
}

void TSearchForm::Copy1Click()
{
    WindowFrame::clipboard(this, clipboardFields(WindowFrame::Clipboard::Copy), WindowFrame::Clipboard::Copy);
}

void TSearchForm::Paste1Click()
{
    WindowFrame::clipboard(this, clipboardFields(WindowFrame::Clipboard::Paste), WindowFrame::Clipboard::Paste);
}

void TSearchForm::F1Click()
{
    // The listed widgets are the ones handed over for the chosen font; buttons, the preview and
    // the content page are not among them. m_dialogFont starts at 16 pixels and the constructor
    // applies it to no widget.
    WindowFrame::chooseFont(this, m_dialogFont,
                            {m_ui->EditKeyWord1, m_ui->EditKeyWord2, m_ui->EditKeyWord3, m_ui->FileNameEdit,
                             m_ui->UserEdit, m_ui->DateTimePickerFrom, m_ui->DateTimePickerTill,
                             m_ui->EditFileNumberFirst, m_ui->EditFileNumberEnd, m_ui->ID, m_ui->DBFILE_NAME,
                             m_ui->DBTextMemo, m_ui->GridResult, m_ui->DBKeyWordGrid});
}

// The help page of the search on the page in front, shown with the contents.
QString TSearchForm::helpTopic() const
{
    // Compares the front tab with the known pages. Anything that matches none of the three, the
    // keyword page included, gets the keyword topic, so a new tab needs its own case here.
    const QWidget *page = m_ui->PageControl1->currentWidget();
    if (page == m_ui->ContentPage)
        return QStringLiteral("search_content.html");
    if (page == m_ui->TabSheet1)
        return QStringLiteral("search_attributes.html");
    if (page == m_ui->TabSheet3)
        return QStringLiteral("search_number.html");
    return QStringLiteral("search_keyword.html");
}

void TSearchForm::Contents1Click() { Help::showTopic(this, Help::applicationHelpFile(), helpTopic()); }

void TSearchForm::SearchforHelpOn1Click()
{
    // Opens the index of the help, not the topic of the page in front as Contents1Click() and F1
    // do.
    Help::showIndex(this, Help::applicationHelpFile());
}

void TSearchForm::FormHelp() { Help::showTopic(this, Help::applicationHelpFile(), helpTopic()); }
