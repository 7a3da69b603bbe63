#include "admin/IntegrityChecks.h"

#include "connection/Connection.h"
#include "connection/FirebirdClient.h"

#include <QStringList>

namespace Admin {

const char *const kMigrationProperty = "MIGRATION";

namespace {

qint64 count(Connection &connection, const QString &sql)
{
    return FirebirdClient::fetchAll(connection, sql, {}).rows.value(0).value(0).toLongLong();
}

bool hasTable(Connection &connection, const QString &table)
{
    ParameterValues params;
    params.set(QStringLiteral("NAME"), table);
    return !FirebirdClient::fetchAll(
                connection, QStringLiteral("select 1 from RDB$RELATIONS where RDB$RELATION_NAME = :NAME"), params)
                .rows.isEmpty();
}

// check reports missing tables and columns itself; the findings here read
// only what is there.
bool hasColumn(Connection &connection, const QString &table, const QString &column)
{
    ParameterValues params;
    params.set(QStringLiteral("TABLE_NAME"), table);
    params.set(QStringLiteral("COLUMN_NAME"), column);
    return !FirebirdClient::fetchAll(
                connection,
                QStringLiteral("select 1 from RDB$RELATION_FIELDS where RDB$RELATION_NAME = :TABLE_NAME "
                               "and RDB$FIELD_NAME = :COLUMN_NAME"),
                params)
                .rows.isEmpty();
}

bool migrationMarked(Connection &connection)
{
    if (!hasTable(connection, QStringLiteral("FUMIKURA_PROPERTIES")))
        return false;
    ParameterValues params;
    params.set(QStringLiteral("NAME"), QLatin1String(kMigrationProperty));
    return !FirebirdClient::fetchAll(
                connection, QStringLiteral("select 1 from FUMIKURA_PROPERTIES where PROPERTY_NAME = :NAME"), params)
                .rows.isEmpty();
}

// An earlier version copied every row in one transaction after making the
// schema: cut off, it left the schema, not a row, and the transaction
// that never ended (the engine keeps it as the oldest interesting one).
bool looksLikeEarlierCutMigration(Connection &connection)
{
    for (const char *table : {"USER_REGISTRY", "DOCUMENTS", "KEY_WORDS", "MEMO"}) {
        if (!hasTable(connection, QLatin1String(table)))
            return false;
        if (count(connection, QStringLiteral("select count(*) from %1").arg(QLatin1String(table))) != 0)
            return false;
    }
    if (!hasTable(connection, QStringLiteral("FUMIKURA_PROPERTIES")))
        return false;
    const auto row =
        FirebirdClient::fetchAll(
            connection, QStringLiteral("select MON$OLDEST_TRANSACTION, MON$OLDEST_ACTIVE from MON$DATABASE"), {})
            .rows.value(0);
    return row.size() == 2 && row.at(0).toLongLong() < row.at(1).toLongLong() - 1;
}

// The indexes the searches rely on: a table's column that leads an index.
struct WantedIndex
{
    const char *table;
    const char *column;
    const char *create;
};
const WantedIndex kWantedIndexes[] = {
    {"KEY_WORDS", "ID", "create index IX_KEY_WORDS_ID on KEY_WORDS (ID);"},
    {"DOCUMENTS", "ID", "alter table DOCUMENTS add constraint PK_DOCUMENTS primary key (ID);"},
};

} // namespace

QList<Finding> integrityFindings(Connection &connection)
{
    QList<Finding> findings;
    if (migrationMarked(connection)) {
        findings.append(
            {Finding::Level::Error,
             QStringLiteral("移行 (migrate) が途中で止まったデータベースです: 行が移っていません。使わずに削除し、"
                            "移行元から migrate をやり直してください"),
             QStringLiteral("A migration (migrate) was cut off while making this database: its rows were not "
                            "copied. Do not use it; remove it and run migrate from the source again")});
    } else if (looksLikeEarlierCutMigration(connection)) {
        // Told by signs, not by a mark: an empty database that merely saw a
        // crash looks the same.
        findings.append(
            {Finding::Level::Warning,
             QStringLiteral(
                 "行が一つもなく、終わらなかったトランザクションが残っています: 以前の版の移行 (migrate) が"
                 "途中で止まったデータベースのようです。そうなら使わずに削除し、移行元から migrate をやり直してください"),
             QStringLiteral(
                 "Not a row, and a transaction that never ended: this looks like a migration (migrate) of an "
                 "earlier version that was cut off. If so, do not use it; remove it and run migrate from the "
                 "source again")});
    }

    const bool documentIds = hasColumn(connection, QStringLiteral("DOCUMENTS"), QStringLiteral("ID"));
    const qint64 orphanKeywords =
        !documentIds || !hasColumn(connection, QStringLiteral("KEY_WORDS"), QStringLiteral("ID"))
            ? 0
            : count(connection, QStringLiteral("select count(*) from KEY_WORDS k where not exists "
                                               "(select 1 from DOCUMENTS d where d.ID = k.ID)"));
    if (orphanKeywords > 0)
        findings.append(
            {Finding::Level::Warning,
             QStringLiteral(
                 "文書のないキーワード行 %1 件 (検索では見つかりません)。削除するには isql-fb で: "
                 "delete from KEY_WORDS k where not exists (select 1 from DOCUMENTS d where d.ID = k.ID); commit;")
                 .arg(orphanKeywords),
             QStringLiteral(
                 "%1 keyword row(s) of documents that are gone (no search finds them). To remove them, in "
                 "isql-fb: delete from KEY_WORDS k where not exists (select 1 from DOCUMENTS d where d.ID = k.ID); commit;")
                 .arg(orphanKeywords)});

    // An older program may have stored a file of zero bytes as no value:
    // counted for the administrator, not held against the database.
    const qint64 withoutFile =
        !documentIds || !hasColumn(connection, QStringLiteral("DOCUMENTS"), QStringLiteral("DATA_FILE"))
            ? 0
            : count(connection, QStringLiteral("select count(*) from DOCUMENTS where DATA_FILE is null"));
    if (withoutFile > 0) {
        const auto ids = FirebirdClient::fetchAll(
            connection, QStringLiteral("select first 20 ID from DOCUMENTS where DATA_FILE is null order by ID"), {});
        QStringList numbers;
        for (const auto &row : ids.rows)
            numbers.append(row.value(0).toString());
        if (withoutFile > numbers.size())
            numbers.append(QStringLiteral("…"));
        findings.append(
            {Finding::Level::Note,
             QStringLiteral("ファイルの内容がない文書 %1 件 (文書番号 %2): 取り出しても何も出ません。0 バイトのファイル"
                            "でなければ、元のファイルを登録し直し、なければ文書検索の画面で削除してください")
                 .arg(withoutFile)
                 .arg(numbers.join(QStringLiteral(", "))),
             QStringLiteral("%1 document(s) without their file (numbers %2): retrieving them gives nothing. Unless "
                            "the file had zero bytes, register the original file again where it exists, otherwise "
                            "delete them in the search window")
                 .arg(withoutFile)
                 .arg(numbers.join(QStringLiteral(", ")))});
    }

    const auto inactive = FirebirdClient::fetchAll(
        connection,
        QStringLiteral("select trim(RDB$INDEX_NAME) from RDB$INDICES "
                       "where RDB$INDEX_INACTIVE = 1 and coalesce(RDB$SYSTEM_FLAG, 0) = 0 order by 1"),
        {});
    if (!inactive.rows.isEmpty()) {
        QStringList names;
        QStringList repairs;
        for (const auto &row : inactive.rows) {
            names.append(row.value(0).toString());
            repairs.append(QStringLiteral("alter index %1 active;").arg(row.value(0).toString()));
        }
        findings.append(
            {Finding::Level::Warning,
             QStringLiteral("使われていない (inactive) 索引 %1 個: %2 (検索が遅くなります)。isql-fb で: %3 commit;")
                 .arg(names.size())
                 .arg(names.join(QStringLiteral(", ")), repairs.join(QLatin1Char(' '))),
             QStringLiteral("%1 inactive index(es): %2 (searches slow down). In isql-fb: %3 commit;")
                 .arg(names.size())
                 .arg(names.join(QStringLiteral(", ")), repairs.join(QLatin1Char(' ')))});
    }

    for (const WantedIndex &wanted : kWantedIndexes) {
        if (!hasColumn(connection, QLatin1String(wanted.table), QLatin1String(wanted.column)))
            continue;
        ParameterValues params;
        params.set(QStringLiteral("TABLE_NAME"), QLatin1String(wanted.table));
        params.set(QStringLiteral("COLUMN_NAME"), QLatin1String(wanted.column));
        const bool present =
            !FirebirdClient::fetchAll(
                 connection,
                 QStringLiteral("select 1 from RDB$INDICES i join RDB$INDEX_SEGMENTS s "
                                "on s.RDB$INDEX_NAME = i.RDB$INDEX_NAME and s.RDB$FIELD_POSITION = 0 "
                                "where i.RDB$RELATION_NAME = :TABLE_NAME and s.RDB$FIELD_NAME = :COLUMN_NAME"),
                 params)
                 .rows.isEmpty();
        // Older databases were made without it: a suggestion, not damage.
        if (!present)
            findings.append(
                {Finding::Level::Note,
                 QStringLiteral("索引がありません: %1.%2 (検索が遅くなります)。isql-fb で: %3 commit;")
                     .arg(QLatin1String(wanted.table), QLatin1String(wanted.column), QLatin1String(wanted.create)),
                 QStringLiteral("No index on %1.%2 (searches slow down). In isql-fb: %3 commit;")
                     .arg(QLatin1String(wanted.table), QLatin1String(wanted.column), QLatin1String(wanted.create))});
    }

    if (documentIds && hasColumn(connection, QStringLiteral("DOCUMENT_CONTENT"), QStringLiteral("ID"))) {
        const qint64 orphanContent =
            count(connection, QStringLiteral("select count(*) from DOCUMENT_CONTENT c where not exists "
                                             "(select 1 from DOCUMENTS d where d.ID = c.ID)"));
        if (orphanContent > 0)
            findings.append(
                {Finding::Level::Warning,
                 QStringLiteral(
                     "文書のない本文 %1 件 (本文検索の結果に出ることがあります)。isql-fb で: "
                     "delete from DOCUMENT_CONTENT c where not exists (select 1 from DOCUMENTS d where d.ID = c.ID); commit; "
                     "のあと extract で索引を作り直します")
                     .arg(orphanContent),
                 QStringLiteral(
                     "%1 content entr(y/ies) of documents that are gone (content search may list them). "
                     "In isql-fb: delete from DOCUMENT_CONTENT c where not exists (select 1 from DOCUMENTS d "
                     "where d.ID = c.ID); commit; then extract rebuilds the index")
                     .arg(orphanContent)});
    }
    return findings;
}

} // namespace Admin
