#pragma once

#include "Samples.h"

#include <QString>

#include <vector>

// Intake on the program's path into a database that keeps each file's
// SHA-256 (hashed while the file is read) against the same intake into a
// database without the table of hashes (nothing hashed): runs alternate,
// both sides take in the same file, a different one each run.
struct HashFigure
{
    qint64 bytes = 0;
    Samples withHash, withoutHash;
};

std::vector<HashFigure> runHashFigures(const QString &withHashDatabase, const QString &withoutHashDatabase,
                                       const QString &workFolder, const std::vector<qint64> &sizes, int runs);
