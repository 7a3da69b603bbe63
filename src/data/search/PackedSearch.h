#pragma once

#include "data/search/SearchQueries.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <optional>

class Connection;

// The searches through the packed index of the short texts
// (ShortTextPostings): a word's candidates are read by their keys and meet
// the search's own LIKE there, so the rows are those of the scan. None
// (nullopt) when the database keeps no index of that form; the scan's
// statement when a word cannot use it.
namespace PackedSearch {

std::optional<SearchQueries::SearchStatement> keywordSearch(Connection &connection, const QStringList &words,
                                                            SearchQueries::KeywordMode mode);

std::optional<SearchQueries::SearchStatement> attributeSearch(Connection &connection, const QString &fileNamePart,
                                                              const QString &user, const QDate &start,
                                                              const QDate &end);

// The note search by one to three words (every one in the title), newest
// first; `scan` is the statement without the index, parameters :title,
// :title2, :title3 as there.
std::optional<SearchQueries::SearchStatement> noteSearch(Connection &connection, const QStringList &words,
                                                         const QString &scan);

} // namespace PackedSearch
