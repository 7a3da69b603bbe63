#pragma once

#include "Samples.h"

#include <QString>
#include <QStringList>

#include <vector>

// The searches through the text index against the same statements as
// scans, on the program's path both (a dataset as the windows set it up),
// with partial words as users type them: 2 to 4 characters found in about
// 0.1 %, 1 % and 10 % of the rows, Japanese and Latin, picked from the
// generated rows. Then intake (a file and three keywords) and note storing
// with the index's triggers active against the same with them inactive.
struct TextIndexFigure
{
    QString name;
    QString baseline;
    Samples program, base;
    long long rows = 0;
    double goal = -1;
};

struct TextIndexRun
{
    std::vector<TextIndexFigure> figures;
    QStringList notes; // the words picked, with their shares
};

TextIndexRun runTextIndexFigures(const QString &databasePath, const QString &workFolder, int runs);
