/*
 * Compares searches that use the FUMIKURA_TEXT_GRAMS table with the same searches run as plain
 * scans, and checks how that table is filled, verified and carried into a new database. A seeded
 * Random drives fill, which writes rows with ordinary SQL and hands back texts from which
 * randomWord cuts the search words. The random comparison opens each search in two separate result
 * sets on one database file and compares their rows. The other tests use fixed words, or run
 * fumikura-admin commands one after another and read their status and output.
 */
#include "KeywordProperty.h"
#include "OlderDatabase.h"
#include "TestDatabase.h"

#include "AdminFixture.h"

#include "connection/ClientDataSet.h"
#include "connection/Connection.h"
#include "connection/FirebirdClient.h"
#include "connection/Statement.h"
#include "data/notes/NoteQueries.h"
#include "data/search/SearchQueries.h"
#include "data/search/TextIndex.h"

#include <QDate>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <optional>
#include <random>

using SearchQueries::KeywordMode;
using SearchQueries::SearchStatement;

namespace {

// Travels through the tests' data tables as an int and is cast back with Kind(kind) in the test.
enum class Kind { Utf8, ShiftJis, None };

// A database the searches run on: this program's own, or an older one in
// code page 932 given the index by fumikura-admin upgrade.
class Target
{
public:
    // Builds the database completely, index included, so a test can write to it at once.
    explicit Target(Kind kind)
    {
        if (kind == Kind::Utf8) {
            m_own = std::make_unique<TestDatabase>();
            return;
        }
        // Utf8 has returned above, so anything but ShiftJis is None here.
        m_older = std::make_unique<OlderDatabase>(kind == Kind::ShiftJis ? OlderDatabase::Variant::ShiftJis
                                                                         : OlderDatabase::Variant::None);
        // Closed so that no attachment of ours is open on the file while upgrade changes its
        // tables.
        m_older->connection().close();
        const AdminFixture::Result result = AdminFixture::run({QStringLiteral("upgrade"), m_older->path()});
        // QVERIFY would only return from this constructor and let the test run on without an
        // index, so a failed upgrade ends the whole program and prints what the tool said.
        if (result.status != 0)
            qFatal("upgrade failed: %s\n%s", qPrintable(result.out), qPrintable(result.err));
    }
    QString path() const { return m_own ? m_own->path() : m_older->path(); }
    Connection &connection() { return m_own ? m_own->check() : m_older->connection(); }

private:
    // The constructor sets exactly one of the two; path() and connection() look at m_own to tell
    // which.
    std::unique_ptr<TestDatabase> m_own;
    std::unique_ptr<OlderDatabase> m_older;
};

// Pieces of texts and words: LIKE's wildcards, blanks, case, kana of both
// widths, NEC row 13 (one character for SJIS_0208's LIKE), and kana whose
// second byte in code page 932 is "_" (0x5F, ダ) or "\" (0x5C, ソ).
const QStringList kPieces = {
    QStringLiteral("a"),  QStringLiteral("b"),    QStringLiteral("ab"), QStringLiteral("A"),      QStringLiteral("B"),
    QStringLiteral("%"),  QStringLiteral("_"),    QStringLiteral(" "),  QStringLiteral("\u3000"), QStringLiteral("漢"),
    QStringLiteral("字"), QStringLiteral("議事"), QStringLiteral("録"), QStringLiteral("①"),      QStringLiteral("②"),
    QStringLiteral("㈱"), QStringLiteral("～"),   QStringLiteral("ｱ"),  QStringLiteral("ア"),     QStringLiteral("ダ"),
    QStringLiteral("ソ"),
};

// Source of every random choice. The engine's sequence is fixed by the C++ standard but the
// distribution's mapping is not, so a seed repeats a run only with the same standard library and
// the same order of calls.
class Random
{
public:
    explicit Random(quint32 seed)
        : m_engine(seed)
    {
    }
    // Both ends are included and low must not be above high, which is why callers that index a
    // list pass size - 1.
    int between(int low, int high) { return std::uniform_int_distribution<int>(low, high)(m_engine); }
    // With percent 5 the draws 1 to 5 of 100 succeed; 0 never does and 100 always does.
    bool chance(int percent) { return between(1, 100) <= percent; }
    // Counts pieces, not characters: "ab" and "議事" have two characters each, so pieces(1, 4) gives
    // 1 to 8 characters. A low of 0 can give an empty text.
    QString pieces(int low, int high)
    {
        QString text;
        for (int n = between(low, high); n > 0; --n)
            text += kPieces.at(between(0, int(kPieces.size()) - 1));
        return text;
    }
    // The list must not be empty, or the range would run from 0 to -1.
    QString pick(const QStringList &texts) { return texts.at(between(0, int(texts.size()) - 1)); }

private:
    std::mt19937 m_engine;
};

// Each call has its own Statement, so no value is left over from the row before. Parameter names
// come without the colon they have in the SQL.
void run(Connection &connection, const QString &sql, const QList<QPair<QString, QVariant>> &params)
{
    Statement statement(connection);
    statement.setSql(sql);
    for (const auto &[name, value] : params)
        statement.setParam(name, value);
    statement.execute();
}

// A null that keeps the type QString; a default QVariant would be null without any type.
QVariant nullText() { return QVariant(QMetaType::fromType<QString>()); }

// Documents, keywords and notes written with plain statements, then some
// changed and some deleted, so the triggers' every path has run. Returns
// the texts stored, for words that hit.
QStringList fill(Connection &connection, Random &random, int firstId)
{
    QStringList stored;
    const int documents = random.between(15, 30);
    for (int i = 0; i < documents; ++i) {
        // The IDs run without gaps from firstId, so the updates below reach any document with
        // firstId plus 0 to documents - 1.
        const int id = firstId + i;
        // Zero pieces leave the bare name ".txt", and a word cut from the ending, such as "tx",
        // can hit many rows.
        const QString name = random.pieces(0, 3) + QStringLiteral(".txt");
        run(connection,
            QStringLiteral("insert into DOCUMENTS (ID, FILE_NAME, USER_NAME, REGISTERED_DATE) "
                           "values (:ID, :NAME, :USER_NAME, :DAY)"),
            {{QStringLiteral("ID"), id},
             {QStringLiteral("NAME"), random.chance(10) ? nullText() : QVariant(name)},
             {QStringLiteral("USER_NAME"), random.chance(50) ? QStringLiteral("yamada") : QStringLiteral("田中")},
             {QStringLiteral("DAY"), QDate(2002, 1, 1).addDays(random.between(0, 700))}});
        // Noted even when null was written in its place, and later updates may replace it, so a
        // word cut from this list can also hit nothing. The comparison must hold in both cases.
        stored << name;
        // A document may get no keywords at all, or the same one twice.
        for (int n = random.between(0, 5); n > 0; --n) {
            const QString word = random.pieces(1, 4);
            run(connection, QStringLiteral("insert into KEY_WORDS (ID, KEY_WORD) values (:ID, :WORD)"),
                {{QStringLiteral("ID"), id}, {QStringLiteral("WORD"), random.chance(5) ? nullText() : QVariant(word)}});
            stored << word;
        }
        // The first titles carry the end mark and the updates below write titles without it, so
        // the searches meet both forms.
        const QString title = random.pieces(1, 4) + NoteQueries::kEndMark;
        run(connection, QStringLiteral("insert into MEMO (INPUTNO, TITLE) values (:ID, :TITLE)"),
            {{QStringLiteral("ID"), id}, {QStringLiteral("TITLE"), title}});
        stored << title;
    }
    for (int n = random.between(2, 6); n > 0; --n) {
        const int id = firstId + random.between(0, documents - 1);
        const QString word = random.pieces(1, 3);
        // Gives all keywords of the document the same word, which makes duplicates when it has
        // several, and changes nothing when it has none.
        run(connection, QStringLiteral("update KEY_WORDS set KEY_WORD = :WORD where ID = :ID"),
            {{QStringLiteral("ID"), id}, {QStringLiteral("WORD"), word}});
        run(connection, QStringLiteral("update DOCUMENTS set FILE_NAME = :NAME where ID = :ID"),
            {{QStringLiteral("ID"), firstId + random.between(0, documents - 1)},
             {QStringLiteral("NAME"), random.pieces(1, 3)}});
        run(connection, QStringLiteral("update MEMO set TITLE = :TITLE where INPUTNO = :ID"),
            {{QStringLiteral("ID"), firstId + random.between(0, documents - 1)},
             {QStringLiteral("TITLE"), random.chance(20) ? nullText() : QVariant(random.pieces(1, 3))}});
        // Moves keywords to another document and leaves their text alone. Old and new ID are drawn
        // separately and may be equal.
        run(connection, QStringLiteral("update KEY_WORDS set ID = :NEW where ID = :ID"),
            {{QStringLiteral("ID"), firstId + random.between(0, documents - 1)},
             {QStringLiteral("NEW"), firstId + random.between(0, documents - 1)}});
        // Can remove the word just written above, or find no rows, which is no error.
        run(connection, QStringLiteral("delete from KEY_WORDS where ID = :ID"),
            {{QStringLiteral("ID"), firstId + random.between(0, documents - 1)}});
        stored << word;
    }
    // Each document got one note and no update changes INPUTNO, so there is a row to delete.
    run(connection, QStringLiteral("delete from MEMO where INPUTNO = :ID"),
        {{QStringLiteral("ID"), firstId + random.between(0, documents - 1)}});
    return stored;
}

// About 60 of 100 words are cut from a stored text so that they can hit; the others are put
// together from pieces and often miss.
QString randomWord(Random &random, const QStringList &stored)
{
    if (random.chance(60)) {
        const QString source = random.pick(stored);
        // An empty text would make the range for start 0 to -1.
        if (!source.isEmpty()) {
            const int start = random.between(0, int(source.size()) - 1);
            // The length is held to what is left after start: with 8 characters and start 6 it is
            // 1 to min(4, 2) = 2. Each character of the pieces is one UTF-16 unit, so a cut cannot
            // split one.
            return source.mid(start, random.between(1, std::min(4, int(source.size()) - start)));
        }
    }
    return random.pieces(1, 2);
}

// Returns the set unopened, attached to nothing but the path it will use; the search opens it. An
// empty index leaves the index field unset, as for the note titles, which have no ID column to
// name here.
std::unique_ptr<ClientDataSet> resultSet(const QString &path, const QString &index)
{
    auto set = std::make_unique<ClientDataSet>();
    set->connectionParams().setValue(QStringLiteral("Database"), path);
    set->connectionParams().setValue(QStringLiteral("User_Name"), QStringLiteral("SYSDBA"));
    set->connectionParams().setValue(QStringLiteral("Password"), QString());
    if (!index.isEmpty())
        set->setIndexFieldName(index);
    return set;
}

// Works on a copy, so the caller's statement keeps its narrowed function and can still be run
// through the index afterwards.
SearchStatement plain(SearchStatement statement)
{
    statement.narrowed = nullptr;
    return statement;
}

// The function in narrowed gives back the search's own text when the words offer nothing to look
// up, so having the function is not enough: only a changed text counts as narrowed.
bool narrows(Connection &connection, const SearchStatement &statement)
{
    return statement.narrowed && statement.narrowed(connection).text() != statement.text();
}

// value(0) gives a default for a missing row or column, so a query without rows yields an empty
// string, and toInt() of that is 0.
QString scalarText(Connection &connection, const QString &sql)
{
    return FirebirdClient::fetchAll(connection, sql, {}).rows.value(0).value(0).toString();
}

} // namespace

// The searches through the text index against their own statements as
// scans: the same rows on random data, whoever wrote it.
class TestTextIndex : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls the slot ending in _data first, then the test slot once for each row it added.
    void sameRowsAsTheScan_data();
    void sameRowsAsTheScan();
    void olderClientWritesAreFound_data();
    void olderClientWritesAreFound();
    void upgradeFillsCheckVerifiesMigrateCarries();
    void failingIndexNeverFailsTheWriter();
    void wordsWithoutPairAreScanned_data();
    void wordsWithoutPairAreScanned();
};

void TestTextIndex::sameRowsAsTheScan_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<quint32>("seed");
    // Each character set has its own fixed seed, so a failing case can be run again.
    QTest::newRow("UTF8") << int(Kind::Utf8) << 7u;
    QTest::newRow("SJIS_0208") << int(Kind::ShiftJis) << 8u;
    QTest::newRow("NONE") << int(Kind::None) << 9u;
}

// Runs 60 rounds of 10 cases, 600 in all: for 1, 2 and 3 words an Or search, an And search and a
// note title search make 9, and a search by file name, user and period is the tenth.
void TestTextIndex::sameRowsAsTheScan()
{
    QFETCH(int, kind);
    QFETCH(quint32, seed);
    Target target{Kind(kind)};
    Random random(seed);
    // Without the index both sides would be scans and agree whatever the triggers did.
    QVERIFY(TextIndex::isKept(target.connection()));
    const QStringList stored = fill(target.connection(), random, 100);
    target.connection().close();

    // Expected and actual need sets of their own, since compare reads both results at the same
    // time.
    auto expected = resultSet(target.path(), QStringLiteral("ID"));
    auto actual = resultSet(target.path(), QStringLiteral("ID"));
    auto expectedNotes = resultSet(target.path(), QString());
    auto actualNotes = resultSet(target.path(), QString());
    int cases = 0, narrowed = 0, withRows = 0;
    // QVERIFY2 inside a lambda returns from the lambda only, so a difference is recorded as a
    // failure and the remaining cases still run.
    const auto compare = [&](const ClientDataSet &a, const ClientDataSet &b, const QString &what) {
        ++cases;
        if (b.recordCount() > 0)
            ++withRows;
        const QString diff = KeywordProperty::difference(a, b);
        QVERIFY2(diff.isEmpty(), qPrintable(QStringLiteral("%1: %2\nscan:\n  %3\nindex:\n  %4")
                                                .arg(what, diff, KeywordProperty::rowsText(a).join("\n  "),
                                                     KeywordProperty::rowsText(b).join("\n  "))));
    };
    for (int round = 0; round < 60; ++round) {
        // Braced values are evaluated left to right, so a seed gives the same three words in the
        // same places.
        const QString words[3] = {randomWord(random, stored), randomWord(random, stored), randomWord(random, stored)};
        const QString shown = QStringLiteral("\"%1\" \"%2\" \"%3\"").arg(words[0], words[1], words[2]);
        // The same three words are searched as one, two and three words; those beyond count are
        // passed as null strings.
        for (int count = 1; count <= 3; ++count) {
            const QString k2 = count >= 2 ? words[1] : QString();
            const QString k3 = count >= 3 ? words[2] : QString();
            for (const KeywordMode mode : {KeywordMode::Or, KeywordMode::And}) {
                const SearchStatement search = SearchQueries::keywordSearch(words[0], k2, k3, mode);
                narrowed += narrows(actual->connection(), search) ? 1 : 0;
                // The expected rows come from a statement built by another function, not from the
                // search with its narrowing removed, as the attribute search below does it.
                SearchQueries::openSearch(*expected, SearchQueries::keywordSearchAsJoins(words[0], k2, k3, mode));
                SearchQueries::openSearch(*actual, search);
                compare(*expected, *actual,
                        QStringLiteral("keywords %1, %2 word(s), mode %3")
                            .arg(shown, QString::number(count), QString::number(int(mode))));
            }
            QStringList titles(words, words + count);
            NoteQueries::searchByTitle(*actualNotes, titles);
            // Still open from the search before, so it is closed before its command text is
            // replaced.
            expectedNotes->close();
            expectedNotes->setCommandText(NoteQueries::titleSearchCommand(count));
            // The parameters are named title, title2 and title3: i = 1 gives 1 + 1 = 2. The word
            // goes between the % signs as it is, so a % or _ inside it works as a wildcard.
            for (int i = 0; i < count; ++i)
                expectedNotes->setParam(i == 0 ? QStringLiteral("title") : QStringLiteral("title%1").arg(i + 1),
                                        QString(QLatin1Char('%') + words[i] + QLatin1Char('%')));
            expectedNotes->open();
            compare(*expectedNotes, *actualNotes,
                    QStringLiteral("note titles %1, %2 word(s)").arg(shown, QString::number(count)));
        }
        const QString user = random.chance(50) ? QString() : QStringLiteral("yamada");
        // The registered days run from 2002-01-01 to at most 700 days later, 2003-12-02, so the
        // fixed start and end leave that side of the period open. The end is never before the
        // start.
        const QDate start = random.chance(50) ? QDate(2000, 1, 1) : QDate(2002, 1, 1).addDays(random.between(0, 700));
        const QDate end = random.chance(50) ? QDate(2010, 1, 1) : start.addDays(random.between(0, 200));
        const SearchStatement attributes = SearchQueries::attributeSearch(words[0], user, start, end);
        narrowed += narrows(actual->connection(), attributes) ? 1 : 0;
        // The same statement twice, here without its narrowed function and below with it.
        SearchQueries::openSearch(*expected, plain(attributes));
        SearchQueries::openSearch(*actual, attributes);
        compare(*expected, *actual,
                QStringLiteral("file name \"%1\", user \"%2\", %3 to %4")
                    .arg(words[0], user, start.toString(Qt::ISODate), end.toString(Qt::ISODate)));
    }
    qInfo("%d cases, %d found rows, %d of the keyword and attribute searches narrowed by the index", cases, withRows,
          narrowed);
    // The words must reach found and not found, and the index must narrow
    // most searches, or the comparison proves little.
    QVERIFY(withRows > cases / 4);
    // With 600 cases, more than 150 and fewer than 540 must have found rows.
    QVERIFY(withRows < cases * 9 / 10);
    // narrows is asked 7 times a round, for 6 keyword searches and 1 by attributes, so more than
    // 140 of 420 must be narrowed. Note titles are not counted.
    QVERIFY(narrowed > 60 * 7 / 3);
}

void TestTextIndex::olderClientWritesAreFound_data()
{
    QTest::addColumn<int>("kind");
    QTest::newRow("UTF8") << int(Kind::Utf8);
    QTest::newRow("SJIS_0208") << int(Kind::ShiftJis);
}

// The rows are written by isql, outside this program's code, so their index entries can only come
// from the database itself.
void TestTextIndex::olderClientWritesAreFound()
{
    QFETCH(int, kind);
    Target target{Kind(kind)};
    target.connection().close();
    // A workstation that knows nothing of the index: isql with plain SQL,
    // in the database's own character set.
    const bool sjis = Kind(kind) == Kind::ShiftJis;
    // Keyword 502 is first 消える語 and then 残る語, so the old word must find nothing and the new one
    // must. Document 502 shares no searched word and must never turn up. Both %1 take the date
    // literal chosen at the end.
    const QString script =
        QStringLiteral(
            "INSERT INTO DOCUMENTS (ID, FILE_NAME, USER_NAME, REGISTERED_DATE) VALUES (501, '旧端末の議事録.txt', 'sato', %1);\n"
            "INSERT INTO DOCUMENTS (ID, FILE_NAME, USER_NAME, REGISTERED_DATE) VALUES (502, '別の文書.txt', 'sato', %1);\n"
            "INSERT INTO KEY_WORDS (KEYWORD_NO, ID, KEY_WORD) VALUES (501, 501, '旧端末キーワード');\n"
            "INSERT INTO KEY_WORDS (KEYWORD_NO, ID, KEY_WORD) VALUES (502, 501, '消える語');\n"
            "INSERT INTO MEMO (INPUTNO, TITLE) VALUES (501, '旧端末のお知らせ');\n"
            "UPDATE KEY_WORDS SET KEY_WORD = '残る語' WHERE KEYWORD_NO = 502;\n"
            "COMMIT;\n")
            .arg(sjis ? QStringLiteral("'2020/05/01'") : QStringLiteral("DATE '2020-05-01'"));
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("older.sql")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The bytes must be in the character set named by -ch below, or isql would read the Japanese
    // texts as other characters.
    file.write(sjis ? OlderDatabase::toCp932(script) : script.toUtf8());
    // Closed before isql starts, so that no part of the script is still in the buffer.
    file.close();
    QProcess isql;
    // With -bail isql stops at the first failed statement and reports it in its exit code;
    // otherwise a failed insert would show up later as a search that finds nothing.
    isql.start(QStringLiteral("isql-fb"),
               {QStringLiteral("-user"), QStringLiteral("SYSDBA"), QStringLiteral("-q"), QStringLiteral("-bail"),
                QStringLiteral("-ch"), sjis ? QStringLiteral("SJIS_0208") : QStringLiteral("UTF8"), target.path(),
                QStringLiteral("-i"), file.fileName()});
    QVERIFY(isql.waitForFinished(60000));
    QVERIFY2(isql.exitCode() == 0, isql.readAllStandardError().constData());

    auto result = resultSet(target.path(), QStringLiteral("ID"));
    // A search with the number of rows it must find; where that is 1, the row is document 501.
    struct Search
    {
        SearchStatement statement;
        int rows;
    };
    // In the And search the two words are in different rows, 残る in keyword 502 and 端末 in keyword
    // 501, and both belong to document 501. So And has to hold for the document, not for a single
    // keyword.
    const QList<Search> searches = {
        {SearchQueries::keywordSearch(QStringLiteral("端末キー"), {}, {}, KeywordMode::Or), 1},
        {SearchQueries::keywordSearch(QStringLiteral("残る"), QStringLiteral("端末"), {}, KeywordMode::And), 1},
        {SearchQueries::keywordSearch(QStringLiteral("消える"), {}, {}, KeywordMode::Or), 0},
        {SearchQueries::attributeSearch(QStringLiteral("議事録"), {}, QDate(2020, 1, 1), QDate(2020, 12, 31)), 1},
    };
    for (const Search &search : searches) {
        // A scan would find these rows too, so the search must first prove that it goes through
        // the index.
        QVERIFY(narrows(result->connection(), search.statement));
        SearchQueries::openSearch(*result, search.statement);
        QCOMPARE(result->recordCount(), search.rows);
        if (search.rows)
            QCOMPARE(result->value(0, QStringLiteral("ID")).toInt(), 501);
    }
    auto notes = resultSet(target.path(), QString());
    NoteQueries::searchByTitle(*notes, {QStringLiteral("端末の")});
    QCOMPARE(notes->recordCount(), 1);
    QCOMPARE(notes->value(0, QStringLiteral("INPUTNO")).toInt(), 501);
}

// Takes one older database through the commands in a fixed order, each step relying on the state
// the last one left: no index, index filled, upgraded again, one entry lost, migrated.
void TestTextIndex::upgradeFillsCheckVerifiesMigrateCarries()
{
    OlderDatabase older(OlderDatabase::Variant::ShiftJis);
    Random random(11);
    // Filled before the upgrade, while there are no triggers, so that only the upgrade itself can
    // index these rows.
    fill(older.connection(), random, 10);
    QVERIFY(!TextIndex::isKept(older.connection()));
    older.connection().close();

    AdminFixture::Result result = AdminFixture::run({QStringLiteral("check"), older.path()});
    QVERIFY2(result.out.contains(QStringLiteral("Search index of keywords, file names and note titles: none")),
             qPrintable(result.out));
    result = AdminFixture::run({QStringLiteral("upgrade"), older.path()});
    QVERIFY2(result.status == 0, qPrintable(result.out + result.err));
    // The upgrade names the table it adds; the second upgrade below must not name it again.
    QVERIFY2(result.out.contains(QStringLiteral("FUMIKURA_TEXT_GRAMS")), qPrintable(result.out));
    result = AdminFixture::run({QStringLiteral("check"), older.path()});
    QCOMPARE(result.status, 0);
    for (const char *column : {"KEY_WORDS.KEY_WORD", "DOCUMENTS.FILE_NAME", "MEMO.TITLE"})
        QVERIFY2(result.out.contains(QStringLiteral("Search index %1: OK").arg(QLatin1String(column))),
                 qPrintable(result.out));
    QVERIFY(TextIndex::isKept(older.connection()));
    // The period, the user and the IDs get indexes where they had none.
    for (const char *column : {"REGISTERED_DATE", "USER_NAME", "ID"}) {
        // Only position 0 counts, because an index over several columns helps a search on its
        // leading column but not one on a later column alone.
        const QString sql =
            QStringLiteral("select count(*) from RDB$INDICES I join RDB$INDEX_SEGMENTS S on "
                           "S.RDB$INDEX_NAME = I.RDB$INDEX_NAME where I.RDB$RELATION_NAME = 'DOCUMENTS' "
                           "and S.RDB$FIELD_NAME = '%1' and S.RDB$FIELD_POSITION = 0")
                .arg(QLatin1String(column));
        QVERIFY2(scalarText(older.connection(), sql).toInt() > 0, column);
    }
    // The fill gave the rows written before the index the same entries as
    // the triggers give new ones.
    QVERIFY(scalarText(older.connection(), QStringLiteral("select count(*) from FUMIKURA_TEXT_GRAMS")).toInt() > 50);
    // A second upgrade must succeed and find nothing to add for the index.
    older.connection().close();
    result = AdminFixture::run({QStringLiteral("upgrade"), older.path()});
    QCOMPARE(result.status, 0);
    QVERIFY2(!result.out.contains(QStringLiteral("FUMIKURA_TEXT_GRAMS")), qPrintable(result.out));

    // A lost entry is found.
    Statement lose(older.connection());
    // "rows 1" limits the delete to a single entry, and check must then report 1 missing under
    // MEMO.TITLE, the column whose entries have SOURCE_TABLE 3.
    lose.setSql(QStringLiteral("delete from FUMIKURA_TEXT_GRAMS where SOURCE_TABLE = 3 rows 1"));
    QCOMPARE(lose.execute(), 1);
    older.connection().close();
    result = AdminFixture::run({QStringLiteral("check"), older.path()});
    // check ends with 1 when an index has lost entries and with 0 when it is complete.
    QCOMPARE(result.status, 1);
    QVERIFY2(result.out.contains(QStringLiteral("Search index MEMO.TITLE: "))
                 && result.out.contains(QStringLiteral("1 missing")),
             qPrintable(result.out));

    // migrate makes the new database from schema.sql, and the copied rows
    // fill its index.
    QTemporaryDir dir;
    // The source still lacks the entry deleted above, so OK for all three columns of the new file
    // shows that the loss was not copied along.
    const QString target = dir.filePath(QStringLiteral("migrated.fdb"));
    result = AdminFixture::run({QStringLiteral("migrate"), older.path(), target});
    QVERIFY2(result.status == 0, qPrintable(result.out + result.err));
    result = AdminFixture::run({QStringLiteral("check"), target});
    QVERIFY2(result.status == 0, qPrintable(result.out));
    for (const char *column : {"KEY_WORDS.KEY_WORD", "DOCUMENTS.FILE_NAME", "MEMO.TITLE"})
        QVERIFY2(result.out.contains(QStringLiteral("Search index %1: OK").arg(QLatin1String(column))),
                 qPrintable(result.out));
}

// Insert, update and delete are each tried against the refusing table, and the rows must end up as
// if there were no index. Afterwards check has to notice the gap.
void TestTextIndex::failingIndexNeverFailsTheWriter()
{
    TestDatabase db;
    // An index that refuses every entry: the writer's statements still succeed.
    db.exec(QStringLiteral("alter table FUMIKURA_TEXT_GRAMS add constraint CK_REFUSE check (ROW_ID < 0)"));
    db.exec(QStringLiteral("insert into DOCUMENTS (ID, FILE_NAME) values (1, '議事録.txt')"));
    db.exec(QStringLiteral("insert into KEY_WORDS (ID, KEY_WORD) values (1, '議事録')"));
    db.exec(QStringLiteral("insert into MEMO (INPUTNO, TITLE) values (1, '議事録')"));
    db.exec(QStringLiteral("update KEY_WORDS set KEY_WORD = '報告書' where ID = 1"));
    db.exec(QStringLiteral("delete from MEMO where INPUTNO = 1"));
    QCOMPARE(db.scalar(QStringLiteral("select KEY_WORD from KEY_WORDS where ID = 1")).toString(),
             QStringLiteral("報告書"));
    QCOMPARE(db.scalar(QStringLiteral("select count(*) from MEMO")).toInt(), 0);
    // Zero entries prove that the constraint did refuse them; otherwise the writes would have
    // succeeded without any failure to survive.
    QCOMPARE(db.scalar(QStringLiteral("select count(*) from FUMIKURA_TEXT_GRAMS")).toInt(), 0);
    db.dropCheck();
    const AdminFixture::Result result = AdminFixture::run({QStringLiteral("check"), db.path()});
    QCOMPARE(result.status, 1);
    // The remaining keyword 報告書 has the pairs 報告 and 告書, hence 2 pairs expected and 0 entries
    // found.
    QVERIFY2(result.out.contains(QStringLiteral("Search index KEY_WORDS.KEY_WORD: 0 entries for the rows' 2 pairs")),
             qPrintable(result.out));
}

// A word can be narrowed when two characters stand side by side with no wildcard between them.
// "a_議事%b" falls into a, 議事 and b, and 議事 is such a pair; "a_b%c" leaves three single characters.
void TestTextIndex::wordsWithoutPairAreScanned_data()
{
    QTest::addColumn<QString>("word");
    QTest::addColumn<bool>("narrowed");
    QTest::newRow("two characters") << "議事" << true;
    QTest::newRow("pair between wildcards") << "a_議事%b" << true;
    QTest::newRow("one character") << "議" << false;
    QTest::newRow("runs of one") << "a_b%c" << false;
    QTest::newRow("wildcards only") << "%_" << false;
}

// Looks at the SQL alone, so the database needs no rows.
void TestTextIndex::wordsWithoutPairAreScanned()
{
    QFETCH(QString, word);
    QFETCH(bool, narrowed);
    TestDatabase db;
    const SearchStatement search = SearchQueries::keywordSearch(word, {}, {}, KeywordMode::Or);
    const SearchStatement used = search.narrowed(db.check());
    QCOMPARE(used.text().contains(QLatin1String("FUMIKURA_TEXT_GRAMS")), narrowed);
    // An unchanged text is how narrows recognises a plain scan, so the whole text must be equal,
    // not just free of the table's name.
    QCOMPARE(used.text() == search.text(), !narrowed);
    // The search's own LIKE stays in the statement either way.
    QVERIFY(used.text().contains(QLatin1String("KEY_WORDS.KEY_WORD Like :KEY_WORD")));
}

// Q_OBJECT is used in this .cpp, so moc's output has to be included after the class.
QTEST_MAIN(TestTextIndex)
#include "TestTextIndex.moc"
