/*
 * Fetches the result of a command into memory and serves it as a table model with a current row.
 * open() leads to read(), which swaps in the new rows inside a model reset and then emits opened
 * and currentRowChanged. Details listen to their master's signals and read again with its key
 * value, so a move travels down a chain of datasets. While a DetailReads holds a master, its
 * details only note that a read is pending, and the last hold released carries those reads out.
 */
#include "connection/ClientDataSet.h"

#include "connection/FirebirdClient.h"
#include "core/AppError.h"
#include "store/DateFormat.h"

#include <QDate>
#include <QRegularExpression>

#include <algorithm>

ClientDataSet::ClientDataSet(QObject *parent)
    : QAbstractTableModel(parent)
    , m_connection(std::make_unique<Connection>(QStringLiteral("FBFUMIKURACONNECTION-dataset")))
{
}

ClientDataSet::~ClientDataSet() = default;

void ClientDataSet::setCommandText(const QString &sql)
{
    m_commandText = sql;
}

void ClientDataSet::setIndexFieldName(const QString &column)
{
    // Upper-cased because sortRows() looks it up in the column names by exact match. It takes
    // effect at the next read.
    m_indexField = column.toUpper();
}

void ClientDataSet::setMaster(ClientDataSet *master, const QString &masterColumn,
                              const QString &detailColumn)
{
    // The former master is let go first; otherwise its moves would go on triggering reads here.
    if (m_master) {
        disconnect(m_master, nullptr, this, nullptr);
        m_master->m_details.removeAll(this);
    }
    m_master = master;
    m_masterColumn = masterColumn;
    m_detailColumn = detailColumn;
    if (master) {
        master->m_details.append(this);
        connect(master, &ClientDataSet::currentRowChanged, this, &ClientDataSet::onMasterMoved);
        connect(master, &ClientDataSet::closed, this, &ClientDataSet::onMasterMoved);
    }
}

void ClientDataSet::onMasterMoved()
{
    // A detail that was never opened, or was closed, ignores its master until open() is called.
    if (!m_active)
        return;
    if (m_master && m_master->m_heldDetailReads > 0) {
        m_readPending = true;
        return;
    }
    // Errors here have no handler to report to; the detail shows empty.
    try {
        open();
    } catch (const AppError &) {
        close();
    }
}

void ClientDataSet::open()
{
    if (m_master && m_master->m_heldDetailReads > 0) {
        // Counts as open from here on although nothing has been read: the rows present stay until
        // the held read runs.
        m_active = true;
        m_readPending = true;
        return;
    }
    read();
}

void ClientDataSet::read()
{
    // Everything is gathered in locals first, so a fetch that throws leaves the former rows,
    // columns and current row untouched.
    QList<QList<QVariant>> rows;
    QStringList columns;
    bool masterEmpty = false;
    QString sql = m_commandText;
    ParameterValues params = m_params;
    if (m_master) {
        masterEmpty = !m_master->isActive() || m_master->isEmpty();
        const QVariant key = masterEmpty ? QVariant() : m_master->fieldValue(m_masterColumn);
        // With detail column doc_id, a command containing :DOC_ID gets the key directly. Otherwise
        // "select * from T;" becomes "select * from (select * from T) where doc_id =
        // :FUMIKURA_MASTER_KEY"; the semicolon has to go because it would end the statement inside
        // the parentheses.
        if (toPositional(sql).names.contains(m_detailColumn.toUpper())) {
            params.set(m_detailColumn, key);
        } else {
            static const QRegularExpression trailingSemicolon(QStringLiteral(";\\s*$"));
            sql = QStringLiteral("select * from (%1) where %2 = :FUMIKURA_MASTER_KEY")
                      .arg(sql.trimmed().remove(trailingSemicolon), m_detailColumn);
            params.set(QStringLiteral("FUMIKURA_MASTER_KEY"), key);
        }
    }
    QList<bool> storedText = m_storedText;
    // Under an empty master the query runs only while the columns are still unknown, with a null
    // key and its rows dropped. After that the known columns are reused without asking the server.
    if (!masterEmpty || m_columns.isEmpty()) {
        // A result of ten thousand rows shows one row's text at a time.
        FirebirdClient::RowSet set =
            FirebirdClient::fetchAll(*m_connection, sql, params, FirebirdClient::TextBlobs::Stored);
        columns = std::move(set.columns);
        storedText = std::move(set.storedText);
        if (!masterEmpty)
            rows = std::move(set.rows);
    } else {
        columns = m_columns;
    }

    // Cleared only once the fetch has succeeded: ~DetailReads finds the details whose read failed
    // by this flag.
    m_readPending = false;
    beginResetModel();
    m_columns = columns;
    m_storedText = std::move(storedText);
    m_rows = std::move(rows);
    sortRows();
    m_active = true;
    m_current = m_rows.isEmpty() ? -1 : 0;
    endResetModel();
    emit opened();
    // Emitted even if the row number is the same as before, since row 0 now belongs to a new
    // result and details must follow it.
    emit currentRowChanged(m_current);
}

void ClientDataSet::close()
{
    const bool wasActive = m_active;
    m_readPending = false;
    beginResetModel();
    // The columns are kept, which lets a later read() under an empty master skip the query.
    m_rows.clear();
    m_active = false;
    m_current = -1;
    endResetModel();
    if (wasActive) {
        emit closed();
        emit currentRowChanged(-1);
    }
}

ClientDataSet::DetailReads::DetailReads(ClientDataSet &master)
    : m_master(&master)
{
    // A count, not a flag, so that holds may overlap.
    ++master.m_heldDetailReads;
}

ClientDataSet::DetailReads::~DetailReads()
{
    // Kept aside because finish() clears m_master before it reads, and the handler below still
    // needs the details.
    ClientDataSet *master = m_master;
    if (!master)
        return;
    try {
        finish();
    } catch (const AppError &) {
        // Reached only when the search left early; nobody to report to.
        for (ClientDataSet *detail : std::as_const(master->m_details))
            if (detail && detail->m_readPending)
                detail->close();
    }
}

void ClientDataSet::DetailReads::finish()
{
    if (!m_master)
        return;
    ClientDataSet *master = m_master;
    // Cleared before anything can throw, so a second finish() or the destructor cannot lower the
    // count again. With two holds, the first to finish takes the count from 2 to 1 and reads
    // nothing; the second reaches 0 and reads.
    m_master = nullptr;
    if (--master->m_heldDetailReads == 0)
        master->readPendingDetails();
}

void ClientDataSet::readPendingDetails()
{
    // An error in one detail ends the loop and leaves it and the later pending ones still marked.
    for (ClientDataSet *detail : std::as_const(m_details))
        if (detail && detail->m_readPending)
            detail->read();
}

void ClientDataSet::sortRows()
{
    const int column = m_columns.indexOf(m_indexField);
    // Without an index field, or with one the result lacks, rows stay in the order the statement
    // returned them.
    if (m_indexField.isEmpty() || column < 0)
        return;
    const auto less = [column](const QList<QVariant> &a, const QVariant &b) {
        const QVariant &x = a.at(column);
        // Whole numbers (the usual key) compare without the type dispatch.
        if (x.typeId() == QMetaType::Int && b.typeId() == QMetaType::Int)
            return x.toInt() < b.toInt();
        // Values that cannot be ordered against each other count as not less.
        return QVariant::compare(x, b) == QPartialOrdering::Less;
    };
    const auto rowLess = [&](const QList<QVariant> &a, const QList<QVariant> &b) { return less(a, b.at(column)); };
    // Most statements return their rows in key order already.
    if (std::is_sorted(m_rows.cbegin(), m_rows.cend(), rowLess))
        return;
    // Stable, so rows with equal keys keep the statement's order.
    std::stable_sort(m_rows.begin(), m_rows.end(), rowLess);
}

void ClientDataSet::setCurrentRow(int row)
{
    if (m_rows.isEmpty())
        return;
    // Clamping lets prior() and next() run past the ends: with 5 rows, next() on row 4 asks for 5,
    // gets 4 and emits nothing.
    row = std::clamp(row, 0, int(m_rows.size()) - 1);
    if (row == m_current)
        return;
    m_current = row;
    emit currentRowChanged(m_current);
}

int ClientDataSet::columnIndex(const QString &column) const
{
    return int(m_columns.indexOf(column.toUpper()));
}

QVariant ClientDataSet::fieldValue(const QString &column) const
{
    return value(m_current, column);
}

QVariant ClientDataSet::value(int row, const QString &column) const
{
    const int index = columnIndex(column);
    // Also covers the current row of -1 and a column index of -1 for an unknown name.
    if (row < 0 || row >= m_rows.size() || index < 0)
        return {};
    return shown(index, m_rows.at(row).at(index));
}

QVariant ClientDataSet::shown(int column, const QVariant &cell) const
{
    // Other blobs may arrive as byte arrays too, so the column's flag decides whether to decode. A
    // cell that setData() replaced with a string passes through unchanged.
    if (cell.typeId() == QMetaType::QByteArray && m_storedText.value(column))
        return FirebirdClient::showStoredText(*m_connection, cell.toByteArray());
    return cell;
}

void ClientDataSet::setDisplayLabel(const QString &column, const QString &label)
{
    m_labels.insert(column.toUpper(), label);
}

int ClientDataSet::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int ClientDataSet::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant ClientDataSet::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size() || index.column() >= m_columns.size())
        return {};
    const QVariant value = shown(index.column(), m_rows.at(index.row()).at(index.column()));
    if (role == Qt::DisplayRole) {
        if (value.typeId() == QMetaType::QDate)
            return DateFormat::format(value.toDate());
        // shown() has already dealt with stored text, so bytes left here get a placeholder; the
        // edit role hands them out as they are.
        if (value.typeId() == QMetaType::QByteArray)
            return QStringLiteral("(BLOB)");
        return value;
    }
    if (role == Qt::EditRole) {
        if (value.typeId() == QMetaType::QDate)
            return DateFormat::format(value.toDate());
        return value;
    }
    return {};
}

bool ClientDataSet::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role != Qt::EditRole || !index.isValid() || index.row() >= m_rows.size())
        return false;
    QVariant &cell = m_rows[index.row()][index.column()];
    // Typed text must match the short date format to replace a date. Text that does not parse
    // leaves the cell alone, and the signal below still goes out, so views show the kept date
    // again.
    if (cell.typeId() == QMetaType::QDate && value.typeId() == QMetaType::QString) {
        const QDate date = QDate::fromString(value.toString(), DateFormat::shortFormat());
        if (date.isValid())
            cell = date;
    } else {
        cell = value;
    }
    emit dataChanged(index, index, {Qt::DisplayRole, Qt::EditRole});
    return true;
}

Qt::ItemFlags ClientDataSet::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsEditable;
}

QVariant ClientDataSet::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Vertical)
        return section + 1;
    if (section < 0 || section >= m_columns.size())
        return {};
    // A column without a label shows its own name.
    return m_labels.value(m_columns.at(section), m_columns.at(section));
}
