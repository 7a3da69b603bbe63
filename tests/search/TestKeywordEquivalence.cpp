#include "KeywordProperty.h"
#include "SearchFixture.h"

#include "connection/ClientDataSet.h"
#include "data/search/SearchQueries.h"

#include <QElapsedTimer>
#include <QTest>

using SearchQueries::KeywordMode;

Q_DECLARE_METATYPE(TestDatabase::CharacterSet)

// The keyword search that runs and its join form must fill the result with
// the same rows; the join form is the reference.
class TestKeywordEquivalence : public QObject
{
    Q_OBJECT

private slots:
    void sameRowsOnRandomDatabases_data();
    void sameRowsOnRandomDatabases();
    void differenceIsSeen_data();
    void differenceIsSeen();
};

void TestKeywordEquivalence::sameRowsOnRandomDatabases_data()
{
    QTest::addColumn<TestDatabase::CharacterSet>("characterSet");
    QTest::addColumn<int>("fixtures");
    QTest::newRow("UTF8") << TestDatabase::CharacterSet::Utf8 << 16;
    QTest::newRow("SJIS_0208") << TestDatabase::CharacterSet::ShiftJis << 6;
}

void TestKeywordEquivalence::sameRowsOnRandomDatabases()
{
    QFETCH(TestDatabase::CharacterSet, characterSet);
    QFETCH(int, fixtures);
    KeywordProperty::Options options;
    options.seed = 20240614u;
    options.fixtures = fixtures;
    options.triplesPerFixture = 15;
    options.characterSet = characterSet;
    QElapsedTimer timer;
    timer.start();
    const KeywordProperty::Outcome outcome = KeywordProperty::run(options);
    QVERIFY2(outcome.failure.isEmpty(), qPrintable(outcome.failure));
    qInfo("%d cases in %.1f s: %d found rows, And found fewer than Or in %d, %d read the pair index", outcome.cases,
          timer.elapsed() / 1000.0, outcome.casesWithRows, outcome.andNarrowed, outcome.indexed);
    QCOMPARE(outcome.cases, options.fixtures * options.triplesPerFixture * 7);
    // Both ways must be taken: the pair index, and the scan for words
    // without a pair.
    QVERIFY(outcome.indexed > outcome.cases / 4);
    QVERIFY(outcome.indexed < outcome.cases);
    // The random words must reach both found and not found, and tell And
    // from Or, or the comparison proves little.
    QVERIFY(outcome.casesWithRows > outcome.cases / 4);
    QVERIFY(outcome.casesWithRows < outcome.cases * 9 / 10);
    QVERIFY(outcome.andNarrowed > outcome.cases / 20);
}

void TestKeywordEquivalence::differenceIsSeen_data()
{
    QTest::addColumn<QString>("k1");
    QTest::addColumn<QString>("k2");
    QTest::addColumn<QString>("expected");
    // Or against And over the ten-document fixture.
    QTest::newRow("row count") << "ab" << "bc" << "3 rows against 1";
    QTest::newRow("values") << "xyz" << "ab" << "row 0 column ID";
}

void TestKeywordEquivalence::differenceIsSeen()
{
    QFETCH(QString, k1);
    QFETCH(QString, k2);
    QFETCH(QString, expected);
    TestDatabase db;
    SearchFixture::insertDocuments(db);
    ClientDataSet orSet, andSet;
    for (ClientDataSet *set : {&orSet, &andSet}) {
        set->connectionParams().setValue(QStringLiteral("Database"), db.path());
        set->connectionParams().setValue(QStringLiteral("User_Name"), QStringLiteral("SYSDBA"));
        set->setIndexFieldName(QStringLiteral("ID"));
    }
    SearchQueries::openSearch(orSet, SearchQueries::keywordSearchAsJoins(k1, k2, QString(), KeywordMode::Or));
    SearchQueries::openSearch(andSet, SearchQueries::keywordSearchAsScan(k1, k2, QString(), KeywordMode::And));
    const QString diff = KeywordProperty::difference(orSet, andSet);
    QVERIFY2(diff.startsWith(expected), qPrintable(diff));
    QCOMPARE(KeywordProperty::difference(orSet, orSet), QString());
    QCOMPARE(KeywordProperty::rowsText(andSet).size(), andSet.recordCount());
}

QTEST_MAIN(TestKeywordEquivalence)
#include "TestKeywordEquivalence.moc"
