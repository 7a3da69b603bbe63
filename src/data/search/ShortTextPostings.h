#pragma once

#include "data/search/PairIndex.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

class Connection;
namespace FirebirdClient {
class Transaction;
}

// The short texts' index in its packed form (SHORT_TEXT_POSTINGS, fed from
// the log SHORT_TEXT_CHANGES that the tables' triggers write): for each
// gram, the keys of the rows whose text has it. A search reads a word's
// lists, keeps the keys all of them name, adds the logged rows, and only
// those rows meet the word's LIKE.
namespace ShortTextPostings {

// The value of SOURCE.
int sourceNumber(PairIndex::Source source);

// A row of keys holds at most this many bytes, so it stays on one page.
constexpr int kRowBytes = 7000;

// Ascending keys from firstKey: varint(key - previous), the first from
// firstKey. Appends to into.
void decodeKeys(QByteArrayView bytes, int firstKey, std::vector<int> &into);
// Ascending, distinct keys as rows of at most kRowBytes: (first key, bytes).
std::vector<std::pair<int, QByteArray>> encodeRows(const std::vector<int> &keys);

// Moves up to `limit` logged changes into the lists in one transaction,
// as a new batch of each source: the current text of each row logged gives
// its grams (by TEXT_PAIRS, as the engine cuts it), whose lists gain its
// key. Returns the changes moved; 0 when there were none, or when another
// workstation was moving the same ones (it gives way).
int drain(Connection &connection, int limit = 4000);

// Merges the oldest kMergeWidth batches of one source whose sizes are of
// one class (below 1 KB, 8 KB, 64 KB, ...) into one, in one transaction;
// false when no class has that many (or another workstation was merging
// them). Searches read a gram's rows of every batch, so fewer batches keep
// them short.
constexpr int kMergeWidth = 8;
bool merge(Connection &connection);

// Moves the whole log, a transaction per `limit` changes, then merges what
// can be merged; progress(moved). Errors throw. Returns the changes moved.
qint64 drainAll(Connection &connection, const std::function<void(qint64)> &progress = {}, int limit = 20000);

// The rows of one source a word may be in: the keys every gram of the
// word lists, with every logged key (ascending); none (nullopt) when the
// word has no gram, or when they are so many that reading the source
// through is cheaper.
struct Candidates
{
    std::vector<int> keys;
    qint64 sourceRows = 0; // estimated
};
struct Lookup
{
    bool packed = false; // false: no index of this form (see PairIndex)
    QList<std::optional<Candidates>> words;
};
// One round trip for the lists of all words and the log.
Lookup candidates(Connection &connection, PairIndex::Source source, const QStringList &words);

// A statement that reads the rows of the keys given (parameter L, from
// keyList) one by one, in their order: `inputs` declares the block's
// further parameters, `returns` its columns, `each` the loop's body with
// the key in the variable K (": K"). Variables are written ": NAME" so the
// client does not take them for parameters.
QString keyBlock(const QString &inputs, const QString &returns, const QString &each);

// Whether the database keeps the packed form (SHORT_TEXT_INDEX = POSTINGS).
bool recorded(Connection &connection);

// Keys as the blocks below read them: fixed fields of 12 characters.
QString keyList(const std::vector<int> &keys);
constexpr int kKeyField = 12;
// Fields a VARCHAR chunk of a block holds.
constexpr int kKeysAChunk = 2666;

} // namespace ShortTextPostings
