/*
 * Connects a table view to a dataset, shows only the chosen columns and keeps the two current rows
 * equal. After each model reset applyColumns picks the model to show, hides and orders the
 * columns, sets the widths and selects the current row again. An optional model of titles alone
 * stands in while the dataset has no columns; a column number then means a position in m_columns,
 * not a dataset column. Widths come from m_widths, or from fittedWidths when m_fits is not empty.
 */
#include "dbwidgets/GridBinding.h"

#include "connection/ClientDataSet.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QScrollBar>
#include <QStyle>
#include <QStandardItemModel>
#include <QTableView>

GridBinding::GridBinding(QTableView *view, ClientDataSet *dataSet, QList<Column> columns)
    : QObject(view)
    , m_view(view)
    , m_dataSet(dataSet)
    , m_columns(std::move(columns))
{
    view->setModel(dataSet);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    for (const Column &column : std::as_const(m_columns))
        dataSet->setDisplayLabel(column.first, column.second);
    applyColumns();

    connect(dataSet, &QAbstractItemModel::modelReset, this, &GridBinding::applyColumns);
    connect(dataSet, &ClientDataSet::currentRowChanged, this, &GridBinding::selectCurrent);
    // applyColumns found the dataset already on the view and connected nothing, so the first
    // connection is made here.
    followSelection();
}

// setModel gives the view a new selection model, so this has to run again after each change of
// model. The test of the model keeps rows of the titles model from reaching the dataset.
void GridBinding::followSelection()
{
    connect(m_view->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &current) {
                if (current.isValid() && m_dataSet && m_view && m_view->model() == m_dataSet)
                    m_dataSet->setCurrentRow(current.row());
            });
}

void GridBinding::showTitlesWhileClosed()
{
    m_titles = new QStandardItemModel(0, int(m_columns.size()), this);
    for (int i = 0; i < m_columns.size(); ++i)
        m_titles->setHeaderData(i, Qt::Horizontal, m_columns.at(i).second);
    applyColumns();
}

namespace {

// The width a grid column needs to show its title whole.
int titleWidth(const QHeaderView *header, const QString &title)
{
    // The margin counts on both sides, with 4 pixels to spare: a 60 pixel title with a margin of 4
    // needs 60 + 8 + 4 = 72.
    return header->fontMetrics().horizontalAdvance(title)
           + 2 * header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header) + 4;
}

// The width a grid's columns may take without a horizontal scroll bar,
// room kept for row titles and a vertical scroll bar.
int columnRoom(const QTableView *grid)
{
    const QHeaderView *rows = grid->verticalHeader();
    const int rowTitles = rows->isHidden() ? 0 : rows->sizeHint().width();
    const int scrollBar = grid->verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOff
                              ? 0
                              : grid->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, grid->verticalScrollBar());
    // maximumViewportSize is the size without scroll bars. The vertical bar's width is taken off
    // even while the bar is hidden, so the columns still fit once there are enough rows to show
    // it.
    return grid->maximumViewportSize().width() - rowTitles - scrollBar;
}

} // namespace

void GridBinding::setColumnWidths(const QList<int> &widths)
{
    // An empty m_fits is what makes applyWidths use the fixed list.
    m_fits.clear();
    m_fill = -1;
    m_widths = widths;
    applyWidths();
}

void GridBinding::fitColumnWidths(const QList<Fit> &fits, int fill)
{
    m_fits = fits;
    m_fill = fill;
    applyWidths();
}

QList<int> GridBinding::fittedWidths() const
{
    const QHeaderView *header = m_view->horizontalHeader();
    const int count = int(std::min(m_fits.size(), m_columns.size()));
    QList<int> widths;
    int designed = 0;
    int others = 0;
    for (int i = 0; i < count; ++i) {
        const Fit &fit = m_fits.at(i);
        int width = std::max(fit.width, titleWidth(header, m_columns.at(i).second));
        if (!fit.sample.isEmpty())
            width = std::max(width, m_view->fontMetrics().horizontalAdvance(fit.sample) + 12);
        // designed adds up the widths as designed, the fill's included; others adds up what the
        // remaining columns really need.
        designed += fit.width;
        if (i != m_fill)
            others += width;
        widths.append(width);
    }
    if (m_fill >= 0 && m_fill < count) {
        const int room = columnRoom(m_view);
        // Designed 100 and 200 with the second as fill, and a first column that needs 130: in a
        // room of 400 the total is min(300, 400) = 300, so the fill gets 170. Designed 0, the fill
        // would get 400 - 130 = 270.
        const int total = m_fits.at(m_fill).width > 0 ? std::min(designed, room) : room;
        widths[m_fill] = std::max(titleWidth(header, m_columns.at(m_fill).second), total - others);
    }
    return widths;
}

void GridBinding::applyWidths()
{
    if (!m_view || !m_dataSet)
        return;
    const bool titlesOnly = m_view->model() == m_titles;
    const QList<int> widths = m_fits.isEmpty() ? m_widths : fittedWidths();
    for (int i = 0; i < std::min(widths.size(), m_columns.size()); ++i) {
        // The titles model has its columns in the order of m_columns; in the dataset the same
        // column may have another number, or be missing and give a negative one.
        const int logical = titlesOnly ? i : m_dataSet->columnIndex(m_columns.at(i).first);
        if (logical >= 0)
            m_view->setColumnWidth(logical, widths.at(i));
    }
}

void GridBinding::applyColumns()
{
    if (!m_view || !m_dataSet)
        return;
    QAbstractItemModel *shown = m_titles && m_dataSet->columnCount() == 0 ? static_cast<QAbstractItemModel *>(m_titles)
                                                                          : m_dataSet;
    if (m_view->model() != shown) {
        // setModel does not delete the former selection model, so it has to be fetched before the
        // call.
        QItemSelectionModel *old = m_view->selectionModel();
        m_view->setModel(shown);
        followSelection();
        if (old)
            old->deleteLater(); // the view keeps no use for it
    }
    if (shown == m_titles) {
        applyWidths();
        return;
    }
    QHeaderView *header = m_view->horizontalHeader();
    // Everything is hidden first, so a column that is not in m_columns stays hidden whatever the
    // dataset now returns.
    const QStringList names = m_dataSet->columnNames();
    for (int i = 0; i < names.size(); ++i)
        m_view->setColumnHidden(i, true);
    int visual = 0;
    for (const Column &column : std::as_const(m_columns)) {
        const int logical = m_dataSet->columnIndex(column.first);
        if (logical < 0)
            continue;
        m_view->setColumnHidden(logical, false);
        // moveSection takes visual positions, and each move shifts other sections, so the position
        // is looked up every time. With dataset columns A, B, C and the wanted order C, A, moving
        // C from 2 to 0 gives C, A, B, and A is then already at 1.
        header->moveSection(header->visualIndex(logical), visual++);
    }
    applyWidths();
    selectCurrent(m_dataSet->currentRow());
}

void GridBinding::selectCurrent(int row)
{
    if (!m_view || !m_dataSet || row < 0 || m_view->model() != m_dataSet)
        return;
    // The current cell goes to the first chosen column, since dataset column 0 may be hidden.
    const int column = m_columns.isEmpty() ? 0 : std::max(0, m_dataSet->columnIndex(m_columns.first().first));
    const QModelIndex index = m_dataSet->index(row, column);
    // After a click the view is already on this row when the dataset's signal arrives. The test
    // stops here, so the grid and the dataset do not go on setting each other.
    if (m_view->selectionModel()->currentIndex().row() != row)
        m_view->selectionModel()->setCurrentIndex(
            index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}
