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

    // A column's designed width, and a sample of its values (a date) that
    // must show whole.
    struct Fit
    {
        int width = 0;
        QString sample = {};
    };
    // Columns fitted to this platform's fonts, again whenever the dataset is
    // reopened: each as designed but at least as wide as its title and its
    // sample; the column at fill takes what the others leave beside the row
    // titles and the scroll bar, so nothing scrolls sideways, but no more
    // than its designed width gives up when the others need more (a fill
    // designed 0 takes all that is left), and never less than its title.
    void fitColumnWidths(const QList<Fit> &fits, int fill);

private:
    void applyColumns();
    void applyWidths();
    QList<int> fittedWidths() const;
    void followSelection();
    void selectCurrent(int row);

    QPointer<QTableView> m_view;
    QPointer<ClientDataSet> m_dataSet;
    QList<Column> m_columns;
    QList<int> m_widths;
    QList<Fit> m_fits;
    int m_fill = -1;
    QStandardItemModel *m_titles = nullptr;
};
