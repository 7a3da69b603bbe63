/*
 * Ties edit widgets to columns of a dataset's current row through QDataWidgetMapper. m_bound
 * remembers each widget with its column name, because column numbers hold only until the next
 * model reset, when the mapping is built again from the names. A change of row, a new binding and
 * a switch of the enabled state all end in follow, which loads the row or empties the widgets.
 */
#include "dbwidgets/FieldBinding.h"

#include "connection/ClientDataSet.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

FieldBinding::FieldBinding(ClientDataSet *dataSet, QObject *parent)
    : QDataWidgetMapper(parent)
    , m_dataSet(dataSet)
{
    setModel(dataSet);
    setSubmitPolicy(QDataWidgetMapper::AutoSubmit);
    connect(dataSet, &QAbstractItemModel::modelReset, this, [this] {
        // Columns may have moved with a new command text.
        clearMapping();
        for (const auto &[widget, column] : std::as_const(m_bound)) {
            const int index = m_dataSet->columnIndex(column);
            if (widget && index >= 0)
                addMapping(widget, index);
        }
    });
    connect(dataSet, &ClientDataSet::currentRowChanged, this, &FieldBinding::follow);
}

void FieldBinding::bind(QWidget *widget, const QString &column)
{
    // Recorded even if the column is not there yet: the reset handler maps it once the dataset has
    // a column of that name.
    m_bound.append({widget, column});
    const int index = m_dataSet->columnIndex(column);
    if (index >= 0)
        addMapping(widget, index);
    follow(m_dataSet->currentRow());
}

void FieldBinding::bind(QWidget *widget, const QString &column, const QByteArray &propertyName)
{
    m_bound.append({widget, column});
    const int index = m_dataSet->columnIndex(column);
    if (index >= 0)
        addMapping(widget, index, propertyName);
    follow(m_dataSet->currentRow());
}

void FieldBinding::setEnabled(bool enabled)
{
    m_enabled = enabled;
    for (const auto &[widget, column] : std::as_const(m_bound)) {
        if (widget)
            widget->setEnabled(enabled);
    }
    follow(m_dataSet->currentRow());
}

void FieldBinding::follow(int row)
{
    // A negative row means there is no current row, so the fields must not go on showing the
    // former one.
    if (!m_enabled || row < 0) {
        clearWidgets();
        return;
    }
    setCurrentIndex(row);
    // Loads the widgets from the model again, dropping typed text that was not submitted.
    revert();
}

// Empties line edits, plain text edits and text edits; a widget of another class keeps what it
// shows. A destroyed widget has a null pointer here, which the casts pass over.
void FieldBinding::clearWidgets()
{
    for (const auto &[widget, column] : std::as_const(m_bound)) {
        if (auto *edit = qobject_cast<QLineEdit *>(widget))
            edit->clear();
        else if (auto *plain = qobject_cast<QPlainTextEdit *>(widget))
            plain->clear();
        else if (auto *text = qobject_cast<QTextEdit *>(widget))
            text->clear();
    }
}
