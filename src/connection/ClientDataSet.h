#pragma once

#include "connection/Connection.h"
#include "connection/SqlParameters.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QVariant>

#include <memory>

// A dataset with a connection of its own: a command text and parameters,
// all rows fetched into memory, a current row, a model for grids and bound
// fields. What users type into bound fields changes only the in-memory row.
// It can be the detail of another dataset on a key column: it re-reads when
// the master's current row moves.
class ClientDataSet : public QAbstractTableModel
{
    Q_OBJECT

public:
    explicit ClientDataSet(QObject *parent = nullptr);
    ~ClientDataSet() override;

    // The dataset connection's parameters ("Database", "drivername",
    // "User_Name", "Password"), set by the opener of the window.
    ConnectionParams &connectionParams() { return m_connection->params(); }
    Connection &connection() { return *m_connection; }

    void setCommandText(const QString &sql);
    QString commandText() const { return m_commandText; }
    void setParam(const QString &name, const QVariant &value) { m_params.set(name, value); }

    // Rows are kept sorted ascending on this column (an index on it).
    void setIndexFieldName(const QString &column);

    // Detail of master on a key: the detail holds the rows whose detailColumn
    // equals the master's current masterColumn. If the command text has a
    // parameter named detailColumn it takes the master's value; otherwise the
    // command is filtered on the server by that column. The detail re-reads
    // whenever the master's current row changes, and is empty while the
    // master is.
    void setMaster(ClientDataSet *master, const QString &masterColumn, const QString &detailColumn);

    void open();     // throws DatabaseError
    void close();

    // While a DetailReads of this master lives, its details do not read
    // when the master moves or when they are opened: each one that should
    // have read does so once, at finish(). A search that opens the result
    // and then reopens the keyword list reads the list once, not twice.
    class DetailReads
    {
    public:
        explicit DetailReads(ClientDataSet &master);
        ~DetailReads(); // reads what is pending; errors leave the detail closed
        DetailReads(const DetailReads &) = delete;
        DetailReads &operator=(const DetailReads &) = delete;
        void finish();  // throws DatabaseError
    private:
        QPointer<ClientDataSet> m_master;
    };
    bool isActive() const { return m_active; }

    bool isEmpty() const { return m_rows.isEmpty(); }
    int recordCount() const { return int(m_rows.size()); }
    int currentRow() const { return m_current; }
    void setCurrentRow(int row);
    void first() { setCurrentRow(0); }
    void prior() { setCurrentRow(m_current - 1); }
    void next() { setCurrentRow(m_current + 1); }
    void last() { setCurrentRow(recordCount() - 1); }
    bool isFirst() const { return m_current <= 0; }
    bool isLast() const { return m_current >= recordCount() - 1; }

    int columnIndex(const QString &column) const; // -1 when absent
    QStringList columnNames() const { return m_columns; }
    // The current row's value; a null value when there is no current row.
    QVariant fieldValue(const QString &column) const;
    QVariant value(int row, const QString &column) const;

    // Grid titles by column name.
    void setDisplayLabel(const QString &column, const QString &label);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

signals:
    void currentRowChanged(int row);
    void opened();
    void closed();

private:
    void onMasterMoved();
    void sortRows();
    void read();
    void readPendingDetails();
    QVariant shown(int column, const QVariant &cell) const;

    std::unique_ptr<Connection> m_connection;
    QString m_commandText;
    ParameterValues m_params;
    QString m_indexField;
    QPointer<ClientDataSet> m_master;
    QString m_masterColumn;
    QString m_detailColumn;
    QList<QPointer<ClientDataSet>> m_details;
    int m_heldDetailReads = 0;
    bool m_readPending = false;
    bool m_active = false;
    QStringList m_columns;
    QList<bool> m_storedText; // text blobs kept as stored, decoded when read
    QList<QList<QVariant>> m_rows;
    int m_current = -1;
    QHash<QString, QString> m_labels;
};
