#include "data/search/SearchQueries.h"

#include "connection/ClientDataSet.h"
#include "connection/FirebirdClient.h"
#include "connection/Statement.h"
#include "core/AppError.h"
#include "data/search/TextIndex.h"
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
const QString S2 = QStringLiteral("FROM (SELECT DISTINCT KEY_WORDS.ID FROM KEY_WORDS ");
const QString S3 = QStringLiteral("WHERE (KEY_WORDS.KEY_WORD Like :KEY_WORD) ");
const QString S4 = QStringLiteral("OR (KEY_WORDS.KEY_WORD Like :KEY_WORD1) ");
const QString S5 = QStringLiteral("OR (KEY_WORDS.KEY_WORD Like :KEY_WORD2) ");
const QString S6 = QStringLiteral(") AS FOUND ");
const QString S7 = QStringLiteral("INNER JOIN DOCUMENTS ON FOUND.ID = DOCUMENTS.ID ");
const QString S8 = QStringLiteral("WHERE EXISTS (SELECT 1 FROM KEY_WORDS AS KEY_WORDS_1 WHERE KEY_WORDS_1.ID = FOUND.ID "
                                  "AND KEY_WORDS_1.KEY_WORD Like :KEY_WORD1) ");
const QString S9 = QStringLiteral("AND EXISTS (SELECT 1 FROM KEY_WORDS AS KEY_WORDS_2 WHERE KEY_WORDS_2.ID = FOUND.ID "
                                  "AND KEY_WORDS_2.KEY_WORD Like :KEY_WORD2) ");

// The keyword search through the text index: each word's candidates are
// the documents whose keywords hold the rarest pair of the word's literal
// runs; the same LIKE then decides, on the KEY_WORDS ID index.
const QString N2 = QStringLiteral("FROM (");
const QString N3 =
    QStringLiteral("SELECT %1KEY_WORDS.ID FROM FUMIKURA_TEXT_GRAMS AS CANDIDATES "
                   "INNER JOIN KEY_WORDS ON KEY_WORDS.ID = CANDIDATES.ROW_ID "
                   "WHERE CANDIDATES.SOURCE_TABLE = 1 AND CANDIDATES.GRAM = :%2 AND (KEY_WORDS.KEY_WORD Like :%3) ");
const QString N4 = QStringLiteral("UNION ");
const QString N5 = QStringLiteral("%1 EXISTS (SELECT 1 FROM KEY_WORDS AS KEY_WORDS_%2 WHERE KEY_WORDS_%2.ID = FOUND.ID "
                                  "AND KEY_WORDS_%2.KEY_WORD Like :%3) ");

// The attribute search's candidates: the documents whose file name holds
// the rarest pair of the name part's literal runs.
const QString A1 =
    QStringLiteral("SELECT DOCUMENTS.ID,DOCUMENTS.FILE_NAME,DOCUMENTS.USER_NAME,DOCUMENTS.REGISTERED_DATE,"
                   "DOCUMENTS.TEXT_FILE ");
const QString A2 = QStringLiteral("FROM (SELECT DISTINCT ROW_ID FROM FUMIKURA_TEXT_GRAMS "
                                  "WHERE SOURCE_TABLE = 2 AND GRAM = :FILE_NAME_GRAM) AS CANDIDATES ");
const QString A3 = QStringLiteral("INNER JOIN DOCUMENTS ON DOCUMENTS.ID = CANDIDATES.ROW_ID ");

const QString kKeywordNames[] = {QStringLiteral("KEY_WORD"), QStringLiteral("KEY_WORD1"), QStringLiteral("KEY_WORD2")};
const QString kGramNames[] = {QStringLiteral("GRAM"), QStringLiteral("GRAM1"), QStringLiteral("GRAM2")};

QString contains(const QString &text)
{
    return QLatin1Char('%') + text + QLatin1Char('%');
}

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

SearchStatement narrowedKeywordSearch(Connection &connection, const SearchStatement &plain, KeywordMode mode)
{
    if (!TextIndex::isKept(connection))
        return plain;
    const qsizetype words = plain.params.size();
    const bool isAnd = mode == KeywordMode::And && words > 1;
    QList<std::optional<TextIndex::Gram>> grams;
    for (const auto &param : plain.params) {
        grams.append(TextIndex::rarestGram(connection, TextIndex::Source::KeyWords, param.second.toString(), isAnd));
        // Under Or every word needs candidates; one word without them is
        // a scan anyway, done once by the plain statement.
        if (!isAnd && !grams.last())
            return plain;
    }
    SearchStatement s;
    s.params = plain.params;
    if (!isAnd) {
        s.lines = {S1, N2};
        for (qsizetype i = 0; i < words; ++i) {
            if (i > 0)
                s.lines << N4;
            s.lines << N3.arg(words == 1 ? QStringLiteral("DISTINCT ") : QString(), kGramNames[i], kKeywordNames[i]);
            s.params.append({kGramNames[i], grams.at(i)->gram});
        }
        s.lines << S6 << S7;
        return s;
    }
    // And: the word with the fewest candidates leads, the others are
    // checked on each of its documents.
    qsizetype lead = -1;
    for (qsizetype i = 0; i < words; ++i) {
        if (grams.at(i) && (lead < 0 || grams.at(i)->found.value_or(0) < grams.at(lead)->found.value_or(0)))
            lead = i;
    }
    if (lead < 0)
        return plain;
    s.lines = {S1, N2, N3.arg(QStringLiteral("DISTINCT "), kGramNames[lead], kKeywordNames[lead]), S6, S7};
    s.params.append({kGramNames[lead], grams.at(lead)->gram});
    bool first = true;
    for (qsizetype i = 0; i < words; ++i) {
        if (i == lead)
            continue;
        s.lines << N5.arg(first ? QStringLiteral("WHERE") : QStringLiteral("AND")).arg(i + 1).arg(kKeywordNames[i]);
        first = false;
    }
    return s;
}

SearchStatement narrowedAttributeSearch(Connection &connection, const SearchStatement &plain,
                                        const QString &fileNamePart)
{
    if (!TextIndex::isKept(connection))
        return plain;
    const auto gram = TextIndex::rarestGram(connection, TextIndex::Source::FileNames, contains(fileNamePart), true);
    if (!gram)
        return plain;
    // The period (and the user) take their own indexes when they find no
    // more rows than the name part: counted up to one row past it.
    const int limit = gram->found.value_or(0) + 1;
    SearchStatement count;
    count.lines = {QStringLiteral("SELECT COUNT(*) FROM (SELECT FIRST :FUMIKURA_LIMIT 1 AS X FROM DOCUMENTS "),
                   plain.lines.last(), QStringLiteral(")")};
    count.lines[1].replace(QStringLiteral("(FILE_NAME like :FILE_NAME) And "), QString());
    for (const auto &param : plain.params) {
        if (param.first != QLatin1String("FILE_NAME"))
            count.params.append(param);
    }
    count.params.append({QStringLiteral("FUMIKURA_LIMIT"), limit});
    ParameterValues values;
    for (const auto &[name, value] : count.params)
        values.set(name, value);
    if (FirebirdClient::fetchAll(connection, count.text(), values).rows.value(0).value(0).toInt() < limit)
        return plain;
    SearchStatement s;
    s.lines = {A1, A2, A3, plain.lines.last()};
    s.params = plain.params;
    s.params.append({QStringLiteral("FILE_NAME_GRAM"), gram->gram});
    return s;
}

} // namespace

KeywordCheck checkKeywords(const QString &keyword1, const QString &keyword2, const QString &keyword3)
{
    if (keyword1.isEmpty())
        return KeywordCheck::MissingFirst;
    if (keyword2.isEmpty() && !keyword3.isEmpty())
        return KeywordCheck::MissingSecond;
    return KeywordCheck::Accepted;
}

SearchStatement keywordSearch(const QString &keyword1, const QString &keyword2,
                              const QString &keyword3, KeywordMode mode)
{
    const int words = keyword2.isEmpty() ? 1 : keyword3.isEmpty() ? 2 : 3;
    SearchStatement s;
    s.lines = {S1, S2, S3};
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
    s.narrowed = [plain = s, mode](Connection &connection) { return narrowedKeywordSearch(connection, plain, mode); };
    return s;
}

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

SearchStatement attributeSearch(const QString &fileNamePart, const QString &user,
                                const QDate &start, const QDate &end)
{
    SearchStatement s;
    s.lines = {QStringLiteral("SELECT ID,FILE_NAME,USER_NAME,REGISTERED_DATE,TEXT_FILE "),
               QStringLiteral("FROM DOCUMENTS ")};
    const bool byName = !fileNamePart.isEmpty();
    const bool byUser = !user.isEmpty();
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
    if (byName) {
        s.narrowed = [plain = s, fileNamePart](Connection &connection) {
            return narrowedAttributeSearch(connection, plain, fileNamePart);
        };
    }
    return s;
}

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
    range.lastText = lastText.isEmpty() ? firstText : lastText;
    range.first = toInteger(range.firstText);
    range.last = toInteger(range.lastText);
    if (range.first > range.last) {
        std::swap(range.first, range.last);
        std::swap(range.firstText, range.lastText);
    }
    return range;
}

void openSearch(ClientDataSet &result, const SearchStatement &plain)
{
    result.close();
    const SearchStatement statement = plain.narrowed ? plain.narrowed(result.connection()) : plain;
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
    const qsizetype slash = std::max(storedFileName.lastIndexOf(QLatin1Char('/')),
                                     storedFileName.lastIndexOf(QLatin1Char('\\')));
    const QString name = storedFileName.mid(slash + 1);
    if (name == QLatin1String(".") || name == QLatin1String(".."))
        return QString();
    return name;
}

} // namespace SearchQueries
