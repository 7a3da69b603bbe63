/*
 * Searches document contents and puts the hits into the search window's own result dataset, which
 * attach() hands over and which other searches fill too. A search remembers its query and kana
 * option, opens the result in rank order, reports the counts and emits searched(). From then on a
 * change of the current row rebuilds the snippets for that document and announces the page of its
 * first match. The rank column marks a result as this page's own.
 */
#include "search/ContentSearchPage.h"

#include "ui_ContentSearchPage.h"

#include "connection/ClientDataSet.h"
#include "app/Session.h"
#include "content/ContentIndex.h"
#include "content/ContentQueries.h"
#include "desktop/BusyCursor.h"
#include "desktop/Desktop.h"
#include "desktop/Guard.h"

namespace {

// showSnippets() looks for this column to tell a content search's result from another one.
const QString kRankColumn = QStringLiteral("CONTENT_RANK");

QString snippetHtml(const ContentQueries::Snippet &snippet, bool showPage)
{
    QString where;
    if (snippet.inTextBlock)
        where = QStringLiteral("[テキスト] ");
    else if (showPage)
        where = QStringLiteral("[%1ページ] ").arg(snippet.page);
    // The line is cut before escaping because start and length count characters of the raw text.
    // For \"a<b\" with a match at 2, length 1, escaping first would turn the \"<\" into four
    // characters and shift the match.
    const QString before = snippet.line.left(snippet.start).toHtmlEscaped();
    const QString match = snippet.line.mid(snippet.start, snippet.length).toHtmlEscaped();
    const QString after = snippet.line.mid(snippet.start + snippet.length).toHtmlEscaped();
    // The four-argument arg() replaces all places in one pass, so a \"%1\" inside the document's
    // text is not taken for a placeholder.
    return QStringLiteral("<div style=\"margin:0\"><span style=\"color:#666\">%1</span>%2"
                          "<span style=\"background-color:#ffd54f;font-weight:bold\">%3</span>%4</div>")
        .arg(where, before, match, after);
}

} // namespace

ContentSearchPage::ContentSearchPage(QWidget *parent)
    : QWidget(parent)
    , m_ui(std::make_unique<Ui::ContentSearchPage>())
{
    m_ui->setupUi(this);
    connect(m_ui->SearchByContentButton, &QPushButton::clicked, this, guarded(this, &ContentSearchPage::SearchByContentButtonClick));
    connect(m_ui->ContentClearButton, &QPushButton::clicked, this, guarded(this, &ContentSearchPage::ContentClearButtonClick));
    connect(m_ui->ContentQueryEdit, &QLineEdit::returnPressed, this, guarded(this, &ContentSearchPage::SearchByContentButtonClick));
}

ContentSearchPage::~ContentSearchPage() = default;

QLineEdit *ContentSearchPage::queryField() const
{
    return m_ui->ContentQueryEdit;
}

void ContentSearchPage::attach(Session &session, ClientDataSet &result)
{
    m_session = &session;
    m_result = &result;
    // Before attach() has run both pointers are null, and the search and the snippets return
    // without doing anything.
    connect(m_result, &ClientDataSet::currentRowChanged, this, guarded(this, &ContentSearchPage::showSnippets));
    connect(m_result, &ClientDataSet::closed, m_ui->ContentSnippets, &QTextBrowser::clear);
}

void ContentSearchPage::SearchByContentButtonClick()
{
    if (!m_session || !m_result)
        return;
    const QString query = m_ui->ContentQueryEdit->text();
    // A blank query leaves the result of the search before it in place.
    if (query.trimmed().isEmpty())
        return;
    Connection &connection = m_session->mainConnection();
    connection.open();
    if (!ContentIndex::available(connection)) {
        Desktop::instance().showMessage(this, QStringLiteral("このデータベースには本文検索の表がないため、本文検索は使えません。"
                                                             "管理ツールの upgrade で追加できます"));
        return;
    }
    BusyCursor busy;
    ContentQueries::Options options;
    options.foldKana = m_ui->ContentKanaCheck->isChecked();
    const ContentQueries::Found found = ContentQueries::search(connection, query, options);
    // Kept apart from the fields, which the user may edit while the result is still shown: the
    // snippets must highlight what was searched for. Stored before the result opens, as opening
    // may change the current row and call showSnippets().
    m_lastQuery = query;
    m_lastFoldKana = options.foldKana;
    // The rank column orders the rows while this result is open; the other
    // searches keep theirs in number order.
    m_result->close();
    m_result->setIndexFieldName(kRankColumn);
    SearchQueries::openSearch(*m_result, ContentQueries::resultStatement(found.hits));
    m_result->setIndexFieldName(QStringLiteral("ID"));
    const ContentIndex::Pending counts = ContentIndex::pending(connection);
    // total counts all matches while hits may hold just the best of them: with 1500 found and 1000
    // returned, both numbers are shown.
    QString status = found.total > found.hits.size()
        ? QStringLiteral("%1 件中、上位 %2 件を表示").arg(found.total).arg(found.hits.size())
        : QStringLiteral("%1 件").arg(found.total);
    if (counts.waiting > 0 || counts.failed > 0)
        status += QStringLiteral("（本文の抽出待ち %1 件・抽出失敗 %2 件は探せません）").arg(counts.waiting).arg(counts.failed);
    m_ui->ContentStatusLabel->setText(status);
    emit searched();
    // Called directly, so the snippets appear even if opening the result signalled no change of
    // row.
    showSnippets();
}

void ContentSearchPage::ContentClearButtonClick()
{
    // The result grid is left as it is; just this page's field, snippets and status are emptied.
    m_ui->ContentQueryEdit->clear();
    m_ui->ContentSnippets->clear();
    m_ui->ContentStatusLabel->clear();
}

void ContentSearchPage::showSnippets()
{
    m_ui->ContentSnippets->clear();
    // m_lastQuery survives later searches of other kinds; the missing rank column keeps its
    // snippets from being shown for their rows.
    if (!m_result || m_lastQuery.isEmpty() || m_result->columnIndex(kRankColumn) < 0 || m_result->isEmpty())
        return;
    const int id = m_result->fieldValue(QStringLiteral("ID")).toInt();
    const bool pdf = m_result->fieldValue(QStringLiteral("FILE_NAME")).toString().endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive);
    ContentQueries::Options options;
    options.foldKana = m_lastFoldKana;
    QString html;
    int firstPage = 0;
    for (const auto &snippet : ContentQueries::snippets(m_session->mainConnection(), id, m_lastQuery, options)) {
        html += snippetHtml(snippet, pdf);
        // 0 means no page yet, since pages count from 1. Matches in a text block have no page:
        // after a text block match, then pages 3 and 7, firstPage is 3.
        if (firstPage == 0 && !snippet.inTextBlock)
            firstPage = snippet.page;
    }
    m_ui->ContentSnippets->setHtml(html);
    if (firstPage > 0)
        emit matchShown(id, firstPage);
}
