/*
 * Opens a Firebird database for the administration commands and reads from it what they decide on:
 * its tables, columns and triggers, and the users in its registry. A text from the command line
 * becomes a Location, which openDatabase turns into an open Connection. readShape fetches the
 * metadata through that connection, and the Shape lookups and requireDocumentDatabase then work on
 * the copy without asking the server again. A missing file, a failed attachment or missing tables
 * are thrown as a Refusal with a Japanese and an English text.
 */
#include "admin/AdminDatabase.h"

#include "connection/Connection.h"
#include "connection/FirebirdClient.h"
#include "connection/FirebirdEnvironment.h"
#include "core/AppError.h"

#include <QFileInfo>
#include <QLocale>

namespace Admin {

namespace {

const QStringList kRequiredTables = {QStringLiteral("DOCUMENTS"), QStringLiteral("KEY_WORDS"),
                                     QStringLiteral("USER_REGISTRY"), QStringLiteral("MEMO")};

} // namespace

// The server "db1/3051" gives "db1/3051:service_mgr"; the port stays part of the host text.
QString Location::serviceManager() const
{
    return remote ? server + QStringLiteral(":service_mgr") : QStringLiteral("service_mgr");
}

Location parseLocation(const QString &text)
{
    Location location;
    location.text = text;
    location.path = text;
    // A local path never names a host before a colon; "host:/path" and
    // "host/port:/path" do.
    const qsizetype colon = text.indexOf(QLatin1Char(':'));
    // colon > 0 leaves a text with no colon (-1) or a leading one (0) local. "db1/3051:/srv/a.fdb"
    // gives the server "db1/3051" and the path "/srv/a.fdb". A relative file name that holds a
    // colon must be written with "./" in front to stay local.
    if (colon > 0 && !text.startsWith(QLatin1Char('/')) && !text.startsWith(QLatin1Char('.'))) {
        location.remote = true;
        location.server = text.left(colon);
        location.path = text.mid(colon + 1);
    }
    return location;
}

Credentials Credentials::fromEnvironment()
{
    Credentials credentials;
    // The default holds only while ISC_USER is unset; a variable that is set but empty gives an
    // empty name.
    credentials.user = qEnvironmentVariable("ISC_USER", QStringLiteral("SYSDBA"));
    credentials.password = qEnvironmentVariable("ISC_PASSWORD");
    return credentials;
}

std::unique_ptr<Connection> openDatabase(const Location &location, const Credentials &credentials)
{
    // A remote path lies on the server's disk, so only the attachment below can tell whether it
    // exists.
    if (!location.remote && !QFileInfo::exists(location.path))
        throw Refusal(QStringLiteral("データベースがありません: %1").arg(location.text),
                      QStringLiteral("No database at %1").arg(location.text));
    FirebirdEnvironment::prepare();
    auto connection = std::make_unique<Connection>(QStringLiteral("admin"));
    connection->params().setValue(QStringLiteral("Database"), location.text);
    connection->params().setValue(QStringLiteral("User_Name"), credentials.user);
    connection->params().setValue(QStringLiteral("Password"), credentials.password);
    // Turning the client's error into a Refusal is what lets databaseExists catch a failed
    // attachment by that one type.
    try {
        connection->open();
    } catch (const DatabaseError &error) {
        throw Refusal(QStringLiteral("%1 に接続できません: %2").arg(location.text, error.text()),
                      QStringLiteral("Cannot attach to %1: %2").arg(location.text, error.text()));
    }
    return connection;
}

// For a local path any file there counts, whatever it holds. For a remote one the attachment is
// made and dropped at once, and false means only that it failed: a refused log-in gives the same
// answer as a missing file.
bool databaseExists(const Location &location, const Credentials &credentials)
{
    if (!location.remote)
        return QFileInfo::exists(location.path);
    try {
        openDatabase(location, credentials);
        return true;
    } catch (const Refusal &) {
        return false;
    }
}

QString ColumnInfo::typeText() const
{
    switch (type) {
    case 7: return QStringLiteral("SMALLINT");
    // Firebird stores the scale as zero or a negative number, so -2 gives NUMERIC(9,2). The 9 and
    // 18 follow from the storage type; the precision the column was declared with is not read.
    case 8: return scale ? QStringLiteral("NUMERIC(9,%1)").arg(-scale) : QStringLiteral("INTEGER");
    case 16: return scale ? QStringLiteral("NUMERIC(18,%1)").arg(-scale) : QStringLiteral("BIGINT");
    case 10: return QStringLiteral("FLOAT");
    case 27: return QStringLiteral("DOUBLE PRECISION");
    case 12: return QStringLiteral("DATE");
    case 13: return QStringLiteral("TIME");
    case 35: return QStringLiteral("TIMESTAMP");
    case 14: return QStringLiteral("CHAR(%1)").arg(charLength);
    case 37: return QStringLiteral("VARCHAR(%1)").arg(charLength);
    case 23: return QStringLiteral("BOOLEAN");
    case 261: return subType == 1 ? QStringLiteral("BLOB SUB_TYPE TEXT") : subType == 0 ? QStringLiteral("BLOB SUB_TYPE BINARY") : QStringLiteral("BLOB SUB_TYPE %1").arg(subType);
    default: return QStringLiteral("TYPE %1").arg(type);
    }
}

// The pointer leads into this Shape's own list and holds only while the Shape lives unchanged.
// Null covers both an unknown table and an unknown column.
const ColumnInfo *Shape::column(const QString &table, const QString &column) const
{
    const auto found = tables.constFind(table);
    if (found == tables.constEnd())
        return nullptr;
    for (const ColumnInfo &info : *found) {
        if (info.column == column)
            return &info;
    }
    return nullptr;
}

QStringList Shape::missingTables() const
{
    QStringList missing;
    for (const QString &table : kRequiredTables) {
        if (!hasTable(table))
            missing.append(table);
    }
    return missing;
}

// A table gets its entry with its first column row, so a table the database lacks has no key at
// all, which is what hasTable tests.
Shape readShape(Connection &connection)
{
    Shape shape;
    const auto columns = FirebirdClient::fetchAll(
        connection,
        QStringLiteral("select rf.RDB$RELATION_NAME as TABLE_NAME, rf.RDB$FIELD_NAME as COLUMN_NAME, "
                       "f.RDB$FIELD_TYPE as FIELD_TYPE, f.RDB$FIELD_SUB_TYPE as SUB_TYPE, "
                       "f.RDB$FIELD_LENGTH as BYTE_LEN, f.RDB$CHARACTER_LENGTH as CHAR_LEN, "
                       "f.RDB$FIELD_SCALE as FIELD_SCALE, rf.RDB$IDENTITY_TYPE as IDENTITY_TYPE "
                       "from RDB$RELATION_FIELDS rf join RDB$FIELDS f on f.RDB$FIELD_NAME = rf.RDB$FIELD_SOURCE "
                       "where rf.RDB$RELATION_NAME in ('DOCUMENTS', 'KEY_WORDS', 'USER_REGISTRY', 'MEMO', "
                       "'FUMIKURA_PROPERTIES') "
                       "order by rf.RDB$RELATION_NAME, rf.RDB$FIELD_POSITION"),
        {});
    for (const auto &row : columns.rows) {
        ColumnInfo info;
        // System names can come padded with blanks; untrimmed, they would not match the names the
        // lookups use.
        info.table = row.at(0).toString().trimmed();
        info.column = row.at(1).toString().trimmed();
        info.type = row.at(2).toInt();
        info.subType = row.at(3).toInt();
        info.byteLength = row.at(4).toInt();
        // Where the metadata holds no character length, the byte length stands in for it.
        info.charLength = row.at(5).isNull() ? info.byteLength : row.at(5).toInt();
        info.scale = row.at(6).toInt();
        info.identity = !row.at(7).isNull();
        shape.tables[info.table].append(info);
    }
    // A null RDB$TRIGGER_INACTIVE counts as active, hence the coalesce.
    const auto triggers = FirebirdClient::fetchAll(
        connection,
        QStringLiteral("select distinct RDB$RELATION_NAME from RDB$TRIGGERS "
                       "where RDB$TRIGGER_TYPE = 1 and coalesce(RDB$TRIGGER_INACTIVE, 0) = 0 "
                       "and RDB$RELATION_NAME in ('DOCUMENTS', 'KEY_WORDS', 'MEMO')"),
        {});
    for (const auto &row : triggers.rows)
        shape.insertTriggers.insert(row.at(0).toString().trimmed());
    return shape;
}

void requireDocumentDatabase(const Shape &shape, const Location &location)
{
    const QStringList missing = shape.missingTables();
    if (missing.isEmpty())
        return;
    const QString list = missing.join(QStringLiteral(", "));
    // With all four tables missing, the database is taken for another application's. With only
    // MEMO missing, say, the second text names that table as lacking.
    if (missing.size() == kRequiredTables.size())
        throw Refusal(QStringLiteral("%1 は文書管理システムのデータベースではありません (表 %2 がありません)")
                          .arg(location.text, list),
                      QStringLiteral("%1 is not a document database (no table %2)").arg(location.text, list));
    throw Refusal(QStringLiteral("%1 に表 %2 がありません").arg(location.text, list),
                  QStringLiteral("%1 lacks the table(s) %2").arg(location.text, list));
}

QList<FlaggedUser> flaggedUsers(Connection &connection)
{
    // The flag is compared here, not in SQL: older databases keep it as
    // CHAR(1), where a comparison with a number could fail on odd values.
    const auto rows = FirebirdClient::fetchAll(
        connection, QStringLiteral("select USER_NAME, NAME, USER_LOG_IN from USER_REGISTRY order by USER_NAME"), {});
    QList<FlaggedUser> flagged;
    for (const auto &row : rows.rows) {
        if (row.at(2).isNull())
            continue;
        // Trimming lets blank-padded values compare equal: "0 " and a blank are both passed over,
        // while "1" or any other text counts as flagged.
        const QString flag = row.at(2).toString().trimmed();
        if (flag.isEmpty() || flag == QLatin1String("0"))
            continue;
        flagged.append({row.at(0).toString(), row.at(1).toString(), flag});
    }
    return flagged;
}

QStringList duplicateUserNames(Connection &connection)
{
    QStringList names;
    const auto rows = FirebirdClient::fetchAll(
        connection, QStringLiteral("select USER_NAME from USER_REGISTRY group by USER_NAME having count(*) > 1"), {});
    for (const auto &row : rows.rows)
        names.append(row.at(0).toString());
    return names;
}

// The locale is fixed, so the commas do not depend on the machine's settings.
QString grouped(qint64 value)
{
    return QLocale(QLocale::English).toString(value);
}

} // namespace Admin
