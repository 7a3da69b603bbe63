#pragma once

#include <QString>
#include <QStringList>

#include "TestDatabase.h"

class ClientDataSet;

// The searches of the short texts against their scan forms over random
// small databases, written by plain SQL as an older client writes: the
// keyword search against its join form (SearchQueries::keywordSearchAsJoins),
// the attribute search with a file name part and the note title search
// against the statements as first written. Documents have 0-8 keywords
// (NULL, empty, blanks, "%", "_", case variants, kanji); words are random,
// half of them parts of stored texts, one to three of them, both modes. Each
// case fills two datasets as the windows fill theirs and compares their
// complete rows.
namespace KeywordProperty {

struct Options
{
    quint32 seed = 1;
    int fixtures = 10;             // fresh databases
    int triplesPerFixture = 50;    // word triples per database; 7 cases each
    int maxDocuments = 40;         // per database
    TestDatabase::CharacterSet characterSet = TestDatabase::CharacterSet::Utf8;
};

struct Outcome
{
    int cases = 0;          // comparisons made
    int casesWithRows = 0;  // of which found at least one row
    int andNarrowed = 0;    // cases where And found fewer than Or with the same words
    int indexed = 0;        // cases whose statement read the pair index
    QString failure;        // the first difference with its case; empty when all agreed
};

// Runs until the first difference or the end.
Outcome run(const Options &options);

// The first difference between two filled datasets (columns, value types,
// values, row count and order), or an empty text when they hold the same.
QString difference(const ClientDataSet &expected, const ClientDataSet &actual);

// The rows of a dataset, one line each, for a failure report.
QStringList rowsText(const ClientDataSet &dataSet);

} // namespace KeywordProperty
