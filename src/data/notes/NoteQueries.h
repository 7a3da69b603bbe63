#pragma once

#include "data/search/PairIndex.h"

#include <QString>
#include <QStringList>

class ClientDataSet;
class Connection;

// The statements of the note windows. Every stored title and text gets one
// ideographic space at its end, at registration and again at each save.
namespace NoteQueries {

inline const QString kEndMark = QStringLiteral("\u3000");

// A new MEMO row by the given user, dated today; the database numbers it.
void insertNote(Connection &connection, const QString &title, const QString &memo, const QString &userName);

// Overwrites the title and text of the note inputno.
void updateNote(Connection &connection, const QString &title, const QString &memo, int inputno);

// The words a title search uses, from the three word fields as they stand:
// none when the filled fields are not a run from the first one.
QStringList titleSearchWords(const QString &title1, const QString &title2, const QString &title3);

// The command text of the search for 1, 2 or 3 words.
QString titleSearchCommand(int wordCount);
// The same rows, read through the pair index for the lookup (its
// parameters named after PAIR); the command above when it is unusable.
QString titleSearchCommand(int wordCount, const PairIndex::Lookup &lookup);

// Sets the command text and the parameters title, title2, title3 on the
// dataset (each word with "%" on both sides) and opens it: the notes whose
// title contains every word, newest first. words holds 1 to 3 words. The
// titles are read through the pair index when the database has it.
void searchByTitle(ClientDataSet &dataSet, const QStringList &words);

} // namespace NoteQueries
