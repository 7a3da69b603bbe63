#pragma once

#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>

class ClientDataSet;
class QStandardItemModel;
class QTableView;

// Shows a dataset in a grid: only the given columns, in the given order,
// under the given titles; the grid's current row and the dataset's current
// row follow each other.
class GridBinding : public QObject
{
    Q_OBJECT

public:
    using Column = QPair<QString, QString>; // column name, title

    GridBinding(QTableView *view, ClientDataSet *dataSet, QList<Column> columns);

    // While the dataset has never been opened, the grid shows the column
    // titles over no rows, instead of a blank box.
    void showTitlesWhileClosed();
    // Widths of the columns, in the order given; kept when the dataset is
    // reopened.
    void setColumnWidths(const QList<int> &widths);

private:
    void applyColumns();
    void applyWidths();
    void followSelection();
    void selectCurrent(int row);

    QPointer<QTableView> m_view;
    QPointer<ClientDataSet> m_dataSet;
    QList<Column> m_columns;
    QList<int> m_widths;
    QStandardItemModel *m_titles = nullptr;
};
