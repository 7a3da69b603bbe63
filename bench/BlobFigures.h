#pragma once

#include "Samples.h"

#include <QString>

#include <vector>

// Intake and restore of whole files: the program's path (the registration
// and search queries units on a Connection, as the windows run them)
// against the client's object interface writing and reading the blob in
// 64 KB segments.
struct BlobFigure
{
    qint64 bytes = 0;
    Samples intakeProgram, intakeBaseline;
    Samples restoreProgram, restoreBaseline;
};

// Without intake runs, one file of each size is taken in (not timed) for
// the restore runs.
std::vector<BlobFigure> runBlobFigures(const QString &databasePath, const QString &workFolder,
                                       const std::vector<qint64> &sizes, int runs, bool intake, bool restore);

// Resident-set growth while one file of `bytes` is taken in, measured in a
// child process of its own (this program started with --memory-probe).
struct MemoryFigure
{
    qint64 bytes = 0;
    std::vector<qint64> programGrowth;
    std::vector<qint64> baselineGrowth;
};

MemoryFigure runMemoryFigure(const QString &benchProgram, const QString &databasePath,
                             const QString &workFolder, qint64 bytes, int runs);

// The child's side of runMemoryFigure: prints "growth <bytes>".
int memoryProbeMain(const QString &side, const QString &databasePath, const QString &file);

// A file of random bytes.
void writeRandomFile(const QString &path, qint64 bytes);
