#include "content/ContentQueries.h"

#include "connection/Connection.h"
#include "connection/FirebirdClient.h"
#include "content/ContentIndex.h"
#include "content/ContentPostings.h"
#include "content/ContentSearchState.h"
#include "content/ContentText.h"

#include <QHash>

#include <algorithm>
#include <limits>
#include <memory>
#include <unordered_map>

namespace ContentQueries {

namespace {

using ContentPostings::List;
using FirebirdClient::PreparedStatement;
using FirebirdClient::Transaction;

// The characters a query character stands for in the unfolded index: with
// kana folded, a katakana also for its hiragana.
QList<char32_t> variants(char32_t c, bool foldKana)
{
    if (foldKana && c >= 0x30A1 && c <= 0x30F6)
        return {c, c - 0x60};
    return {c};
}

// The rows of each gram of a list ",g,g,…," in each batch of a list
// ",b,b,…," that has postings: those of the batch's greatest key at or
// below the gram (see ContentPostings::RowGrouper).
const char *const kGramRowsBlock =
    "EXECUTE BLOCK (GRAMS VARCHAR(4000) CHARACTER SET ASCII = :GRAMS, "
    "  BATCHES VARCHAR(16000) CHARACTER SET ASCII = :BATCHES) "
    "RETURNS (GRAM BIGINT, BATCH INTEGER, KEY_GRAM BIGINT, IDS VARCHAR(8000) CHARACTER SET OCTETS) AS "
    "DECLARE GRAM_FROM INTEGER = 2; DECLARE GRAM_TO INTEGER; DECLARE FROM_AT INTEGER; DECLARE TO_AT INTEGER; "
    "BEGIN "
    "  GRAM_TO = POSITION(',', GRAMS, GRAM_FROM); "
    "  WHILE (GRAM_TO > 0) DO BEGIN "
    "    GRAM = CAST(SUBSTRING(GRAMS FROM GRAM_FROM FOR GRAM_TO - GRAM_FROM) AS BIGINT); "
    "    FROM_AT = 2; "
    "    TO_AT = POSITION(',', BATCHES, FROM_AT); "
    "    WHILE (TO_AT > 0) DO BEGIN "
    "      BATCH = CAST(SUBSTRING(BATCHES FROM FROM_AT FOR TO_AT - FROM_AT) AS INTEGER); "
    "      KEY_GRAM = NULL; "
    "      SELECT FIRST 1 p.GRAM FROM CONTENT_POSTINGS p WHERE p.BATCH = : BATCH AND p.GRAM <= : GRAM "
    "          AND p.GRAM >= 0 ORDER BY p.BATCH DESC, p.GRAM DESC INTO : KEY_GRAM; "
    "      IF (KEY_GRAM IS NOT NULL) THEN "
    "        FOR SELECT p.IDS FROM CONTENT_POSTINGS p WHERE p.GRAM = : KEY_GRAM AND p.BATCH = : BATCH "
    "            ORDER BY p.PART INTO : IDS DO SUSPEND; "
    "      FROM_AT = TO_AT + 1; "
    "      TO_AT = POSITION(',', BATCHES, FROM_AT); "
    "    END "
    "    GRAM_FROM = GRAM_TO + 1; "
    "    GRAM_TO = POSITION(',', GRAMS, GRAM_FROM); "
    "  END "
    "END";

// Grams in one such list, well inside its length.
constexpr int kGramsAStatement = 150;

class PostingReader
{
public:
    PostingReader(Transaction &transaction, const ContentSearchState::State &state)
        : m_transaction(transaction)
        , m_state(state)
    {
    }

    // Reads the lists of the grams not read yet: from the batches kept
    // whole, and from the others in one statement.
    void load(const std::vector<qint64> &grams)
    {
        std::vector<qint64> wanted;
        for (const qint64 gram : grams) {
            if (m_cache.find(gram) == m_cache.end() && std::find(wanted.begin(), wanted.end(), gram) == wanted.end())
                wanted.push_back(gram);
        }
        if (wanted.empty())
            return;
        for (const qint64 gram : wanted)
            m_cache[gram];
        for (auto it = m_state.keptBatches.cbegin(); it != m_state.keptBatches.cend(); ++it) {
            const int batch = it.key();
            for (const qint64 gram : wanted) {
                it.value()->forRowsOf(gram, [&](qint64 key, const QByteArray &row) {
                    const QByteArrayView entries = ContentPostings::entriesOf(key, row, gram);
                    if (!entries.isEmpty())
                        add(m_cache[gram], gram, batch, entries);
                });
            }
        }
        if (m_state.postingBatches.size() > 1)
            probe(wanted);
        for (const qint64 gram : wanted)
            m_cache[gram].sortById();
    }

    const List &list(qint64 gram)
    {
        load({gram});
        return m_cache[gram];
    }

private:
    // The batches not kept whole: each gram's rows of each, by its key.
    void probe(const std::vector<qint64> &wanted)
    {
        PreparedStatement rows(m_transaction, QString::fromLatin1(kGramRowsBlock), PreparedStatement::Reuse::Kept);
        ParameterValues params;
        params.set(QStringLiteral("BATCHES"), m_state.postingBatches);
        for (size_t from = 0; from < wanted.size(); from += kGramsAStatement) {
            QString list = QStringLiteral(",");
            for (size_t i = from; i < std::min(wanted.size(), from + kGramsAStatement); ++i)
                list += QString::number(wanted[i]) + QLatin1Char(',');
            params.set(QStringLiteral("GRAMS"), list);
            rows.execute(params);
            while (rows.fetch()) {
                const qint64 gram = rows.value(0).toLongLong();
                const QByteArray row = rows.value(3).toByteArray();
                const QByteArrayView entries = ContentPostings::entriesOf(rows.value(2).toLongLong(), row, gram);
                if (!entries.isEmpty())
                    add(m_cache[gram], gram, rows.value(1).toInt(), entries);
            }
        }
    }

    void add(List &list, qint64 gram, int batch, QByteArrayView entries)
    {
        const bool pair = ContentPostings::isPair(gram);
        const QHash<int, int> &current = m_state.current;
        if (current.isEmpty())
            ContentPostings::decode(entries, pair, list);
        else
            ContentPostings::decode(entries, pair, list,
                                    [&current, batch](int id) { return current.value(id, batch) != batch; });
    }

    Transaction &m_transaction;
    const ContentSearchState::State &m_state;
    std::unordered_map<qint64, List> m_cache;
};

// A word as lists of its characters' entries: for one character its own,
// else one per pair (at offset 0, 1, …), kana variants united.
struct WordLists
{
    int length = 0;          // characters
    std::vector<const List *> lists;
    // Lists united from kana variants; the others are the reader's.
    std::vector<std::unique_ptr<List>> united;
};

// The grams whose lists make up a word's (see lookUp).
std::vector<qint64> gramsOf(const QString &word, bool foldKana)
{
    std::vector<qint64> grams;
    const QList<uint> chars = word.toUcs4();
    if (chars.size() == 1) {
        for (const char32_t c : variants(chars.at(0), foldKana))
            grams.push_back(qint64(c));
        return grams;
    }
    for (qsizetype i = 0; i + 1 < chars.size(); ++i) {
        for (const char32_t a : variants(chars.at(i), foldKana)) {
            for (const char32_t b : variants(chars.at(i + 1), foldKana))
                grams.push_back(ContentPostings::pairKey(a, b));
        }
    }
    return grams;
}

WordLists lookUp(PostingReader &reader, const QString &word, bool foldKana)
{
    WordLists result;
    reader.load(gramsOf(word, foldKana));
    const QList<uint> chars = word.toUcs4();
    result.length = int(chars.size());
    // A common word's lists are large: one gram's is used as it is.
    const auto unitedOf = [&](const QList<qint64> &grams) -> const List * {
        if (grams.size() == 1)
            return &reader.list(grams.front());
        auto united = std::make_unique<List>();
        for (const qint64 gram : grams)
            *united = ContentPostings::unite(*united, reader.list(gram));
        result.united.push_back(std::move(united));
        return result.united.back().get();
    };
    if (chars.size() == 1) {
        QList<qint64> grams;
        for (const char32_t c : variants(chars.at(0), foldKana))
            grams.append(qint64(c));
        result.lists.push_back(unitedOf(grams));
        return result;
    }
    for (qsizetype i = 0; i + 1 < chars.size(); ++i) {
        QList<qint64> grams;
        for (const char32_t a : variants(chars.at(i), foldKana)) {
            for (const char32_t b : variants(chars.at(i + 1), foldKana))
                grams.append(ContentPostings::pairKey(a, b));
        }
        result.lists.push_back(unitedOf(grams));
    }
    return result;
}

// Finds ids in a list in ascending order.
class Cursor
{
public:
    explicit Cursor(const List &list) : m_list(list) {}
    // The entry of id (which is in the list), for ids asked in ascending order.
    qsizetype seek(int id)
    {
        m_at = qsizetype(std::lower_bound(m_list.ids.begin() + m_at, m_list.ids.end(), id) - m_list.ids.begin());
        return m_at;
    }

private:
    const List &m_list;
    qsizetype m_at = 0;
};

// Occurrences of the word in one document, counted as the text search
// does: from each match on after its end.
int countIn(const WordLists &word, std::vector<Cursor> &cursors, int id)
{
    const List &first = *word.lists.front();
    const qsizetype k0 = cursors.front().seek(id);
    if (word.length == 1)
        return first.counts[size_t(k0)];
    // Positions of the later pairs, each searched from where the last start left it.
    struct Span
    {
        const int *at;
        const int *end;
    };
    std::vector<Span> later;
    for (size_t i = 1; i < word.lists.size(); ++i) {
        const List &list = *word.lists[i];
        const qsizetype k = cursors[i].seek(id);
        later.push_back({list.positions.data() + list.offsets[size_t(k)], list.positions.data() + list.offsets[size_t(k) + 1]});
    }
    int count = 0;
    int freeFrom = std::numeric_limits<int>::min();
    for (int f = first.offsets[size_t(k0)]; f < first.offsets[size_t(k0) + 1]; ++f) {
        const int start = first.positions[size_t(f)];
        if (start < freeFrom)
            continue;
        bool phrase = true;
        for (size_t i = 0; i < later.size() && phrase; ++i) {
            Span &span = later[i];
            const int wanted = start + int(i) + 1;
            while (span.at < span.end && *span.at < wanted)
                ++span.at;
            phrase = span.at < span.end && *span.at == wanted;
        }
        if (phrase) {
            ++count;
            freeFrom = start + word.length;
        }
    }
    return count;
}

// Documents whose texts are not indexed yet, searched in their text as
// the index would find them: a word's occurrences counted from each match
// on after its end, kana folded by looking up both kinds.
void addWaiting(const ContentSearchState::State &state, const QStringList &words, bool foldKana, Found &found)
{
    for (const ContentIndex::WaitingText &waiting : foldKana ? state.waitingFolded : state.waiting) {
        int score = 0;
        bool every = true;
        for (qsizetype w = 0; w < words.size() && every; ++w) {
            const int n = int(ContentText::occurrences(waiting.text, words.at(w)).size());
            every = n > 0;
            score += n;
        }
        if (every) {
            ++found.candidates;
            found.hits.append({waiting.id, score, waiting.registered});
        }
    }
}

// The grid's rows for a list ",id,id,…,", in its order.
const char *const kResultBlock =
    "EXECUTE BLOCK (RANKS VARCHAR(16000) CHARACTER SET ASCII = :RANKS) "
    "RETURNS (ID TYPE OF COLUMN DOCUMENTS.ID, FILE_NAME TYPE OF COLUMN DOCUMENTS.FILE_NAME, "
    "  USER_NAME TYPE OF COLUMN DOCUMENTS.USER_NAME, REGISTERED_DATE TYPE OF COLUMN DOCUMENTS.REGISTERED_DATE, "
    "  TEXT_FILE TYPE OF COLUMN DOCUMENTS.TEXT_FILE, CONTENT_RANK INTEGER) AS "
    "DECLARE FROM_AT INTEGER = 2; DECLARE TO_AT INTEGER; DECLARE WANTED INTEGER; "
    "BEGIN "
    "  CONTENT_RANK = 0; "
    "  TO_AT = POSITION(',', RANKS, FROM_AT); "
    "  WHILE (TO_AT > 0) DO BEGIN "
    "    WANTED = CAST(SUBSTRING(RANKS FROM FROM_AT FOR TO_AT - FROM_AT) AS INTEGER); "
    "    FOR SELECT d.ID, d.FILE_NAME, d.USER_NAME, d.REGISTERED_DATE, d.TEXT_FILE FROM DOCUMENTS d "
    "        WHERE d.ID = : WANTED "
    "        INTO : ID, : FILE_NAME, : USER_NAME, : REGISTERED_DATE, : TEXT_FILE DO BEGIN "
    "      CONTENT_RANK = CONTENT_RANK + 1; "
    "      SUSPEND; "
    "    END "
    "    FROM_AT = TO_AT + 1; "
    "    TO_AT = POSITION(',', RANKS, FROM_AT); "
    "  END "
    "END";

void addDates(const ContentSearchState::State &state, QList<Hit> &hits)
{
    if (hits.isEmpty())
        return;
    const List &dates = state.dates;
    Cursor cursor(dates);
    // Hits are still in id order here.
    for (Hit &hit : hits) {
        const qsizetype k = cursor.seek(hit.id);
        if (k < dates.size() && dates.ids[size_t(k)] == hit.id)
            hit.registered = ContentPostings::dateOfDay(dates.counts[size_t(k)]);
    }
}

} // namespace

Found search(Connection &connection, const QString &query, const Options &options)
{
    Found found;
    found.words = ContentText::queryWords(query, options.foldKana);
    if (found.words.isEmpty())
        return found;
    Transaction transaction(connection, Transaction::Kind::ReadSnapshot);
    const std::shared_ptr<const ContentSearchState::State> state = ContentSearchState::read(transaction);
    PostingReader reader(transaction, *state);
    std::vector<qint64> grams;
    for (const QString &word : found.words) {
        const std::vector<qint64> more = gramsOf(word, options.foldKana);
        grams.insert(grams.end(), more.begin(), more.end());
    }
    reader.load(grams);
    std::vector<WordLists> words;
    for (const QString &word : found.words)
        words.push_back(lookUp(reader, word, options.foldKana));

    // Candidates: documents with every gram of every word, the shortest
    // list first.
    std::vector<const List *> all;
    for (const WordLists &word : words) {
        for (const List *list : word.lists)
            all.push_back(list);
    }
    std::sort(all.begin(), all.end(), [](const List *a, const List *b) { return a->size() < b->size(); });
    std::vector<int> candidates = all.front()->ids;
    for (size_t i = 1; i < all.size() && !candidates.empty(); ++i) {
        std::vector<int> next;
        std::set_intersection(candidates.begin(), candidates.end(), all[i]->ids.begin(), all[i]->ids.end(), std::back_inserter(next));
        candidates = std::move(next);
    }
    found.candidates = int(candidates.size());

    // The phrase check and the count, from the positions alone.
    std::vector<std::vector<Cursor>> cursors(words.size());
    for (size_t w = 0; w < words.size(); ++w) {
        for (const List *list : words[w].lists)
            cursors[w].emplace_back(*list);
    }
    for (const int id : candidates) {
        int score = 0;
        bool every = true;
        for (size_t w = 0; w < words.size() && every; ++w) {
            const int n = countIn(words[w], cursors[w], id);
            every = n > 0;
            score += n;
        }
        if (every)
            found.hits.append({id, score, {}});
    }
    addDates(*state, found.hits);
    addWaiting(*state, found.words, options.foldKana, found);
    std::sort(found.hits.begin(), found.hits.end(), [](const Hit &a, const Hit &b) {
        if (a.score != b.score)
            return a.score > b.score;
        if (a.registered != b.registered)
            return a.registered > b.registered;
        return a.id > b.id;
    });
    found.total = int(found.hits.size());
    if (found.hits.size() > options.maxResults)
        found.hits.resize(options.maxResults);
    return found;
}

QList<int> searchByLike(Connection &connection, const QString &word)
{
    ParameterValues params;
    params.set(QStringLiteral("WORD"), QString(QLatin1Char('%') + word + QLatin1Char('%')).toUtf8());
    // CONTENT is UTF-8 bytes: the pattern is compared as bytes too.
    const auto rows = FirebirdClient::fetchAll(connection, QStringLiteral(
        "select ID from DOCUMENT_CONTENT where CONTENT like cast(:WORD as varchar(1000) character set octets) order by ID"), params);
    QList<int> ids;
    for (const auto &row : rows.rows)
        ids.append(row.value(0).toInt());
    return ids;
}

QList<Snippet> snippetsOf(const QString &content, const QString &textBlock, const QString &query,
                          const Options &options, int perWord)
{
    QList<Snippet> result;
    const QStringList words = ContentText::queryWords(query, options.foldKana);
    const auto scan = [&](const QString &source, bool inBlock) {
        if (source.isEmpty())
            return;
        const ContentText::Normalized normal = ContentText::normalize(source, options.foldKana);
        for (const QString &word : words) {
            for (const int at : ContentText::occurrences(normal.text, word, perWord)) {
                const int start = normal.origin.at(at);
                const int end = normal.origin.at(at + word.size() - 1) + 1;
                qsizetype lineStart = start;
                while (lineStart > 0 && source.at(lineStart - 1) != QLatin1Char('\n') && source.at(lineStart - 1) != QLatin1Char('\f'))
                    --lineStart;
                qsizetype lineEnd = end;
                while (lineEnd < source.size() && source.at(lineEnd) != QLatin1Char('\n') && source.at(lineEnd) != QLatin1Char('\f'))
                    ++lineEnd;
                // Long lines: about 60 characters either side.
                const qsizetype from = std::max<qsizetype>(lineStart, start - 60);
                const qsizetype to = std::min<qsizetype>(lineEnd, end + 60);
                Snippet snippet;
                snippet.line = source.mid(from, to - from);
                snippet.line.replace(QLatin1Char('\r'), QLatin1Char(' '));
                snippet.start = int(start - from);
                snippet.length = end - start;
                snippet.page = 1 + int(QStringView(source).left(start).count(QLatin1Char('\f')));
                snippet.inTextBlock = inBlock;
                result.append(snippet);
            }
        }
    };
    scan(content, false);
    scan(textBlock, true);
    return result;
}

QList<Snippet> snippets(Connection &connection, int id, const QString &query, const Options &options, int perWord)
{
    ParameterValues params;
    params.set(QStringLiteral("ID"), id);
    const auto rows = FirebirdClient::fetchAll(connection, QStringLiteral(
        "select c.CONTENT, d.TEXT_FILE from DOCUMENTS d left join DOCUMENT_CONTENT c on c.ID = d.ID where d.ID = :ID"), params);
    if (rows.rows.isEmpty())
        return {};
    const QString content = QString::fromUtf8(rows.rows.at(0).value(0).toByteArray());
    const QString block = rows.rows.at(0).value(1).toString();
    return snippetsOf(content, block, query, options, perWord);
}

SearchQueries::SearchStatement resultStatement(const QList<Hit> &hits)
{
    // One lookup by key a hit, in the hits' order, inside the server: a
    // long IN list of parameters costs far more to prepare and evaluate
    // than the rows it finds. The column types are those of the database's
    // own DOCUMENTS (older ones differ). Variables are written ": NAME" in
    // its statements so the client does not take them for parameters.
    SearchQueries::SearchStatement statement;
    QString ranks = QStringLiteral(",");
    for (const Hit &hit : hits)
        ranks += QString::number(hit.id) + QLatin1Char(',');
    statement.params.append({QStringLiteral("RANKS"), ranks});
    statement.lines << QString::fromLatin1(kResultBlock);
    return statement;
}

} // namespace ContentQueries
