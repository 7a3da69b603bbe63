/*
 * Builds the statements of the document search and hands them to a dataset. Each builder returns
 * fixed text lines and named parameters, and what the user typed goes only into the parameters.
 * keywordSearch and attributeSearch first ask PackedSearch for a statement, then ask PairIndex for
 * a rare enough gram, and otherwise use their AsScan form, which needs no connection. The keyword
 * forms built here share the names KEY_WORD, KEY_WORD1 and KEY_WORD2, so text and parameters must
 * follow the same rule about empty fields. checkKeywords comes before a keyword search, openSearch
 * after any builder.
 */
#include "data/search/SearchQueries.h"

#include "connection/ClientDataSet.h"
#include "connection/Statement.h"
#include "core/AppError.h"
#include "data/search/PackedSearch.h"
#include "data/search/PairIndex.h"
#include "store/Conversion.h"


namespace SearchQueries {

namespace {

// The lines of the keyword search as the windows first wrote it: KEY_WORDS
// joined once per word, the Or applied after the last join. Kept as the
// reference form for the tests and the bench; each line carries the blank
// that separates it from the next.
const QString K1 = QStringLiteral("SELECT DISTINCT DOCUMENTS.ID,DOCUMENTS.FILE_NAME,DOCUMENTS.TEXT_FILE, ");
const QString K2 = QStringLiteral("SELECT DISTINCT DOCUMENTS.ID,DOCUMENTS.FILE_NAME,DOCUMENTS.TEXT_FILE,  ");
const QString K3 = QStringLiteral("DOCUMENTS.USER_NAME,DOCUMENTS.REGISTERED_DATE ");
const QString K4 = QStringLiteral("FROM KEY_WORDS ");
const QString K5 = QStringLiteral("INNER JOIN DOCUMENTS ON KEY_WORDS.ID = DOCUMENTS.ID ");
const QString K6 = QStringLiteral("INNER JOIN KEY_WORDS AS KEY_WORDS_1 ON DOCUMENTS.ID = KEY_WORDS_1.ID ");
const QString K7 = QStringLiteral("INNER JOIN KEY_WORDS AS KEY_WORDS_2 ON DOCUMENTS.ID = KEY_WORDS_2.ID ");
const QString K8 = QStringLiteral("WHERE (KEY_WORDS.KEY_WORD Like :KEY_WORD) ");
const QString K9 = QStringLiteral("AND (KEY_WORDS_1.KEY_WORD Like :KEY_WORD1) ");
const QString K10 = QStringLiteral("OR (KEY_WORDS_1.KEY_WORD Like :KEY_WORD1) ");
const QString K11 = QStringLiteral("AND (KEY_WORDS_2.KEY_WORD Like :KEY_WORD2) ");
const QString K12 = QStringLiteral("OR (KEY_WORDS_2.KEY_WORD Like :KEY_WORD2) ");

// The keyword search as it runs. The joins above make (keywords per
// document)^words rows per document before DISTINCT sorts them with their
// texts; here KEY_WORDS is read once for the matching IDs, DISTINCT sorts
// only those, and each found ID reads its document by the primary key.
// Under And the further words are EXISTS probes on the KEY_WORDS ID index,
// so the same keyword may still hold several words.
const QString S1 = QStringLiteral("SELECT DOCUMENTS.ID,DOCUMENTS.FILE_NAME,DOCUMENTS.TEXT_FILE,"
                                  "DOCUMENTS.USER_NAME,DOCUMENTS.REGISTERED_DATE ");
// Opens a derived table that S6 closes: conditions on KEY_WORDS must stand between the two,
// conditions on FOUND after S7.
const QString S2 = QStringLiteral("FROM (SELECT DISTINCT KEY_WORDS.ID FROM KEY_WORDS ");
const QString S3 = QStringLiteral("WHERE (KEY_WORDS.KEY_WORD Like :KEY_WORD) ");
const QString S4 = QStringLiteral("OR (KEY_WORDS.KEY_WORD Like :KEY_WORD1) ");
const QString S5 = QStringLiteral("OR (KEY_WORDS.KEY_WORD Like :KEY_WORD2) ");
const QString S6 = QStringLiteral(") AS FOUND ");
const QString S7 = QStringLiteral("INNER JOIN DOCUMENTS ON FOUND.ID = DOCUMENTS.ID ");
// S8 brings the WHERE and S9 only an AND, so S9 cannot be used without S8 before it.
const QString S8 = QStringLiteral("WHERE EXISTS (SELECT 1 FROM KEY_WORDS AS KEY_WORDS_1 WHERE KEY_WORDS_1.ID = FOUND.ID "
                                  "AND KEY_WORDS_1.KEY_WORD Like :KEY_WORD1) ");
const QString S9 = QStringLiteral("AND EXISTS (SELECT 1 FROM KEY_WORDS AS KEY_WORDS_2 WHERE KEY_WORDS_2.ID = FOUND.ID "
                                  "AND KEY_WORDS_2.KEY_WORD Like :KEY_WORD2) ");

// Wildcards in the text are not escaped: "a%b" becomes "%a%b%" and matches an "a" with a "b"
// anywhere after it. An empty text would give "%%", which matches every value that is not null, so
// empty fields have to be left out beforehand.
QString contains(const QString &text)
{
    return QLatin1Char('%') + text + QLatin1Char('%');
}

// The parameters must match the placeholders of the text exactly. The third keyword counts only
// when the second is filled, the same rule by which the builders count their words.
QList<QPair<QString, QVariant>> keywordParams(const QString &keyword1, const QString &keyword2,
                                              const QString &keyword3)
{
    QList<QPair<QString, QVariant>> params = {{QStringLiteral("KEY_WORD"), contains(keyword1)}};
    if (!keyword2.isEmpty())
        params.append({QStringLiteral("KEY_WORD1"), contains(keyword2)});
    if (!keyword2.isEmpty() && !keyword3.isEmpty())
        params.append({QStringLiteral("KEY_WORD2"), contains(keyword3)});
    return params;
}

} // namespace

KeywordCheck checkKeywords(const QString &keyword1, const QString &keyword2, const QString &keyword3)
{
    if (keyword1.isEmpty())
        return KeywordCheck::MissingFirst;
    // The builders drop a third keyword that has no second before it, so this input is refused
    // here instead of being searched for with one word missing.
    if (keyword2.isEmpty() && !keyword3.isEmpty())
        return KeywordCheck::MissingSecond;
    return KeywordCheck::Accepted;
}

SearchStatement keywordSearchAsScan(const QString &keyword1, const QString &keyword2, const QString &keyword3,
                                    KeywordMode mode)
{
    const int words = keyword2.isEmpty() ? 1 : keyword3.isEmpty() ? 2 : 3;
    SearchStatement s;
    s.lines = {S1, S2, S3};
    // A single word has nothing to combine, so it takes the And path in either mode. Under Or the
    // further conditions must go inside the derived table, before S6 closes it; under And they
    // follow S7 as probes, because another keyword row of the same document may match them.
    if (words == 1 || mode == KeywordMode::And) {
        s.lines << S6 << S7;
        if (words >= 2)
            s.lines << S8;
        if (words == 3)
            s.lines << S9;
    } else {
        s.lines << S4;
        if (words == 3)
            s.lines << S5;
        s.lines << S6 << S7;
    }
    s.params = keywordParams(keyword1, keyword2, keyword3);
    return s;
}

// Each further word multiplies the joined rows: a document with 10 keywords gives 10 rows for one
// word, 100 for two and 1000 for three, all reduced to one by DISTINCT.
SearchStatement keywordSearchAsJoins(const QString &keyword1, const QString &keyword2,
                                     const QString &keyword3, KeywordMode mode)
{
    const bool isAnd = mode == KeywordMode::And;
    SearchStatement s;
    if (keyword2.isEmpty())
        s.lines = {K1, K3, K4, K5, K8};
    else if (keyword3.isEmpty())
        s.lines = {K2, K3, K4, K5, K6, K8, isAnd ? K9 : K10};
    else
        s.lines = {K2, K3, K4, K5, K6, K7, K8, isAnd ? K9 : K10, isAnd ? K11 : K12};
    s.params = keywordParams(keyword1, keyword2, keyword3);
    return s;
}

SearchStatement attributeSearchAsScan(const QString &fileNamePart, const QString &user, const QDate &start,
                                      const QDate &end)
{
    SearchStatement s;
    // The order of the lines matters: attributeSearch replaces the second one, the FROM, and keeps
    // the column list and the WHERE line as they are.
    s.lines = {QStringLiteral("SELECT ID,FILE_NAME,USER_NAME,REGISTERED_DATE,TEXT_FILE "),
               QStringLiteral("FROM DOCUMENTS ")};
    const bool byName = !fileNamePart.isEmpty();
    const bool byUser = !user.isEmpty();
    // One fixed line for each combination of filled fields, so that a placeholder is in the text
    // only when its parameter is added below.
    if (!byName && !byUser)
        s.lines << QStringLiteral("Where Registered_Date Between :STARTDATE And :ENDDATE");
    else if (byName && !byUser)
        s.lines << QStringLiteral("Where (FILE_NAME like :FILE_NAME) And (Registered_Date Between :STARTDATE And :ENDDATE)");
    else if (!byName && byUser)
        s.lines << QStringLiteral("Where (USER_NAME =:USER_NAME) And (Registered_Date Between :STARTDATE And :ENDDATE)");
    else
        s.lines << QStringLiteral("Where (FILE_NAME like :FILE_NAME) And (USER_NAME =:USER_NAME) And (Registered_Date Between :STARTDATE And :ENDDATE)");
    if (byName)
        s.params.append({QStringLiteral("FILE_NAME"), contains(fileNamePart)});
    if (byUser)
        s.params.append({QStringLiteral("USER_NAME"), user});
    // DATE columns take dates; a date text would be stored or compared wrongly.
    s.params.append({QStringLiteral("STARTDATE"), start});
    s.params.append({QStringLiteral("ENDDATE"), end});
    return s;
}

SearchStatement keywordSearch(Connection &connection, const QString &keyword1, const QString &keyword2,
                              const QString &keyword3, KeywordMode mode)
{
    // The same rule as in keywordParams: the word at index i belongs to the parameter that
    // wordParam(i) names.
    QStringList words = {keyword1};
    if (!keyword2.isEmpty())
        words << keyword2;
    if (!keyword2.isEmpty() && !keyword3.isEmpty())
        words << keyword3;
    // A statement from PackedSearch is taken as it is, without any lookup in the pair index.
    if (std::optional<SearchStatement> packed = PackedSearch::keywordSearch(connection, words, mode))
        return *packed;
    const QList<PairIndex::Lookup> lookups = PairIndex::lookups(connection, PairIndex::Source::KeyWords, words);
    // One word is treated as And whatever the mode, which gives a single lookup and no probes.
    const bool isAnd = mode == KeywordMode::And || words.size() == 1;
    // Or needs every word's rows from the index; And needs one word's.
    qsizetype driver = -1;
    // Looks for the word that reads the fewest rows. An unusable word is only passed over under
    // And, where a probe can check it later; under Or its rows could be found only by reading
    // every keyword, so the whole search becomes the scan.
    for (qsizetype i = 0; i < lookups.size(); ++i) {
        if (!lookups.at(i).usable()) {
            if (!isAnd)
                return keywordSearchAsScan(keyword1, keyword2, keyword3, mode);
            continue;
        }
        // With shares of 0.2, 0.01 and 0.05 the driver is word 1, counted from 0. When two shares
        // are equal, such as two of 0, the counted rows decide.
        if (driver < 0 || lookups.at(i).rarerThan(lookups.at(driver)))
            driver = i;
    }
    // Reached under And when no word has a usable gram.
    if (driver < 0)
        return keywordSearchAsScan(keyword1, keyword2, keyword3, mode);

    const auto wordParam = [](qsizetype i) {
        return i == 0 ? QStringLiteral("KEY_WORD") : QStringLiteral("KEY_WORD%1").arg(i);
    };
    // The LIKE stays beside the gram condition because a gram only narrows: for "abcd" found by
    // the triple "abc", a keyword "abcx" comes too and LIKE drops it. Both texts go into one arg
    // call, so a percent sign in the first is not taken for a place marker.
    const auto pairedRows = [&](qsizetype i) {
        return QStringLiteral("SELECT KEY_WORDS.ID FROM KEY_WORD_PAIRS "
                              "INNER JOIN KEY_WORDS ON KEY_WORDS.KEYWORD_NO = KEY_WORD_PAIRS.KEYWORD_NO "
                              "WHERE %1 AND (KEY_WORDS.KEY_WORD Like :%2) ")
            .arg(PairIndex::condition(QStringLiteral("KEY_WORD_PAIRS"), lookups.at(i), QStringLiteral("PAIR%1").arg(i)),
                 wordParam(i));
    };
    SearchStatement s;
    s.lines = {S1};
    if (isAnd) {
        // A document with a keyword of each word: found by the rarest word,
        // then probed for the others, as the scan probes its further words.
        s.lines << QStringLiteral("FROM (SELECT DISTINCT ") + pairedRows(driver).mid(QStringLiteral("SELECT ").size())
                << S6 << S7;
        // The first probe opens the WHERE and the later ones continue it; a search with one word
        // writes neither.
        QString glue = QStringLiteral("WHERE ");
        // With three words and driver 1, the probes are KEY_WORDS_1 with :KEY_WORD and KEY_WORDS_3
        // with :KEY_WORD2. The driver is left out since the derived table has already applied its
        // LIKE.
        for (qsizetype i = 0; i < words.size(); ++i) {
            if (i == driver)
                continue;
            s.lines << glue
                           + QStringLiteral(
                                 "EXISTS (SELECT 1 FROM KEY_WORDS AS KEY_WORDS_%1 WHERE KEY_WORDS_%1.ID = FOUND.ID "
                                 "AND KEY_WORDS_%1.KEY_WORD Like :%2) ")
                                 .arg(i + 1)
                                 .arg(wordParam(i));
            glue = QStringLiteral("AND ");
        }
        // Only the driver's gram is in the text, so only its parameters are added.
        s.params.append(PairIndex::parameters(lookups.at(driver), QStringLiteral("PAIR%1").arg(driver)));
    } else {
        // One branch for each word. The index in PAIR0, PAIR1 and PAIR2 keeps the gram parameters
        // of the branches apart.
        QStringList branches;
        for (qsizetype i = 0; i < words.size(); ++i) {
            branches << pairedRows(i);
            s.params.append(PairIndex::parameters(lookups.at(i), QStringLiteral("PAIR%1").arg(i)));
        }
        // UNION leaves each document once, as DISTINCT does in the scan.
        s.lines << QStringLiteral("FROM (") + branches.join(QStringLiteral("UNION ")) << S6 << S7;
    }
    // The keyword parameters go in front of the gram parameters, so the list begins like that of
    // the scan.
    s.params = keywordParams(keyword1, keyword2, keyword3) + s.params;
    return s;
}

SearchStatement attributeSearch(Connection &connection, const QString &fileNamePart, const QString &user,
                                const QDate &start, const QDate &end)
{
    if (std::optional<SearchStatement> packed =
            PackedSearch::attributeSearch(connection, fileNamePart, user, start, end))
        return *packed;
    // The scan is the starting point: without a file name part, or with a lookup not worth using,
    // it is returned unchanged.
    SearchStatement s = attributeSearchAsScan(fileNamePart, user, start, end);
    if (fileNamePart.isEmpty())
        return s;
    const QList<PairIndex::Lookup> lookups =
        PairIndex::lookups(connection, PairIndex::Source::FileNames, {fileNamePart});
    // One word was passed in, so the one lookup that comes back is its own.
    const PairIndex::Lookup &lookup = lookups.first();
    // A part whose pairs are common is found sooner through the user's or
    // the date's index when either narrows the search (one year of ten
    // took 2 to 3 times longer through the pairs).
    const bool narrowedElsewhere = !user.isEmpty() || start.daysTo(end) < 2 * 366;
    // A share of 0 means fewer than 250 rows, which is cheap enough even when the user or the
    // period narrows the search. A period of one year, 365 days, is below the limit of 732, so
    // there a part with a share of 0.01 is left to the scan form.
    if (!lookup.usable() || (narrowedElsewhere && lookup.share > 0))
        return s;
    // Each document once: a pair may be kept once for each character
    // after it.
    s.lines[1] = QStringLiteral("FROM (SELECT DISTINCT DOCUMENT_ID FROM FILE_NAME_PAIRS WHERE %1) FOUND_NAMES "
                                "INNER JOIN DOCUMENTS ON DOCUMENTS.ID = FOUND_NAMES.DOCUMENT_ID ")
                     .arg(PairIndex::condition(QStringLiteral("FILE_NAME_PAIRS"), lookup, QStringLiteral("PAIR")));
    // The WHERE line still holds the LIKE on FILE_NAME, which drops names that have the gram but
    // not the whole part. The derived table shows only DOCUMENT_ID, so the unqualified column
    // names still mean DOCUMENTS.
    s.params.append(PairIndex::parameters(lookup, QStringLiteral("PAIR")));
    return s;
}

// Between finds nothing when the first number is the greater one, so the numbers should come
// ordered, as numberRange gives them.
SearchStatement numberSearch(int firstId, int lastId)
{
    SearchStatement s;
    s.lines = {QStringLiteral("SELECT ID,FILE_NAME,USER_NAME,REGISTERED_DATE,TEXT_FILE,TS "),
               QStringLiteral("FROM DOCUMENTS "),
               QStringLiteral("Where ID Between :FirstID and :LastID ")};
    s.params = {{QStringLiteral("FirstID"), firstId}, {QStringLiteral("LastID"), lastId}};
    return s;
}

NumberRange numberRange(const QString &firstText, const QString &lastText)
{
    NumberRange range;
    range.firstText = firstText;
    // Filled in before the conversion, so an empty last field means a search for one number and is
    // not converted as an empty text.
    range.lastText = lastText.isEmpty() ? firstText : lastText;
    range.first = toInteger(range.firstText);
    range.last = toInteger(range.lastText);
    // Numbers and texts are swapped together to keep each text with its number: "20" and "5"
    // become 5 to 20 with the texts "5" and "20".
    if (range.first > range.last) {
        std::swap(range.first, range.last);
        std::swap(range.firstText, range.lastText);
    }
    return range;
}

void openSearch(ClientDataSet &result, const SearchStatement &statement)
{
    result.close();
    result.setCommandText(statement.text());
    for (const auto &[name, value] : statement.params)
        result.setParam(name, value);
    result.open();
}

QString keywordListText()
{
    return QStringLiteral("SELECT ID, KEY_WORD FROM KEY_WORDS");
}

QString proposedFileName(const QString &storedFileName)
{
    // Both separators count, whatever the platform: "a/b\c.txt" gives "c.txt". Without a separator
    // the index is -1 and the whole name is kept; a name that ends in a separator gives an empty
    // text.
    const qsizetype slash = std::max(storedFileName.lastIndexOf(QLatin1Char('/')),
                                     storedFileName.lastIndexOf(QLatin1Char('\\')));
    const QString name = storedFileName.mid(slash + 1);
    if (name == QLatin1String(".") || name == QLatin1String(".."))
        return QString();
    return name;
}

} // namespace SearchQueries
