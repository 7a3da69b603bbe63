#include "admin/MigrateCommand.h"

#include "admin/AdminDatabase.h"
#include "admin/Console.h"
#include "admin/IntegrityChecks.h"
#include "admin/SchemaScript.h"
#include "admin/ShortTextPairs.h"
#include "connection/AdminClient.h"
#include "connection/Connection.h"
#include "connection/FirebirdClient.h"
#include "core/AppError.h"
#include "data/users/PasswordHash.h"

#include <QCryptographicHash>
#include <QDate>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QMap>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <stdio.h>

namespace Admin {

namespace {

using FirebirdClient::BlobReader;
using FirebirdClient::BlobWriter;
using FirebirdClient::PreparedStatement;
using FirebirdClient::Transaction;

enum class Kind { Number, Text, Date, Flag, LogInFlag, Password, TextBlob, FileBlob };

struct ColumnCopy
{
    const char *name;
    Kind kind;
};

struct TableCopy
{
    const char *table;
    const char *key;       // the number the rows keep
    bool identity;         // the key is the target's identity column
    std::vector<ColumnCopy> columns;
};

// The columns the windows use, in the order of schema.sql. Only these
// names ever become part of a statement.
const TableCopy kTables[] = {
    {"USER_REGISTRY", "USER_NAME", false,
     {{"USER_NAME", Kind::Text}, {"USER_PASSWORD", Kind::Password}, {"NAME", Kind::Text}, {"TS", Kind::Date},
      {"USER_LOG_IN", Kind::LogInFlag}}},
    {"DOCUMENTS", "ID", true,
     {{"ID", Kind::Number}, {"REGISTERED_DATE", Kind::Date}, {"ADDRESS_OF_FILE", Kind::Text}, {"FILE_NAME", Kind::Text},
      {"USER_NAME", Kind::Text}, {"DATA_FILE", Kind::FileBlob}, {"DATA_CODE", Kind::Text}, {"TS", Kind::Date},
      {"TEXT_FILE", Kind::TextBlob}, {"SECRET", Kind::Flag}, {"INOUT", Kind::Flag}}},
    {"KEY_WORDS", "KEYWORD_NO", true,
     {{"KEYWORD_NO", Kind::Number}, {"ID", Kind::Number}, {"KEY_WORD", Kind::Text}, {"USER_NAME", Kind::Text}, {"TS", Kind::Date}}},
    {"MEMO", "INPUTNO", true,
     {{"INPUTNO", Kind::Number}, {"TITLE", Kind::Text}, {"MEMO", Kind::TextBlob}, {"USER_NAME", Kind::Text}, {"TS", Kind::Date}}},
};

QString selectSql(const TableCopy &table)
{
    QStringList names;
    for (const ColumnCopy &c : table.columns)
        names.append(QLatin1String(c.name));
    return QStringLiteral("select %1 from %2 order by %3")
        .arg(names.join(QStringLiteral(", ")), QLatin1String(table.table), QLatin1String(table.key));
}

QString insertSql(const TableCopy &table)
{
    QStringList names, params;
    for (const ColumnCopy &c : table.columns) {
        names.append(QLatin1String(c.name));
        params.append(QLatin1Char(':') + QLatin1String(c.name));
    }
    return QStringLiteral("insert into %1 (%2) values (%3)")
        .arg(QLatin1String(table.table), names.join(QStringLiteral(", ")), params.join(QStringLiteral(", ")));
}

// Date texts as older programs wrote them: the short date format
// "yyyy/mm/dd" mostly, sometimes without leading zeros or with "-".
QDate parseDateText(const QString &text)
{
    for (const char *format : {"yyyy/MM/dd", "yyyy/M/d", "yyyy-MM-dd", "yyyy-M-d", "yyyy.MM.dd", "yyyyMMdd"}) {
        const QDate date = QDate::fromString(text, QLatin1String(format));
        if (date.isValid())
            return date;
    }
    return QDate();
}

QString megabytes(qint64 bytes)
{
    return QString::number(double(bytes) / (1024.0 * 1024.0), 'f', 1);
}

struct StoredFile
{
    qint64 size = 0;
    QByteArray sha256;
};

struct Progress
{
    QMap<QString, qint64> rows;
    qint64 bytes = 0;
    QElapsedTimer shown;
};

class Migration
{
public:
    Migration(Connection &source, Connection &target, Console &console)
        : m_source(source), m_target(target), m_console(console)
    {
    }

    void copy()
    {
        Transaction read(m_source, Transaction::Kind::ReadSnapshot);
        Transaction write(m_target, Transaction::Kind::Write);
        m_progress.shown.start();
        for (const TableCopy &table : kTables)
            copyTable(table, read, write);
        write.commit();
        m_console.endProgress();
        // Counted in the snapshot the rows were read in.
        for (const TableCopy &table : kTables) {
            PreparedStatement count(read, QStringLiteral("select count(*) from %1").arg(QLatin1String(table.table)));
            count.execute({});
            count.fetch();
            m_sourceCounts[QLatin1String(table.table)] = count.value(0).toLongLong();
        }
    }

    const QMap<qint64, StoredFile> &files() const { return m_files; }
    const QMap<QString, qint64> &sourceCounts() const { return m_sourceCounts; }
    int hashedPasswords() const { return m_hashed; }
    int freedFlags() const { return m_freed; }

private:
    void copyTable(const TableCopy &table, Transaction &read, Transaction &write)
    {
        const QString name = QLatin1String(table.table);
        PreparedStatement select(read, selectSql(table));
        PreparedStatement insert(write, insertSql(table));
        select.execute({});
        while (select.fetch()) {
            ParameterValues params;
            QHash<QString, ISC_QUAD> blobs;
            qint64 id = 0;
            for (int i = 0; i < int(table.columns.size()); ++i) {
                const ColumnCopy &column = table.columns[size_t(i)];
                const QString columnName = QLatin1String(column.name);
                if (select.isNull(i) && column.kind != Kind::LogInFlag) {
                    params.set(columnName, QVariant());
                    continue;
                }
                switch (column.kind) {
                case Kind::Number:
                    params.set(columnName, select.value(i).toLongLong());
                    if (i == 0)
                        id = select.value(i).toLongLong();
                    break;
                case Kind::Text:
                    params.set(columnName, select.value(i).toString());
                    break;
                case Kind::Flag:
                    params.set(columnName, select.value(i).toString().trimmed());
                    break;
                case Kind::LogInFlag:
                    // Nobody is logged on to a database that did not exist.
                    if (!select.isNull(i) && !QStringList{QString(), QStringLiteral("0")}.contains(select.value(i).toString().trimmed()))
                        ++m_freed;
                    params.set(columnName, 0);
                    break;
                case Kind::Date:
                    params.set(columnName, toDate(select.value(i), name, columnName, select, table));
                    break;
                case Kind::Password: {
                    const QString stored = select.value(i).toString();
                    if (!stored.isEmpty() && !PasswordHash::isHash(stored)) {
                        params.set(columnName, PasswordHash::hash(stored));
                        ++m_hashed;
                    } else {
                        params.set(columnName, stored);
                    }
                    break;
                }
                case Kind::TextBlob:
                    blobs.insert(columnName, copyText(read, write, select.blobId(i)));
                    break;
                case Kind::FileBlob:
                    blobs.insert(columnName, copyFile(read, write, select.blobId(i), id));
                    break;
                }
            }
            insert.execute(params, blobs);
            ++m_progress.rows[name];
            showProgress();
        }
    }

    QVariant toDate(const QVariant &value, const QString &table, const QString &column, PreparedStatement &select,
                    const TableCopy &copy)
    {
        if (value.typeId() == QMetaType::QDate)
            return value;
        if (value.typeId() == QMetaType::QDateTime)
            return value.toDateTime().date();
        const QString text = value.toString().trimmed();
        if (text.isEmpty())
            return QVariant();
        const QDate date = parseDateText(text);
        if (!date.isValid()) {
            const QString key = select.value(select.column(QLatin1String(copy.key))).toString();
            throw Refusal(QStringLiteral("%1 (%2 = %3) の %4 \"%5\" は日付として読めません。何も作っていません。")
                              .arg(table, QLatin1String(copy.key), key, column, text),
                          QStringLiteral("%1 (%2 = %3): %4 \"%5\" is not a date. Nothing was made.")
                              .arg(table, QLatin1String(copy.key), key, column, text));
        }
        return date;
    }

    // Text blocks are small; converted whole, with their line breaks as
    // they are.
    ISC_QUAD copyText(Transaction &read, Transaction &write, ISC_QUAD id)
    {
        QByteArray bytes;
        BlobReader reader(read, id);
        reader.readAll([&](const char *data, qsizetype size) { bytes.append(data, size); });
        const QByteArray utf8 = m_source.codec().decode(bytes).toUtf8();
        BlobWriter writer(write);
        writer.write(utf8.constData(), utf8.size());
        return writer.close();
    }

    // Stored files go through in the client's segments, hashed on the way.
    ISC_QUAD copyFile(Transaction &read, Transaction &write, ISC_QUAD id, qint64 documentId)
    {
        QCryptographicHash hash(QCryptographicHash::Sha256);
        StoredFile file;
        BlobReader reader(read, id);
        BlobWriter writer(write);
        reader.readAll([&](const char *data, qsizetype size) {
            hash.addData(QByteArrayView(data, size));
            writer.write(data, size);
            file.size += size;
            m_progress.bytes += size;
            showProgress();
        });
        file.sha256 = hash.result();
        m_files.insert(documentId, file);
        return writer.close();
    }

    void showProgress()
    {
        if (m_progress.shown.elapsed() < 200)
            return;
        m_progress.shown.restart();
        m_console.progress(m_console.text(QStringLiteral("ユーザー %1、文書 %2、キーワード %3、情報 %4、%5 MB"),
                                          QStringLiteral("users %1, documents %2, keywords %3, notes %4, %5 MB"))
                               .arg(m_progress.rows.value(QStringLiteral("USER_REGISTRY")))
                               .arg(m_progress.rows.value(QStringLiteral("DOCUMENTS")))
                               .arg(m_progress.rows.value(QStringLiteral("KEY_WORDS")))
                               .arg(m_progress.rows.value(QStringLiteral("MEMO")))
                               .arg(megabytes(m_progress.bytes)));
    }

    Connection &m_source;
    Connection &m_target;
    Console &m_console;
    Progress m_progress;
    QMap<qint64, StoredFile> m_files;
    QMap<QString, qint64> m_sourceCounts;
    int m_hashed = 0;
    int m_freed = 0;
};

void createFromSchema(Connection &target)
{
    auto transaction = std::make_unique<Transaction>(target, Transaction::Kind::Write);
    for (const QString &statement : schemaStatements()) {
        if (statement == QLatin1String("COMMIT")) {
            transaction->commit();
            transaction = std::make_unique<Transaction>(target, Transaction::Kind::Write);
            continue;
        }
        PreparedStatement(*transaction, statement).execute({});
    }
    transaction->commit();
}

// The database numbers new rows after the copied ones.
void restartNumbering(Connection &target)
{
    Transaction transaction(target, Transaction::Kind::Write);
    for (const TableCopy &table : kTables) {
        if (!table.identity)
            continue;
        PreparedStatement max(transaction, QStringLiteral("select coalesce(max(%1), 0) from %2")
                                               .arg(QLatin1String(table.key), QLatin1String(table.table)));
        max.execute({});
        max.fetch();
        const qint64 last = max.value(0).toLongLong();
        // A number read from the database, not typed: DDL takes no parameters.
        PreparedStatement(transaction, QStringLiteral("alter table %1 alter column %2 restart with %3")
                                           .arg(QLatin1String(table.table), QLatin1String(table.key))
                                           .arg(last))
            .execute({});
    }
    transaction.commit();
}

QMap<qint64, StoredFile> readTargetFiles(Connection &target)
{
    QMap<qint64, StoredFile> files;
    Transaction read(target, Transaction::Kind::ReadSnapshot);
    PreparedStatement select(read, QStringLiteral("select ID, DATA_FILE from DOCUMENTS where DATA_FILE is not null order by ID"));
    select.execute({});
    while (select.fetch()) {
        QCryptographicHash hash(QCryptographicHash::Sha256);
        StoredFile file;
        BlobReader reader(read, select.blobId(1));
        reader.readAll([&](const char *data, qsizetype size) {
            hash.addData(QByteArrayView(data, size));
            file.size += size;
        });
        file.sha256 = hash.result();
        files.insert(select.value(0).toLongLong(), file);
    }
    return files;
}

bool carriesMigrationMark(const Location &database, const Credentials &credentials)
{
    try {
        auto connection = openDatabase(database, credentials);
        ParameterValues params;
        params.set(QStringLiteral("NAME"), QLatin1String(kMigrationProperty));
        return !FirebirdClient::fetchAll(
                    *connection, QStringLiteral("select 1 from FUMIKURA_PROPERTIES where PROPERTY_NAME = :NAME"),
                    params)
                    .rows.isEmpty();
    } catch (const Refusal &) {
        return false;
    } catch (const DatabaseError &) {
        return false; // not a database of this program, or no such table
    }
}

void setMigrationMark(Connection &target, bool on)
{
    ParameterValues params;
    params.set(QStringLiteral("NAME"), QLatin1String(kMigrationProperty));
    if (on) {
        params.set(QStringLiteral("VALUE"), QStringLiteral("UNFINISHED"));
        FirebirdClient::executeChange(
            target,
            QStringLiteral("insert into FUMIKURA_PROPERTIES (PROPERTY_NAME, PROPERTY_VALUE) values (:NAME, :VALUE)"),
            params);
    } else {
        FirebirdClient::executeChange(
            target, QStringLiteral("delete from FUMIKURA_PROPERTIES where PROPERTY_NAME = :NAME"), params);
    }
}

// The finished database takes the target's name; an existing file of that
// name is never replaced.
void moveIntoPlace(const QString &from, const QString &to)
{
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) != 0) {
        const int error = errno;
        throw Refusal(QStringLiteral("%1 を %2 にできませんでした (%3)。移行済みのデータベースは %1 に残っています。")
                          .arg(from, to, QString::fromLocal8Bit(std::strerror(error))),
                      QStringLiteral("Could not rename %1 to %2 (%3); the migrated database stays at %1.")
                          .arg(from, to, QString::fromLocal8Bit(std::strerror(error))));
    }
}

} // namespace

int migrateDatabase(const Location &source, const Location &target, const Credentials &credentials, Console &console)
{
    // Rows are written under a name beside the target (on a server, where
    // no file can be renamed, under the target's name with a mark), and
    // only a proven copy becomes the target. What a cut-off run left is
    // known by that name and mark, and goes at the next run.
    const Location work = target.remote ? target : parseLocation(target.text + QStringLiteral(".migrating"));
    if (databaseExists(work, credentials)) {
        if (carriesMigrationMark(work, credentials)) {
            console.say(QStringLiteral("前回の移行が途中で止まった %1 を削除してやり直します。").arg(work.text),
                        QStringLiteral("Removing %1, left by a migration that was cut off, and starting again.")
                            .arg(work.text));
            AdminClient::dropDatabase(work.text, {credentials.user, credentials.password});
        } else if (!target.remote) {
            throw Refusal(
                QStringLiteral("%1 はすでにあり、移行の途中のものではありません。消してからもう一度。").arg(work.text),
                QStringLiteral("%1 is in the way and is no unfinished migration; remove it first.").arg(work.text));
        }
    }
    if (databaseExists(target, credentials))
        throw Refusal(QStringLiteral("%1 はすでにあります。既存のデータベースには移しません。").arg(target.text),
                      QStringLiteral("%1 already exists; migrate only makes a new database.").arg(target.text));
    auto from = openDatabase(source, credentials);
    const Shape shape = readShape(*from);
    requireDocumentDatabase(shape, source);
    QStringList missing, extra;
    for (const TableCopy &table : kTables) {
        const QString name = QLatin1String(table.table);
        QStringList wanted;
        for (const ColumnCopy &c : table.columns) {
            wanted.append(QLatin1String(c.name));
            if (!shape.column(name, QLatin1String(c.name)))
                missing.append(name + QLatin1Char('.') + QLatin1String(c.name));
        }
        for (const ColumnInfo &info : shape.tables.value(name)) {
            if (!wanted.contains(info.column))
                extra.append(name + QLatin1Char('.') + info.column);
        }
    }
    if (!missing.isEmpty())
        throw Refusal(QStringLiteral("%1 に列 %2 がありません (check で確かめてください)。何も作っていません。")
                          .arg(source.text, missing.join(QStringLiteral(", "))),
                      QStringLiteral("%1 lacks the column(s) %2 (see check). Nothing was made.")
                          .arg(source.text, missing.join(QStringLiteral(", "))));

    const QStringList twice = duplicateUserNames(*from);
    if (!twice.isEmpty())
        throw Refusal(QStringLiteral("%1 にはユーザー名 %2 が二重に登録されています。新しいデータベースでは名前は一つだけです。"
                                     "一つにしてからもう一度。何も作っていません。")
                          .arg(source.text, twice.join(QStringLiteral(", "))),
                      QStringLiteral("%1 registers the user name(s) %2 twice; the new database keeps each name once. "
                                     "Make them one first. Nothing was made.")
                          .arg(source.text, twice.join(QStringLiteral(", "))));

    console.say(QStringLiteral("%1 (%2) を新しい UTF8 のデータベース %3 に移します。%1 には書き込みません。")
                    .arg(source.text, from->characterSet(), target.text),
                QStringLiteral("Copying %1 (%2) into a new UTF8 database %3; %1 is only read.")
                    .arg(source.text, from->characterSet(), target.text));
    console.say(QStringLiteral("  番号 (ID、KEYWORD_NO、INPUTNO) はそのまま、日付の文字列は日付に、平文のパスワードはハッシュに、"
                               "ログインフラグは 0 にします。"),
                QStringLiteral("  Numbers (ID, KEYWORD_NO, INPUTNO) kept, date texts as dates, clear-text passwords as "
                               "hashes, log-on flags 0."));
    if (!extra.isEmpty())
        console.say(QStringLiteral("  このプログラムが使わない列は移しません: %1").arg(extra.join(QStringLiteral(", "))),
                    QStringLiteral("  Columns the program does not use are not copied: %1").arg(extra.join(QStringLiteral(", "))));

    AdminClient::createUtf8Database(work.text, {credentials.user, credentials.password});
    std::unique_ptr<Connection> to;
    bool done = false;
    try {
        to = openDatabase(work, credentials);
        createFromSchema(*to);
        setMigrationMark(*to, true);
        Migration migration(*from, *to, console);
        migration.copy();
        restartNumbering(*to);
        console.say(QStringLiteral("文字対の索引: 記録された行をキーの一覧に移します"),
                    QStringLiteral("Pair index: moving the logged rows into the lists"));
        ShortTextPairs::drainLog(*to, [&console](qint64 moved, qint64 total) {
            console.progress(QStringLiteral("%1 / %2").arg(moved).arg(total));
        });
        console.endProgress();

        // Verification, both sides read again.
        console.say(QStringLiteral("確認:"), QStringLiteral("Verification:"));
        bool equal = true;
        for (const TableCopy &table : kTables) {
            const QString name = QLatin1String(table.table);
            const qint64 before = migration.sourceCounts().value(name);
            const qint64 after = FirebirdClient::fetchAll(*to, QStringLiteral("select count(*) from %1").arg(name), {})
                                     .rows.value(0).value(0).toLongLong();
            equal = equal && before == after;
            console.say(QStringLiteral("  %1: 移行元 %2 行、移行先 %3 行 %4").arg(name).arg(before).arg(after).arg(before == after ? QStringLiteral("一致") : QStringLiteral("不一致")),
                        QStringLiteral("  %1: source %2 rows, target %3 rows %4").arg(name).arg(before).arg(after).arg(before == after ? QStringLiteral("equal") : QStringLiteral("DIFFERENT")));
        }
        // The triggers logged every row copied; its grams go into the lists
        // now, and the lists must then name every row.
        qint64 missingPairs = 0;
        for (const ShortTextPairs::SourceCounts &counts : ShortTextPairs::compare(*to))
            missingPairs += counts.missing;
        const bool pairs = missingPairs == 0 && ShortTextPairs::recorded(*to);
        equal = equal && pairs;
        if (pairs)
            console.say(QStringLiteral("  文字対の索引: 揃っています"), QStringLiteral("  Pair index: complete"));
        else
            console.say(QStringLiteral("  文字対の索引: 不足 %1 件").arg(missingPairs),
                        QStringLiteral("  Pair index: INCOMPLETE (%1 missing)").arg(missingPairs));
        const QMap<qint64, StoredFile> copied = readTargetFiles(*to);
        qint64 bytes = 0;
        console.say(QStringLiteral("  保存ファイル (ID、バイト数、SHA-256):"), QStringLiteral("  Stored files (ID, bytes, SHA-256):"));
        for (auto it = migration.files().constBegin(); it != migration.files().constEnd(); ++it) {
            const StoredFile other = copied.value(it.key());
            const bool same = copied.contains(it.key()) && other.size == it->size && other.sha256 == it->sha256;
            equal = equal && same;
            bytes += it->size;
            if (same)
                console.say(QStringLiteral("    %1\t%2\t%3 %4").arg(it.key()).arg(it->size).arg(QString::fromLatin1(it->sha256.toHex()),
                                                                                              console.text(QStringLiteral("一致"), QStringLiteral("equal"))));
            else
                console.say(QStringLiteral("    %1\t%2\t%3 / %4\t%5 %6")
                                .arg(it.key()).arg(it->size).arg(QString::fromLatin1(it->sha256.toHex()))
                                .arg(other.size).arg(QString::fromLatin1(other.sha256.toHex()),
                                                     console.text(QStringLiteral("不一致"), QStringLiteral("DIFFERENT"))));
        }
        equal = equal && copied.size() == migration.files().size();
        if (!equal)
            throw Refusal(QStringLiteral("移行先が移行元と一致しません。移行先は削除します。"),
                          QStringLiteral("The target does not equal the source; it is removed."));
        setMigrationMark(*to, false);
        to->close();
        to.reset();
        done = true; // proven: kept whatever follows
        if (!target.remote)
            moveIntoPlace(work.path, target.path);
        console.say(
            QStringLiteral(
                "完了: 保存ファイル %1 件 (%2 バイト) がすべて一致。パスワード %3 件をハッシュに、ログインフラグ %4 件を 0 にしました。")
                .arg(migration.files().size())
                .arg(grouped(bytes))
                .arg(migration.hashedPasswords())
                .arg(migration.freedFlags()),
            QStringLiteral(
                "Done: all %1 stored files (%2 bytes) equal; %3 password(s) hashed, %4 log-on flag(s) set to 0.")
                .arg(migration.files().size())
                .arg(grouped(bytes))
                .arg(migration.hashedPasswords())
                .arg(migration.freedFlags()));
    } catch (...) {
        if (!done) {
            // Not at all: the half-made target goes.
            try {
                if (to)
                    to->close();
                AdminClient::dropDatabase(work.text, {credentials.user, credentials.password});
            } catch (...) {
                console.error(QStringLiteral("移行先 %1 を削除できませんでした。手で削除してください。").arg(work.text),
                              QStringLiteral("Could not remove the target %1; remove it by hand.").arg(work.text));
            }
        }
        throw;
    }
    return 0;
}

} // namespace Admin
