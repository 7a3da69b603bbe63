#pragma once

#include <QString>
#include <QStringList>

class ClientDataSet;

// The keyword search against its join form (SearchQueries::keywordSearchAsJoins)
// over random small databases: documents with 0-8 keywords (NULL, empty,
// blanks, "%", "_", kanji), random word triples (half of them parts of stored
// keywords), both modes, one to three words. Each case fills two datasets as
// the search window fills its result and compares their complete rows.
namespace KeywordProperty {

struct Options
{
    quint32 seed = 1;
    int fixtures = 10;             // fresh databases
    int triplesPerFixture = 50;    // word triples per database; 5 cases each
    int maxDocuments = 40;         // per database
};

struct Outcome
{
    int cases = 0;          // comparisons made
    int casesWithRows = 0;  // of which found at least one document
    int andNarrowed = 0;    // cases where And found fewer than Or with the same words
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
