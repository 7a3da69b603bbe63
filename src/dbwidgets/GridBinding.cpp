#include "dbwidgets/GridBinding.h"

#include "connection/ClientDataSet.h"

#include <QHeaderView>
#include <QItemSelectionModel>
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
    connect(view->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &current) {
                if (current.isValid() && m_dataSet)
                    m_dataSet->setCurrentRow(current.row());
            });
}

void GridBinding::applyColumns()
{
    if (!m_view || !m_dataSet)
        return;
    QHeaderView *header = m_view->horizontalHeader();
    const QStringList names = m_dataSet->columnNames();
    for (int i = 0; i < names.size(); ++i)
        m_view->setColumnHidden(i, true);
    int visual = 0;
    for (const Column &column : std::as_const(m_columns)) {
        const int logical = m_dataSet->columnIndex(column.first);
        if (logical < 0)
            continue;
        m_view->setColumnHidden(logical, false);
        header->moveSection(header->visualIndex(logical), visual++);
    }
    selectCurrent(m_dataSet->currentRow());
}

void GridBinding::selectCurrent(int row)
{
    if (!m_view || !m_dataSet || row < 0)
        return;
    const int column = m_columns.isEmpty() ? 0 : std::max(0, m_dataSet->columnIndex(m_columns.first().first));
    const QModelIndex index = m_dataSet->index(row, column);
    if (m_view->selectionModel()->currentIndex().row() != row)
        m_view->selectionModel()->setCurrentIndex(
            index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}
