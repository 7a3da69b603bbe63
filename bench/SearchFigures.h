#pragma once

#include "DataGenerator.h"
#include "Samples.h"

#include <QString>

#include <vector>

// The three document searches and the note search: the result dataset of
// the window filled through the queries units, against isql-fb running the
// same statement with the same values.
struct SearchFigure
{
    QString name;
    Samples program, baseline;
    long long rows = 0;
};

// Embedded Firebird lets one process at a time open the database: the
// program's side lets go of it before an isql session starts. Each side
// warms its cache up with one run before the timed ones.
std::vector<SearchFigure> runSearchFigures(const QString &databasePath, const SearchValues &values,
                                           int rounds, int runsPerRound);
