/*
 * Runs searches through datasets set up as in the windows, so a timing covers the dataset work
 * along with the statement. The constructor gives the three datasets the same connection
 * parameters and makes the keywords a detail of the result by ID. A run can be repeated, because
 * the datasets it uses are closed before they are opened again.
 */
#include "WindowDataSets.h"

#include "connection/ConnectionParams.h"
#include "data/notes/NoteQueries.h"

WindowDataSets::WindowDataSets(const QString &databasePath)
{
    for (ClientDataSet *dataSet : {&result, &keywords, &notes}) {
        ConnectionParams &params = dataSet->connectionParams();
        params.setValue(QStringLiteral("Database"), databasePath);
        params.setValue(QStringLiteral("drivername"), QStringLiteral("Firebird"));
        params.setValue(QStringLiteral("User_Name"), QStringLiteral("SYSDBA"));
        params.setValue(QStringLiteral("Password"), QString());
    }
    result.setIndexFieldName(QStringLiteral("ID"));
    keywords.setCommandText(SearchQueries::keywordListText());
    keywords.setMaster(&result, QStringLiteral("ID"), QStringLiteral("ID"));
}

void WindowDataSets::runDocuments(const std::function<SearchQueries::SearchStatement(Connection &)> &statement)
{
    ClientDataSet::DetailReads keywordList(result);
    keywords.close();
    keywords.open();
    SearchQueries::openSearch(result, statement(result.connection()));
    keywordList.finish();
}

void WindowDataSets::runNotes(const QStringList &words)
{
    notes.close();
    NoteQueries::searchByTitle(notes, words);
}

void WindowDataSets::runNotesAsScan(const QStringList &words)
{
    // One name for each title parameter, so words may hold at most three entries.
    static const QString names[] = {QStringLiteral("title"), QStringLiteral("title2"), QStringLiteral("title3")};
    notes.close();
    notes.setCommandText(NoteQueries::titleSearchCommand(int(words.size())));
    // The words "a" and "b" bind title to %a% and title2 to %b%, matching the command built for
    // two words.
    for (int i = 0; i < words.size(); ++i)
        notes.setParam(names[i], QString(QLatin1Char('%') + words.at(i) + QLatin1Char('%')));
    notes.open();
}
