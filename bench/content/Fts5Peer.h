#pragma once

#include <QList>
#include <QString>

struct sqlite3;

// The peer the content index is set against: SQLite's FTS5 with its
// trigram tokenizer (Debian's libsqlite3), a table of the index alone
// (contentless), on the same texts.
class Fts5Peer
{
public:
    explicit Fts5Peer(const QString &path);
    ~Fts5Peer();
    Fts5Peer(const Fts5Peer &) = delete;
    Fts5Peer &operator=(const Fts5Peer &) = delete;

    bool isOpen() const { return m_db != nullptr; }
    void begin();
    void add(qint64 id, const QString &text);
    void commit();
    // Ids of the texts that hold the word (three characters or more;
    // trigrams find no shorter word), ascending.
    QList<qint64> lookUp(const QString &word);
    qint64 fileBytes() const;

private:
    void exec(const char *sql);
    sqlite3 *m_db = nullptr;
    QString m_path;
};
