/*
 * Binds a grid to the chosen dataset columns and sets their pixel widths, now and after each model
 * reset.
 */
#include "users/GridColumns.h"

#include "connection/ClientDataSet.h"
#include "dbwidgets/GridBinding.h"

#include <QHeaderView>
#include <QPointer>
#include <QTableView>

void bindGrid(QTableView *view, ClientDataSet *dataSet, const QList<GridColumn> &columns)
{
    QList<GridBinding::Column> titles;
    for (const GridColumn &column : columns)
        titles.append({column.column, column.title});
    new GridBinding(view, dataSet, titles);

    QPointer<QTableView> guard(view);
    auto applyWidths = [guard, dataSet, columns] {
        if (!guard)
            return;
        for (const GridColumn &column : columns) {
            // Header sections are numbered by dataset column, not by place in the list, so the
            // index is looked up by name each time; a column the dataset lacks is skipped.
            const int logical = dataSet->columnIndex(column.column);
            if (logical >= 0)
                guard->horizontalHeader()->resizeSection(logical, column.width);
        }
    };
    QObject::connect(dataSet, &QAbstractItemModel::modelReset, view, applyWidths);
    // A dataset that is already open may send no reset, so the widths are also set once here.
    applyWidths();
}
