#pragma once

#include <QList>
#include <QString>

class ClientDataSet;
class QTableView;

// A grid column of the user lists: dataset column, title, width in pixels.
struct GridColumn
{
    QString column;
    QString title;
    int width;
};

// Binds the grid to the dataset with these columns only, in this order,
// and keeps their widths when the dataset is re-read.
void bindGrid(QTableView *view, ClientDataSet *dataSet, const QList<GridColumn> &columns);
