/*
 * Keeps a trigram full-text table in a SQLite file of its own and finds the rows holding a word.
 * Texts go in through add() between begin() and commit(), and lookUp() then returns their row IDs
 * in ascending order.
 */
#include "Fts5Peer.h"

#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <algorithm>
#include <stdexcept>

Fts5Peer::Fts5Peer(const QString &path)
    : m_path(path)
{
    // A file left from before would make the create statement fail and count in fileBytes().
    QFile::remove(path);
    if (sqlite3_open(QFile::encodeName(path).constData(), &m_db) != SQLITE_OK) {
        // SQLite usually gives out a handle even when opening fails, and that handle has to be
        // closed too.
        sqlite3_close(m_db);
        m_db = nullptr;
        return;
    }
    // The empty content option stores the index without the texts, so the file size is that of the
    // index.
    exec("create virtual table TEXTS using fts5(BODY, tokenize = 'trigram', content = '')");
}

Fts5Peer::~Fts5Peer()
{
    if (m_db)
        sqlite3_close(m_db);
}

void Fts5Peer::exec(const char *sql)
{
    char *error = nullptr;
    if (sqlite3_exec(m_db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        // Copied first, because the message is released before the exception leaves.
        const std::string text = error ? error : "sqlite error";
        sqlite3_free(error);
        throw std::runtime_error(text);
    }
}

void Fts5Peer::begin() { exec("begin"); }

void Fts5Peer::commit() { exec("commit"); }

void Fts5Peer::add(qint64 id, const QString &text)
{
    sqlite3_stmt *insert = nullptr;
    sqlite3_prepare_v2(m_db, "insert into TEXTS (rowid, BODY) values (?, ?)", -1, &insert, nullptr);
    const QByteArray bytes = text.toUtf8();
    sqlite3_bind_int64(insert, 1, id);
    sqlite3_bind_text(insert, 2, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
    sqlite3_step(insert);
    sqlite3_finalize(insert);
}

QList<qint64> Fts5Peer::lookUp(const QString &word)
{
    QList<qint64> ids;
    sqlite3_stmt *query = nullptr;
    sqlite3_prepare_v2(m_db, "select rowid from TEXTS where TEXTS match ?", -1, &query, nullptr);
    // One phrase: the word as typed, quotes doubled.
    QString phrase = word;
    // Inside a quoted phrase a quote is written twice: a"b is sent as "a""b".
    phrase.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    const QByteArray bytes = (QLatin1Char('"') + phrase + QLatin1Char('"')).toUtf8();
    sqlite3_bind_text(query, 1, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
    while (sqlite3_step(query) == SQLITE_ROW)
        ids.append(sqlite3_column_int64(query, 0));
    sqlite3_finalize(query);
    // Sorted so that the list can be compared directly with other lists in ID order.
    std::sort(ids.begin(), ids.end());
    return ids;
}

qint64 Fts5Peer::fileBytes() const { return QFileInfo(m_path).size(); }
