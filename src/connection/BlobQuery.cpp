#include "connection/BlobQuery.h"

#include "connection/Connection.h"
#include "desktop/AppError.h"

#include <QLibrary>
#include <QSqlDriver>
#include <QSqlError>
#include <QVariant>

#include <ibase.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// The client library Qt's driver has loaded already; resolved by name so the
// program does not load it before the first connect.
struct Client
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
    decltype(&::isc_blob_info) blobInfo = nullptr;
    decltype(&::isc_get_segment) getSegment = nullptr;
    decltype(&::isc_close_blob) closeBlob = nullptr;
    decltype(&::fb_interpret) interpret = nullptr;
    decltype(&::isc_sqlcode) sqlcode = nullptr;
    decltype(&::isc_portable_integer) portableInteger = nullptr;
    bool loaded = false;

    template <typename F>
    bool resolve(QLibrary &library, F &function, const char *name)
    {
        function = reinterpret_cast<F>(library.resolve(name));
        return function != nullptr;
    }

    Client()
    {
        QLibrary library(QStringLiteral("fbclient"), 2);
        loaded = resolve(library, startTransaction, "isc_start_transaction")
            && resolve(library, commitTransaction, "isc_commit_transaction")
            && resolve(library, rollbackTransaction, "isc_rollback_transaction")
            && resolve(library, allocateStatement, "isc_dsql_allocate_statement")
            && resolve(library, prepare, "isc_dsql_prepare")
            && resolve(library, describe, "isc_dsql_describe")
            && resolve(library, describeBind, "isc_dsql_describe_bind")
            && resolve(library, execute, "isc_dsql_execute")
            && resolve(library, fetch, "isc_dsql_fetch")
            && resolve(library, freeStatement, "isc_dsql_free_statement")
            && resolve(library, openBlob, "isc_open_blob2")
            && resolve(library, blobInfo, "isc_blob_info")
            && resolve(library, getSegment, "isc_get_segment")
            && resolve(library, closeBlob, "isc_close_blob")
            && resolve(library, interpret, "fb_interpret")
            && resolve(library, sqlcode, "isc_sqlcode")
            && resolve(library, portableInteger, "isc_portable_integer");
    }
};

const Client &client()
{
    static const Client instance;
    if (!instance.loaded)
        throw DatabaseError(QStringLiteral("Firebird のクライアントライブラリ (fbclient) が見つかりません"));
    return instance;
}

struct Sqlda
{
    explicit Sqlda(short count)
        : area(static_cast<XSQLDA *>(std::calloc(1, XSQLDA_LENGTH(count > 0 ? count : 1))))
    {
        area->version = SQLDA_VERSION1;
        area->sqln = count > 0 ? count : 1;
    }
    ~Sqlda() { std::free(area); }
    Sqlda(const Sqlda &) = delete;
    Sqlda &operator=(const Sqlda &) = delete;
    XSQLDA *area;
};

constexpr unsigned short kSegment = 65535; // the largest segment the client hands out

} // namespace

struct BlobQuery::Private
{
    const Client &api = client();
    Connection &connection;
    ISC_STATUS_ARRAY status{};
    isc_db_handle database = 0;
    isc_tr_handle transaction = 0;
    isc_stmt_handle statement = 0;
    std::unique_ptr<Sqlda> output;
    std::vector<std::vector<char>> columnData;
    std::vector<short> nulls;
    bool found = false;

    explicit Private(Connection &c) : connection(c) {}
    ~Private()
    {
        ISC_STATUS_ARRAY ignored;
        if (statement)
            api.freeStatement(ignored, &statement, DSQL_drop);
        if (transaction && api.commitTransaction(ignored, &transaction))
            api.rollbackTransaction(ignored, &transaction);
    }
    Private(const Private &) = delete;
    Private &operator=(const Private &) = delete;

    // Throws the client's text for a failed call; a lost attachment is told
    // to the connection so that its next use attaches anew.
    void check(ISC_STATUS result)
    {
        if (result == 0 || status[0] != 1 || status[1] == 0)
            return;
        const ISC_LONG code = api.sqlcode(status);
        QString text;
        const ISC_STATUS *vector = status;
        char line[1024];
        while (api.interpret(line, sizeof line, &vector) > 0) {
            if (!text.isEmpty())
                text += QLatin1Char('\n');
            text += QString::fromUtf8(line);
        }
        connection.noteError(QSqlError(QString(), text, QSqlError::StatementError, QString::number(code)));
        throw DatabaseError(text);
    }

    int columnIndex(const QString &column) const
    {
        for (int i = 0; i < output->area->sqld; ++i) {
            const XSQLVAR &var = output->area->sqlvar[i];
            const QString name = QString::fromUtf8(var.aliasname, var.aliasname_length);
            if (name.compare(column, Qt::CaseInsensitive) == 0)
                return i;
        }
        throw DatabaseError(QStringLiteral("列 '%1' がありません").arg(column));
    }

    const XSQLVAR &blobColumn(int index) const
    {
        const XSQLVAR &var = output->area->sqlvar[index];
        if ((var.sqltype & ~1) != SQL_BLOB)
            throw DatabaseError(QStringLiteral("列 '%1' は BLOB ではありません")
                                    .arg(QString::fromUtf8(var.aliasname, var.aliasname_length)));
        return var;
    }

    // Opens the row's blob of that column; 0 when it is NULL or no row.
    isc_blob_handle openBlob(int index)
    {
        const XSQLVAR &var = blobColumn(index);
        if (!found || nulls[index] < 0)
            return 0;
        isc_blob_handle blob = 0;
        ISC_QUAD id;
        std::memcpy(&id, var.sqldata, sizeof id);
        check(api.openBlob(status, &database, &transaction, &blob, &id, 0, nullptr));
        return blob;
    }

    void closeBlob(isc_blob_handle &blob)
    {
        ISC_STATUS_ARRAY ignored;
        if (blob)
            api.closeBlob(ignored, &blob);
    }

    void bind(XSQLDA *input, const QStringList &names, const ParameterValues &params,
              std::vector<std::vector<char>> &storage, std::vector<short> &inputNulls)
    {
        storage.resize(input->sqld);
        inputNulls.assign(input->sqld, 0);
        for (int i = 0; i < input->sqld; ++i) {
            XSQLVAR &var = input->sqlvar[i];
            const QVariant value = params.value(names.at(i));
            var.sqlind = &inputNulls[i];
            var.sqlscale = 0;
            if (value.isNull()) {
                inputNulls[i] = -1;
                var.sqltype = SQL_TEXT | 1;
                var.sqllen = 0;
                storage[i].assign(1, 0);
            } else if (value.typeId() == QMetaType::QString) {
                const QByteArray bytes = value.toString().toUtf8();
                var.sqltype = SQL_TEXT | 1;
                var.sqllen = short(bytes.size());
                storage[i].assign(bytes.begin(), bytes.end());
                storage[i].push_back(0);
            } else {
                bool ok = false;
                const ISC_INT64 number = value.toLongLong(&ok);
                if (!ok)
                    throw DatabaseError(QStringLiteral("パラメータ '%1' の値を渡せません").arg(names.at(i)));
                var.sqltype = SQL_INT64 | 1;
                var.sqllen = sizeof number;
                storage[i].resize(sizeof number);
                std::memcpy(storage[i].data(), &number, sizeof number);
            }
            var.sqldata = storage[i].data();
        }
    }
};

BlobQuery::BlobQuery(Connection &connection, const QString &sql, const ParameterValues &params)
    : d(std::make_unique<Private>(connection))
{
    const PositionalSql positional = toPositional(sql);
    for (const QString &name : positional.names) {
        if (!params.contains(name))
            throw DatabaseError(QStringLiteral("パラメータ '%1' に値がありません").arg(name));
    }
    connection.open();
    const QVariant handle = connection.database().driver()->handle();
    if (!handle.isValid() || handle.metaType().sizeOf() != sizeof(isc_db_handle))
        throw DatabaseError(QStringLiteral("Firebird の接続を使えません"));
    std::memcpy(&d->database, handle.constData(), sizeof d->database);

    const Client &api = d->api;
    // A snapshot: the blob found stays readable however long the window
    // waits before reading it.
    static const char tpb[] = {isc_tpb_version3, isc_tpb_read, isc_tpb_concurrency, isc_tpb_nowait};
    d->check(api.startTransaction(d->status, &d->transaction, 1, &d->database,
                                  short(sizeof tpb), tpb));
    d->check(api.allocateStatement(d->status, &d->database, &d->statement));

    d->output = std::make_unique<Sqlda>(4);
    const QByteArray text = positional.text.toUtf8();
    d->check(api.prepare(d->status, &d->transaction, &d->statement, 0, text.constData(),
                         SQL_DIALECT_V6, d->output->area));
    if (d->output->area->sqld > d->output->area->sqln) {
        d->output = std::make_unique<Sqlda>(d->output->area->sqld);
        d->check(api.describe(d->status, &d->statement, SQLDA_VERSION1, d->output->area));
    }

    Sqlda input(short(positional.names.size()));
    d->check(api.describeBind(d->status, &d->statement, SQLDA_VERSION1, input.area));
    if (input.area->sqld != positional.names.size())
        throw DatabaseError(QStringLiteral("パラメータの数が合いません"));
    std::vector<std::vector<char>> inputData;
    std::vector<short> inputNulls;
    d->bind(input.area, positional.names, params, inputData, inputNulls);

    XSQLDA *out = d->output->area;
    d->columnData.resize(out->sqld);
    d->nulls.assign(out->sqld, 0);
    for (int i = 0; i < out->sqld; ++i) {
        XSQLVAR &var = out->sqlvar[i];
        const int type = var.sqltype & ~1;
        const size_t size = type == SQL_VARYING ? size_t(var.sqllen) + 2 : size_t(var.sqllen);
        d->columnData[i].assign(size + 1, 0);
        var.sqldata = d->columnData[i].data();
        var.sqlind = &d->nulls[i];
    }
    d->check(api.execute(d->status, &d->transaction, &d->statement, SQL_DIALECT_V6,
                         input.area->sqld ? input.area : nullptr));
    const ISC_STATUS fetched = api.fetch(d->status, &d->statement, SQL_DIALECT_V6, out);
    if (fetched != 100)
        d->check(fetched);
    d->found = fetched == 0;
}

BlobQuery::~BlobQuery() = default;

bool BlobQuery::found() const
{
    return d->found;
}

QString BlobQuery::text(const QString &column) const
{
    const int index = d->columnIndex(column);
    if (!d->found || d->nulls[index] < 0)
        return QString();
    const XSQLVAR &var = d->output->area->sqlvar[index];
    switch (var.sqltype & ~1) {
    case SQL_VARYING: {
        unsigned short length;
        std::memcpy(&length, var.sqldata, sizeof length);
        return QString::fromUtf8(var.sqldata + 2, length);
    }
    case SQL_TEXT:
        return QString::fromUtf8(var.sqldata, var.sqllen);
    default:
        throw DatabaseError(QStringLiteral("列 '%1' は文字列ではありません").arg(column));
    }
}

qint64 BlobQuery::blobSize(const QString &column)
{
    isc_blob_handle blob = d->openBlob(d->columnIndex(column));
    if (!blob)
        return 0;
    const char items[] = {isc_info_blob_total_length};
    char result[32] = {};
    const ISC_STATUS rc = d->api.blobInfo(d->status, &blob, sizeof items, items, sizeof result, result);
    qint64 size = -1;
    if (rc == 0 && result[0] == isc_info_blob_total_length) {
        const auto bytes = reinterpret_cast<const ISC_UCHAR *>(result);
        const short length = short(d->api.portableInteger(bytes + 1, 2));
        size = d->api.portableInteger(bytes + 3, length);
    }
    d->closeBlob(blob);
    d->check(rc);
    if (size < 0)
        throw DatabaseError(QStringLiteral("BLOB の長さを読めません"));
    return size;
}

void BlobQuery::readBlob(const QString &column, const std::function<void(const char *, qsizetype)> &sink)
{
    isc_blob_handle blob = d->openBlob(d->columnIndex(column));
    if (!blob)
        return;
    std::vector<char> buffer(kSegment);
    try {
        for (;;) {
            unsigned short actual = 0;
            const ISC_STATUS rc = d->api.getSegment(d->status, &blob, &actual, kSegment, buffer.data());
            if (rc != 0 && rc != isc_segment) {
                if (d->status[1] == isc_segstr_eof)
                    break;
                d->check(rc);
            }
            if (actual > 0)
                sink(buffer.data(), actual);
        }
    } catch (...) {
        d->closeBlob(blob);
        throw;
    }
    d->closeBlob(blob);
}
