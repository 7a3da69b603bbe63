#pragma once

#include "DataGenerator.h"
#include "Samples.h"

#include <QString>

#include <vector>

// The searches of keywords, file names and note titles as the windows run
// them (through the pair index) against the same searches as first written
// (the table scanned), on words drawn as users type them: the planted whole
// words, and parts of 2 to 4 characters, Japanese and Latin, whose share of
// the rows (sampled from the database) is nearest 0.1 %, 1 % and 10 %.
struct ShortTextFigure
{
    QString name;
    double share = 0; // of the searched rows holding the (first) word
    Samples indexed, scan;
    long long rows = 0; // found, the same on both sides
    double goal = 0;    // ratio indexed / scan
};

// names: only the figures whose name holds one of these (empty: all).
std::vector<ShortTextFigure> runShortTextFigures(const QString &databasePath, const SearchValues &values,
                                                 int indexedRuns, int scanRuns, const QStringList &names = {});

// The same search, found on about 100 documents, on a smaller and a larger
// database: its time on the larger over its time on the smaller.
struct GrowthFigure
{
    QString name;
    Samples small, large;
    long long smallRows = 0, largeRows = 0;
};
GrowthFigure runGrowthFigure(const QString &smallDatabase, const QString &largeDatabase, const SearchValues &values,
                             int runs);

// Storing a document with three keywords, and a note, on a database that
// keeps the pair index against one without its triggers.
struct StoringFigure
{
    QString name;
    Samples withIndex, withoutIndex;
};
std::vector<StoringFigure> runStoringFigures(const QString &withIndex, const QString &withoutIndex,
                                             const QString &workFolder, int runs);

// Moves the short texts' change log that generating left into the packed
// index as the program's background does, in rounds of a few documents'
// rows (the state daily use leaves); the line for the report.
QString moveShortTextLog(const QString &databasePath, int documents);
