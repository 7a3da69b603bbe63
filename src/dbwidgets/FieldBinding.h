#pragma once

#include <QDataWidgetMapper>
#include <QPointer>

class ClientDataSet;

// Bound fields: widgets that show columns of a dataset's current row.
// Typing into them changes only the in-memory row. Disabling the binding
// (a data source switched off) empties the fields.
class FieldBinding : public QDataWidgetMapper
{
    Q_OBJECT

public:
    FieldBinding(ClientDataSet *dataSet, QObject *parent);

    void bind(QWidget *widget, const QString &column);
    void bind(QWidget *widget, const QString &column, const QByteArray &propertyName);

    void setEnabled(bool enabled);
    bool isEnabled() const { return m_enabled; }

private:
    void follow(int row);
    void clearWidgets();

    QPointer<ClientDataSet> m_dataSet;
    QList<QPair<QPointer<QWidget>, QString>> m_bound;
    bool m_enabled = true;
};
