/*
 * Checks the search statements in two steps: first their exact text and parameters, then the
 * documents they find in a freshly filled test database. The table-driven search tests keep the
 * expected text and the expected ids in one row, so a change of wording and a change of meaning
 * fail separately. Statements are run by openSearch on a data set from resultSet. The remaining
 * tests cover the helpers that check keywords, parse number ranges and reduce stored names, and a
 * keyword list that follows the current row of a result.
 */
#include "SearchFixture.h"

#include "connection/ClientDataSet.h"
#include "core/AppError.h"
#include "data/search/SearchQueries.h"

#include <QDate>
#include <QTest>

using namespace SearchQueries;
using Ids = QList<int>;

// Lets QVariant carry the enum, which the test tables need for addColumn and QFETCH. The macro
// specialises a Qt template and so must stand at global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(SearchQueries::KeywordMode)
Q_DECLARE_METATYPE(SearchQueries::KeywordCheck)

namespace {

// The statement lines as the window's statements are written.
const QStringList K = {
    QString(),
    QStringLiteral("SELECT DISTINCT DOCUMENTS.ID,DOCUMENTS.FILE_NAME,DOCUMENTS.TEXT_FILE, "),
    QStringLiteral("SELECT DISTINCT DOCUMENTS.ID,DOCUMENTS.FILE_NAME,DOCUMENTS.TEXT_FILE,  "),
    QStringLiteral("DOCUMENTS.USER_NAME,DOCUMENTS.REGISTERED_DATE "),
    QStringLiteral("FROM KEY_WORDS "),
    QStringLiteral("INNER JOIN DOCUMENTS ON KEY_WORDS.ID = DOCUMENTS.ID "),
    QStringLiteral("INNER JOIN KEY_WORDS AS KEY_WORDS_1 ON DOCUMENTS.ID = KEY_WORDS_1.ID "),
    QStringLiteral("INNER JOIN KEY_WORDS AS KEY_WORDS_2 ON DOCUMENTS.ID = KEY_WORDS_2.ID "),
    QStringLiteral("WHERE (KEY_WORDS.KEY_WORD Like :KEY_WORD) "),
    QStringLiteral("AND (KEY_WORDS_1.KEY_WORD Like :KEY_WORD1) "),
    QStringLiteral("OR (KEY_WORDS_1.KEY_WORD Like :KEY_WORD1) "),
    QStringLiteral("AND (KEY_WORDS_2.KEY_WORD Like :KEY_WORD2) "),
    QStringLiteral("OR (KEY_WORDS_2.KEY_WORD Like :KEY_WORD2) "),
};

// Builds a statement from entries of K. The empty entry 0 makes the numbering start at 1, and each
// piece ends in a blank because nothing is put between them. Entries 1 and 2 differ only in their
// trailing blanks, which the text comparison does notice.
QString lines(std::initializer_list<int> numbers)
{
    QString text;
    for (int n : numbers)
        text += K.at(n);
    return text;
}

// Returns a data set that is connected but still closed; openSearch gives it a statement and opens
// it.
std::unique_ptr<ClientDataSet> resultSet(TestDatabase &db)
{
    auto result = std::make_unique<ClientDataSet>();
    result->connectionParams().setValue(QStringLiteral("Database"), db.path());
    result->connectionParams().setValue(QStringLiteral("User_Name"), QStringLiteral("SYSDBA"));
    // The statements spelled out in these tests have no ORDER BY, so this is where order by ID is
    // asked for; the expected id lists are all ascending.
    result->setIndexFieldName(QStringLiteral("ID"));
    return result;
}

} // namespace

// There are no members to share. Each test that runs a query makes its own TestDatabase, so
// neither the order of the tests nor that of the rows matters.
class TestSearchQueries : public QObject
{
    Q_OBJECT

private slots:
    void keywordCheck_data();
    void keywordCheck();
    void keywordSearch_data();
    void keywordSearch();
    void attributeSearch_data();
    void attributeSearch();
    void numberRange_data();
    void numberRange();
    void numberRangeRefusesWhatIsNotA32BitNumber_data();
    void numberRangeRefusesWhatIsNotA32BitNumber();
    void numberSearchBothEndsIncluded();
    void keywordListFollowsResult();
    void proposedFileName_data();
    void proposedFileName();
};

// Keywords have to be filled from the left without a gap. An empty first one is reported whatever
// follows, and an empty second one only matters when the third is filled.
void TestSearchQueries::keywordCheck_data()
{
    QTest::addColumn<QString>("k1");
    QTest::addColumn<QString>("k2");
    QTest::addColumn<QString>("k3");
    QTest::addColumn<KeywordCheck>("check");
    QTest::newRow("all empty") << "" << "" << "" << KeywordCheck::MissingFirst;
    QTest::newRow("1 empty, 2 and 3 filled") << "" << "b" << "c" << KeywordCheck::MissingFirst;
    QTest::newRow("1 and 3, 2 empty") << "a" << "" << "c" << KeywordCheck::MissingSecond;
    QTest::newRow("1 only") << "a" << "" << "" << KeywordCheck::Accepted;
    QTest::newRow("1 and 2") << "a" << "b" << "" << KeywordCheck::Accepted;
    QTest::newRow("all three") << "a" << "b" << "c" << KeywordCheck::Accepted;
    // Nothing is trimmed: a single blank counts as a keyword.
    QTest::newRow("a blank is filled") << " " << " " << " " << KeywordCheck::Accepted;
}

void TestSearchQueries::keywordCheck()
{
    QFETCH(QString, k1);
    QFETCH(QString, k2);
    QFETCH(QString, k3);
    QFETCH(KeywordCheck, check);
    QCOMPARE(checkKeywords(k1, k2, k3), check);
}

void TestSearchQueries::keywordSearch_data()
{
    QTest::addColumn<QString>("k1");
    QTest::addColumn<QString>("k2");
    QTest::addColumn<QString>("k3");
    QTest::addColumn<KeywordMode>("mode");
    QTest::addColumn<QString>("statement");
    QTest::addColumn<Ids>("found");
    const auto Or = KeywordMode::Or;
    const auto And = KeywordMode::And;
    const QString one = lines({1, 3, 4, 5, 8});
    // Each further keyword joins KEY_WORDS once more under its own alias, so the keywords may
    // match different keyword rows of the same document. And and Or differ only in the last
    // condition, piece 9 against piece 10.
    const QString twoAnd = lines({2, 3, 4, 5, 6, 8, 9});
    const QString twoOr = lines({2, 3, 4, 5, 6, 8, 10});
    const QString threeAnd = lines({2, 3, 4, 5, 6, 7, 8, 9, 11});
    const QString threeOr = lines({2, 3, 4, 5, 6, 7, 8, 10, 12});

    QTest::newRow("one, Or") << "ab" << "" << "" << Or << one << Ids{1, 2};
    QTest::newRow("one, And: mode plays no part") << "ab" << "" << "" << And << one << Ids{1, 2};
    // Document 1 has "abc", which contains both parts. Document 2 has "ab" but nothing with "bc",
    // and document 7 has "bcd" but nothing with "ab", so those two appear only in the Or row
    // below.
    QTest::newRow("two, And: abc holds ab and bc") << "ab" << "bc" << "" << And << twoAnd << Ids{1};
    QTest::newRow("two, Or") << "ab" << "bc" << "" << Or << twoOr << Ids{1, 2, 7};
    // Document 2 is found through two keywords: "ab" holds a and b, and "xyz" holds y.
    QTest::newRow("three, And") << "a" << "b" << "y" << And << threeAnd << Ids{2};
    QTest::newRow("three, Or") << "xyz" << QStringLiteral("達") << "report" << Or << threeOr << Ids{2, 4, 5, 7};
    // The blank is searched for like any other text and matches "annual report" of document 7.
    QTest::newRow("blank only is a keyword") << " " << "" << "" << Or << one << Ids{7};
    QTest::newRow("blank second makes two") << "xyz" << " " << "" << Or << twoOr << Ids{2, 7};
    // The user's own wildcards are not escaped: the pattern becomes "%0%達%", which matches "10達"
    // of document 5.
    QTest::newRow("% keeps its LIKE meaning") << QStringLiteral("0%達") << "" << "" << Or << one << Ids{4, 5};
    QTest::newRow("_ keeps its LIKE meaning") << "a_c" << "" << "" << Or << one << Ids{1};
    QTest::newRow("no keyword, never found") << "abc" << "" << "" << Or << one << Ids{1};
    QTest::newRow("Japanese") << QStringLiteral("議事") << "" << "" << Or << one << Ids{6};
    QTest::newRow("the 388 characters") << SearchFixture::badCharacters() << "" << "" << Or << one << Ids{6};
    QTest::newRow("nothing") << "zzz" << "" << "" << Or << one << Ids{};
}

// Builds both forms of the same search, checks their texts and parameters, and runs both on one
// database to show that they find the same documents.
void TestSearchQueries::keywordSearch()
{
    QFETCH(QString, k1);
    QFETCH(QString, k2);
    QFETCH(QString, k3);
    QFETCH(KeywordMode, mode);
    QFETCH(QString, statement);
    QFETCH(Ids, found);

    // The join form keeps the window's first lines; the statement that runs
    // takes the same parameters and finds the same documents.
    const SearchStatement joins = SearchQueries::keywordSearchAsJoins(k1, k2, k3, mode);
    QCOMPARE(joins.text(), statement);
    const SearchStatement s = SearchQueries::keywordSearchAsScan(k1, k2, k3, mode);
    // Guards the comparison further down: if both forms were the same statement, running them in
    // turn would prove nothing.
    QVERIFY(s.text() != joins.text());
    // Each keyword is wrapped for a contains search, so "ab" is bound as "%ab%". An empty keyword
    // adds no parameter at all, because its placeholder is missing from the statement too.
    QList<QPair<QString, QVariant>> params = {{"KEY_WORD", "%" + k1 + "%"}};
    if (!k2.isEmpty())
        params.append({"KEY_WORD1", "%" + k2 + "%"});
    if (!k3.isEmpty())
        params.append({"KEY_WORD2", "%" + k3 + "%"});
    QCOMPARE(s.params, params);
    QCOMPARE(joins.params, params);

    TestDatabase db;
    SearchFixture::insertDocuments(db);
    for (const SearchStatement &form : {s, joins}) {
        auto result = resultSet(db);
        openSearch(*result, form);
        QCOMPARE(SearchFixture::ids(*result), found);
        // After opening, the first row is current; an empty result has no current row and reports
        // -1.
        QCOMPARE(result->currentRow(), found.isEmpty() ? -1 : 0);
        // The order of the columns is checked along with their names.
        QCOMPARE(result->columnNames(), QStringList({"ID", "FILE_NAME", "TEXT_FILE", "USER_NAME", "REGISTERED_DATE"}));
    }
}

// Each row names the condition that its filled fields should produce. The period is part of every
// condition, while the file name and the user only appear when they are filled.
void TestSearchQueries::attributeSearch_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QDate>("start");
    QTest::addColumn<QDate>("end");
    QTest::addColumn<QString>("condition");
    QTest::addColumn<Ids>("found");
    const QDate from(2002, 1, 1);
    const QDate till(2002, 12, 31);
    const QString period = QStringLiteral("Where Registered_Date Between :STARTDATE And :ENDDATE");
    const QString byName = QStringLiteral("Where (FILE_NAME like :FILE_NAME) And (Registered_Date Between :STARTDATE And :ENDDATE)");
    const QString byUser = QStringLiteral("Where (USER_NAME =:USER_NAME) And (Registered_Date Between :STARTDATE And :ENDDATE)");
    const QString byBoth = QStringLiteral("Where (FILE_NAME like :FILE_NAME) And (USER_NAME =:USER_NAME) And (Registered_Date Between :STARTDATE And :ENDDATE)");

    QTest::newRow("both empty: the period, ascending") << "" << "" << from << till << period << Ids{1, 2, 3, 6, 7, 8, 9, 10};
    // Document 3 is still found when the period starts on 7 July, and documents 1, 2 and 6 drop
    // out.
    QTest::newRow("first and last day included") << "" << "" << QDate(2002, 7, 7) << till << period << Ids{3, 7, 8, 9, 10};
    QTest::newRow("one day") << "" << "" << QDate(2002, 1, 1) << QDate(2002, 1, 1) << period << Ids{1};
    // A reversed period is not swapped, unlike a reversed number range, and finds nothing.
    QTest::newRow("reversed period") << "" << "" << till << from << period << Ids{};
    QTest::newRow("file name contains") << "plan" << "" << QDate(2001, 1, 1) << QDate(2003, 12, 31) << byName << Ids{4, 5};
    // The documents with "plan" in the name are 4 and 5, both registered outside 2002, so name and
    // period have to hold together.
    QTest::newRow("file name within the period") << "plan" << "" << from << till << byName << Ids{};
    QTest::newRow("user exactly") << "" << "yamada" << from << till << byUser << Ids{1, 2};
    // The user is compared with = and without wildcards, so a part of the name is not enough.
    QTest::newRow("partial user finds nothing") << "" << "yama" << from << till << byUser << Ids{};
    QTest::newRow("Japanese user") << "" << QStringLiteral("田中") << from << till << byUser << Ids{6};
    // The user yamada has documents 1 and 2, and only the first has a name containing ".doc".
    QTest::newRow("both") << ".doc" << "yamada" << from << till << byBoth << Ids{1};
    QTest::newRow("% in a file name keeps its meaning") << "p%2" << "" << QDate(2001, 1, 1) << QDate(2003, 12, 31) << byName << Ids{5};
}

void TestSearchQueries::attributeSearch()
{
    QFETCH(QString, fileName);
    QFETCH(QString, user);
    QFETCH(QDate, start);
    QFETCH(QDate, end);
    QFETCH(QString, condition);
    QFETCH(Ids, found);

    const SearchStatement s = SearchQueries::attributeSearchAsScan(fileName, user, start, end);
    QCOMPARE(s.text(), QStringLiteral("SELECT ID,FILE_NAME,USER_NAME,REGISTERED_DATE,TEXT_FILE FROM DOCUMENTS ") + condition);
    QList<QPair<QString, QVariant>> params;
    if (!fileName.isEmpty())
        params.append({"FILE_NAME", "%" + fileName + "%"});
    if (!user.isEmpty())
        params.append({"USER_NAME", user});
    // The dates come last, after the optional name and user, in the same order as the placeholders
    // in the condition.
    params.append({"STARTDATE", start});
    params.append({"ENDDATE", end});
    QCOMPARE(s.params, params);
    // The date is bound as a date and not as formatted text.
    QCOMPARE(s.params.last().second.typeId(), QMetaType::QDate);

    TestDatabase db;
    SearchFixture::insertDocuments(db);
    auto result = resultSet(db);
    openSearch(*result, s);
    QCOMPARE(SearchFixture::ids(*result), found);
}

// The texts are kept as typed, and they change places together with the numbers: "12" and "007"
// give 7 to 12 with the texts "007" and "12". An empty last field repeats the first.
void TestSearchQueries::numberRange_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("last");
    QTest::addColumn<QString>("firstText");
    QTest::addColumn<QString>("lastText");
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::newRow("only the first") << "5" << "" << "5" << "5" << 5 << 5;
    QTest::newRow("in order") << "3" << "9" << "3" << "9" << 3 << 9;
    QTest::newRow("reversed") << "9" << "3" << "3" << "9" << 3 << 9;
    QTest::newRow("leading zeros") << "007" << "10" << "007" << "10" << 7 << 10;
    QTest::newRow("reversed, zeros kept") << "12" << "007" << "007" << "12" << 7 << 12;
    // 2147483647 is the largest value of a signed 32-bit integer and has to be accepted unchanged.
    QTest::newRow("largest") << "2147483647" << "" << "2147483647" << "2147483647" << 2147483647 << 2147483647;
}

void TestSearchQueries::numberRange()
{
    QFETCH(QString, first);
    QFETCH(QString, last);
    const NumberRange range = SearchQueries::numberRange(first, last);
    QTEST(range.firstText, "firstText");
    QTEST(range.lastText, "lastText");
    QTEST(range.first, "from");
    QTEST(range.last, "to");
}

// Starts one above the largest accepted value. The last field is held to the same rule as the
// first, and text that is no number is refused rather than read as 0.
void TestSearchQueries::numberRangeRefusesWhatIsNotA32BitNumber_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("last");
    QTest::newRow("first too large") << "2147483648" << "";
    QTest::newRow("last too large") << "1" << "99999999999";
    QTest::newRow("pasted letters") << "1" << "x";
}

void TestSearchQueries::numberRangeRefusesWhatIsNotA32BitNumber()
{
    QFETCH(QString, first);
    QFETCH(QString, last);
    QVERIFY_THROWS_EXCEPTION(ConversionError, SearchQueries::numberRange(first, last));
}

// Checks the statement for a number range, with both limits bound as integers, and runs it twice
// on the same data set.
void TestSearchQueries::numberSearchBothEndsIncluded()
{
    const SearchStatement s = numberSearch(3, 9);
    QCOMPARE(s.text(), QStringLiteral("SELECT ID,FILE_NAME,USER_NAME,REGISTERED_DATE,TEXT_FILE,TS FROM DOCUMENTS "
                                      "Where ID Between :FirstID and :LastID "));
    QCOMPARE(s.params.at(0).second.typeId(), QMetaType::Int);
    QCOMPARE(s.params.at(1).second.typeId(), QMetaType::Int);

    TestDatabase db;
    SearchFixture::insertDocuments(db);
    auto result = resultSet(db);
    openSearch(*result, s);
    QCOMPARE(SearchFixture::ids(*result), (Ids{3, 4, 5, 6, 7, 8, 9}));
    // This statement also fetches TS, which the attribute search leaves out.
    QVERIFY(result->columnIndex(QStringLiteral("TS")) >= 0);
    // No document has a number from 11 upwards. The data set stays open with no rows, which
    // callers can tell apart from a closed one, and the rows of the previous search are gone.
    openSearch(*result, numberSearch(11, 2147483647));
    QVERIFY(result->isActive());
    QVERIFY(result->isEmpty());
}

// Opens the keyword list once and then only moves the result, to show that the list follows
// without being opened again.
void TestSearchQueries::keywordListFollowsResult()
{
    QCOMPARE(keywordListText(), QStringLiteral("SELECT ID, KEY_WORD FROM KEY_WORDS"));
    TestDatabase db;
    SearchFixture::insertDocuments(db);
    auto result = resultSet(db);
    ClientDataSet list;
    list.connectionParams().setValue(QStringLiteral("Database"), db.path());
    list.connectionParams().setValue(QStringLiteral("User_Name"), QStringLiteral("SYSDBA"));
    list.setCommandText(keywordListText());
    // The list's own statement has no condition; this link narrows it to the rows whose ID equals
    // that of the result's current row.
    list.setMaster(result.get(), QStringLiteral("ID"), QStringLiteral("ID"));
    list.open();
    QCOMPARE(list.recordCount(), 0); // result closed

    // Opening the result puts it on document 5, so the list, open but empty until now, shows that
    // document's keyword.
    openSearch(*result, numberSearch(5, 7));
    QCOMPARE(SearchFixture::keywords(list), QStringList{QStringLiteral("10達")});
    result->next();
    QCOMPARE(SearchFixture::keywords(list),
             (QStringList{SearchFixture::badCharacters(), QStringLiteral("会議議事録")}));
    result->next();
    QCOMPARE(SearchFixture::keywords(list), (QStringList{"annual report", "bcd"}));
}

// Only the last part of a stored name is proposed. Both kinds of slash count as separators, so a
// Windows path is cut on any platform, and the names "." and ".." give an empty proposal because
// they denote folders.
void TestSearchQueries::proposedFileName_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("proposed");
    QTest::newRow("as stored") << "report.doc" << "report.doc";
    QTest::newRow("Japanese, no extension") << QStringLiteral("議事録") << QStringLiteral("議事録");
    QTest::newRow("folders dropped") << "../../etc/x.txt" << "x.txt";
    QTest::newRow("Windows folders dropped") << "C:\\data\\y.pdf" << "y.pdf";
    QTest::newRow("dot dot") << "a/.." << "";
    QTest::newRow("dot") << "." << "";
}

void TestSearchQueries::proposedFileName()
{
    QFETCH(QString, stored);
    QTEST(SearchQueries::proposedFileName(stored), "proposed");
}

QTEST_MAIN(TestSearchQueries)

#include "TestSearchQueries.moc"
