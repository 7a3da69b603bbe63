/*
 * Builds a Firebird database in one of three shapes, fills it with the same few rows and hands out
 * a connection to it. The UTF8 shape borrows the file of a TestDatabase and runs the rows one
 * statement at a time; the other two become a single script in code page 932 that isql-fb runs in
 * a temporary directory. The constructor does all of this, so m_path is settled before
 * connection() can use it, and rawBytes() reads through that same connection.
 */
#include "OlderDatabase.h"

#include "connection/Connection.h"
#include "connection/FirebirdEnvironment.h"
#include "connection/Statement.h"

#include <QDate>
#include <QFile>
#include <QProcess>

#include <iconv.h>

#include <stdexcept>

namespace {

const QString kText = QStringLiteral("一行目①\r\n二行目～");

// The tables as an older creation script made them; %1 is the date type,
// %2 the flag type.
const char *kOlderTables = R"(
CREATE GENERATOR GEN_DOCUMENTS_ID;
CREATE GENERATOR GEN_KEY_WORDS_NO;
CREATE GENERATOR GEN_MEMO_NO;
CREATE TABLE DOCUMENTS (ID INTEGER NOT NULL PRIMARY KEY, REGISTERED_DATE %1, ADDRESS_OF_FILE VARCHAR(255),
  FILE_NAME VARCHAR(255), USER_NAME VARCHAR(50), DATA_FILE BLOB SUB_TYPE 0, DATA_CODE VARCHAR(10), TS %1,
  TEXT_FILE BLOB SUB_TYPE 1, SECRET CHAR(1) DEFAULT '0', INOUT CHAR(1) DEFAULT '1');
CREATE TABLE KEY_WORDS (KEYWORD_NO INTEGER NOT NULL PRIMARY KEY, ID INTEGER, KEY_WORD VARCHAR(100),
  USER_NAME VARCHAR(50), TS %1);
CREATE TABLE USER_REGISTRY (USER_NAME %3 NOT NULL, USER_PASSWORD VARCHAR(20), NAME VARCHAR(40), TS %1,
  USER_LOG_IN %2 DEFAULT '0');
CREATE TABLE MEMO (INPUTNO INTEGER NOT NULL PRIMARY KEY, TITLE VARCHAR(200), MEMO BLOB SUB_TYPE 1,
  USER_NAME VARCHAR(50), TS %1);
SET TERM ^ ;
CREATE TRIGGER DOCUMENTS_BI FOR DOCUMENTS BEFORE INSERT AS
BEGIN IF (NEW.ID IS NULL) THEN NEW.ID = GEN_ID(GEN_DOCUMENTS_ID, 1); END^
CREATE TRIGGER KEY_WORDS_BI FOR KEY_WORDS BEFORE INSERT AS
BEGIN IF (NEW.KEYWORD_NO IS NULL) THEN NEW.KEYWORD_NO = GEN_ID(GEN_KEY_WORDS_NO, 1); END^
CREATE TRIGGER MEMO_BI FOR MEMO BEFORE INSERT AS
BEGIN IF (NEW.INPUTNO IS NULL) THEN NEW.INPUTNO = GEN_ID(GEN_MEMO_NO, 1); END^
SET TERM ; ^
COMMIT;
)";

// The rows, as Windows clients wrote them; %1 is the date literal.
const char *kRows = R"(
INSERT INTO USER_REGISTRY (USER_NAME, USER_PASSWORD, NAME, TS, USER_LOG_IN)
  VALUES ('tanaka', 'himitsu', '田中　太郎㈱', %1, 0);
INSERT INTO DOCUMENTS (REGISTERED_DATE, ADDRESS_OF_FILE, FILE_NAME, USER_NAME, DATA_CODE, TS, TEXT_FILE)
  VALUES (%1, 'C:\文書\報告①.txt', '報告.txt', 'tanaka', 'code', %1,
          '一行目①' || ASCII_CHAR(13) || ASCII_CHAR(10) || '二行目～');
INSERT INTO KEY_WORDS (ID, KEY_WORD, USER_NAME, TS) VALUES (1, '①～－', 'tanaka', %1);
INSERT INTO MEMO (TITLE, MEMO, USER_NAME, TS)
  VALUES ('お知らせ①　', '本文㈱' || ASCII_CHAR(13) || ASCII_CHAR(10) || '～　', 'tanaka', %1);
COMMIT;
)";

} // namespace

QByteArray OlderDatabase::toCp932(const QString &text)
{
    iconv_t cd = iconv_open("CP932", "UTF-8");
    QByteArray in = text.toUtf8();
    // Twice the UTF-8 length plus four always suffices, as code page 932 needs at most two bytes a
    // character: 一 is three bytes in UTF-8, gets room for ten and uses two.
    QByteArray out(in.size() * 2 + 4, '\0');
    char *source = in.data();
    size_t left = size_t(in.size());
    char *target = out.data();
    size_t room = size_t(out.size());
    const size_t result = iconv(cd, &source, &left, &target, &room);
    iconv_close(cd);
    // iconv reports a character it cannot convert as size_t(-1). Throwing here keeps a
    // half-converted script from reaching isql-fb.
    if (result == size_t(-1))
        throw std::runtime_error("text not in code page 932");
    // iconv has moved target past the last byte it wrote, so the distance from the start is the
    // real length.
    out.resize(target - out.data());
    return out;
}

OlderDatabase::OlderDatabase(Variant variant)
    : m_variant(variant)
{
    FirebirdEnvironment::prepare();
    if (variant == Variant::Utf8Schema) {
        m_utf8 = std::make_unique<TestDatabase>();
        m_path = m_utf8->path();
        // The single argument replaces every %1 in kRows, so all date columns get the same day.
        const QString rows = QString::fromUtf8(kRows).arg(QStringLiteral("DATE '2020-04-01'"));
        // Splitting at semicolons works only while no literal in kRows contains one.
        for (const QString &statement : rows.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            // The piece after the last semicolon is just a line break, and COMMIT is there for the
            // script form of the rows.
            if (statement.trimmed().isEmpty() || statement.trimmed() == QLatin1String("COMMIT"))
                continue;
            m_utf8->exec(statement);
        }
        // Its attachment goes: it compiled the triggers of DOCUMENTS, whose
        // tables a test may then drop only when no one else holds them.
        m_utf8->dropCheck();
        return;
    }
    m_path = m_dir.path() + QStringLiteral("/older.fdb");
    const bool sjis = variant == Variant::ShiftJis;
    // The SJIS_0208 shape keeps dates as text: 2020/04/01 is ten characters and exactly fills
    // VARCHAR(10).
    const QString dateType = sjis ? QStringLiteral("VARCHAR(10)") : QStringLiteral("DATE");
    // Three parts in the order isql needs them: create the file, make the tables, insert the rows.
    // The arg() calls with several arguments fill their markers in one pass, so a percent sign in
    // the path is not taken for a marker.
    const QString script = QStringLiteral("SET SQL DIALECT 3;\nCREATE DATABASE '%1' DEFAULT CHARACTER SET %2;\n")
                               .arg(m_path, sjis ? QStringLiteral("SJIS_0208") : QStringLiteral("NONE"))
        + QString::fromUtf8(kOlderTables)
              .arg(dateType, sjis ? QStringLiteral("CHAR(1)") : QStringLiteral("SMALLINT"),
                   sjis ? QStringLiteral("CHAR(20)") : QStringLiteral("VARCHAR(20)"))
        + QString::fromUtf8(kRows).arg(sjis ? QStringLiteral("'2020/04/01'") : QStringLiteral("'2020-04-01'"));
    createByScript(script);
}

// Defined here because the header only forward-declares Connection, and unique_ptr needs the full
// type to delete it. Members go in reverse order, so the connection closes before the directory or
// the TestDatabase holding its file goes.
OlderDatabase::~OlderDatabase() = default;

void OlderDatabase::createByScript(const QString &script)
{
    const QString file = m_dir.path() + QStringLiteral("/create.sql");
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly))
        throw std::runtime_error("cannot write the creation script");
    // The bytes must match the -ch SJIS_0208 given to isql below. A NONE database then keeps those
    // bytes as they arrive.
    out.write(toCp932(script));
    // Closing flushes the script to disk before isql reads it.
    out.close();
    QProcess isql;
    isql.setProcessChannelMode(QProcess::MergedChannels);
    // With -bail isql stops at the first failing statement instead of going on with a half-made
    // database.
    isql.start(QStringLiteral("isql-fb"), {QStringLiteral("-user"), QStringLiteral("SYSDBA"), QStringLiteral("-ch"),
                                           QStringLiteral("SJIS_0208"), QStringLiteral("-q"), QStringLiteral("-bail"),
                                           QStringLiteral("-i"), file});
    // False from waitForFinished covers both a program that did not start and one that runs longer
    // than 60 seconds. Error text is part of readAll() because the channels were merged.
    if (!isql.waitForFinished(60000) || isql.exitCode() != 0 || !QFile::exists(m_path))
        throw std::runtime_error("isql-fb failed: " + isql.readAll().toStdString());
}

// The Connection is made on the first call and kept, while open() runs on every call, those from
// rawBytes() included.
Connection &OlderDatabase::connection()
{
    if (!m_connection) {
        m_connection = std::make_unique<Connection>(QStringLiteral("older"));
        m_connection->params().setValue(QStringLiteral("Database"), m_path);
        m_connection->params().setValue(QStringLiteral("User_Name"), QStringLiteral("SYSDBA"));
    }
    m_connection->open();
    return *m_connection;
}

QByteArray OlderDatabase::rawBytes(const QString &table, const QString &column, const QString &where)
{
    // The cast to octets stops the server from converting the text to the connection's character
    // set. All three arguments are pasted in as SQL, so a text inside where needs its own quotes,
    // and a value must fit in 8000 bytes.
    Statement query(connection());
    query.setSql(QStringLiteral("select cast(%1 as varchar(8000) character set octets) as RAW from %2 where %3")
                     .arg(column, table, where));
    query.open();
    // No matching row gives an empty array, which looks the same as an empty value.
    return query.isEmpty() ? QByteArray() : query.value(0).toByteArray();
}
