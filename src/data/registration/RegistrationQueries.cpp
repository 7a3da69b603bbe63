/*
 * Registers documents and keeps their keywords and text block, all on the caller's connection. The
 * storeFile that takes IntakeOptions does the real work: it streams the source into a blob,
 * inserts the row with its keywords and hash in one transaction, and commits only when nobody has
 * cancelled or declined. The other storeFile forms and intakeFile wrap it. The remaining functions
 * work on rows already there: two set up linked views, the others add or delete a keyword and read
 * or replace the text block.
 */
#include "data/registration/RegistrationQueries.h"

#include "content/ContentIndex.h"
#include "connection/BlobSegment.h"
#include "connection/BlobStatement.h"
#include "connection/ClientDataSet.h"
#include "connection/Statement.h"
#include "core/AppError.h"
#include "core/Sha256Stream.h"
#include "data/registration/HashQueries.h"
#include "data/search/ShortTextIndexing.h"
#include "store/IntakeSource.h"
#include "store/Sanitizing.h"

#include <optional>
#include <vector>

namespace RegistrationQueries {

// With no '/' lastIndexOf gives -1, so mid starts at 0 and the whole string comes back. For
// "/a/b.pdf" the last '/' is at 2 and mid(3) gives "b.pdf"; a path that ends in '/' gives an empty
// name.
QString fileOwnName(const QString &path)
{
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

int latestDocumentNumber(Connection &connection, const QString &userName)
{
    Statement query(connection);
    query.addLine(QStringLiteral("select Max(ID) As MI from documents where user_name=:user_name"));
    query.setParam(QStringLiteral("USER_NAME"), userName);
    query.open();
    // Max over no rows still returns one row, holding NULL. So the test for an unknown user is
    // isNull, not eof.
    const QVariant number = query.value(QStringLiteral("MI"));
    if (number.isNull())
        throw DatabaseError(QStringLiteral("ユーザー '%1' の文書が見つかりません").arg(userName));
    return number.toInt();
}

bool storeFile(Connection &connection, IntakeSource &source, const QString &userName,
               const ProgressReport &report)
{
    IntakeOptions options;
    options.report = report;
    // No storeDuplicate is set here, so Declined cannot come back: false means that report
    // answered cancel.
    return storeFile(connection, source, userName, options).outcome == IntakeOutcome::Stored;
}

IntakeResult storeFile(Connection &connection, IntakeSource &source, const QString &userName,
                       const IntakeOptions &options)
{
    const QString path = source.path();
    const bool hashes = HashQueries::available(connection);
    IntakeResult result;
    // The file goes into the blob piece by piece: a large file is never
    // held in memory whole. A read error or a cancel leaves the insert undone.
    BlobStatement insert(connection);
    // Hashed only where hashes are kept (a database not upgraded has none).
    std::optional<Sha256Stream> hash;
    if (hashes)
        hash.emplace();
    std::vector<char> piece(kBlobSegment);
    qint64 done = 0;
    for (;;) {
        // A read may give fewer bytes than the buffer holds, so only the first got bytes are
        // hashed and written. 0 is the end of the file.
        const qint64 got = source.read(piece.data(), qint64(piece.size()));
        if (got == 0)
            break;
        if (hash)
            hash->add(piece.data(), got);
        insert.write(piece.data(), got);
        done += got;
        // report gets the running total after each piece. On cancel the result goes back
        // untouched, its outcome still the default Cancelled and documentId 0.
        if (options.report && !options.report(done))
            return result;
    }
    // Taken once, so the row and its keywords carry the same date even when midnight passes during
    // the intake.
    const QDate today = QDate::currentDate();
    ParameterValues params;
    params.set(QStringLiteral("REGISTERED_DATE"), today);
    params.set(QStringLiteral("ADDRESS_OF_FILE"), path);
    // Only the own name goes through ChangeCharacters; ADDRESS_OF_FILE keeps the path as the
    // source gave it.
    params.set(QStringLiteral("FILE_NAME"), ChangeCharacters(fileOwnName(path)));
    params.set(QStringLiteral("USER_NAME"), userName);
    params.set(QStringLiteral("DATA_CODE"), QStringLiteral("code"));
    params.set(QStringLiteral("TS"), today);

    // The new row's number, as latestDocumentNumber finds it, read before
    // the commit, so hash and keywords go in with the row.
    ParameterValues user;
    user.set(QStringLiteral("USER_NAME"), userName);
    insert.setKeyQuery(QStringLiteral("select Max(ID) As MI from documents where user_name=:user_name"), user,
                       QStringLiteral("ID"));
    // Queued before run, when the document has no number yet. That is why values leaves :ID out:
    // it is the name given to setKeyQuery above.
    for (const QString &keyword : options.keywords) {
        ParameterValues values;
        values.set(QStringLiteral("KEY_WORD"), keyword);
        values.set(QStringLiteral("USER_NAME"), userName);
        values.set(QStringLiteral("TS"), today);
        insert.addFollowing(QStringLiteral("INSERT INTO KEY_WORDS(ID,KEY_WORD,USER_NAME,TS) ")
                                + QStringLiteral("VALUES(:ID,:KEY_WORD,:USER_NAME,:TS)"),
                            values);
    }
    // The row goes in before the hash is asked for: the hash thread finishes
    // meanwhile. A declined duplicate rolls it all back, unseen by others.
    insert.run(QStringLiteral("INSERT INTO DOCUMENTS ") + QStringLiteral("(REGISTERED_DATE,ADDRESS_OF_FILE,")
                   + QStringLiteral("FILE_NAME,USER_NAME,") + QStringLiteral("DATA_FILE,DATA_CODE,TS)")
                   + QStringLiteral("VALUES") + QStringLiteral("(:REGISTERED_DATE,:ADDRESS_OF_FILE,")
                   + QStringLiteral(":FILE_NAME,:USER_NAME,") + QStringLiteral(":DATA_FILE,:DATA_CODE,:TS)"),
               params, QStringLiteral("DATA_FILE"));
    const int documentId = insert.key().toInt();
    if (hash) {
        result.sha256 = hash->hexResult();
        // keepHash works on insert, not on the connection, so the hash belongs to the transaction
        // that is still open. A result of 0 means no other document has this hash.
        result.duplicateOf = HashQueries::keepHash(insert, documentId, result.sha256);
        // If document 12 has the same hash and storeDuplicate(12) answers false, the function
        // leaves without a commit, with duplicateOf 12 and documentId 0. If the answer is true, or
        // there is no storeDuplicate, the file is stored and duplicateOf still tells of 12.
        if (result.duplicateOf != 0 && options.storeDuplicate && !options.storeDuplicate(result.duplicateOf)) {
            result.outcome = IntakeOutcome::Declined;
            return result;
        }
    }
    insert.commit();
    // Only after the commit can other transactions see the new keyword rows, so the poke must not
    // move above it.
    ShortTextIndexing::poke(connection);
    result.outcome = IntakeOutcome::Stored;
    result.documentId = documentId;
    return result;
}

void storeFile(Connection &connection, const QString &path, const QString &userName)
{
    IntakeSource source(path);
    // Calls the form with a ProgressReport, left empty. Nothing can cancel then, so the dropped
    // bool is true whenever the call returns; failures come as exceptions.
    storeFile(connection, source, userName);
}

int intakeFile(Connection &connection, const QString &path, const QString &userName)
{
    storeFile(connection, path, userName);
    // A second query, run after the commit. It gives the right number only if nothing else is
    // registered under this user name in between.
    return latestDocumentNumber(connection, userName);
}

void prepareDocumentRow(ClientDataSet &rowView, int documentId)
{
    // Closed first, because the view may still be open on another document. The caller opens it
    // again; only the command and its parameter are set here.
    rowView.close();
    rowView.setCommandText(QStringLiteral("SELECT ID,FILE_NAME,USER_NAME,INOUT,SECRET,TEXT_FILE ")
                           + QStringLiteral("FROM DOCUMENTS ") + QStringLiteral("WHERE DOCUMENTS.ID=:ID "));
    rowView.setParam(QStringLiteral("ID"), documentId);
}

void prepareKeywordList(ClientDataSet &keywordList, ClientDataSet &rowView)
{
    // The select has no WHERE: the master link on ID narrows the list to the document that rowView
    // stands on.
    keywordList.setCommandText(QStringLiteral("select ID, KEY_WORD,KEYWORD_NO,TS from KEY_WORDS"));
    keywordList.setMaster(&rowView, QStringLiteral("ID"), QStringLiteral("ID"));
    keywordList.setIndexFieldName(QStringLiteral("ID"));
}

void insertKeyword(Connection &connection, int documentId, const QString &keyword,
                   const QString &userName, const QDate &date)
{
    // Fills the same columns as the keyword insert in storeFile, but as a statement of its own for
    // a document that already exists. KEYWORD_NO is left to the database.
    Statement query(connection);
    query.addLine(QStringLiteral("INSERT INTO KEY_WORDS(ID,KEY_WORD,USER_NAME,TS) "));
    query.addLine(QStringLiteral("VALUES(:ID,:KEY_WORD,:USER_NAME,:TS)"));
    query.setParam(QStringLiteral("ID"), documentId);
    query.setParam(QStringLiteral("KEY_WORD"), keyword);
    query.setParam(QStringLiteral("USER_NAME"), userName);
    query.setParam(QStringLiteral("TS"), date);
    query.execute();
    ShortTextIndexing::poke(connection);
}

void deleteKeyword(Connection &connection, int keywordNo)
{
    Statement query(connection);
    // Goes by the keyword's own number, not by the document's ID, so the other keywords of the
    // document stay.
    query.addLine(QStringLiteral("DELETE FROM KEY_WORDS "));
    query.addLine(QStringLiteral("WHERE KEYWORD_NO=:KEYWORD_NO"));
    query.setParam(QStringLiteral("KEYWORD_NO"), keywordNo);
    query.execute();
}

QString storedText(Connection &connection, int documentId)
{
    Statement query(connection);
    query.addLine(QStringLiteral("SELECT TEXT_FILE FROM DOCUMENTS"));
    query.addLine(QStringLiteral(" WHERE ID=:ID"));
    query.setParam(QStringLiteral("ID"), documentId);
    query.open();
    // A missing row has to be caught before value is read. A NULL needs no test of its own, as a
    // null QVariant turns into an empty string.
    if (query.eof())
        return QString();
    return query.value(QStringLiteral("TEXT_FILE")).toString();
}

int storeText(Connection &connection, int documentId, const QString &text)
{
    Statement query(connection);
    query.addLine(QStringLiteral("UPDATE DOCUMENTS SET TEXT_FILE=:TEXT_FILE WHERE ID=:ID"));
    query.setParam(QStringLiteral("TEXT_FILE"), text);
    query.setParam(QStringLiteral("ID"), documentId);
    // Kept in a variable because the reindexing has to follow the update, while the caller wants
    // the update's row count.
    const int changed = query.execute();
    // The text block is found by content search too.
    ContentIndex::reindex(connection, documentId);
    return changed;
}

} // namespace RegistrationQueries
