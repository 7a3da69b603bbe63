#pragma once

#include "connection/ClientDataSet.h"
#include "dbwidgets/GridBinding.h"

#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>

class DBNavigator;
class FieldBinding;
class QTableView;
class QWidget;

// The link between the result controls and the dataset that holds the
// current result. It can point at another dataset, and be switched off:
// then every control linked to it shows nothing, while the dataset keeps
// its rows.
class NoteDataSource : public QObject
{
    Q_OBJECT

public:
    NoteDataSource(ClientDataSet *dataSet, QObject *parent);

    ClientDataSet *dataSet() const { return m_dataSet; }
    void setDataSet(ClientDataSet *dataSet);
    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool enabled);

signals:
    void linkChanged();

private:
    QPointer<ClientDataSet> m_dataSet;
    bool m_enabled = true;
};

// The controls of one window that show a NoteDataSource; they follow it when
// it points elsewhere or is switched on or off. Owned by that window, so a
// window that goes takes its links with it.
class BoundControls : public QObject
{
    Q_OBJECT

public:
    BoundControls(NoteDataSource *source, QObject *parent);

    void bindField(QWidget *widget, const QString &column);
    void bindGrid(QTableView *view, QList<GridBinding::Column> columns);
    void bindNavigator(DBNavigator *navigator);

    // Puts what is typed in the bound fields into the current row (memory
    // only); nothing while the source is switched off.
    void submit();

private:
    void relink();

    QPointer<NoteDataSource> m_source;
    QList<QPair<QPointer<QWidget>, QString>> m_fields;
    QPointer<QTableView> m_view;
    QList<GridBinding::Column> m_columns;
    QPointer<DBNavigator> m_navigator;
    QPointer<FieldBinding> m_fieldBinding;
    QPointer<GridBinding> m_gridBinding;
};
