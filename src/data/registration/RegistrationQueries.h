#pragma once

#include <QDate>
#include <QString>

#include "core/Progress.h"

class ClientDataSet;
class Connection;
class IntakeSource;

// The statements of document registration, on the connection they are given.
// No widgets: intake and file fetch are usable from tools and benchmarks.
// Errors throw (DatabaseError, FileError); nothing here talks to the user.
namespace RegistrationQueries {

// The file's own name on this platform: what follows the last '/'.
QString fileOwnName(const QString &path);

// The highest document number registered under the user name: the row a
// user just inserted, since a user is logged on at one place only.
int latestDocumentNumber(Connection &connection, const QString &userName);

// Stores the file's bytes with the sanitized own name, today's date and the
// user name. Nothing is stored when the file cannot be read to its end, is
// no regular file (see IntakeSource) or when report answers cancel; the
// last gives false.
bool storeFile(Connection &connection, IntakeSource &source, const QString &userName,
               const ProgressReport &report = {});
void storeFile(Connection &connection, const QString &path, const QString &userName);

// storeFile, then the number look-up: the whole intake without a window.
int intakeFile(Connection &connection, const QString &path, const QString &userName);

// The document row view and its keyword list (detail on ID).
void prepareDocumentRow(ClientDataSet &rowView, int documentId);
void prepareKeywordList(ClientDataSet &keywordList, ClientDataSet &rowView);

void insertKeyword(Connection &connection, int documentId, const QString &keyword,
                   const QString &userName, const QDate &date);
void deleteKeyword(Connection &connection, int keywordNo);

// The stored text block; empty when it is NULL or no row has the number.
QString storedText(Connection &connection, int documentId);
// Returns the number of rows changed (0 when no row has the number).
int storeText(Connection &connection, int documentId, const QString &text);

} // namespace RegistrationQueries
