#pragma once

#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>

class ClientDataSet;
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

private:
    void applyColumns();
    void selectCurrent(int row);

    QPointer<QTableView> m_view;
    QPointer<ClientDataSet> m_dataSet;
    QList<Column> m_columns;
};
