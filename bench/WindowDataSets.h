#pragma once

#include "connection/ClientDataSet.h"
#include "data/search/SearchQueries.h"

#include <QString>
#include <QStringList>

#include <functional>

// The datasets as the windows set them up: a connection of their own with
// the dataset connection parameters; the document result indexed on ID with
// the keyword list as its detail.
struct WindowDataSets
{
    explicit WindowDataSets(const QString &databasePath);

    // As the window's keyword and attribute searches: the list reopened,
    // then the result opened with the statement built on its connection
    // (what the window's click builds, timed with it), the list read once
    // at the end.
    void runDocuments(const std::function<SearchQueries::SearchStatement(Connection &)> &statement);
    // As the note search window: the notes of every word.
    void runNotes(const QStringList &words);
    // The note search as first written: the titles scanned.
    void runNotesAsScan(const QStringList &words);

    ClientDataSet result, keywords, notes;
};
