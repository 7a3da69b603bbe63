#include "connection/FirebirdClient.h"

#include "connection/Connection.h"
#include "desktop/AppError.h"

#include <QDate>
#include <QLibrary>
#include <QSqlDriver>
#include <QSqlError>
#include <QVariant>

#include <cstdlib>
#include <cstring>

namespace FirebirdClient {

namespace {

template <typename F>
bool resolve(QLibrary &library, F &function, const char *name)
{
    function = reinterpret_cast<F>(library.resolve(name));
    return function != nullptr;
}

Api load()
{
    Api a;
    QLibrary library(QStringLiteral("fbclient"), 2);
    a.loaded = resolve(library, a.startTransaction, "isc_start_transaction")
        && resolve(library, a.commitTransaction, "isc_commit_transaction")
        && resolve(library, a.rollbackTransaction, "isc_rollback_transaction")
        && resolve(library, a.allocateStatement, "isc_dsql_allocate_statement")
        && resolve(library, a.prepare, "isc_dsql_prepare")
        && resolve(library, a.describe, "isc_dsql_describe")
        && resolve(library, a.describeBind, "isc_dsql_describe_bind")
        && resolve(library, a.execute, "isc_dsql_execute")
        && resolve(library, a.fetch, "isc_dsql_fetch")
        && resolve(library, a.freeStatement, "isc_dsql_free_statement")
        && resolve(library, a.openBlob, "isc_open_blob2")
        && resolve(library, a.createBlob, "isc_create_blob2")
        && resolve(library, a.blobInfo, "isc_blob_info")
        && resolve(library, a.getSegment, "isc_get_segment")
        && resolve(library, a.putSegment, "isc_put_segment")
        && resolve(library, a.closeBlob, "isc_close_blob")
        && resolve(library, a.cancelBlob, "isc_cancel_blob")
        && resolve(library, a.interpret, "fb_interpret")
        && resolve(library, a.sqlcode, "isc_sqlcode")
        && resolve(library, a.portableInteger, "isc_portable_integer");
    return a;
}

// Days since 1858-11-17, the day Firebird counts dates from.
ISC_DATE toIscDate(const QDate &date)
{
    return ISC_DATE(date.toJulianDay() - 2400001);
}

} // namespace

const Api &api()
{
    static const Api instance = load();
    if (!instance.loaded)
        throw DatabaseError(QStringLiteral("Firebird のクライアントライブラリ (fbclient) が見つかりません"));
    return instance;
}

Sqlda::Sqlda(short count)
    : m_area(static_cast<XSQLDA *>(std::calloc(1, XSQLDA_LENGTH(count > 0 ? count : 1))))
{
    if (!m_area)
        throw std::bad_alloc();
    m_area->version = SQLDA_VERSION1;
    m_area->sqln = count > 0 ? count : 1;
}

Sqlda::~Sqlda()
{
    std::free(m_area);
}

Transaction::Transaction(Connection &connection, Kind kind)
    : m_api(api())
    , m_connection(connection)
{
    connection.open();
    const QVariant handle = connection.database().driver()->handle();
    if (!handle.isValid() || handle.metaType().sizeOf() != sizeof(isc_db_handle))
        throw DatabaseError(QStringLiteral("Firebird の接続を使えません"));
    std::memcpy(&m_database, handle.constData(), sizeof m_database);
    // A snapshot for reading: a blob found stays readable however long the
    // window waits before reading it.
    static const char readSnapshot[] = {isc_tpb_version3, isc_tpb_read, isc_tpb_concurrency, isc_tpb_nowait};
    static const char write[] = {isc_tpb_version3, isc_tpb_write, isc_tpb_read_committed,
                                 isc_tpb_rec_version, isc_tpb_wait};
    const char *tpb = kind == Kind::Write ? write : readSnapshot;
    const short length = kind == Kind::Write ? short(sizeof write) : short(sizeof readSnapshot);
    check(m_api.startTransaction(m_status, &m_transaction, 1, &m_database, length, tpb));
}

Transaction::~Transaction()
{
    ISC_STATUS_ARRAY ignored;
    if (m_transaction)
        m_api.rollbackTransaction(ignored, &m_transaction);
}

void Transaction::check(ISC_STATUS result)
{
    if (result == 0 || m_status[0] != 1 || m_status[1] == 0)
        return;
    const ISC_LONG code = m_api.sqlcode(m_status);
    QString text;
    const ISC_STATUS *vector = m_status;
    char line[1024];
    while (m_api.interpret(line, sizeof line, &vector) > 0) {
        if (!text.isEmpty())
            text += QLatin1Char('\n');
        text += QString::fromUtf8(line);
    }
    m_connection.noteError(QSqlError(QString(), text, QSqlError::StatementError, QString::number(code)));
    throw DatabaseError(text);
}

void Transaction::commit()
{
    check(m_api.commitTransaction(m_status, &m_transaction));
}

PreparedStatement::PreparedStatement(Transaction &transaction, const QString &sql)
    : m_transaction(transaction)
{
    const Api &client = transaction.client();
    const PositionalSql positional = toPositional(sql);
    m_names = positional.names;
    transaction.check(client.allocateStatement(transaction.status(), transaction.database(), &m_statement));
    m_output = std::make_unique<Sqlda>(4);
    const QByteArray text = positional.text.toUtf8();
    transaction.check(client.prepare(transaction.status(), transaction.handle(), &m_statement, 0,
                                     text.constData(), SQL_DIALECT_V6, m_output->get()));
    if (m_output->get()->sqld > m_output->get()->sqln) {
        m_output = std::make_unique<Sqlda>(m_output->get()->sqld);
        transaction.check(client.describe(transaction.status(), &m_statement, SQLDA_VERSION1, m_output->get()));
    }
    XSQLDA *out = m_output->get();
    m_columns.resize(size_t(out->sqld));
    m_nulls.assign(size_t(out->sqld), 0);
    for (int i = 0; i < out->sqld; ++i) {
        XSQLVAR &var = out->sqlvar[i];
        const size_t size = (var.sqltype & ~1) == SQL_VARYING ? size_t(var.sqllen) + 2 : size_t(var.sqllen);
        m_columns[size_t(i)].assign(size + 1, 0);
        var.sqldata = m_columns[size_t(i)].data();
        var.sqlind = &m_nulls[size_t(i)];
    }
}

PreparedStatement::~PreparedStatement()
{
    ISC_STATUS_ARRAY ignored;
    if (m_statement)
        m_transaction.client().freeStatement(ignored, &m_statement, DSQL_drop);
}

void PreparedStatement::execute(const ParameterValues &params, const QHash<QString, ISC_QUAD> &blobs)
{
    for (const QString &name : m_names) {
        if (!params.contains(name) && !blobs.contains(name))
            throw DatabaseError(QStringLiteral("パラメータ '%1' に値がありません").arg(name));
    }
    const Api &client = m_transaction.client();
    Sqlda input(short(m_names.size()));
    m_transaction.check(client.describeBind(m_transaction.status(), &m_statement, SQLDA_VERSION1, input.get()));
    XSQLDA *in = input.get();
    if (in->sqld != m_names.size())
        throw DatabaseError(QStringLiteral("パラメータの数が合いません"));

    // Each value goes in the type that holds it; the server converts it to
    // the column's type as it would a literal.
    std::vector<std::vector<char>> data(size_t(in->sqld));
    std::vector<short> nulls(size_t(in->sqld), 0);
    const auto store = [&](int i, const void *bytes, size_t size) {
        data[size_t(i)].assign(static_cast<const char *>(bytes), static_cast<const char *>(bytes) + size);
        data[size_t(i)].push_back(0);
    };
    for (int i = 0; i < in->sqld; ++i) {
        XSQLVAR &var = in->sqlvar[i];
        const QString &name = m_names.at(i);
        var.sqlind = &nulls[size_t(i)];
        var.sqlscale = 0;
        var.sqlsubtype = 0;
        const QVariant value = params.value(name);
        if (blobs.contains(name)) {
            const ISC_QUAD id = blobs.value(name);
            var.sqltype = SQL_BLOB | 1;
            var.sqllen = sizeof id;
            store(i, &id, sizeof id);
        } else if (value.isNull()) {
            nulls[size_t(i)] = -1;
            var.sqltype = SQL_TEXT | 1;
            var.sqllen = 0;
            store(i, "", 0);
        } else if (value.typeId() == QMetaType::QString) {
            const QByteArray bytes = value.toString().toUtf8();
            if (bytes.size() > 32765)
                throw DatabaseError(QStringLiteral("パラメータ '%1' が長すぎます").arg(name));
            var.sqltype = SQL_TEXT | 1;
            var.sqllen = short(bytes.size());
            store(i, bytes.constData(), size_t(bytes.size()));
        } else if (value.typeId() == QMetaType::QDate) {
            const ISC_DATE date = toIscDate(value.toDate());
            var.sqltype = SQL_TYPE_DATE | 1;
            var.sqllen = sizeof date;
            store(i, &date, sizeof date);
        } else {
            bool ok = false;
            const ISC_INT64 number = value.toLongLong(&ok);
            if (!ok)
                throw DatabaseError(QStringLiteral("パラメータ '%1' の値を渡せません").arg(name));
            var.sqltype = SQL_INT64 | 1;
            var.sqllen = sizeof number;
            store(i, &number, sizeof number);
        }
        var.sqldata = data[size_t(i)].data();
    }
    m_transaction.check(client.execute(m_transaction.status(), m_transaction.handle(), &m_statement,
                                       SQL_DIALECT_V6, in->sqld ? in : nullptr));
}

bool PreparedStatement::fetch()
{
    const ISC_STATUS result = m_transaction.client().fetch(m_transaction.status(), &m_statement, SQL_DIALECT_V6,
                                                           m_output->get());
    if (result == 100)
        return false;
    m_transaction.check(result);
    return true;
}

int PreparedStatement::column(const QString &name) const
{
    const XSQLDA *out = m_output->get();
    for (int i = 0; i < out->sqld; ++i) {
        const XSQLVAR &var = out->sqlvar[i];
        if (QString::fromUtf8(var.aliasname, var.aliasname_length).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    throw DatabaseError(QStringLiteral("列 '%1' がありません").arg(name));
}

} // namespace FirebirdClient
