/*
 * Keeps a window's controls in step with one switchable link to a dataset. The source emits a
 * signal when its dataset or its enabled state changes, and BoundControls answers by dropping its
 * bindings and building them anew from the lists it remembers. Each bind call takes the same path,
 * so controls can be added in any order.
 */
#include "notes/NoteDataSource.h"

#include "connection/ClientDataSet.h"
#include "dbwidgets/DBNavigator.h"
#include "dbwidgets/FieldBinding.h"

#include <QTableView>

NoteDataSource::NoteDataSource(ClientDataSet *dataSet, QObject *parent)
    : QObject(parent)
    , m_dataSet(dataSet)
{
}

void NoteDataSource::setDataSet(ClientDataSet *dataSet)
{
    if (m_dataSet == dataSet)
        return;
    m_dataSet = dataSet;
    emit linkChanged();
}

void NoteDataSource::setEnabled(bool enabled)
{
    if (m_enabled == enabled)
        return;
    m_enabled = enabled;
    emit linkChanged();
}

BoundControls::BoundControls(NoteDataSource *source, QObject *parent)
    : QObject(parent)
    , m_source(source)
{
    connect(source, &NoteDataSource::linkChanged, this, &BoundControls::relink);
}

void BoundControls::bindField(QWidget *widget, const QString &column)
{
    // Only remembered here; relink() makes the actual binding, and does so again after each change
    // of the source.
    m_fields.append({widget, column});
    relink();
}

void BoundControls::bindGrid(QTableView *view, QList<GridBinding::Column> columns)
{
    m_view = view;
    m_columns = std::move(columns);
    relink();
}

void BoundControls::bindNavigator(DBNavigator *navigator)
{
    m_navigator = navigator;
    relink();
}

void BoundControls::submit()
{
    if (m_fieldBinding && m_source && m_source->isEnabled())
        m_fieldBinding->submit();
}

void BoundControls::relink()
{
    ClientDataSet *dataSet = m_source ? m_source->dataSet() : nullptr;
    const bool enabled = m_source && m_source->isEnabled();

    // The old binding goes before a new one is made, so two never serve the same widgets; the
    // QPointer turns null by itself.
    delete m_fieldBinding;
    if (dataSet && !m_fields.isEmpty()) {
        m_fieldBinding = new FieldBinding(dataSet, this);
        for (const auto &[widget, column] : std::as_const(m_fields)) {
            // A widget destroyed since it was bound reads as null and is passed over.
            if (widget)
                m_fieldBinding->bind(widget, column);
        }
        m_fieldBinding->setEnabled(enabled);
    }

    delete m_gridBinding;
    if (m_view) {
        // A switched-off source shows no rows at all.
        if (dataSet && enabled) {
            // The view's edit triggers are put back after binding, so they survive every relink.
            const QAbstractItemView::EditTriggers triggers = m_view->editTriggers();
            m_gridBinding = new GridBinding(m_view, dataSet, m_columns);
            m_view->setEditTriggers(triggers);
        } else {
            m_view->setModel(nullptr);
        }
    }

    if (m_navigator)
        m_navigator->setDataSet(enabled ? dataSet : nullptr);
}
