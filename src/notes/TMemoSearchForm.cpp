/*
 * Finds notes by title words and shows them in a grid, a navigator and detail fields that all
 * follow one data source. Each possible word count has its own dataset, and a search closes them
 * all, points the source at the fitting one and fills it. Clearing the words switches the source
 * off without closing the datasets, and the next search switches it on again. The current note
 * opens in a modal editor on the same source, so edits there land in this window's row. The opener
 * must give the datasets their connection parameters before the first search.
 */
#include "notes/TMemoSearchForm.h"
#include "ui_TMemoSearchForm.h"

#include "connection/ClientDataSet.h"
#include "app/Session.h"
#include "dbwidgets/WindowFrame.h"
#include "desktop/BusyCursor.h"
#include "desktop/Desktop.h"
#include "desktop/Guard.h"
#include "desktop/Help.h"
#include "notes/NoteDataSource.h"
#include "data/notes/NoteQueries.h"
#include "notes/NoteWindowSupport.h"
#include "notes/TMemoForm.h"
#include "store/Names.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QPointer>
#include <QScopeGuard>

using namespace NoteWindowSupport;

namespace {

// The dataset belongs to the parent, which deletes it; the caller must not.
ClientDataSet *makeDataSet(const char *name, QObject *parent)
{
    auto *dataSet = new ClientDataSet(parent);
    dataSet->setObjectName(QString::fromLatin1(name));
    return dataSet;
}

} // namespace

// Members are initialised in the order of their declaration, so the datasets exist before the
// source that takes the first one, and the source before the controls that follow it.
TMemoSearchForm::TMemoSearchForm(Session &session, QWidget *parent)
    : QDialog(parent)
    , m_ui(std::make_unique<Ui::TMemoSearchForm>())
    , m_session(session)
    , m_SimpleDataSet1(makeDataSet("SimpleDataSet1", this))
    , m_SimpleDataSet2(makeDataSet("SimpleDataSet2", this))
    , m_SimpleDataSet3(makeDataSet("SimpleDataSet3", this))
    , m_DataSource1(new NoteDataSource(m_SimpleDataSet1, this))
    , m_boundControls(new BoundControls(m_DataSource1, this))
    , m_FontDialog1(tahoma(16))
{
    m_ui->setupUi(this);
    m_DataSource1->setObjectName(QStringLiteral("DataSource1"));
    WindowFrame::placeMenuBar(this, m_ui->MainMenu1, m_ui->ClientArea, WindowFrame::Sizing::Fixed);

    for (QWidget *field : {static_cast<QWidget *>(m_ui->title1), static_cast<QWidget *>(m_ui->title2),
                           static_cast<QWidget *>(m_ui->title3), static_cast<QWidget *>(m_ui->DBEdit3),
                           static_cast<QWidget *>(m_ui->DBEdit4), static_cast<QWidget *>(m_ui->DBMemo1)})
        field->setFont(tahoma(13));
    // Runs after the word fields have their fonts, and measures the gap from the positions that
    // the form and menu placement have left.
    WindowFrame::fitLabelBetween(m_ui->Label1, m_ui->title1, m_ui->title2);
    WindowFrame::fitLabelBetween(m_ui->Label3, m_ui->title2, m_ui->title3);

    // The result list: one line of 30 pixels per note, number and title,
    // eight lines in view.
    QTableView *grid = m_ui->DBCtrlGrid1;
    grid->setFont(tahoma(12));
    grid->horizontalHeader()->hide();
    grid->verticalHeader()->hide();
    grid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Keeps the smallest allowed row height well under the 30 pixels set next, whatever minimum
    // the style brings.
    grid->verticalHeader()->setMinimumSectionSize(1);
    grid->verticalHeader()->setDefaultSectionSize(30);
    // The header is hidden but still rules the column widths: the number gets 72 pixels and the
    // title, as last section, takes the rest.
    grid->horizontalHeader()->setDefaultSectionSize(72);
    grid->horizontalHeader()->setStretchLastSection(true);

    // The column titles are empty because the header that would show them is hidden.
    m_boundControls->bindGrid(grid, {{Columns::InputNo, QString()}, {Columns::Title, QString()}});
    m_boundControls->bindNavigator(m_ui->DBNavigator1);
    m_boundControls->bindField(m_ui->DBEdit4, Columns::InputNo);
    m_boundControls->bindField(m_ui->DBEdit3, Columns::Title);
    m_boundControls->bindField(m_ui->DBMemo1, Columns::MemoText);

    connect(m_ui->CloseButton, &QPushButton::clicked, this, guarded(this, &TMemoSearchForm::CloseButtonClick));
    connect(m_ui->titleSearchButton, &QPushButton::clicked, this,
            guarded(this, &TMemoSearchForm::titleSearchButtonClick));
    connect(m_ui->ShowDataButton, &QPushButton::clicked, this, guarded(this, &TMemoSearchForm::ShowDataButtonClick));
    connect(m_ui->KeyWordClearButton, &QPushButton::clicked, this,
            guarded(this, &TMemoSearchForm::KeyWordClearButtonClick));
    connect(m_ui->T1, &QAction::triggered, this, guarded(this, &TMemoSearchForm::T1Click));
    connect(m_ui->C1, &QAction::triggered, this, guarded(this, &TMemoSearchForm::C1Click));
    connect(m_ui->P1, &QAction::triggered, this, guarded(this, &TMemoSearchForm::P1Click));
    connect(m_ui->N2, &QAction::triggered, this, guarded(this, &TMemoSearchForm::N2Click));
    connect(m_ui->Contents1, &QAction::triggered, this, guarded(this, &TMemoSearchForm::Contents1Click));
    connect(m_ui->SearchforHelpOn1, &QAction::triggered, this, guarded(this, &TMemoSearchForm::SearchforHelpOn1Click));
    // Two filters are needed: key presses arrive at the text field itself, mouse events at its
    // viewport.
    m_ui->DBMemo1->installEventFilter(this);
    m_ui->DBMemo1->viewport()->installEventFilter(this);
}

TMemoSearchForm::~TMemoSearchForm() = default;

QList<ClientDataSet *> TMemoSearchForm::dataSets() const
{
    // The order matters: the search takes the dataset for n words from position n - 1.
    return {m_SimpleDataSet1, m_SimpleDataSet2, m_SimpleDataSet3};
}

bool TMemoSearchForm::event(QEvent *event)
{
    const bool result = QDialog::event(event);
    // The base class handles the activation first, so the focus set in FormActivate() is not
    // overridden by it.
    if (event->type() == QEvent::WindowActivate)
        runGuarded(this, [this] { FormActivate(); });
    return result;
}

bool TMemoSearchForm::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_ui->DBMemo1 && event->type() == QEvent::KeyPress && m_keyPreview) {
        // Only a field that takes Enter as input lets the typed Enter through
        // to here; elsewhere it presses the default button first.
        auto *keyEvent = static_cast<QKeyEvent *>(event);
        // Keys without text, such as arrows or Shift alone, and input of several characters skip
        // the handler.
        if (keyEvent->text().size() == 1) {
            char16_t key = keyEvent->text().at(0).unicode();
            runGuarded(this, [this, &key] { FormKeyPress(key); });
            // FormKeyPress() zeroes the key to say it has used it; returning true then keeps Enter
            // from adding a line break to the text. Any other key goes on to the field.
            if (key == 0)
                return true;
        }
    }
    if (watched == m_ui->DBMemo1->viewport() && event->type() == QEvent::MouseButtonDblClick) {
        runGuarded(this, [this] { DBMemo1DblClick(); });
        // The double click ends here, so the text field does not also select the word under the
        // pointer.
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TMemoSearchForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    WindowFrame::centreOnScreen(this);
}

void TMemoSearchForm::titleSearchButtonClick()
{
    // Undoes the switching off done by KeyWordClearButtonClick(); otherwise the new result would
    // stay hidden.
    m_DataSource1->setEnabled(true);
    // Closed before the words are looked at, so a search without words also ends the earlier
    // result.
    for (ClientDataSet *dataSet : dataSets())
        dataSet->close();

    const QStringList words =
        NoteQueries::titleSearchWords(m_ui->title1->text(), m_ui->title2->text(), m_ui->title3->text());
    if (words.isEmpty())
        return;
    // Two words give index 1, SimpleDataSet2. An empty list would give -1, which the return above
    // rules out, and more than three words would run past the list.
    ClientDataSet *dataSet = dataSets().at(words.size() - 1);
    // The controls are linked before the query runs, so they are already bound to this dataset
    // when its rows arrive.
    m_DataSource1->setDataSet(dataSet);
    BusyCursor busy;
    NoteQueries::searchByTitle(*dataSet, words);
}

void TMemoSearchForm::KeyWordClearButtonClick()
{
    m_ui->title1->clear();
    m_ui->title2->clear();
    m_ui->title3->clear();
    // Only the link is cut: the datasets stay open, and the controls go blank through
    // BoundControls.
    m_DataSource1->setEnabled(false);
}

void TMemoSearchForm::ShowDataButtonClick()
{
    ClientDataSet *dataSet = m_DataSource1->dataSet();
    // There must be a current row to edit. The source may have no dataset, one that is closed
    // after an empty search, or one whose search found nothing.
    if (!dataSet || !dataSet->isActive() || dataSet->isEmpty())
        return;
    // The editor shares this source rather than copying the note. The guard frees it even if
    // exec() throws, and the QPointer makes that delete harmless should the form already be gone.
    QPointer<TMemoForm> form = new TMemoForm(m_session, m_DataSource1, m_ui->title1, this);
    const auto freeForm = qScopeGuard([&form] { delete form; });
    form->exec();
}

void TMemoSearchForm::DBMemo1DblClick()
{
    ShowDataButtonClick();
}

void TMemoSearchForm::FormActivate()
{
    // Happens on every activation, so the focus is back in the first word field after the editor
    // or a message closes.
    m_ui->title1->setFocus();
    // Until the first activation, eventFilter() leaves key presses in the text alone.
    m_keyPreview = true;
}

void TMemoSearchForm::FormKeyPress(char16_t &Key)
{
    // Enter arrives as a carriage return. It moves the focus to the next field and is zeroed,
    // whereas a letter such as a leaves here unchanged.
    if (Key == u'\r') {
        Key = 0;
        focusNextChild();
    }
}

void TMemoSearchForm::CloseButtonClick()
{
    // The results are dropped before the window closes, while the controls are still linked and
    // can follow.
    for (ClientDataSet *dataSet : dataSets())
        dataSet->close();
    close();
}

QList<QWidget *> TMemoSearchForm::resultAndWordFields() const
{
    // The grid stands for the number and title of its lines.
    return {m_ui->title1, m_ui->title2, m_ui->title3, m_ui->DBCtrlGrid1,
            m_ui->DBEdit3, m_ui->DBEdit4, m_ui->DBMemo1};
}

void TMemoSearchForm::T1Click()
{
    // Cut, copy, paste and the font choice share one field list, so a field added to
    // resultAndWordFields() takes part in all of them.
    WindowFrame::clipboard(this, resultAndWordFields(), WindowFrame::Clipboard::Cut);
}

void TMemoSearchForm::C1Click()
{
    WindowFrame::clipboard(this, resultAndWordFields(), WindowFrame::Clipboard::Copy);
}

void TMemoSearchForm::P1Click()
{
    WindowFrame::clipboard(this, resultAndWordFields(), WindowFrame::Clipboard::Paste);
}

void TMemoSearchForm::N2Click()
{
    WindowFrame::chooseFont(this, m_FontDialog1, resultAndWordFields());
}

void TMemoSearchForm::Contents1Click()
{
    Help::showContents(this, Help::applicationHelpFile());
}

void TMemoSearchForm::SearchforHelpOn1Click()
{
    Help::showIndex(this, Help::applicationHelpFile());
}
