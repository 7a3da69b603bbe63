#pragma once

#include <QList>
#include <QString>
#include <QStringList>

class Connection;

// The pair index of the short texts (KEY_WORD_PAIRS, FILE_NAME_PAIRS,
// MEMO_TITLE_PAIRS): every pair of neighbouring characters of a keyword,
// file name or note title. A row that is LIKE '%word%' holds every pair of
// the word's literal parts, so one such pair names a superset of the rows;
// the searches then apply their own LIKE to those rows only.
namespace PairIndex {

enum class Source { KeyWords, FileNames, NoteTitles };

// The pairs of the literal parts of a LIKE word (the runs between "%" and
// "_"), each once, in order; characters are code points, as the engine
// counts them. Pairs with a character that an older database's LIKE takes
// for others (NEC rows of code page 932) are left out.
QStringList pairsOf(const QString &word);

// How one word is looked up: by its pair with the fewest rows (as far as a
// bounded count tells), or not at all (no pair, or a pair in so many rows
// that a scan is cheaper).
struct Lookup
{
    QString pair;       // empty: the word cannot use the index
    double share = 1.0; // estimated share of the source's rows with the pair;
                        // 0 when fewer than a thousand rows have it
    int rows = 0;       // rows with the pair, counted up to a thousand

    // Which of two words' lookups reads fewer rows.
    bool rarerThan(const Lookup &other) const { return share != other.share ? share < other.share : rows < other.rows; }
};

// The lookups of the words of one search, in their order. All of them are
// unusable when the database has no complete pair index or its character
// set counts bytes (NONE, OCTETS), whose LIKE the pairs cannot follow.
QList<Lookup> lookups(Connection &connection, Source source, const QStringList &words);

// The SQL of the source: the pair table and its key column.
QString pairTable(Source source);
QString keyColumn(Source source);

} // namespace PairIndex
