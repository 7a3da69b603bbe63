#pragma once

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariant>

class ClientDataSet;
class Connection;

// The statements of the document search window and of what is done with a
// found document. Builders take the field texts as typed and return the
// statement lines with their parameters; nothing typed ever becomes part of
// a statement text.
namespace SearchQueries {

struct SearchStatement
{
    QStringList lines;                        // appended with nothing between
    QList<QPair<QString, QVariant>> params;   // in the order they are defined
    QString text() const { return lines.join(QString()); }
};

enum class KeywordMode { Or, And };

// Which keyword fields are filled decides whether the search may run. A
// field is empty only when it holds no character at all.
enum class KeywordCheck { Accepted, MissingFirst, MissingSecond };
KeywordCheck checkKeywords(const QString &keyword1, const QString &keyword2, const QString &keyword3);

// The statement for accepted keywords (see checkKeywords); each keyword
// parameter is the text with "%" before and after it. A document is found
// once when one of its keywords contains keyword 1 and (And) some keyword
// contains each further word, or (Or) one contains any of them; "%" and "_"
// keep their LIKE meaning. The keywords are read through the pair index
// (PairIndex) when the database has it and the words allow: the same rows
// and columns as keywordSearchAsScan, with PAIR parameters added.
SearchStatement keywordSearch(Connection &connection, const QString &keyword1, const QString &keyword2,
                              const QString &keyword3, KeywordMode mode);

// The same search reading every keyword: what keywordSearch falls back to.
SearchStatement keywordSearchAsScan(const QString &keyword1, const QString &keyword2, const QString &keyword3,
                                    KeywordMode mode);

// The same search in the form first written for it (KEY_WORDS joined once
// per word): the same rows, columns and parameters, far slower. Kept as the
// reference for the tests and the bench; the window never runs it.
SearchStatement keywordSearchAsJoins(const QString &keyword1, const QString &keyword2,
                                     const QString &keyword3, KeywordMode mode);

// File name part (contains) and user (exactly equal) within a period, both
// ends included. An empty text leaves its condition out.
SearchStatement attributeSearchAsScan(const QString &fileNamePart, const QString &user, const QDate &start,
                                      const QDate &end);

// The same rows, a file name part taken from the pair index when it can.
SearchStatement attributeSearch(Connection &connection, const QString &fileNamePart, const QString &user,
                                const QDate &start, const QDate &end);

// Documents first..last, both ends included.
SearchStatement numberSearch(int firstId, int lastId);

// The number fields as a search reads them: an empty last number takes the
// first number's text; both are converted (ConversionError past 32 bits);
// a reversed range is put in order.
struct NumberRange
{
    QString firstText;
    QString lastText;
    int first = 0;
    int last = 0;
};
NumberRange numberRange(const QString &firstText, const QString &lastText);

// Closes the dataset, gives it the statement and its parameters, opens it.
void openSearch(ClientDataSet &result, const SearchStatement &statement);

// The keyword list: detail of the result on ID.
QString keywordListText();

// The name the save dialog proposes for a stored file: its own name only,
// so a stored name never chooses a folder; empty for "." and "..".
QString proposedFileName(const QString &storedFileName);

} // namespace SearchQueries
