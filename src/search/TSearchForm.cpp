#include "search/TSearchForm.h"

#include "ui_TSearchForm.h"

#include "connection/ClientDataSet.h"
#include "app/Session.h"
#include "dbwidgets/FieldBinding.h"
#include "dbwidgets/GridBinding.h"
#include "desktop/BusyCursor.h"
#include "desktop/FileWork.h"
#include "desktop/WindowPlace.h"
#include "desktop/Desktop.h"
#include "desktop/Guard.h"
#include "desktop/Help.h"
#include "registration/RegistrationWindows.h"
#include "registration/TemporaryCopy.h"
#include "preview/DocumentPreview.h"
#include "search/ContentSearchPage.h"
#include "search/SearchQueries.h"
#include "store/Conversion.h"
#include "store/DateFormat.h"
#include "store/StoredFile.h"

#include <QGuiApplication>
#include <QHeaderView>
#include <QStyle>
#include <QKeyEvent>
#include <QMenuBar>
#include <QScreen>
#include <QShortcut>
#include <QStyleOptionHeader>

#include <optional>

using namespace SearchQueries;

namespace {

// A grid header that gives one column's title cell its own colour.
class TitleColourHeader : public QHeaderView
{
public:
    TitleColourHeader(QString title, QColor colour, QWidget *parent)
        : QHeaderView(Qt::Horizontal, parent)
        , m_title(std::move(title))
        , m_colour(colour)
    {
        setSectionsClickable(true);
        setHighlightSections(true);
    }

protected:
    void initStyleOptionForIndex(QStyleOptionHeader *option, int logicalIndex) const override
    {
        QHeaderView::initStyleOptionForIndex(option, logicalIndex);
        if (model() && model()->headerData(logicalIndex, Qt::Horizontal).toString() == m_title) {
            option->palette.setColor(QPalette::Button, m_colour);
            option->palette.setColor(QPalette::Window, m_colour);
        }
    }

private:
    QString m_title;
    QColor m_colour;
};

const QString kNothingFound = QStringLiteral("該当するデータがありません");

bool isMenuClipboardKey(const QKeyEvent *event)
{
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if (modifiers != Qt::ControlModifier)
        return false;
    return event->key() == Qt::Key_X || event->key() == Qt::Key_C || event->key() == Qt::Key_V;
}

void keepDigitsAndBackspace(QChar &Key)
{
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
    fitMenuBar();
    FormCreate();

    m_dynamic->setObjectName(QStringLiteral("QDynamic"));
    m_dynamic->setIndexFieldName(QStringLiteral("ID"));
    m_showKeyWords->setObjectName(QStringLiteral("QShowKeyWords"));
    m_showKeyWords->setCommandText(keywordListText());
    m_showKeyWords->setMaster(m_dynamic, QStringLiteral("ID"), QStringLiteral("ID"));

    m_ui->GridResult->setHorizontalHeader(
        new TitleColourHeader(QStringLiteral("登録日"), QColor(192, 192, 192), m_ui->GridResult));
    m_resultGrid = new GridBinding(m_ui->GridResult, m_dynamic,
                                   {{QStringLiteral("ID"), QStringLiteral("ID")},
                                    {QStringLiteral("FILE_NAME"), QStringLiteral("ファイル名")},
                                    {QStringLiteral("REGISTERED_DATE"), QStringLiteral("登録日")},
                                    {QStringLiteral("USER_NAME"), QStringLiteral("ユーザー名")}});
    m_resultGrid->showTitlesWhileClosed();
    applyResultColumnWidths();
    new GridBinding(m_ui->DBKeyWordGrid, m_showKeyWords,
                    {{QStringLiteral("KEY_WORD"), QStringLiteral("キーワード")},
                     {QStringLiteral("ID"), QStringLiteral("ID")}});
    connect(m_dynamic, &QAbstractItemModel::modelReset, this, &TSearchForm::applyResultColumnWidths);
    connect(m_showKeyWords, &QAbstractItemModel::modelReset, this, [this] {
        const int column = m_showKeyWords->columnIndex(QStringLiteral("KEY_WORD"));
        if (column >= 0)
            m_ui->DBKeyWordGrid->setColumnWidth(column, 145);
        // ID takes what is left, so the two columns need no sideways scroll.
        const int id = m_showKeyWords->columnIndex(QStringLiteral("ID"));
        if (id >= 0)
            m_ui->DBKeyWordGrid->setColumnWidth(
                id, std::max(WindowPlace::titleWidth(m_ui->DBKeyWordGrid->horizontalHeader(), QStringLiteral("ID")),
                             WindowPlace::columnRoom(m_ui->DBKeyWordGrid) - 145));
    });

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
    for (QDateEdit *picker : {m_ui->DateTimePickerFrom, m_ui->DateTimePickerTill})
        picker->setAttribute(Qt::WA_InputMethodEnabled, false);
    // Ctrl+X, Ctrl+C and Ctrl+V belong to the menu commands in every field.
    installEventFilter(this);
    for (QWidget *child : findChildren<QWidget *>())
        child->installEventFilter(this);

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
    auto *help = new QShortcut(QKeySequence(Qt::Key_F1), this);
    connect(help, &QShortcut::activated, this, guarded(this, &TSearchForm::FormHelp));
    connect(&m_session, &Session::documentKeywordsChanged, this, guarded(this, &TSearchForm::reopenKeywordList));
    // The preview follows the current row, off this thread.
    connect(m_dynamic, &ClientDataSet::currentRowChanged, this, [this](int row) {
        if (row < 0)
            m_ui->PreviewPanel->clear();
        else
            m_ui->PreviewPanel->showDocument(m_session.mainConnection().params(), m_dynamic->fieldValue(QStringLiteral("ID")).toInt());
    });
    connect(m_dynamic, &ClientDataSet::closed, m_ui->PreviewPanel, &DocumentPreview::clear);
    m_ui->ContentPage->attach(m_session, *m_dynamic);
    connect(m_ui->ContentPage, &ContentSearchPage::searched, this, [this] {
        m_ui->GridResult->setEnabled(true);
        reopenKeywordList();
        resultCheck();
    });

    m_session.setSearchForm(this);
}

TSearchForm::~TSearchForm() = default;

void TSearchForm::fitMenuBar()
{
    // The menu bar takes the height its font needs; the rest moves down by as much.
    QMenuBar *bar = m_ui->MainMenu1;
    const int shift = bar->sizeHint().height() - bar->height();
    bar->setGeometry(0, 0, width(), bar->sizeHint().height());
    if (shift <= 0)
        return;
    for (QWidget *child : findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        if (child != bar)
            child->move(child->x(), child->y() + shift);
    resize(width(), height() + shift);
}

std::unique_ptr<TSearchForm> TSearchForm::create(Session &session, QWidget *owner)
{
    auto form = std::make_unique<TSearchForm>(session, owner);
    session.setDatasetConnectionParams(form->QDynamic());
    session.setDatasetConnectionParams(form->QShowKeyWords());
    form->m_ui->RestoreButton->setEnabled(false);
    form->m_ui->FileOpenButton->setEnabled(false);
    form->m_ui->NaiyouHensyuuButton->setEnabled(false);
    if (QScreen *screen = QGuiApplication::primaryScreen())
        form->move(screen->availableGeometry().center() - form->rect().center());
    form->m_ui->EditKeyWord1->setFocus();
    return form;
}

void TSearchForm::FormCreate()
{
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
    const KeywordCheck check = checkKeywords(keyword1, keyword2, keyword3);
    if (check != KeywordCheck::Accepted) {
        m_ui->RestoreButton->setEnabled(false);
        m_showKeyWords->close();
        m_ui->GridResult->setEnabled(false);
        Desktop::instance().showMessage(this, check == KeywordCheck::MissingFirst
                                                  ? QStringLiteral("キーワード１に入力してください")
                                                  : QStringLiteral("キーワード２に入力してください"));
        return;
    }
    m_ui->GridResult->setEnabled(true);
    reopenKeywordList();
    const KeywordMode mode = m_ui->RadioGroup1And->isChecked() ? KeywordMode::And : KeywordMode::Or;
    openSearch(*m_dynamic, keywordSearch(keyword1, keyword2, keyword3, mode));
    resultCheck();
}

void TSearchForm::SearchByZokuseiButtonClick()
{
    const QString fileName = m_ui->FileNameEdit->text();
    const QString user = m_ui->UserEdit->text();
    m_dynamic->close();
    m_showKeyWords->close();
    openSearch(*m_dynamic, attributeSearch(fileName, user, m_ui->DateTimePickerFrom->date(),
                                           m_ui->DateTimePickerTill->date()));
    reopenKeywordList();
    resultCheck();
}

void TSearchForm::SearchByIDButtonClick()
{
    if (m_ui->EditFileNumberFirst->text().isEmpty()) {
        Desktop::instance().showMessage(this, QStringLiteral("文書番号自が空欄です"));
        return;
    }
    if (m_ui->EditFileNumberEnd->text().isEmpty())
        m_ui->EditFileNumberEnd->setText(m_ui->EditFileNumberFirst->text());
    const NumberRange range = numberRange(m_ui->EditFileNumberFirst->text(), m_ui->EditFileNumberEnd->text());
    m_ui->EditFileNumberFirst->setText(range.firstText);
    m_ui->EditFileNumberEnd->setText(range.lastText);
    openSearch(*m_dynamic, numberSearch(range.first, range.last));
    reopenKeywordList();
    resultCheck();
}

void TSearchForm::resultCheck()
{
    if (m_dynamic->isEmpty()) {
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
    m_showKeyWords->close();
    m_showKeyWords->open();
}

void TSearchForm::applyResultColumnWidths()
{
    // 36, 180, 80 and 65 pixels, unless a title needs more on this
    // platform's font ("ユーザー名" does); the file name takes what is left
    // beside the row titles and the scroll bar, so nothing scrolls sideways.
    QHeaderView *header = m_ui->GridResult->horizontalHeader();
    const QStringList titles = {QStringLiteral("ID"), QStringLiteral("ファイル名"), QStringLiteral("登録日"),
                                QStringLiteral("ユーザー名")};
    QList<int> widths = {36, 180, 80, 65};
    int extra = 0;
    for (int i : {0, 2, 3}) {
        const int needed = WindowPlace::titleWidth(header, titles.at(i));
        if (needed > widths[i]) {
            extra += needed - widths[i];
            widths[i] = needed;
        }
    }
    widths[1] = std::max(WindowPlace::titleWidth(header, titles.at(1)),
                         std::min(widths[1] - extra,
                                  WindowPlace::columnRoom(m_ui->GridResult) - widths[0] - widths[2] - widths[3]));
    m_resultGrid->setColumnWidths(widths);
}

// ---- clears and the number fields -----------------------------------------

void TSearchForm::KeyWordClearButtonClick()
{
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

bool TSearchForm::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::ShortcutOverride && isMenuClipboardKey(static_cast<QKeyEvent *>(event))) {
        // Not taken by the field: the shortcut goes to the menu command.
        event->ignore();
        return true;
    }
    if (event->type() == QEvent::KeyPress
        && (watched == m_ui->EditFileNumberFirst || watched == m_ui->EditFileNumberEnd)) {
        const auto *key = static_cast<QKeyEvent *>(event);
        const QString text = key->text();
        const bool command = key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
        // Typed characters only; editing keys (arrows, Delete, Ctrl+...) stay the field's.
        if (!command && text.size() == 1 && (text.at(0) == QChar(8) || text.at(0).isPrint())) {
            QChar typed = text.at(0);
            if (watched == m_ui->EditFileNumberFirst)
                EditFileNumberFirstKeyPress(typed);
            else
                EditFileNumberEndKeyPress(typed);
            if (typed.isNull())
                return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TSearchForm::keyPressEvent(QKeyEvent *event)
{
    // The window closes by its commands and its title bar only.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

// ---- retrieval ------------------------------------------------------------

int TSearchForm::currentDocumentId() const
{
    return toInteger(m_ui->ID->text());
}

void TSearchForm::RestoreButtonClick()
{
    const int id = currentDocumentId();
    std::optional<StoredFile> stored;
    {
        BusyCursor busy;
        stored.emplace(m_session.mainConnection(), id);
    }
    if (!stored->hasBytes())
        return;
    const QString proposal = proposedFileName(stored->fileName());
    const QString path = Desktop::instance().getSaveFileName(this, QString(), proposal, QString());
    if (path.isEmpty())
        return;
    {
        FileWork work(this, QStringLiteral("「%1」を復元しています").arg(proposal), stored->size());
        if (!stored->writeTo(path, ReplacingFile::Links::Follow, work.report()))
            return; // cancelled: an earlier file of that name stays as it was
    }
    Desktop::instance().showMessage(this, QStringLiteral("ファイルを復元しました。復元場所で確認してください"));
}

void TSearchForm::FileOpenButtonClick()
{
    const int id = currentDocumentId();
    QString path;
    {
        BusyCursor busy;
        StoredFile stored(m_session.mainConnection(), id);
        if (!stored.hasBytes())
            return;
        path = TemporaryCopy::write(stored);
    }
    if (!Desktop::instance().openWithAssociatedApplication(this, path))
        Desktop::instance().showMessage(this, QStringLiteral("現在の環境ではこのファイルを開けません"));
}

void TSearchForm::NaiyouHensyuuButtonClick()
{
    // Without a current document there is nothing to edit.
    if (m_ui->DBFILE_NAME->text().isEmpty() || m_ui->ID->text().isEmpty())
        return;
    const int id = currentDocumentId();
    openRegistrationWindow(m_session, this, id, RegistrationMode::FromSearch, m_ui->DBFILE_NAME->text());
}

void TSearchForm::CloseButtonClick()
{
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

QLineEdit *TSearchForm::focusedField(bool forPaste) const
{
    QList<QLineEdit *> fields = {m_ui->EditKeyWord1, m_ui->EditKeyWord2, m_ui->EditKeyWord3,
                                 m_ui->FileNameEdit, m_ui->UserEdit, m_ui->ContentPage->queryField()};
    if (!forPaste)
        fields << m_ui->EditFileNumberFirst << m_ui->EditFileNumberEnd;
    auto *focused = qobject_cast<QLineEdit *>(focusWidget());
    return fields.contains(focused) ? focused : nullptr;
}

void TSearchForm::Cut1Click()
{
    if (QLineEdit *field = focusedField(false))
        field->cut();
}

void TSearchForm::Copy1Click()
{
    if (QLineEdit *field = focusedField(false))
        field->copy();
}

void TSearchForm::Paste1Click()
{
    if (QLineEdit *field = focusedField(true))
        field->paste();
}

void TSearchForm::F1Click()
{
    const std::optional<QFont> font = Desktop::instance().getFont(this, m_dialogFont);
    if (!font)
        return;
    m_dialogFont = *font;
    for (QWidget *widget : std::initializer_list<QWidget *>{
             m_ui->EditKeyWord1, m_ui->EditKeyWord2, m_ui->EditKeyWord3, m_ui->FileNameEdit,
             m_ui->UserEdit, m_ui->DateTimePickerFrom, m_ui->DateTimePickerTill,
             m_ui->EditFileNumberFirst, m_ui->EditFileNumberEnd, m_ui->ID, m_ui->DBFILE_NAME,
             m_ui->DBTextMemo, m_ui->GridResult, m_ui->DBKeyWordGrid})
        widget->setFont(*font);
}

void TSearchForm::Contents1Click()
{
    Help::showContents(this, Help::applicationHelpFile());
}

void TSearchForm::SearchforHelpOn1Click()
{
    Help::showIndex(this, Help::applicationHelpFile());
}

void TSearchForm::FormHelp()
{
    Help::showContents(this, Help::applicationHelpFile());
}
