#pragma once

#include "data/search/SearchQueries.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

class Connection;

// The statements of content search ("本文検索"): the words of a query are
// looked up in the pair index, their documents intersected, and every word
// checked as a phrase and counted from the positions the index keeps, so no
// document's text is read (the snippets read the current row's).
namespace ContentQueries {

struct Options
{
    bool foldKana = false;   // hiragana and katakana match each other
    int maxResults = 1000;   // rows the grid gets, best first
};

struct Hit
{
    int id = 0;
    int score = 0;           // occurrences of the words
    QDate registered;
};

struct Found
{
    QStringList words;       // normalised
    QList<Hit> hits;         // best first, then newest
    int total = 0;           // before maxResults
    int candidates = 0;      // with every pair, before the phrase check (of the
                             // texts not indexed yet, those found)
};

// Throws DatabaseError; an empty query finds nothing.
Found search(Connection &connection, const QString &query, const Options &options = {});

// The same search the slow way: LIKE over every stored text, for the bench
// and the tests (one word, case and width as typed).
QList<int> searchByLike(Connection &connection, const QString &word);

struct Snippet
{
    QString line;            // the line around the match, as stored
    int start = 0;           // of the match in line
    int length = 0;
    int page = 1;            // counted by form feeds
    bool inTextBlock = false;
};
QList<Snippet> snippets(Connection &connection, int id, const QString &query, const Options &options = {},
                        int perWord = 3);
// The same from texts already read.
QList<Snippet> snippetsOf(const QString &content, const QString &textBlock, const QString &query,
                          const Options &options, int perWord = 3);

// The grid's statement for the hits, in their order (column CONTENT_RANK).
SearchQueries::SearchStatement resultStatement(const QList<Hit> &hits);

} // namespace ContentQueries
