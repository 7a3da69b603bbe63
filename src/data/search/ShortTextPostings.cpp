/*
 * Keeps, for each gram of the short texts, the keys of the rows that hold it, as compressed lists
 * in numbered batches. drain turns logged changes into a new batch and deletes the log entries in
 * the same transaction; merge joins batches of like size into one. candidates intersects the lists
 * of a word's grams and adds the keys still in the log. Keys are not taken out when a text
 * changes, so candidates may name too many rows and the searching statement must still test the
 * text. keyList and keyBlock carry such keys into SQL.
 */
#include "data/search/ShortTextPostings.h"

#include "connection/Connection.h"
#include "connection/DatabaseErrors.h"
#include "connection/FirebirdClient.h"
#include "core/AppError.h"

#include <QHash>
#include <QSet>

#include <algorithm>

namespace ShortTextPostings {

using FirebirdClient::PreparedStatement;
using FirebirdClient::Transaction;

namespace {

// Beyond this share of a source's rows, reading each candidate by its key
// costs about what reading the table through does.
constexpr double kMostShare = 0.05;
// So few candidates cost little whatever the table's size.
constexpr size_t kFewRows = 250;
// Bytes of a gram's lists that cost about one candidate row read.
constexpr qint64 kListBytesWorthARow = 500;
// A long word needs only some of its grams to name few rows.
constexpr int kMostGramsAWord = 8;
// "Table unknown": a database without the packed form.
constexpr qint64 kTableUnknown = 335544580;

// The number is what the SOURCE columns store, so it must not change for an existing database. The
// names are put into statement texts and have to be fixed identifiers.
struct SourceSql
{
    int number;
    const char *table;
    const char *key;
    const char *text;
};

SourceSql sqlOf(PairIndex::Source source)
{
    switch (source) {
    case PairIndex::Source::KeyWords: return {1, "KEY_WORDS", "KEYWORD_NO", "KEY_WORD"};
    case PairIndex::Source::FileNames: return {2, "DOCUMENTS", "ID", "FILE_NAME"};
    case PairIndex::Source::NoteTitles: return {3, "MEMO", "INPUTNO", "TITLE"};
    }
    return {};
}

// drainIn deletes every log entry it has read, whatever its source, so a source absent from this
// list would lose its changes without being indexed.
constexpr PairIndex::Source kSources[] = {PairIndex::Source::KeyWords, PairIndex::Source::FileNames,
                                          PairIndex::Source::NoteTitles};

// Writes seven bits a byte, the lowest first, with the high bit set while more follow: 300 becomes
// AC 02. Values below 128 take one byte, the greatest 32-bit value takes five.
void appendVarint(QByteArray &out, quint32 value)
{
    while (value >= 0x80) {
        out.append(char((value & 0x7F) | 0x80));
        value >>= 7;
    }
    out.append(char(value));
}

// The engine's "=" pads with blanks: a gram is known by its text without
// trailing ones.
QString trimmedEnd(QString text)
{
    while (text.endsWith(QLatin1Char(' ')))
        text.chop(1);
    return text;
}

// The source is part of the key so that one hash can hold the lists of several sources; writeBatch
// picks out those of one.
struct GramKey
{
    int source;
    QString pair;
    QString next;
    bool operator==(const GramKey &other) const = default;
};

size_t qHash(const GramKey &key, size_t seed = 0) { return qHashMulti(seed, key.source, key.pair, key.next); }

// Sorting comes first because std::unique drops only neighbouring duplicates. Encoding,
// intersection and union all need this ascending, distinct form.
void sortUnique(std::vector<int> &keys)
{
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
}

// Both lists must be ascending; set_intersection walks them side by side once.
std::vector<int> intersect(const std::vector<int> &a, const std::vector<int> &b)
{
    std::vector<int> both;
    std::set_intersection(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(both));
    return both;
}

// Takes the number from a sequence, which is not rolled back: a failed transaction leaves a gap,
// but two workstations never get the same number. Later batches have greater numbers, which
// mergeIn uses as their age.
int nextBatch(Transaction &transaction)
{
    PreparedStatement next(transaction, QStringLiteral("SELECT NEXT VALUE FOR SHORT_TEXT_BATCH_NO FROM RDB$DATABASE"));
    next.execute({});
    next.fetch();
    return next.value(0).toInt();
}

// Writes one source's lists as a new batch (grams in any order, keys
// ascending and distinct) with its entry in SHORT_TEXT_BATCHES.
void writeBatch(Transaction &transaction, int source, const QHash<GramKey, std::vector<int>> &lists)
{
    const int batch = nextBatch(transaction);
    PreparedStatement insert(transaction,
                             QStringLiteral("INSERT INTO SHORT_TEXT_POSTINGS (SOURCE, PAIR, NEXT_CHAR, BATCH, "
                                            "FIRST_KEY, KEYS) VALUES (:S, :P, :N, :B, :F, :K)"));
    // S and B hold for every row of the batch and are set once; P, N, F and K are overwritten for
    // each row. The same set then serves the batch's own entry.
    ParameterValues params;
    params.set(QStringLiteral("S"), source);
    params.set(QStringLiteral("B"), batch);
    qint64 bytes = 0;
    int greatest = 0;
    for (auto it = lists.cbegin(); it != lists.cend(); ++it) {
        if (it.key().source != source || it.value().empty())
            continue;
        params.set(QStringLiteral("P"), it.key().pair);
        params.set(QStringLiteral("N"), it.key().next);
        // The lists are ascending, so the last key is the greatest. candidates uses the stored
        // maximum to estimate the size of the table without counting it.
        greatest = std::max(greatest, it.value().back());
        for (auto &[first, keys] : encodeRows(it.value())) {
            bytes += keys.size();
            params.set(QStringLiteral("F"), first);
            params.set(QStringLiteral("K"), keys);
            insert.execute(params);
        }
    }
    // The bytes of the encoded keys alone, without grams or row overhead; levelOf puts the batch
    // into its size class by this number.
    params.set(QStringLiteral("BYTES"), bytes);
    params.set(QStringLiteral("MAX_KEY"), greatest);
    PreparedStatement(transaction, QStringLiteral("INSERT INTO SHORT_TEXT_BATCHES (BATCH, SOURCE, BYTES, MAX_KEY) "
                                                  "VALUES (:B, :S, :BYTES, :MAX_KEY)"))
        .execute(params);
}

// Moves up to limit of the oldest log entries and returns how many, 0 for an empty log. It does
// not commit: the new lists and the deleted entries must become visible together, which is left to
// the caller.
int drainIn(Transaction &transaction, int limit)
{
    PreparedStatement logged(
        transaction, QStringLiteral("SELECT FIRST %1 CHANGE_NO FROM SHORT_TEXT_CHANGES ORDER BY CHANGE_NO").arg(limit));
    logged.execute({});
    std::vector<qint64> changes;
    while (logged.fetch())
        changes.push_back(logged.value(0).toLongLong());
    if (changes.empty())
        return 0;

    // The grams of the rows' texts as they are now: a row changed again
    // since is logged again, a row deleted has none.
    QHash<GramKey, std::vector<int>> added;
    QSet<int> sources;
    for (const PairIndex::Source source : kSources) {
        const SourceSql sql = sqlOf(source);
        // The inner join to the source table passes over deleted rows. The left join to TEXT_PAIRS
        // still gives a row for a text without pairs, with PAIR null.
        PreparedStatement grams(transaction,
                                QStringLiteral("SELECT T.%2, P.PAIR, P.NEXT_CHAR FROM SHORT_TEXT_CHANGES C "
                                               "JOIN %1 T ON T.%2 = C.KEY_NO LEFT JOIN TEXT_PAIRS(T.%3) P ON 1 = 1 "
                                               "WHERE C.SOURCE = %4 AND C.CHANGE_NO BETWEEN :FIRST AND :LAST")
                                    .arg(QLatin1String(sql.table), QLatin1String(sql.key), QLatin1String(sql.text))
                                    .arg(sql.number));
        ParameterValues params;
        params.set(QStringLiteral("FIRST"), changes.front());
        params.set(QStringLiteral("LAST"), changes.back());
        grams.execute(params);
        while (grams.fetch()) {
            // A text without pairs adds nothing to the lists, but its log entry is deleted below
            // all the same.
            if (grams.isNull(1))
                continue;
            sources.insert(sql.number);
            added[{sql.number, trimmedEnd(grams.value(1).toString()), trimmedEnd(grams.value(2).toString())}].push_back(
                grams.value(0).toInt());
        }
    }
    // A row logged twice in this range has put its key into each list twice, and the keys come in
    // no promised order; encodeRows needs them ascending.
    for (auto it = added.begin(); it != added.end(); ++it)
        sortUnique(it.value());
    // Only sources that gave at least one gram get a batch, so no empty batch is written here.
    for (const int source : sources)
        writeBatch(transaction, source, added);

    // By number: a change committed meanwhile stays for the next time.
    PreparedStatement remove(transaction, QStringLiteral("DELETE FROM SHORT_TEXT_CHANGES WHERE CHANGE_NO = :C"));
    // All entries read are removed, also those of deleted rows and of texts without pairs;
    // otherwise they would be read again on every drain.
    for (const qint64 change : changes) {
        ParameterValues params;
        params.set(QStringLiteral("C"), change);
        remove.execute(params);
    }
    return int(changes.size());
}

// A batch's size class: below 1 KB, below 8 KB, below 64 KB, ...
int levelOf(qint64 bytes)
{
    // With limits of 1024 and 8192 bytes, a batch of 500 bytes is level 0 and one of 5000 is level
    // 1. A limit belongs to the class above it: 1024 bytes is already level 1.
    int level = 0;
    for (qint64 limit = 1024; bytes >= limit && level < 20; limit *= kMergeWidth)
        ++level;
    return level;
}

// Does one merge without committing it, and returns false when no class has enough batches.
// Merging only batches of like size keeps a large batch from being rewritten for every small one
// that arrives.
bool mergeIn(Transaction &transaction)
{
    // The oldest kMergeWidth batches of one source and size class.
    PreparedStatement batches(
        transaction, QStringLiteral("SELECT SOURCE, BATCH, BYTES FROM SHORT_TEXT_BATCHES ORDER BY SOURCE, BATCH"));
    batches.execute({});
    // The batches come in order of their number, so each class collects its oldest first, and the
    // class that fills first in that order is taken.
    QHash<QPair<int, int>, std::vector<int>> byClass;
    std::vector<int> chosen;
    int source = 0;
    while (batches.fetch()) {
        const int s = batches.value(0).toInt();
        std::vector<int> &same = byClass[{s, levelOf(batches.value(2).toLongLong())}];
        same.push_back(batches.value(1).toInt());
        // The list is copied at the moment it is full; the test for an empty choice keeps later
        // classes from replacing it.
        if (chosen.empty() && int(same.size()) == kMergeWidth) {
            chosen = same;
            source = s;
        }
    }
    if (chosen.empty())
        return false;

    // The lists of all chosen batches are held in memory until the new batch is written.
    QHash<GramKey, std::vector<int>> lists;
    PreparedStatement rows(transaction,
                           QStringLiteral("SELECT PAIR, NEXT_CHAR, FIRST_KEY, KEYS FROM SHORT_TEXT_POSTINGS "
                                          "WHERE BATCH = :B"));
    for (const int batch : chosen) {
        ParameterValues params;
        params.set(QStringLiteral("B"), batch);
        rows.execute(params);
        // decodeKeys appends, so the rows of several batches, and several rows of one gram, gather
        // in the same list.
        while (rows.fetch())
            decodeKeys(rows.value(3).toByteArray(), rows.value(2).toInt(),
                       lists[{source, rows.value(0).toString(), rows.value(1).toString()}]);
    }
    // The batches may overlap: 3, 9 from one and 5, 9 from another arrive as 3, 9, 5, 9 and must
    // become 3, 5, 9.
    for (auto it = lists.begin(); it != lists.end(); ++it)
        sortUnique(it.value());
    writeBatch(transaction, source, lists);
    PreparedStatement removeRows(transaction, QStringLiteral("DELETE FROM SHORT_TEXT_POSTINGS WHERE BATCH = :B"));
    PreparedStatement removeBatch(transaction, QStringLiteral("DELETE FROM SHORT_TEXT_BATCHES WHERE BATCH = :B"));
    // Deleted in the transaction that wrote the merged batch, so a reader's snapshot shows either
    // the old batches or the new one. Each merge leaves kMergeWidth - 1 fewer batches, which is
    // why repeated merging comes to an end.
    for (const int batch : chosen) {
        ParameterValues params;
        params.set(QStringLiteral("B"), batch);
        removeRows.execute(params);
        removeBatch.execute(params);
    }
    return true;
}

} // namespace

int sourceNumber(PairIndex::Source source) { return sqlOf(source).number; }

// Reads what encodeRows writes: each value is the distance from the key before, beginning at
// firstKey. With firstKey 100 the bytes 00 05 AC 02 give 100, 105 and 405. Keys are added to what
// the list already holds, and a last value cut off in the middle is dropped.
void decodeKeys(QByteArrayView bytes, int firstKey, std::vector<int> &into)
{
    qint64 key = firstKey;
    quint32 value = 0;
    int shift = 0;
    for (const char c : bytes) {
        // Low bits come first, so each further byte is shifted seven more places before it is
        // added.
        value |= quint32(uchar(c) & 0x7F) << shift;
        if (uchar(c) & 0x80) {
            shift += 7;
            continue;
        }
        key += value;
        into.push_back(int(key));
        value = 0;
        shift = 0;
    }
}

// Cuts an ascending list into rows that can each be decoded alone, as pairs of first key and
// distances. The keys 100, 105 and 405 give one row with first key 100 and the bytes 00 05 AC 02.
// An empty list gives no row. Keys out of order would make a negative distance, which the unsigned
// encoding cannot hold.
std::vector<std::pair<int, QByteArray>> encodeRows(const std::vector<int> &keys)
{
    std::vector<std::pair<int, QByteArray>> rows;
    qint64 previous = 0;
    for (const int key : keys) {
        // Five bytes are the most that one distance can take, so a row is closed while there is
        // still room for any value and kRowBytes is not exceeded.
        if (rows.empty() || rows.back().second.size() + 5 > kRowBytes) {
            rows.push_back({key, QByteArray()});
            // Makes the first distance of every row 0, since FIRST_KEY already holds that key.
            previous = key;
        }
        appendVarint(rows.back().second, quint32(qint64(key) - previous));
        previous = key;
    }
    return rows;
}

// Moves one portion of the log in a transaction of its own. On an update conflict nothing is
// committed and 0 is returned, which the caller cannot tell from an empty log; the entries stay
// and can be moved later.
int drain(Connection &connection, int limit)
{
    try {
        Transaction transaction(connection, Transaction::Kind::Write);
        const int moved = drainIn(transaction, limit);
        if (moved > 0)
            transaction.commit();
        return moved;
    } catch (const DatabaseError &e) {
        if (DatabaseErrors::isUpdateConflict(e))
            return 0;
        throw;
    }
}

// Empties the whole log, then merges until no class is full. Each portion is committed by itself,
// so what is done stays done if a later one fails. Unlike drain and merge, it lets an update
// conflict reach the caller. Progress gets the running total and may be left empty.
qint64 drainAll(Connection &connection, const std::function<void(qint64)> &progress, int limit)
{
    qint64 moved = 0;
    for (;;) {
        Transaction transaction(connection, Transaction::Kind::Write);
        const int now = drainIn(transaction, limit);
        if (now == 0)
            break;
        transaction.commit();
        moved += now;
        if (progress)
            progress(moved);
    }
    // One transaction for each merge. A merged batch may fill the next size class, so this asks
    // again until there is nothing to join.
    for (;;) {
        Transaction transaction(connection, Transaction::Kind::Write);
        if (!mergeIn(transaction))
            break;
        transaction.commit();
    }
    return moved;
}

// False means that nothing was merged, either because no class was full or because another
// transaction was in the way; both end a caller's loop.
bool merge(Connection &connection)
{
    try {
        Transaction transaction(connection, Transaction::Kind::Write);
        if (!mergeIn(transaction))
            return false;
        transaction.commit();
        return true;
    } catch (const DatabaseError &e) {
        if (DatabaseErrors::isUpdateConflict(e))
            return false;
        throw;
    }
}

// Asks whether the properties name the packed form. Only the unknown table counts as a no; other
// database errors go on to the caller.
bool recorded(Connection &connection)
{
    try {
        const FirebirdClient::RowSet rows = FirebirdClient::fetchAll(
            connection,
            QStringLiteral("SELECT COUNT(*) FROM FUMIKURA_PROPERTIES WHERE PROPERTY_NAME = 'SHORT_TEXT_INDEX' "
                           "AND PROPERTY_VALUE = 'POSTINGS'"),
            {});
        return !rows.rows.isEmpty() && rows.rows.first().value(0).toInt() > 0;
    } catch (const DatabaseError &e) {
        // An older database, without the table of properties.
        if (e.hasCode(kTableUnknown))
            return false;
        throw;
    }
}

// Finds for each word the keys of the rows that may contain it. One statement fetches the sizes
// and the log, then the lists are read from the smallest up, only as far as that pays. A word is
// left without candidates when it has no gram or when too many rows remain, so the caller needs
// another way for it. Every key returned still has to be tested against the word.
Lookup candidates(Connection &connection, PairIndex::Source source, const QStringList &words)
{
    const SourceSql sql = sqlOf(source);
    Lookup result;
    result.words.resize(words.size());
    QList<QList<PairIndex::Gram>> wordGrams;
    QList<PairIndex::Gram> distinct;
    for (const QString &word : words) {
        QList<PairIndex::Gram> grams = PairIndex::gramsOf(word, true);
        if (grams.size() > kMostGramsAWord) {
            QList<PairIndex::Gram> chosen;
            // Picks grams spread evenly from the first to the last: of 15 grams, with a limit of
            // 8, those at 0, 2, 4 and so on up to 14. Leaving grams out can only let more
            // candidates through, never lose one.
            for (int i = 0; i < kMostGramsAWord; ++i)
                chosen << grams.at(int(qsizetype(i) * (grams.size() - 1) / (kMostGramsAWord - 1)));
            grams = chosen;
        }
        wordGrams << grams;
        // A gram that several words share is asked for and read once. Its position in this list is
        // also its tag in the statement and its index in bytes and lists.
        for (const PairIndex::Gram &gram : grams)
            if (!distinct.contains(gram))
                distinct << gram;
    }
    // One statement: the form, the source's first key, the greatest key
    // moved, the logged keys and the bytes of every gram's lists, tagged.
    QStringList lines;
    ParameterValues params;
    params.set(QStringLiteral("S"), sql.number);
    lines
        << QStringLiteral("SELECT -4 AS TAG, COUNT(*) AS N FROM FUMIKURA_PROPERTIES "
                          "WHERE PROPERTY_NAME = 'SHORT_TEXT_INDEX' AND PROPERTY_VALUE = 'POSTINGS' ")
        << QStringLiteral("UNION ALL SELECT -5, COUNT(*) FROM RDB$DATABASE "
                          "WHERE RDB$CHARACTER_SET_NAME NOT IN ('NONE', 'OCTETS') ")
        << QStringLiteral("UNION ALL SELECT -3, MIN(%1) FROM %2 ").arg(QLatin1String(sql.key), QLatin1String(sql.table))
        << QStringLiteral("UNION ALL SELECT -2, MAX(MAX_KEY) FROM SHORT_TEXT_BATCHES WHERE SOURCE = :S ")
        << QStringLiteral("UNION ALL SELECT -1, KEY_NO FROM SHORT_TEXT_CHANGES WHERE SOURCE = :S ");
    // The tags of the grams count from 0, the fixed parts have negative ones, so the two cannot
    // collide.
    for (qsizetype i = 0; i < distinct.size(); ++i) {
        const PairIndex::Gram &gram = distinct.at(i);
        const QString pair = QStringLiteral("P%1").arg(i);
        params.set(pair, gram.pair);
        QString next;
        // A gram without a next character leaves the condition out, and the sum then covers all
        // rows of its pair.
        if (!gram.next.isEmpty()) {
            next = QStringLiteral("AND NEXT_CHAR = :N%1 ").arg(i);
            params.set(QStringLiteral("N%1").arg(i), gram.next);
        }
        lines << QStringLiteral("UNION ALL SELECT %1, COALESCE(SUM(OCTET_LENGTH(KEYS)), 0) FROM SHORT_TEXT_POSTINGS "
                                "WHERE SOURCE = :S AND PAIR = :%2 %3")
                     .arg(i)
                     .arg(pair, next);
    }

    bool packed = false;
    bool characters = false;
    qint64 firstKey = 0;
    qint64 lastKey = 0;
    std::vector<int> logged;
    std::vector<qint64> bytes(size_t(distinct.size()), 0);
    // Filled only when listOf is asked for a gram, so a list that is not needed is never read.
    std::vector<std::optional<std::vector<int>>> lists(size_t(distinct.size()));
    try {
        // Log, sizes and lists are read in one snapshot. A drain or merge committed meanwhile
        // cannot move keys out of sight between two of these reads.
        Transaction transaction(connection, Transaction::Kind::ReadSnapshot);
        {
            PreparedStatement query(transaction, lines.join(QString()));
            query.execute(params);
            while (query.fetch()) {
                const int tag = query.value(0).toInt();
                const qint64 n = query.value(1).toLongLong();
                switch (tag) {
                case -5: characters = n > 0; break;
                case -4: packed = n > 0; break;
                case -3: firstKey = n; break;
                case -2: lastKey = std::max<qint64>(lastKey, n); break;
                case -1: logged.push_back(int(n)); break;
                default: bytes[size_t(tag)] = n; break;
                }
            }
        }
        result.packed = packed;
        // Bytes for characters: the pairs cannot follow such a LIKE.
        if (!packed || !characters)
            return result;

        sortUnique(logged);
        // Rows added since the last drain may have keys beyond the greatest one moved.
        if (!logged.empty())
            lastKey = std::max<qint64>(lastKey, logged.back());
        // An estimate from the range of keys, without counting: first key 101 and last key 1100
        // give 1000 rows. Gaps in the numbering make it too high; the lower bound of 1 covers an
        // empty table.
        const qint64 rows = std::max<qint64>(1, lastKey - firstKey + 1);

        std::optional<PreparedStatement> byTriple;
        std::optional<PreparedStatement> byPair;
        // Reads a gram's list on first use and keeps it for the other words. The returned
        // reference stays valid because lists is not resized after this point.
        const auto listOf = [&](qsizetype i) -> const std::vector<int> & {
            std::optional<std::vector<int>> &list = lists[size_t(i)];
            if (list)
                return *list;
            const PairIndex::Gram &gram = distinct.at(i);
            // Triples and pairs need different texts, so each form has its own statement, prepared
            // when first needed and used again for later grams.
            std::optional<PreparedStatement> &query = gram.next.isEmpty() ? byPair : byTriple;
            if (!query)
                query.emplace(transaction,
                              QStringLiteral("SELECT FIRST_KEY, KEYS FROM SHORT_TEXT_POSTINGS WHERE SOURCE = :S "
                                             "AND PAIR = :P %1")
                                  .arg(gram.next.isEmpty() ? QString() : QStringLiteral("AND NEXT_CHAR = :N")),
                              PreparedStatement::Reuse::Kept);
            ParameterValues gramParams;
            gramParams.set(QStringLiteral("S"), sql.number);
            gramParams.set(QStringLiteral("P"), gram.pair);
            if (!gram.next.isEmpty())
                gramParams.set(QStringLiteral("N"), gram.next);
            query->execute(gramParams);
            list.emplace();
            while (query->fetch())
                decodeKeys(query->value(1).toByteArray(), query->value(0).toInt(), *list);
            sortUnique(*list); // a pair's rows of several next characters
            return *list;
        };

        for (qsizetype w = 0; w < words.size(); ++w) {
            const QList<PairIndex::Gram> &grams = wordGrams.at(w);
            // Without a gram the index says nothing about the word, so its entry stays unset,
            // which differs from an empty list of candidates.
            if (grams.isEmpty())
                continue;
            QList<qsizetype> own;
            for (const PairIndex::Gram &gram : grams)
                own << distinct.indexOf(gram);
            // The size of the lists stands in for the number of rows, which is not known before
            // they are read.
            std::sort(own.begin(), own.end(),
                      [&](qsizetype a, qsizetype b) { return bytes[size_t(a)] < bytes[size_t(b)]; });
            // The rarest gram first; a commoner one only while reading its
            // lists costs less than reading the candidates it may drop (a
            // key read some 20 ns a byte, a row 10 µs): the condition
            // drops the rest, so the lists a word reads stop growing with
            // the table once it is narrowed.
            std::vector<int> keys = listOf(own.front());
            for (qsizetype i = 1; i < own.size() && !keys.empty(); ++i) {
                // With 40 keys left, a further list is read only up to 20000 bytes. The lists are
                // sorted by size and the keys only get fewer, so once one is too long all later
                // ones are too.
                if (bytes[size_t(own.at(i))] > qint64(keys.size()) * kListBytesWorthARow)
                    break;
                keys = intersect(keys, listOf(own.at(i)));
            }
            // The texts of logged rows may not be in the lists yet, so every logged key is a
            // candidate for every word that has a gram.
            std::vector<int> withLogged;
            std::set_union(keys.begin(), keys.end(), logged.begin(), logged.end(), std::back_inserter(withLogged));
            // With 100000 rows the limit is 5000 candidates. With 1000 rows 5 percent would be 50,
            // but up to 250 are accepted because so few reads cost little.
            if (withLogged.size() > kFewRows && double(withLogged.size()) > kMostShare * double(rows))
                continue;
            result.words[w] = Candidates{std::move(withLogged), rows};
        }
    } catch (const DatabaseError &e) {
        // In a database without these tables the first statement already fails, before anything
        // has been put into the words.
        if (e.hasCode(kTableUnknown))
            return result;
        throw;
    }
    return result;
}

// Writes each key right-aligned in kKeyField - 1 characters with a comma after it, so that
// keyBlock can find a key by its position alone. A key with more digits than that would shift all
// fields after it.
QString keyList(const std::vector<int> &keys)
{
    QString list;
    list.reserve(qsizetype(keys.size()) * kKeyField);
    for (const int key : keys)
        list += QStringLiteral("%1,").arg(key, kKeyField - 1);
    return list;
}

// Builds a block that takes the text of keyList as its parameter L and runs the statement in each
// once for every key, with the key in K. Rows come back only where that statement does a SUSPEND.
// The three texts become SQL, so they must be fixed program text with values passed as inputs.
QString keyBlock(const QString &inputs, const QString &returns, const QString &each)
{
    // Keys come in fields of kKeyField characters, read a chunk at a time
    // from the blob.
    const int chunk = kKeysAChunk * kKeyField;
    // A chunk is a whole number of fields, so no key is cut in two; an empty list runs no loop.
    // The place markers are filled in several steps, so the inserted texts must not contain
    // markers such as %1 themselves.
    return QStringLiteral("EXECUTE BLOCK (L BLOB SUB_TYPE TEXT CHARACTER SET ASCII = :L%1) RETURNS (%2) AS "
                          "DECLARE C VARCHAR(%3) CHARACTER SET ASCII; DECLARE CHUNK_AT INTEGER = 1; DECLARE N INTEGER; "
                          "DECLARE I INTEGER; DECLARE M INTEGER; DECLARE K INTEGER; "
                          "BEGIN "
                          "  N = CHAR_LENGTH(L); "
                          "  WHILE (CHUNK_AT <= N) DO BEGIN "
                          "    C = SUBSTRING(L FROM CHUNK_AT FOR %3); "
                          "    M = CHAR_LENGTH(C); "
                          "    I = 1; "
                          "    WHILE (I < M) DO BEGIN "
                          "      K = CAST(SUBSTRING(C FROM I FOR %4) AS INTEGER); "
                          "      %5 "
                          "      I = I + %6; "
                          "    END "
                          "    CHUNK_AT = CHUNK_AT + %3; "
                          "  END "
                          "END")
        .arg(inputs.isEmpty() ? QString() : QStringLiteral(", ") + inputs, returns)
        .arg(chunk)
        .arg(kKeyField - 1)
        .arg(each)
        .arg(kKeyField);
}

} // namespace ShortTextPostings
