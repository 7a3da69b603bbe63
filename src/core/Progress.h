#pragma once

#include <QtGlobal>

#include <functional>

// Long work on a file tells how many bytes it has done; the answer false
// means the user cancelled, and the work stops without changing anything.
using ProgressReport = std::function<bool(qint64 done)>;

// Files of at least this size show a progress dialog with a cancel button;
// shorter work keeps the busy cursor.
constexpr qint64 kProgressThreshold = 20 * 1024 * 1024;

// Thrown inside long work when the user cancelled, caught where it began.
struct WorkCancelled
{
};
