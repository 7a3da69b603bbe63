#pragma once

#include <QString>
#include <QStringList>

class Connection;

namespace Admin {
namespace ShortTextPairs {

// How a database's pair index stands against the packed form of
// schema.sql. The earlier forms kept a row for each gram and key in
// KEY_WORD_PAIRS, FILE_NAME_PAIRS and MEMO_TITLE_PAIRS, written by
// triggers: with the next character (TRIPLES) or without it (PAIRS).
struct Form
{
    QStringList missing;         // CREATE statements of the objects it lacks
    QStringList olderTables;     // the earlier forms' pair tables
    QStringList olderTriggers;   // their triggers
    bool olderProcedure = false; // TEXT_PAIRS returns pairs only
    bool triples = false;        // the pair tables keep the next character
    QString record;              // SHORT_TEXT_INDEX, empty without one

    // An earlier form in use: its triggers, or its tables with no record
    // of the packed form.
    bool older() const;
    bool complete() const;
};
Form readForm(Connection &connection);

// The statements that bring the index to the packed form, in three
// transactions: the tables, the index and a missing TEXT_PAIRS; then, all
// at once so that every row written meanwhile reaches one index or the
// other, the earlier triggers dropped, TEXT_PAIRS replaced (the engine
// refuses new outputs while triggers use it) and the triggers made;
// later, the earlier tables dropped.
struct Steps
{
    QStringList tables;
    QStringList triggers;
    QStringList dropTables;
};
Steps steps(const Form &form);

} // namespace ShortTextPairs
} // namespace Admin
