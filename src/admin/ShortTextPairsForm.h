#pragma once

#include <QString>
#include <QStringList>

class Connection;

namespace Admin {
namespace ShortTextPairs {

// How a database's pair index stands against the form of schema.sql,
// where each pair is kept with the character that follows it. The
// earlier form kept pairs only (SHORT_TEXT_INDEX = PAIRS).
struct Form
{
    QStringList missing;           // CREATE statements of the objects it lacks
    QStringList earlierTables;     // pair tables without NEXT_CHAR
    QStringList earlierTriggers;   // triggers that write pairs only
    bool earlierProcedure = false; // TEXT_PAIRS returns pairs only
    QString record;                // SHORT_TEXT_INDEX, empty without one

    bool earlier() const { return !earlierTables.isEmpty() || !earlierTriggers.isEmpty() || earlierProcedure; }
};
Form readForm(Connection &connection);

// The statements that bring the index to the form of schema.sql, in two
// transactions: the tables, their new column, the indexes and a missing
// TEXT_PAIRS, committed first; then, all at once so that no row is
// written without its pairs, the earlier triggers dropped, TEXT_PAIRS
// replaced (the engine refuses new outputs while triggers use it) and the
// triggers made.
struct Steps
{
    QStringList tables;
    QStringList triggers;
};
Steps steps(const Form &form);

} // namespace ShortTextPairs
} // namespace Admin
