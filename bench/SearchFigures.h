#pragma once

#include "DataGenerator.h"
#include "Samples.h"

#include <QString>
#include <QStringList>

#include <vector>

// The document searches and the note search: the result dataset of the
// window filled through the queries units, against the same statement's rows
// fetched into memory through the client API (the goal's baseline) and
// against isql-fb (information). The keyword searches also run their join
// form on the program's path, so the change of statement shows.
struct SearchFigure
{
    QString name;
    bool keyword = false;
    bool orSearch = false;
    Samples program, clientApi, isql, joins;
    long long rows = 0;
};

// Embedded Firebird lets one process at a time open the database: the
// program's side and the client API side let go of it before an isql
// session starts. Each side warms its cache up with one run before the
// timed ones. joinRounds limits the rounds that time the join form (one run
// each): it takes seconds where the others take milliseconds. names, when
// given, keeps the searches whose name holds one of them ("number", "Or").
std::vector<SearchFigure> runSearchFigures(const QString &databasePath, const SearchValues &values,
                                           int rounds, int runsPerRound, int joinRounds,
                                           const QStringList &names = {});
