#include "TestDatabase.h"

#include "connection/ClientDataSet.h"
#include "connection/Statement.h"
#include "data/notes/NoteQueries.h"
#include "data/search/PairIndex.h"
#include "data/search/SearchQueries.h"

#include <QFile>
#include <QProcess>
#include <QTest>

using SearchQueries::KeywordMode;

// The pair index of keywords, file names and note titles: what it takes
// from a word, that rows written by another client are in it, and when the
// searches leave it for the scan.
class TestPairIndex : public QObject
{
    Q_OBJECT

private slots:
    void gramsOfWord_data();
    void gramsOfWord();
    void rowsOfAnotherClientAreFound();
    void commonPairIsScanned();
    void databaseWithoutCompleteIndexIsScanned();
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

QList<int> column(const ClientDataSet &set, const QString &name)
{
    QList<int> values;
    for (int row = 0; row < set.recordCount(); ++row)
        values << set.value(row, name).toInt();
    std::sort(values.begin(), values.end());
    return values;
}

void runIsql(const TestDatabase &db, const QString &script)
{
    const QString file = db.root() + QStringLiteral("/older-client.sql");
    QFile out(file);
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write(script.toUtf8());
    out.close();
    QProcess isql;
    isql.setProcessChannelMode(QProcess::MergedChannels);
    isql.start(QStringLiteral("isql-fb"),
               {QStringLiteral("-user"), QStringLiteral("SYSDBA"), QStringLiteral("-ch"), QStringLiteral("UTF8"),
                QStringLiteral("-q"), QStringLiteral("-bail"), QStringLiteral("-i"), file, db.path()});
    QVERIFY(isql.waitForFinished(60000));
    QVERIFY2(isql.exitCode() == 0, isql.readAll().constData());
}

} // namespace

void TestPairIndex::gramsOfWord_data()
{
    // Grams written "pair+next": a triple; "pair": a pair with any next.
    QTest::addColumn<QString>("word");
    QTest::addColumn<bool>("triples");
    QTest::addColumn<QStringList>("grams");
    QTest::newRow("triples") << "abcd" << true << QStringList{"ab+c", "bc+d"};
    QTest::newRow("pairs of the earlier form") << "abcd" << false << QStringList{"ab", "bc", "cd"};
    QTest::newRow("two characters: their pair") << "ab" << true << QStringList{"ab"};
    QTest::newRow("one character") << "a" << true << QStringList{};
    QTest::newRow("percent splits") << "abc%de" << true << QStringList{"ab+c", "de"};
    QTest::newRow("underscore splits") << "a_bc_d" << true << QStringList{"bc"};
    QTest::newRow("only wildcards") << "%_%" << true << QStringList{};
    QTest::newRow("repeated triple once") << "あああああ" << true << QStringList{"ああ+あ"};
    QTest::newRow("blanks are characters") << "a b" << true << QStringList{"a +b"};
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
    for (const PairIndex::Gram &gram : PairIndex::gramsOf(word, triples))
        found << (gram.next.isEmpty() ? gram.pair : gram.pair + QLatin1Char('+') + gram.next);
    QCOMPARE(found, grams);
}

void TestPairIndex::rowsOfAnotherClientAreFound()
{
    // Written, changed and deleted through isql, as an older workstation
    // writes: nothing of this program runs.
    TestDatabase db;
    runIsql(
        db,
        QStringLiteral(
            "INSERT INTO DOCUMENTS (ID, FILE_NAME, USER_NAME, REGISTERED_DATE) VALUES (41, '営業会議議事録.pdf', 'tanaka', '2024-04-01');\n"
            "INSERT INTO DOCUMENTS (ID, FILE_NAME, USER_NAME, REGISTERED_DATE) VALUES (42, '見積書.xlsx', 'tanaka', '2024-04-02');\n"
            "INSERT INTO KEY_WORDS (KEYWORD_NO, ID, KEY_WORD) VALUES (501, 41, '第三四半期');\n"
            "INSERT INTO KEY_WORDS (KEYWORD_NO, ID, KEY_WORD) VALUES (502, 42, '旧称');\n"
            "INSERT INTO KEY_WORDS (KEYWORD_NO, ID, KEY_WORD) VALUES (503, 42, '消える語');\n"
            "UPDATE KEY_WORDS SET KEY_WORD = '新称ABC' WHERE KEYWORD_NO = 502;\n"
            "DELETE FROM KEY_WORDS WHERE KEYWORD_NO = 503;\n"
            "UPDATE DOCUMENTS SET FILE_NAME = '見積書_改訂.xlsx' WHERE ID = 42;\n"
            "INSERT INTO MEMO (INPUTNO, TITLE, MEMO) VALUES (7, '棚卸のお知らせ', '本文');\n"
            "COMMIT;\n"));

    auto set = resultSet(db);
    const auto documents = [&](const SearchQueries::SearchStatement &statement) {
        QVERIFY2(statement.text().contains(QLatin1String("_PAIRS")), qPrintable(statement.text()));
        SearchQueries::openSearch(*set, statement);
    };
    documents(SearchQueries::keywordSearch(set->connection(), QStringLiteral("四半"), {}, {}, KeywordMode::Or));
    QCOMPARE(column(*set, QStringLiteral("ID")), QList<int>{41});
    documents(SearchQueries::keywordSearch(set->connection(), QStringLiteral("新称"), QStringLiteral("三四"), {},
                                           KeywordMode::Or));
    QCOMPARE(column(*set, QStringLiteral("ID")), (QList<int>{41, 42}));
    documents(SearchQueries::keywordSearch(set->connection(), QStringLiteral("旧称"), {}, {}, KeywordMode::Or));
    QCOMPARE(column(*set, QStringLiteral("ID")), QList<int>{});
    documents(SearchQueries::attributeSearch(set->connection(), QStringLiteral("改訂"), {}, QDate(2024, 1, 1),
                                             QDate(2024, 12, 31)));
    QCOMPARE(column(*set, QStringLiteral("ID")), QList<int>{42});

    auto notes = resultSet(db);
    NoteQueries::searchByTitle(*notes, {QStringLiteral("棚卸")});
    QVERIFY(notes->commandText().contains(QLatin1String("MEMO_TITLE_PAIRS")));
    QCOMPARE(column(*notes, QStringLiteral("INPUTNO")), QList<int>{7});

    // What was changed or deleted left no pairs behind.
    QCOMPARE(db.scalar(QStringLiteral("select count(*) from KEY_WORD_PAIRS where KEYWORD_NO = 503")).toInt(), 0);
    QCOMPARE(db.scalar(QStringLiteral("select count(*) from KEY_WORD_PAIRS where KEYWORD_NO = 502 and PAIR = '旧称'"))
                 .toInt(),
             0);
    QCOMPARE(db.scalar(QStringLiteral("select count(*) from FILE_NAME_PAIRS where DOCUMENT_ID = 42")).toInt(),
             QStringLiteral("見積書_改訂.xlsx").size() - 1);
}

void TestPairIndex::commonPairIsScanned()
{
    // A pair in every keyword: reading each row by its key would cost more
    // than the scan, so the search scans; a rare word still uses the index.
    TestDatabase db;
    db.exec(QStringLiteral("insert into DOCUMENTS (ID, FILE_NAME) values (1, 'a.txt')"));
    db.exec(QStringLiteral("execute block as declare i integer = 0; begin while (i < 1500) do begin "
                           "insert into KEY_WORDS (ID, KEY_WORD) values (1, '共通' || : i); i = i + 1; end end"));
    auto set = resultSet(db);
    const SearchQueries::SearchStatement common =
        SearchQueries::keywordSearch(set->connection(), QStringLiteral("共通"), {}, {}, KeywordMode::Or);
    QVERIFY2(!common.text().contains(QLatin1String("_PAIRS")), qPrintable(common.text()));
    const SearchQueries::SearchStatement rare =
        SearchQueries::keywordSearch(set->connection(), QStringLiteral("通1499"), {}, {}, KeywordMode::Or);
    QVERIFY2(rare.text().contains(QLatin1String("_PAIRS")), qPrintable(rare.text()));
    SearchQueries::openSearch(*set, rare);
    QCOMPARE(column(*set, QStringLiteral("ID")), QList<int>{1});
    // And: the rare word leads even when the common one comes first.
    const SearchQueries::SearchStatement both = SearchQueries::keywordSearch(
        set->connection(), QStringLiteral("共通"), QStringLiteral("1499"), {}, KeywordMode::And);
    QVERIFY2(both.text().contains(QLatin1String("_PAIRS")), qPrintable(both.text()));
    SearchQueries::openSearch(*set, both);
    QCOMPARE(column(*set, QStringLiteral("ID")), QList<int>{1});
}

void TestPairIndex::databaseWithoutCompleteIndexIsScanned()
{
    // Until the index is recorded complete (an upgrade filling it), the
    // searches read the tables.
    TestDatabase db;
    db.exec(QStringLiteral("insert into DOCUMENTS (ID, FILE_NAME) values (1, 'a.txt')"));
    db.exec(QStringLiteral("insert into KEY_WORDS (ID, KEY_WORD) values (1, '議事録')"));
    db.exec(QStringLiteral("delete from KEY_WORD_PAIRS"));
    db.exec(QStringLiteral("delete from FUMIKURA_PROPERTIES where PROPERTY_NAME = 'SHORT_TEXT_INDEX'"));
    auto set = resultSet(db);
    const SearchQueries::SearchStatement statement =
        SearchQueries::keywordSearch(set->connection(), QStringLiteral("議事"), {}, {}, KeywordMode::Or);
    QVERIFY(!statement.text().contains(QLatin1String("_PAIRS")));
    SearchQueries::openSearch(*set, statement);
    QCOMPARE(column(*set, QStringLiteral("ID")), QList<int>{1});
}

void TestPairIndex::earlierFormIsReadByPairs()
{
    // An index of the earlier form (pairs only, recorded PAIRS): a word of
    // three characters is looked up by a pair, not by a triple it lacks.
    TestDatabase db;
    db.exec(QStringLiteral("insert into DOCUMENTS (ID, FILE_NAME) values (1, 'a.txt')"));
    db.exec(QStringLiteral("insert into KEY_WORDS (ID, KEY_WORD) values (1, '議事録')"));
    db.exec(QStringLiteral("update FUMIKURA_PROPERTIES set PROPERTY_VALUE = 'PAIRS' "
                           "where PROPERTY_NAME = 'SHORT_TEXT_INDEX'"));
    const auto search = [&] {
        auto set = resultSet(db);
        const SearchQueries::SearchStatement statement =
            SearchQueries::keywordSearch(set->connection(), QStringLiteral("議事録"), {}, {}, KeywordMode::Or);
        QVERIFY2(statement.text().contains(QLatin1String("KEY_WORD_PAIRS.PAIR")), qPrintable(statement.text()));
        QVERIFY2(!statement.text().contains(QLatin1String("NEXT_CHAR")), qPrintable(statement.text()));
        SearchQueries::openSearch(*set, statement);
        QCOMPARE(column(*set, QStringLiteral("ID")), QList<int>{1});
    };
    search();
    // The same without the column at all, as the earlier tables were.
    db.exec(QStringLiteral("drop trigger KEY_WORDS_PAIRS_AIUD"));
    db.exec(QStringLiteral("drop index IX_KEY_WORD_TRIPLES"));
    db.exec(QStringLiteral("alter table KEY_WORD_PAIRS drop NEXT_CHAR"));
    search();
}

QTEST_MAIN(TestPairIndex)
#include "TestPairIndex.moc"
