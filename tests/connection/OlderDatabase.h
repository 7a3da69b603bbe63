#pragma once

#include "TestDatabase.h"

#include <QString>
#include <QTemporaryDir>

#include <memory>

class Connection;

// A database as the offices bring it: made by another script, written by
// Windows clients attached with SJIS_0208 (code page 932 bytes), or this
// program's own UTF8 one. Each holds the same rows: the user "tanaka"
// (password "himitsu" in clear), one document of 2020-04-01 with a CR LF
// text block and the keyword "①～－", and one note.
class OlderDatabase
{
public:
    enum class Variant {
        Utf8Schema, // schema.sql: identities, DATE columns, the hash-form record
        ShiftJis,   // SJIS_0208, generators + triggers, VARCHAR(10) date texts, CHAR(20) names, CHAR(1) flags
        None,       // NONE, generators + triggers, DATE columns, SMALLINT flags
    };

    explicit OlderDatabase(Variant variant);
    ~OlderDatabase();

    Variant variant() const { return m_variant; }
    QString path() const { return m_path; }
    Connection &connection();
    // The raw bytes of a text or text blob value, as the database holds them.
    QByteArray rawBytes(const QString &table, const QString &column, const QString &where);

    int documentId() const { return 1; }
    static QByteArray toCp932(const QString &text);

private:
    void createByScript(const QString &script);

    Variant m_variant;
    std::unique_ptr<TestDatabase> m_utf8;
    QTemporaryDir m_dir;
    QString m_path;
    std::unique_ptr<Connection> m_connection;
};

Q_DECLARE_METATYPE(OlderDatabase::Variant)
