#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

class Connection;

// The substring index the database keeps of the short texts searched with
// LIKE (FUMIKURA_TEXT_GRAMS, schema.sql): pairs of adjacent characters,
// kept by triggers. A search asks it for the rarest pair of its word's
// literal runs, takes that pair's rows as candidates and applies its own
// LIKE to them, so the rows are the LIKE's by construction.
namespace TextIndex {

enum class Source { KeyWords = 1, FileNames = 2, NoteTitles = 3 };

// Whether the database keeps the index: its triggers are active and it
// was filled (TEXT_INDEX = GRAMS). A database without it is scanned.
bool isKept(Connection &connection);

struct Gram
{
    QByteArray gram;
    std::optional<int> found; // its rows, when counted
};

// The rarest pair of the pattern's literal runs (the parts between "%" and
// "_", in the database's own characters); none when no run holds a pair,
// and then only a scan finds the rows. A single pair is counted only when
// counted is set.
std::optional<Gram> rarestGram(Connection &connection, Source source, const QString &pattern, bool counted);

// Rows of the source in the index for the pair, counted up to limit.
int gramRows(Connection &connection, Source source, const QByteArray &gram, int limit);

} // namespace TextIndex
