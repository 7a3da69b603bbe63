/*
 * Checks the short text index from its parts up to whole searches. The splitting of words and the
 * packing of keys are tested alone; the other tests write rows by plain SQL or isql, may move the
 * logged changes into the packed lists, and then ask for a search statement. As index and scan
 * must give the same rows, a test looks at the statement's text to see which way was chosen, then
 * opens it and compares the keys found. The choice depends on the database at the moment the
 * statement is built, so rows and drains must come before it.
 */
#include "TestDatabase.h"

#include "connection/ClientDataSet.h"
#include "connection/Connection.h"
#include "connection/Statement.h"
#include "data/notes/NoteQueries.h"
#include "data/search/PairIndex.h"
#include "data/search/SearchQueries.h"
#include "data/search/ShortTextPostings.h"

#include <QFile>
#include <QProcess>
#include <QTest>

using SearchQueries::KeywordMode;

// The index of keywords, file names and note titles: what it takes from a
// word, that rows written by another client are found through it, when the
// searches leave it for the scan, and its earlier forms.
class TestPairIndex : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs the slots in this order and calls a _data slot to supply the rows of the slot
    // with the same name. Each test that needs a database makes its own, so none relies on an
    // earlier one.
    void gramsOfWord_data();
    void gramsOfWord();
    void keyRows_data();
    void keyRows();
    void rowsOfAnotherClientAreFound_data();
    void rowsOfAnotherClientAreFound();
    void commonPairIsScanned();
    void commonGramIsLeftToTheCondition();
    void mergedBatchesKeepEveryKey();
    void databaseWithoutCompleteIndexIsScanned();
    void triplesFormIsRead();
    void earlierFormIsReadByPairs();
};

namespace {

std::unique_ptr<ClientDataSet> resultSet(const TestDatabase &db)
{
    auto set = std::make_unique<ClientDataSet>();
    set->connectionParams().setValue(QStringLiteral("Database"), db.path());
    set->connectionParams().setValue(QStringLiteral("User_Name"), QStringLiteral("SYSDBA"));
    return set;
}

// Sorted, as these tests check which rows are found and not their order. Duplicates stay, so a
// document listed twice fails the comparison.
QList<int> column(const ClientDataSet &set, const QString &name)
{
    QList<int> values;
    for (int row = 0; row < set.recordCount(); ++row)
        values << set.value(row, name).toInt();
    std::sort(values.begin(), values.end());
    return values;
}

// The script must commit its own work. It is written to one fixed file under the database's root,
// and a second call overwrites the first script.
void runIsql(const TestDatabase &db, const QString &script)
{
    const QString file = db.root() + QStringLiteral("/older-client.sql");
    QFile out(file);
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write(script.toUtf8());
    // Closed before isql starts, so the whole script is on disk when it is read.
    out.close();
    QProcess isql;
    // Merged so that the failure message below also carries what isql writes to its error output.
    isql.setProcessChannelMode(QProcess::MergedChannels);
    // The character set matches the toUtf8() above; with another one the Japanese texts would be
    // stored wrongly. With -bail isql stops at the first error and returns a non-zero exit code,
    // which the last check relies on.
    isql.start(QStringLiteral("isql-fb"),
               {QStringLiteral("-user"), QStringLiteral("SYSDBA"), QStringLiteral("-ch"), QStringLiteral("UTF8"),
                QStringLiteral("-q"), QStringLiteral("-bail"), QStringLiteral("-i"), file, db.path()});
    // Also false when isql could not be started, not just after the 60 seconds.
    QVERIFY(isql.waitForFinished(60000));
    QVERIFY2(isql.exitCode() == 0, isql.readAll().constData());
}

// Tells the packed index from the other ways by the opening of the statement. The prefix must
// follow the text that the search code builds: if that changed, the tests expecting the index
// would fail, but those expecting the scan would pass without proving anything.
bool readsPacked(const QString &statement) { return statement.startsWith(QLatin1String("EXECUTE BLOCK (L ")); }

// Moves the logged changes over a connection of its own and returns how many were moved. The tests
// compare this count with the rows they wrote, so an unlogged change is noticed.
int drainAll(const TestDatabase &db)
{
    Connection connection;
    connection.params().setValue(QStringLiteral("Database"), db.path());
    connection.params().setValue(QStringLiteral("User_Name"), QStringLiteral("SYSDBA"));
    connection.open();
    return int(ShortTextPostings::drainAll(connection));
}

// The previous form of the index (a row for each gram and key) in place
// of the packed one, recorded as `form`.
void useTriplesForm(TestDatabase &db, const QString &form)
{
    QFile fixture(QStringLiteral(FUMIKURA_SHORT_TEXT_TRIPLES_FORM));
    QVERIFY(fixture.open(QIODevice::ReadOnly));
    // The triggers are dropped before the tables, since Firebird refuses to drop a table that a
    // trigger still uses. The arg() call binds to the last literal alone, so a "%1" in the fixture
    // script would stay as it is. The form's name goes into the SQL between quotes and must hold
    // none itself.
    runIsql(db, QStringLiteral("DROP TRIGGER KEY_WORDS_SHORT_TEXT_AIU; DROP TRIGGER DOCUMENTS_SHORT_TEXT_AIU; "
                               "DROP TRIGGER MEMO_SHORT_TEXT_AIU; DROP TABLE SHORT_TEXT_POSTINGS; "
                               "DROP TABLE SHORT_TEXT_CHANGES; COMMIT;\n")
                    + QString::fromUtf8(fixture.readAll())
                    + QStringLiteral("UPDATE FUMIKURA_PROPERTIES SET PROPERTY_VALUE = '%1' "
                                     "WHERE PROPERTY_NAME = 'SHORT_TEXT_INDEX'; COMMIT;\n")
                          .arg(form));
}

} // namespace

void TestPairIndex::gramsOfWord_data()
{
    // Grams written "pair+next": a triple; "pair": a pair with any next.
    QTest::addColumn<QString>("word");
    QTest::addColumn<bool>("triples");
    QTest::addColumn<QStringList>("grams");
    // No "cd" follows, because the triple "bc+d" already covers it.
    QTest::newRow("triples") << "abcd" << true << QStringList{"ab+c", "bc+d"};
    QTest::newRow("pairs of the earlier form") << "abcd" << false << QStringList{"ab", "bc", "cd"};
    // Too short for a triple, so the pair is looked up with any next character.
    QTest::newRow("two characters: their pair") << "ab" << true << QStringList{"ab"};
    QTest::newRow("one character") << "a" << true << QStringList{};
    // The percent is a wildcard here, so no gram may span it: "abc" gives a triple and "de" is
    // left as a pair.
    QTest::newRow("percent splits") << "abc%de" << true << QStringList{"ab+c", "de"};
    // The single characters "a" and "d" form no pair and add nothing.
    QTest::newRow("underscore splits") << "a_bc_d" << true << QStringList{"bc"};
    QTest::newRow("only wildcards") << "%_%" << true << QStringList{};
    // Five equal characters hold the same triple three times; one lookup is enough.
    QTest::newRow("repeated triple once") << "あああああ" << true << QStringList{"ああ+あ"};
    QTest::newRow("blanks are characters") << "a b" << true << QStringList{"a +b"};
    // The first character takes two UTF-16 units, and neither may end up in a gram. The remaining
    // two characters give a pair.
    QTest::newRow("beyond code page 932 ends a part") << "𠮷野家" << true << QStringList{"野家"};
    QTest::newRow("case kept") << "Abc" << true << QStringList{"Ab+c"};
    QTest::newRow("NEC row 13 ends a part") << "①会議室㈱" << true << QStringList{"会議+室"};
}

void TestPairIndex::gramsOfWord()
{
    QFETCH(QString, word);
    QFETCH(bool, triples);
    QFETCH(QStringList, grams);
    QStringList found;
    // An empty next marks a pair; the others are written with a plus, as in the data rows.
    for (const PairIndex::Gram &gram : PairIndex::gramsOf(word, triples))
        found << (gram.next.isEmpty() ? gram.pair : gram.pair + QLatin1Char('+') + gram.next);
    // Compares the order too: grams come in the order they stand in the word.
    QCOMPARE(found, grams);
}

void TestPairIndex::keyRows_data()
{
    QTest::addColumn<QList<int>>("keys");
    QTest::newRow("one") << QList<int>{7};
    // The differences between neighbours are 1, 128, 19870, 2980000 and 1997000000, so small and
    // very large steps must both survive the packing.
    QTest::newRow("gaps of every width") << QList<int>{1, 2, 130, 20000, 3000000, 2000000000};
    QList<int> many;
    // Gives 16665 keys, from 5 to 49997.
    for (int k = 5; k < 50000; k += 3)
        many << k;
    QTest::newRow("more than a row holds") << many;
}

// Packs the keys into rows and reads them back, each row by its own first key and bytes. The rows
// must respect the size limit, ascend by first key and together give back the same list.
void TestPairIndex::keyRows()
{
    QFETCH(QList<int>, keys);
    // Nothing is sorted here: the data rows must list their keys in ascending order.
    const std::vector<int> sorted(keys.begin(), keys.end());
    const auto rows = ShortTextPostings::encodeRows(sorted);
    std::vector<int> decoded;
    // Below any key in the data, so the first row passes the ascending check.
    int previousFirst = -1;
    for (const auto &[first, bytes] : rows) {
        QVERIFY(bytes.size() <= ShortTextPostings::kRowBytes);
        QVERIFY(first > previousFirst);
        previousFirst = first;
        // Decoding appends to the keys of the earlier rows, so the size before it is the place of
        // this row's first key.
        const size_t before = decoded.size();
        ShortTextPostings::decodeKeys(bytes, first, decoded);
        QCOMPARE(decoded.at(before), first); // a row starts at its first key
    }
    QCOMPARE(QList<int>(decoded.begin(), decoded.end()), keys);
    // Holds both ways: the 16665 keys must be split over rows, while the lists of one and six keys
    // must stay in a single row.
    QCOMPARE(rows.size() > 1, keys.size() > 10000);
}

void TestPairIndex::rowsOfAnotherClientAreFound_data()
{
    QTest::addColumn<bool>("moved");
    QTest::newRow("still logged") << false;
    QTest::newRow("moved into the lists") << true;
}

// Runs the same searches with the second set of changes still in the log and again after they were
// moved. The results must not differ.
void TestPairIndex::rowsOfAnotherClientAreFound()
{
    // Written, changed and deleted through isql, as an older workstation
    // writes: nothing of this program runs.
    QFETCH(bool, moved);
    TestDatabase db;
    // Two file names and three keywords, which makes the five changes moved below.
    runIsql(
        db,
        QStringLiteral(
            "INSERT INTO DOCUMENTS (ID, FILE_NAME, USER_NAME, REGISTERED_DATE) VALUES (41, '営業会議議事録.pdf', 'tanaka', '2024-04-01');\n"
            "INSERT INTO DOCUMENTS (ID, FILE_NAME, USER_NAME, REGISTERED_DATE) VALUES (42, '見積書.xlsx', 'tanaka', '2024-04-02');\n"
            "INSERT INTO KEY_WORDS (KEYWORD_NO, ID, KEY_WORD) VALUES (501, 41, '第三四半期');\n"
            "INSERT INTO KEY_WORDS (KEYWORD_NO, ID, KEY_WORD) VALUES (502, 42, '旧称');\n"
            "INSERT INTO KEY_WORDS (KEYWORD_NO, ID, KEY_WORD) VALUES (503, 42, '消える語');\n"
            "COMMIT;\n"));
    // Half moved before the changes, so lists keep keys whose text changed.
    QCOMPARE(drainAll(db), 5);
    // Four statements but three logged changes: the deletion adds none, so the key of keyword 503
    // stays in the lists without a row behind it.
    runIsql(db, QStringLiteral("UPDATE KEY_WORDS SET KEY_WORD = '新称ABC' WHERE KEYWORD_NO = 502;\n"
                               "DELETE FROM KEY_WORDS WHERE KEYWORD_NO = 503;\n"
                               "UPDATE DOCUMENTS SET FILE_NAME = '見積書_改訂.xlsx' WHERE ID = 42;\n"
                               "INSERT INTO MEMO (INPUTNO, TITLE, MEMO) VALUES (7, '棚卸のお知らせ', '本文');\n"
                               "COMMIT;\n"));
    QCOMPARE(db.scalar(QStringLiteral("select count(*) from SHORT_TEXT_CHANGES")).toInt(), 3);
    if (moved) {
        QCOMPARE(drainAll(db), 3);
        // A drain has to empty the log, or the same changes would be moved again.
        QCOMPARE(db.scalar(QStringLiteral("select count(*) from SHORT_TEXT_CHANGES")).toInt(), 0);
    }

    auto set = resultSet(db);
    // The index must be in use before the rows count as proof, since a scan would find the same
    // ones.
    const auto documents = [&](const SearchQueries::SearchStatement &statement) {
        QVERIFY2(readsPacked(statement.text()), qPrintable(statement.text()));
        SearchQueries::openSearch(*set, statement);
    };
    documents(SearchQueries::keywordSearch(set->connection(), QStringLiteral("四半"), {}, {}, KeywordMode::Or));
    QCOMPARE(column(*set, QStringLiteral("ID")), QList<int>{41});
    // Needs both sources when nothing was moved: "三四" is in a keyword from the lists, "新称" in one
    // changed since then.
    documents(SearchQueries::keywordSearch(set->connection(), QStringLiteral("新称"), QStringLiteral("三四"), {},
                                           KeywordMode::Or));
    QCOMPARE(column(*set, QStringLiteral("ID")), (QList<int>{41, 42}));
    // The lists still carry keyword 502 under its old text. The search has to compare the current
    // text and drop it.
    documents(SearchQueries::keywordSearch(set->connection(), QStringLiteral("旧称"), {}, {}, KeywordMode::Or));
    QCOMPARE(column(*set, QStringLiteral("ID")), QList<int>{});
    // Here the listed key has no row left, which must give an empty result and not an error.
    documents(SearchQueries::keywordSearch(set->connection(), QStringLiteral("消える"), {}, {}, KeywordMode::Or));
    QCOMPARE(column(*set, QStringLiteral("ID")), QList<int>{});
    // Finds the file name as changed, so document changes take the same way as keyword changes.
    documents(SearchQueries::attributeSearch(set->connection(), QStringLiteral("改訂"), {}, QDate(2024, 1, 1),
                                             QDate(2024, 12, 31)));
    QCOMPARE(column(*set, QStringLiteral("ID")), QList<int>{42});
    documents(SearchQueries::attributeSearch(set->connection(), QStringLiteral("会議"), QStringLiteral("tanaka"),
                                             QDate(2024, 1, 1), QDate(2024, 12, 31)));
    QCOMPARE(column(*set, QStringLiteral("ID")), QList<int>{41});

    auto notes = resultSet(db);
    // This search builds and opens its statement itself, so the text is checked afterwards on the
    // dataset.
    NoteQueries::searchByTitle(*notes, {QStringLiteral("棚卸")});
    QVERIFY(readsPacked(notes->commandText()));
    QCOMPARE(column(*notes, QStringLiteral("INPUTNO")), QList<int>{7});
}

void TestPairIndex::commonPairIsScanned()
{
    // A pair in every keyword: reading each row by its key would cost more
    // than the scan, so the search scans; a rare word still uses the index.
    TestDatabase db;
    db.exec(QStringLiteral("insert into DOCUMENTS (ID, FILE_NAME) values (1, 'a.txt')"));
    // Keywords "共通0" to "共通1499", all on document 1.
    db.exec(QStringLiteral("execute block as declare i integer = 0; begin while (i < 1500) do begin "
                           "insert into KEY_WORDS (ID, KEY_WORD) values (1, '共通' || : i); i = i + 1; end end"));
    auto set = resultSet(db);
    // While they are all logged, every row is a candidate: the scan.
    const SearchQueries::SearchStatement logged =
        SearchQueries::keywordSearch(set->connection(), QStringLiteral("通1499"), {}, {}, KeywordMode::Or);
    QVERIFY2(!readsPacked(logged.text()), qPrintable(logged.text()));
    // The 1500 keywords and the one file name.
    QCOMPARE(drainAll(db), 1501);

    // The word is a single pair that occurs in all 1500 keywords, so the index would narrow
    // nothing.
    const SearchQueries::SearchStatement common =
        SearchQueries::keywordSearch(set->connection(), QStringLiteral("共通"), {}, {}, KeywordMode::Or);
    QVERIFY2(!readsPacked(common.text()), qPrintable(common.text()));
    // The same word as before the drain, now answered from the lists. Its triple "49+9" occurs in
    // just two keywords, "共通499" and "共通1499", and the whole word in the second alone.
    const SearchQueries::SearchStatement rare =
        SearchQueries::keywordSearch(set->connection(), QStringLiteral("通1499"), {}, {}, KeywordMode::Or);
    QVERIFY2(readsPacked(rare.text()), qPrintable(rare.text()));
    SearchQueries::openSearch(*set, rare);
    QCOMPARE(column(*set, QStringLiteral("ID")), QList<int>{1});
    // And: the rare word finds the documents, the common one is probed.
    const SearchQueries::SearchStatement both = SearchQueries::keywordSearch(
        set->connection(), QStringLiteral("共通"), QStringLiteral("1499"), {}, KeywordMode::And);
    // One rare word is enough for And to use the index, although the common word alone was
    // scanned.
    QVERIFY2(readsPacked(both.text()), qPrintable(both.text()));
    SearchQueries::openSearch(*set, both);
    QCOMPARE(column(*set, QStringLiteral("ID")), QList<int>{1});
}

void TestPairIndex::commonGramIsLeftToTheCondition()
{
    // Once its rare grams leave two candidates, the word does not read the
    // lists of a gram in most rows; the search's own condition drops the
    // candidate without it.
    TestDatabase db;
    db.exec(QStringLiteral("insert into DOCUMENTS (ID, FILE_NAME) values (1, 'a.txt')"));
    db.exec(QStringLiteral("insert into DOCUMENTS (ID, FILE_NAME) values (2, 'b.txt')"));
    db.exec(QStringLiteral("insert into DOCUMENTS (ID, FILE_NAME) values (3, 'c.txt')"));
    db.exec(QStringLiteral("insert into KEY_WORDS (ID, KEY_WORD) values (1, 'qrsab')"));
    db.exec(QStringLiteral("insert into KEY_WORDS (ID, KEY_WORD) values (2, 'qrsaq')"));
    // These give the triple "sa+b" 1500 more rows, while "qr+s" and "rs+a" occur in the first two
    // keywords only.
    db.exec(QStringLiteral("execute block as declare i integer = 0; begin while (i < 1500) do begin "
                           "insert into KEY_WORDS (ID, KEY_WORD) values (3, 'sab' || : i); i = i + 1; end end"));
    QCOMPARE(drainAll(db), 1505); // three file names too
    auto set = resultSet(db);
    // Both modes start from the candidates of documents 1 and 2. With Or, document 2 belongs to
    // the result through "rsa". With And it must go, as "qrsaq" lacks "qrsab"; if the skipped gram
    // were not made up for by the condition, And would return it as well.
    for (const KeywordMode mode : {KeywordMode::Or, KeywordMode::And}) {
        const SearchQueries::SearchStatement search =
            SearchQueries::keywordSearch(set->connection(), QStringLiteral("qrsab"), QStringLiteral("rsa"), {}, mode);
        QVERIFY2(readsPacked(search.text()), qPrintable(search.text()));
        SearchQueries::openSearch(*set, search);
        const QList<int> expected = mode == KeywordMode::Or ? QList<int>{1, 2} : QList<int>{1};
        QCOMPARE(column(*set, QStringLiteral("ID")), expected);
    }
}

void TestPairIndex::mergedBatchesKeepEveryKey()
{
    // Moved one registration at a time, as the program moves them, then
    // merged: fewer batches, the same rows found.
    TestDatabase db;
    db.exec(QStringLiteral("insert into DOCUMENTS (ID, FILE_NAME) values (1, 'a.txt')"));
    Connection connection;
    connection.params().setValue(QStringLiteral("Database"), db.path());
    connection.params().setValue(QStringLiteral("User_Name"), QStringLiteral("SYSDBA"));
    connection.open();
    // The drain inside the loop keeps the batches small; one drain after the loop would leave
    // nothing like this many to merge. The file name is still logged when the loop starts.
    for (int i = 0; i < 40; ++i) {
        db.exec(QStringLiteral("insert into KEY_WORDS (ID, KEY_WORD) values (1, '見積%1号')").arg(1000 + i));
        QVERIFY(ShortTextPostings::drain(connection) > 0);
    }
    const auto batches = [&] { return db.scalar(QStringLiteral("select count(*) from SHORT_TEXT_BATCHES")).toInt(); };
    // True when the packed lists were read and document 1 came back once. Without the first part a
    // scan could hide a key lost in merging.
    const auto found = [&](const QString &word) {
        auto set = resultSet(db);
        const SearchQueries::SearchStatement statement =
            SearchQueries::keywordSearch(set->connection(), word, {}, {}, KeywordMode::Or);
        SearchQueries::openSearch(*set, statement);
        return readsPacked(statement.text()) && set->recordCount() == 1;
    };
    QCOMPARE(batches(), 41);
    int merges = 0;
    // Each call does one merge and returns false when there is nothing left to merge.
    while (ShortTextPostings::merge(connection))
        ++merges;
    // A merge makes one batch of eight: five merges use up 40, and the odd one plus the five new
    // ones remain.
    QCOMPARE(merges, 5); // 41 of the smallest class: 41 - 5 * 7 = 6 left
    QCOMPARE(batches(), 6);
    // Each word fits one keyword, "積1000" just "見積1000号", so a single lost key would show.
    for (int i = 0; i < 40; ++i)
        QVERIFY2(found(QStringLiteral("積%1").arg(1000 + i)), qPrintable(QString::number(i)));
}

void TestPairIndex::databaseWithoutCompleteIndexIsScanned()
{
    // Until the index is recorded complete (an upgrade filling it), the
    // searches read the tables.
    TestDatabase db;
    db.exec(QStringLiteral("insert into DOCUMENTS (ID, FILE_NAME) values (1, 'a.txt')"));
    db.exec(QStringLiteral("insert into KEY_WORDS (ID, KEY_WORD) values (1, '議事録')"));
    // Only the record goes; the index tables stay. The searches must go by the record and not by
    // the presence of the tables.
    db.exec(QStringLiteral("delete from FUMIKURA_PROPERTIES where PROPERTY_NAME = 'SHORT_TEXT_INDEX'"));
    auto set = resultSet(db);
    const SearchQueries::SearchStatement statement =
        SearchQueries::keywordSearch(set->connection(), QStringLiteral("議事"), {}, {}, KeywordMode::Or);
    // Neither the earlier pair tables nor the packed lists may be read.
    QVERIFY(!statement.text().contains(QLatin1String("_PAIRS")));
    QVERIFY(!readsPacked(statement.text()));
    SearchQueries::openSearch(*set, statement);
    QCOMPARE(column(*set, QStringLiteral("ID")), QList<int>{1});
}

void TestPairIndex::triplesFormIsRead()
{
    // A database still in the previous form, until upgrade converts it.
    TestDatabase db;
    // Must come before the inserts: nothing is drained in this test, so the triggers of the
    // previous form have to fill its table as the rows are written.
    useTriplesForm(db, QStringLiteral("TRIPLES"));
    db.exec(QStringLiteral("insert into DOCUMENTS (ID, FILE_NAME) values (1, 'a.txt')"));
    db.exec(QStringLiteral("insert into KEY_WORDS (ID, KEY_WORD) values (1, '議事録')"));
    auto set = resultSet(db);
    const SearchQueries::SearchStatement statement =
        SearchQueries::keywordSearch(set->connection(), QStringLiteral("議事録"), {}, {}, KeywordMode::Or);
    // Reading NEXT_CHAR shows that the word is looked up by its triple "議事+録".
    QVERIFY2(statement.text().contains(QLatin1String("KEY_WORD_PAIRS.NEXT_CHAR")), qPrintable(statement.text()));
    SearchQueries::openSearch(*set, statement);
    QCOMPARE(column(*set, QStringLiteral("ID")), QList<int>{1});
}

void TestPairIndex::earlierFormIsReadByPairs()
{
    // An index of the earlier form (pairs only, recorded PAIRS): a word of
    // three characters is looked up by a pair, not by a triple it lacks.
    TestDatabase db;
    // The tables are the same as for TRIPLES and have the NEXT_CHAR column; just the recorded form
    // differs, and the search must obey it.
    useTriplesForm(db, QStringLiteral("PAIRS"));
    db.exec(QStringLiteral("insert into DOCUMENTS (ID, FILE_NAME) values (1, 'a.txt')"));
    db.exec(QStringLiteral("insert into KEY_WORDS (ID, KEY_WORD) values (1, '議事録')"));
    // Makes a new dataset on each call, so the second search builds its statement against the
    // changed table.
    const auto search = [&] {
        auto set = resultSet(db);
        const SearchQueries::SearchStatement statement =
            SearchQueries::keywordSearch(set->connection(), QStringLiteral("議事録"), {}, {}, KeywordMode::Or);
        QVERIFY2(statement.text().contains(QLatin1String("KEY_WORD_PAIRS.PAIR")), qPrintable(statement.text()));
        // The result alone would not show this while the column exists, since a triple lookup
        // could find the row too.
        QVERIFY2(!statement.text().contains(QLatin1String("NEXT_CHAR")), qPrintable(statement.text()));
        SearchQueries::openSearch(*set, statement);
        QCOMPARE(column(*set, QStringLiteral("ID")), QList<int>{1});
    };
    search();
    // The same without the column at all, as the earlier tables were.
    db.exec(QStringLiteral("drop trigger KEY_WORDS_PAIRS_AIUD"));
    // The trigger and this index go before the column, as Firebird does not drop a column that is
    // still in use.
    db.exec(QStringLiteral("drop index IX_KEY_WORD_TRIPLES"));
    db.exec(QStringLiteral("alter table KEY_WORD_PAIRS drop NEXT_CHAR"));
    // Finds the pairs written before the trigger was dropped. A statement that still named
    // NEXT_CHAR would now fail to open.
    search();
}

QTEST_MAIN(TestPairIndex)
#include "TestPairIndex.moc"
