/*
 * Builds the statements for keyword, file name and note title searches that read only the rows an
 * index names as candidates. Each search asks ShortTextPostings::candidates for the keys of its
 * words, returns nullopt when the lookup is not packed, and otherwise chooses between the scan's
 * statement and a block that visits the keys. A candidate is only a possible match, so the
 * search's LIKE is applied to it again. attributeSearch and noteSearch leave that to the statement
 * they return; keywordSearch first queries the keywords itself, because its candidate keys are
 * those of keywords and must be turned into document IDs.
 */
#include "data/search/PackedSearch.h"

#include "connection/FirebirdClient.h"
#include "data/search/ShortTextPostings.h"

#include <algorithm>
#include <iterator>

namespace PackedSearch {

using SearchQueries::KeywordMode;
using SearchQueries::SearchStatement;

namespace {

// Nothing is escaped: a % or _ inside the text keeps its LIKE meaning.
QString contains(const QString &text) { return QLatin1Char('%') + text + QLatin1Char('%'); }

// So few candidates are read one by one sooner than any other way.
constexpr size_t kFewCandidates = 250;

// Candidates read one by one beside a narrowing by user or period, whose
// rows grow with the table: at 1,000,000 documents 1,000 candidates within
// one year took 12 ms, the year through the date's index 300 ms, one
// user's year 33 ms.
size_t fewCandidatesOf(qint64 sourceRows, bool byUserAndPeriod)
{
    // At 1,000,000 rows this gives 2,000 with both user and period and 10,000 otherwise; at
    // 100,000 rows the first would be 200 and is raised to 250. A negative row count is taken as
    // 0.
    return std::max(kFewCandidates, size_t(std::max<qint64>(0, sourceRows) / (byUserAndPeriod ? 500 : 100)));
}

void sortUnique(std::vector<int> &keys)
{
    // unique() drops only neighbouring duplicates, and the set operations in keywordSearch need
    // ascending input.
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
}

// The documents of the keywords among `keys` that are LIKE the word.
std::vector<int> documentsOf(Connection &connection, const QString &word, const std::vector<int> &keys)
{
    // For each key K of the list the block reads that keyword, tests it against the word and
    // returns its document's ID. A document with two matching keywords comes back twice, so the
    // result goes through sortUnique.
    const QString block = ShortTextPostings::keyBlock(
        QStringLiteral("W TYPE OF COLUMN KEY_WORDS.KEY_WORD = :KEY_WORD"), QStringLiteral("ID INTEGER"),
        QStringLiteral("FOR SELECT KW.ID FROM KEY_WORDS KW WHERE KW.KEYWORD_NO = : K AND KW.KEY_WORD LIKE : W "
                       "INTO : ID DO IF (: ID IS NOT NULL) THEN SUSPEND;"));
    ParameterValues params;
    params.set(QStringLiteral("L"), ShortTextPostings::keyList(keys));
    params.set(QStringLiteral("KEY_WORD"), contains(word));
    const FirebirdClient::RowSet rows = FirebirdClient::fetchAll(connection, block, params);
    std::vector<int> documents;
    documents.reserve(size_t(rows.rows.size()));
    for (const QList<QVariant> &row : rows.rows)
        documents.push_back(row.value(0).toInt());
    sortUnique(documents);
    return documents;
}

} // namespace

std::optional<SearchStatement> keywordSearch(Connection &connection, const QStringList &words, KeywordMode mode)
{
    const ShortTextPostings::Lookup lookup =
        ShortTextPostings::candidates(connection, PairIndex::Source::KeyWords, words);
    if (!lookup.packed)
        return std::nullopt;
    const bool isAnd = mode == KeywordMode::And || words.size() == 1;
    const auto scan = [&] {
        return SearchQueries::keywordSearchAsScan(words.value(0), words.value(1), words.value(2), mode);
    };

    // Under Or every word needs its candidates; under And the rarest words
    // find the documents and a word without candidates is probed in them,
    // as the scan probes its further words.
    QList<qsizetype> order;
    for (qsizetype w = 0; w < words.size(); ++w)
        order << w;
    // Words with candidates come first, fewest keys before more, and words without come last: with
    // 40 keys, none and 7 keys the order is 2, 0, 1. Two words without candidates compare as
    // equal, as the strict ordering of std::sort demands.
    std::sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) {
        const auto &ca = lookup.words.at(a);
        const auto &cb = lookup.words.at(b);
        if (ca.has_value() != cb.has_value())
            return ca.has_value();
        return ca && ca->keys.size() < cb->keys.size();
    });
    std::optional<std::vector<int>> documents;
    QStringList probes;
    for (const qsizetype w : order) {
        const auto &candidates = lookup.words.at(w);
        if (!candidates) {
            if (!isAnd)
                return scan();
            probes << words.at(w);
            continue;
        }
        // An intersection cannot grow again, so the remaining lookups are spared.
        if (isAnd && documents && documents->empty())
            break;
        const std::vector<int> found = documentsOf(connection, words.at(w), candidates->keys);
        // The optional tells "no word looked up yet" from "looked up, nothing found"; only in the
        // first case may found be taken over whole.
        if (!documents) {
            documents = found;
            continue;
        }
        std::vector<int> combined;
        if (isAnd)
            std::set_intersection(documents->begin(), documents->end(), found.begin(), found.end(),
                                  std::back_inserter(combined));
        else
            std::set_union(documents->begin(), documents->end(), found.begin(), found.end(),
                           std::back_inserter(combined));
        documents = std::move(combined);
    }
    if (!documents)
        return scan();

    // The documents in the scan's order (by ID, as its DISTINCT leaves
    // them), read by their keys.
    SearchStatement s;
    s.lines << ShortTextPostings::keyBlock(
        QStringLiteral(
            "W1 TYPE OF COLUMN KEY_WORDS.KEY_WORD = :PROBE1, W2 TYPE OF COLUMN KEY_WORDS.KEY_WORD = :PROBE2"),
        QStringLiteral("ID TYPE OF COLUMN DOCUMENTS.ID, FILE_NAME TYPE OF COLUMN DOCUMENTS.FILE_NAME, "
                       "TEXT_FILE TYPE OF COLUMN DOCUMENTS.TEXT_FILE, USER_NAME TYPE OF COLUMN DOCUMENTS.USER_NAME, "
                       "REGISTERED_DATE TYPE OF COLUMN DOCUMENTS.REGISTERED_DATE"),
        QStringLiteral(
            "FOR SELECT D.ID, D.FILE_NAME, D.TEXT_FILE, D.USER_NAME, D.REGISTERED_DATE FROM DOCUMENTS D "
            "WHERE D.ID = : K "
            "AND (: W1 IS NULL OR EXISTS (SELECT 1 FROM KEY_WORDS KW WHERE KW.ID = D.ID AND KW.KEY_WORD LIKE : W1)) "
            "AND (: W2 IS NULL OR EXISTS (SELECT 1 FROM KEY_WORDS KW WHERE KW.ID = D.ID AND KW.KEY_WORD LIKE : W2)) "
            "INTO : ID, : FILE_NAME, : TEXT_FILE, : USER_NAME, : REGISTERED_DATE DO SUSPEND;"));
    s.params.append({QStringLiteral("L"), ShortTextPostings::keyList(*documents)});
    // The block has room for two probes, enough for three words, since at least one has given the
    // documents. An unused probe is passed as null, which the IS NULL test turns into no
    // condition; under Or both are null.
    s.params.append({QStringLiteral("PROBE1"), probes.size() > 0 ? QVariant(contains(probes.at(0))) : QVariant()});
    s.params.append({QStringLiteral("PROBE2"), probes.size() > 1 ? QVariant(contains(probes.at(1))) : QVariant()});
    return s;
}

std::optional<SearchStatement> attributeSearch(Connection &connection, const QString &fileNamePart, const QString &user,
                                               const QDate &start, const QDate &end)
{
    if (fileNamePart.isEmpty())
        return std::nullopt;
    const ShortTextPostings::Lookup lookup =
        ShortTextPostings::candidates(connection, PairIndex::Source::FileNames, {fileNamePart});
    if (!lookup.packed)
        return std::nullopt;
    // The block below replaces only the lines and keeps the parameters set here, so its
    // :FILE_NAME, :USER_NAME, :STARTDATE and :ENDDATE must match the scan's names.
    SearchStatement s = SearchQueries::attributeSearchAsScan(fileNamePart, user, start, end);
    const auto &candidates = lookup.words.first();
    // A user or a period of under two years narrows the search through
    // their own indexes; many candidates read one by one cost more (a
    // thousand took three times a year of one user at 100,000 documents).
    const bool byPeriod = start.daysTo(end) < 2 * 366;
    // The period limit is 732 days, so two whole calendar years, at most 730 days from first to
    // last, still count as narrowing. An invalid date does too, as daysTo() then returns 0.
    const bool narrowedElsewhere = !user.isEmpty() || byPeriod;
    // With a user and one year given at 1,000,000 rows, 2,500 candidates exceed the 2,000 allowed
    // and the scan's statement goes out; with neither given, the keys are used however many there
    // are.
    if (!candidates
        || (narrowedElsewhere
            && candidates->keys.size() > fewCandidatesOf(candidates->sourceRows, !user.isEmpty() && byPeriod)))
        return s;
    // The scan's condition on each candidate, in the order of the keys.
    const bool byUser = !user.isEmpty();
    QString inputs = QStringLiteral("W_NAME TYPE OF COLUMN DOCUMENTS.FILE_NAME = :FILE_NAME, ");
    if (byUser)
        inputs += QStringLiteral("W_USER TYPE OF COLUMN DOCUMENTS.USER_NAME = :USER_NAME, ");
    inputs += QStringLiteral("W_START TYPE OF COLUMN DOCUMENTS.REGISTERED_DATE = :STARTDATE, "
                             "W_END TYPE OF COLUMN DOCUMENTS.REGISTERED_DATE = :ENDDATE");
    s.lines = {ShortTextPostings::keyBlock(
        inputs,
        QStringLiteral("ID TYPE OF COLUMN DOCUMENTS.ID, FILE_NAME TYPE OF COLUMN DOCUMENTS.FILE_NAME, "
                       "USER_NAME TYPE OF COLUMN DOCUMENTS.USER_NAME, "
                       "REGISTERED_DATE TYPE OF COLUMN DOCUMENTS.REGISTERED_DATE, "
                       "TEXT_FILE TYPE OF COLUMN DOCUMENTS.TEXT_FILE"),
        QStringLiteral("FOR SELECT D.ID, D.FILE_NAME, D.USER_NAME, D.REGISTERED_DATE, D.TEXT_FILE FROM DOCUMENTS D "
                       "WHERE D.ID = : K AND (D.FILE_NAME like : W_NAME) %1"
                       "And (D.Registered_Date Between : W_START And : W_END) "
                       "INTO : ID, : FILE_NAME, : USER_NAME, : REGISTERED_DATE, : TEXT_FILE DO SUSPEND;")
            .arg(byUser ? QStringLiteral("And (D.USER_NAME = : W_USER) ") : QString()))};
    s.params.prepend({QStringLiteral("L"), ShortTextPostings::keyList(candidates->keys)});
    return s;
}

std::optional<SearchStatement> noteSearch(Connection &connection, const QStringList &words, const QString &scan)
{
    // Indexed by the word's position, so words may hold three at most; a fourth would read past
    // the array.
    static const QString names[] = {QStringLiteral("title"), QStringLiteral("title2"), QStringLiteral("title3")};
    const ShortTextPostings::Lookup lookup =
        ShortTextPostings::candidates(connection, PairIndex::Source::NoteTitles, words);
    if (!lookup.packed)
        return std::nullopt;
    SearchStatement s;
    for (qsizetype i = 0; i < words.size(); ++i)
        s.params.append({names[i], contains(words.at(i))});
    // Every word must be in the title: the keys all usable words name.
    std::optional<std::vector<int>> keys;
    for (const auto &candidates : lookup.words) {
        // Passing over a word only leaves the key set wider; its LIKE is still among the block's
        // conditions, so the rows stay the same.
        if (!candidates)
            continue;
        if (!keys) {
            keys = candidates->keys;
            continue;
        }
        std::vector<int> both;
        // Both lists must be ascending here: keys 3, 5, 9 and 5, 9, 12 leave 5, 9.
        std::set_intersection(keys->begin(), keys->end(), candidates->keys.begin(), candidates->keys.end(),
                              std::back_inserter(both));
        keys = std::move(both);
    }
    if (!keys) {
        s.lines = {scan};
        return s;
    }
    // The reversal has to wait until the last intersection is done, since that needs ascending
    // keys; 5, 9 becomes 9, 5.
    std::reverse(keys->begin(), keys->end()); // newest first, as the scan orders them
    QStringList inputs;
    QStringList conditions;
    for (qsizetype i = 0; i < words.size(); ++i) {
        inputs << QStringLiteral("W%1 TYPE OF COLUMN MEMO.TITLE = :%2").arg(i).arg(names[i]);
        conditions << QStringLiteral("(M.TITLE like : W%1)").arg(i);
    }
    s.lines = {ShortTextPostings::keyBlock(
        inputs.join(QStringLiteral(", ")),
        QStringLiteral("INPUTNO TYPE OF COLUMN MEMO.INPUTNO, TITLE TYPE OF COLUMN MEMO.TITLE, "
                       "MEMO TYPE OF COLUMN MEMO.MEMO"),
        QStringLiteral("FOR SELECT M.INPUTNO, M.TITLE, M.MEMO FROM MEMO M WHERE M.INPUTNO = : K AND %1 "
                       "INTO : INPUTNO, : TITLE, : MEMO DO SUSPEND;")
            .arg(conditions.join(QStringLiteral(" And "))))};
    s.params.prepend({QStringLiteral("L"), ShortTextPostings::keyList(*keys)});
    return s;
}

} // namespace PackedSearch
