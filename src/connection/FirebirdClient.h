#pragma once

// The Firebird client's own calls, for the few statements that move a file
// in and out of a blob in segments (BlobQuery, BlobStatement). Everything
// else goes through Qt's driver. Only the connection folder includes this.

#include "connection/SqlParameters.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <ibase.h>

#include <memory>
#include <vector>

class Connection;

namespace FirebirdClient {

// The client library Qt's driver has loaded already, resolved by name so
// that the program does not load it before the first connect.
struct Api
{
    decltype(&::isc_start_transaction) startTransaction = nullptr;
    decltype(&::isc_commit_transaction) commitTransaction = nullptr;
    decltype(&::isc_rollback_transaction) rollbackTransaction = nullptr;
    decltype(&::isc_dsql_allocate_statement) allocateStatement = nullptr;
    decltype(&::isc_dsql_prepare) prepare = nullptr;
    decltype(&::isc_dsql_describe) describe = nullptr;
    decltype(&::isc_dsql_describe_bind) describeBind = nullptr;
    decltype(&::isc_dsql_execute) execute = nullptr;
    decltype(&::isc_dsql_fetch) fetch = nullptr;
    decltype(&::isc_dsql_free_statement) freeStatement = nullptr;
    decltype(&::isc_open_blob2) openBlob = nullptr;
    decltype(&::isc_create_blob2) createBlob = nullptr;
    decltype(&::isc_blob_info) blobInfo = nullptr;
    decltype(&::isc_get_segment) getSegment = nullptr;
    decltype(&::isc_put_segment) putSegment = nullptr;
    decltype(&::isc_close_blob) closeBlob = nullptr;
    decltype(&::isc_cancel_blob) cancelBlob = nullptr;
    decltype(&::fb_interpret) interpret = nullptr;
    decltype(&::isc_sqlcode) sqlcode = nullptr;
    decltype(&::isc_portable_integer) portableInteger = nullptr;
    bool loaded = false;
};

// Throws DatabaseError when the library or one of its calls is missing.
const Api &api();

// The largest segment the client takes or hands out.
constexpr unsigned short kSegment = 65535;

// An XSQLDA of room for count columns or parameters.
class Sqlda
{
public:
    explicit Sqlda(short count);
    ~Sqlda();
    Sqlda(const Sqlda &) = delete;
    Sqlda &operator=(const Sqlda &) = delete;
    XSQLDA *get() const { return m_area; }

private:
    XSQLDA *m_area;
};

// One transaction on a connection's attachment (opened first if needed)
// and the status of its calls. A failed call throws DatabaseError with the
// client's text; a lost attachment is told to the connection, so that its
// next use attaches anew. Rolled back unless committed.
class Transaction
{
public:
    enum class Kind { ReadSnapshot, Write };
    Transaction(Connection &connection, Kind kind);
    ~Transaction();
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;

    void check(ISC_STATUS result);
    ISC_STATUS *status() { return m_status; }
    isc_db_handle *database() { return &m_database; }
    isc_tr_handle *handle() { return &m_transaction; }
    const Api &client() const { return m_api; }
    void commit();

private:
    const Api &m_api;
    Connection &m_connection;
    ISC_STATUS_ARRAY m_status{};
    isc_db_handle m_database = 0;
    isc_tr_handle m_transaction = 0;
};

// A prepared statement in a transaction, its ":Name" parameters bound from
// values (whole numbers, texts, dates, NULL) and blob ids by name.
class PreparedStatement
{
public:
    PreparedStatement(Transaction &transaction, const QString &sql);
    ~PreparedStatement();
    PreparedStatement(const PreparedStatement &) = delete;
    PreparedStatement &operator=(const PreparedStatement &) = delete;

    void execute(const ParameterValues &params, const QHash<QString, ISC_QUAD> &blobs = {});
    // The row fetched into output(); false when there is none.
    bool fetch();
    XSQLDA *output() const { return m_output->get(); }
    bool isNull(int column) const { return m_nulls[size_t(column)] < 0; }
    // The output column of that name, without regard to case; throws
    // DatabaseError for an unknown one.
    int column(const QString &name) const;

private:
    Transaction &m_transaction;
    isc_stmt_handle m_statement = 0;
    QStringList m_names;
    std::unique_ptr<Sqlda> m_output;
    std::vector<std::vector<char>> m_columns;
    std::vector<short> m_nulls;
};

} // namespace FirebirdClient
