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

// Embedded Firebird lets one process at a time open the database, so each
// round first runs the program's side (then lets go of the database), then
// one isql session.
std::vector<SearchFigure> runSearchFigures(const QString &databasePath, const SearchValues &values,
                                           int rounds, int runsPerRound);
