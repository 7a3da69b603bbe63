#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariant>

class Connection;

// The index of the short texts (KEY_WORD_PAIRS, FILE_NAME_PAIRS,
// MEMO_TITLE_PAIRS): every pair of neighbouring characters of a keyword,
// file name or note title, with the character that follows it. A row that
// is LIKE '%word%' holds every pair and triple of the word's literal parts,
// so one of them names a superset of the rows; the searches then apply
// their own LIKE to those rows only.
namespace PairIndex {

enum class Source { KeyWords, FileNames, NoteTitles };

// A pair of characters, and the character after it when the lookup is by
// a triple (empty: any, as for a part of two characters).
struct Gram
{
    QString pair;
    QString next;

    bool operator==(const Gram &other) const = default;
};

// The grams of the literal parts of a LIKE word (the runs between "%" and
// "_"), each once, in order: a part of three characters or more gives its
// triples, a part of two its pair; with `triples` false (an index of the
// earlier form, pairs only) every part gives its pairs. Characters are code
// points, as the engine counts them. A character that an older database's
// LIKE takes for others (NEC rows of code page 932) ends a part.
QList<Gram> gramsOf(const QString &word, bool triples = true);

// How one word is looked up: by its gram with the fewest rows (as far as a
// bounded count tells), or not at all (no gram, or one in so many rows that
// a scan is cheaper).
struct Lookup
{
    Gram gram;          // empty pair: the word cannot use the index
    double share = 1.0; // estimated share of the source's rows with the gram;
                        // 0 when fewer than 250 rows have it
    int rows = 0;       // rows with the gram, counted up to 250

    bool usable() const { return !gram.pair.isEmpty(); }
    // Which of two words' lookups reads fewer rows.
    bool rarerThan(const Lookup &other) const { return share != other.share ? share < other.share : rows < other.rows; }
};

// The lookups of the words of one search, in their order. All of them are
// unusable when the database has no complete index or its character set
// counts bytes (NONE, OCTETS), whose LIKE the pairs cannot follow.
QList<Lookup> lookups(Connection &connection, Source source, const QStringList &words);

// The SQL of the source: the pair table and its key column.
QString pairTable(Source source);
QString keyColumn(Source source);

// The condition on the pair table `table` that finds the rows of a lookup,
// with parameters named after `param`. A key may come more than once for a
// pair (once for each character after it); for a triple it comes once.
QString condition(const QString &table, const Lookup &lookup, const QString &param);
QList<QPair<QString, QVariant>> parameters(const Lookup &lookup, const QString &param);

} // namespace PairIndex
