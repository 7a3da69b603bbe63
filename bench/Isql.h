#pragma once

#include "Samples.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>

#include <string>
#include <vector>

// The isql baseline: one isql-fb session attaches to the database, runs each
// statement once to warm up and then `runs` times, with its statistics on.
// isql's own "Elapsed time" of a statement covers executing it, fetching
// every row (text blobs included) and writing the rows out; the rows are
// read from the pipe and thrown away.
struct IsqlStatement
{
    QString sql;   // with the values written in as literals
};

struct IsqlTimings
{
    Samples elapsed;                  // per timed run
    std::vector<long long> rowCounts; // "Records affected" of every run, warm-up included
};

QString isqlProgram();

// The statement text with every :NAME replaced by its value as a literal
// (text quoted, dates as DATE 'yyyy-mm-dd', numbers as digits).
QString withLiterals(const QString &sql, const QList<QPair<QString, QVariant>> &params);

std::vector<IsqlTimings> runIsql(const QString &databasePath, const std::vector<IsqlStatement> &statements,
                                 int runs);
