#pragma once

#include <QDate>
#include <QString>
#include <QStringList>

#include <functional>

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

// Intake with what comes with it. The file's SHA-256 is computed as its
// bytes go to the database (no second read) and stored with the document.
struct IntakeOptions
{
    ProgressReport report;
    // Asked, with the number of the stored document, when a document with
    // the same hash exists; true stores the file anyway. Without it the
    // file is stored without asking.
    std::function<bool(int existingId)> storeDuplicate;
    // Stored with the document, in the same transaction.
    QStringList keywords;
};
enum class IntakeOutcome { Stored, Cancelled, Declined };
struct IntakeResult
{
    IntakeOutcome outcome = IntakeOutcome::Cancelled;
    int documentId = 0;  // the new document when stored
    int duplicateOf = 0; // the stored document with the same hash, if any
    QByteArray sha256;   // hex
};
IntakeResult storeFile(Connection &connection, IntakeSource &source, const QString &userName,
                       const IntakeOptions &options);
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
