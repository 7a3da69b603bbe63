/*
 * Holds the SQL for storing documents, their keywords and their text, and reads files from disk
 * for it. Storing goes from readWholeFile through insertDocument, and latestDocumentNumber then
 * finds the number of the new row. The two prepare functions only set up data sets, which the
 * caller opens. Failures to read a file are thrown as FileError before anything is inserted.
 */
#include "registration/RegistrationQueries.h"

#include "connection/ClientDataSet.h"
#include "connection/Statement.h"
#include "desktop/AppError.h"
#include "store/Sanitizing.h"

#include <QFile>

#if defined(Q_OS_LINUX)
#include <sys/mman.h>
#endif

namespace RegistrationQueries {

// "/in/a.pdf" gives "a.pdf". Without a slash lastIndexOf is -1, so the whole string is kept; a
// path ending in a slash gives an empty name.
QString fileOwnName(const QString &path)
{
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

namespace {

// The read is the first touch of a whole file's buffer. On Linux, huge pages
// there spare one page fault per 4 KB, which on some machines costs more
// than reading and storing the file.
void adviseHugePages(QByteArray &buffer)
{
#if defined(Q_OS_LINUX) && defined(MADV_HUGEPAGE)
    constexpr quintptr huge = 2 * 1024 * 1024;
    const quintptr start = reinterpret_cast<quintptr>(buffer.data());
    // Rounds the start up and the end down to 2 MiB, so no memory outside the buffer is advised. A
    // buffer from 3 to 11 MiB is advised from 4 to 10. One too small to hold a whole huge page
    // leaves end at or below begin and is passed over.
    const quintptr begin = (start + huge - 1) & ~(huge - 1);
    const quintptr end = (start + quintptr(buffer.size())) & ~(huge - 1);
    if (end > begin)
        ::madvise(reinterpret_cast<void *>(begin), end - begin, MADV_HUGEPAGE);
#else
    Q_UNUSED(buffer);
#endif
}

} // namespace

QByteArray readWholeFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw FileError(QStringLiteral("%1: %2").arg(path, file.errorString()));
    QByteArray data;
    // A pipe or the like has no size to reserve beforehand.
    if (file.isSequential()) {
        data = file.readAll();
    } else {
        data.resize(file.size());
        // Has to come between resize and read: the advice is meant for pages not yet touched.
        adviseHugePages(data);
        const qint64 got = file.read(data.data(), data.size());
        // Cuts off what was not filled when the file shrank or the read failed. A failure is then
        // thrown by the check below.
        data.truncate(got < 0 ? 0 : got);
        if (got >= 0 && !file.atEnd())
            data += file.readAll(); // grew while being read
    }
    // readAll stops quietly on a read error; a short read must not be stored.
    if (file.error() != QFileDevice::NoError || (!file.isSequential() && data.size() != file.size()))
        throw FileError(QStringLiteral("%1: %2").arg(path, file.errorString()));
    return data;
}

// The insert names no ID, so the number is given on the database's side and has to be read back.
// The one date fills both REGISTERED_DATE and TS.
void insertDocument(Connection &connection, const NewDocument &document)
{
    Statement query(connection);
    query.close();
    query.clearSql();
    query.addLine(QStringLiteral("INSERT INTO DOCUMENTS "));
    query.addLine(QStringLiteral("(REGISTERED_DATE,ADDRESS_OF_FILE,"));
    query.addLine(QStringLiteral("FILE_NAME,USER_NAME,"));
    query.addLine(QStringLiteral("DATA_FILE,DATA_CODE,TS)"));
    query.addLine(QStringLiteral("VALUES"));
    query.addLine(QStringLiteral("(:REGISTERED_DATE,:ADDRESS_OF_FILE,"));
    query.addLine(QStringLiteral(":FILE_NAME,:USER_NAME,"));
    query.addLine(QStringLiteral(":DATA_FILE,:DATA_CODE,:TS)"));
    query.setParam(QStringLiteral("REGISTERED_DATE"), document.date);
    query.setParam(QStringLiteral("ADDRESS_OF_FILE"), document.path);
    query.setParam(QStringLiteral("FILE_NAME"), document.fileName);
    query.setParam(QStringLiteral("USER_NAME"), document.userName);
    query.setParam(QStringLiteral("DATA_FILE"), document.data);
    query.setParam(QStringLiteral("DATA_CODE"), QStringLiteral("code"));
    query.setParam(QStringLiteral("TS"), document.date);
    query.execute();
}

// Takes the user's highest ID: with 41 and 57 his and 60 another's, the answer is 57. To get the
// document just stored, call it right after the insert, before the same user stores another.
int latestDocumentNumber(Connection &connection, const QString &userName)
{
    Statement query(connection);
    query.clearSql();
    query.addLine(QStringLiteral("select Max(ID) As MI from documents where user_name=:user_name"));
    query.setParam(QStringLiteral("USER_NAME"), userName);
    query.open();
    const QVariant number = query.value(QStringLiteral("MI"));
    // Max over no rows still returns one row, holding null, so an unknown user shows up here and
    // not as an empty result.
    if (number.isNull())
        throw DatabaseError(QStringLiteral("ユーザー '%1' の文書が見つかりません").arg(userName));
    return number.toInt();
}

void storeFile(Connection &connection, const QString &path, const QString &userName)
{
    NewDocument document;
    document.path = path;
    // The name goes through ChangeCharacters, while the path is stored unchanged.
    document.fileName = ChangeCharacters(fileOwnName(path));
    document.userName = userName;
    document.date = QDate::currentDate();
    document.data = readWholeFile(path);
    insertDocument(connection, document);
}

int intakeFile(Connection &connection, const QString &path, const QString &userName)
{
    storeFile(connection, path, userName);
    return latestDocumentNumber(connection, userName);
}

void prepareDocumentRow(ClientDataSet &rowView, int documentId)
{
    // Closed first, so the set can be used again for another document. The file's data is left out
    // of the select; fetchStoredFile reads that.
    rowView.close();
    rowView.setCommandText(QStringLiteral("SELECT ID,FILE_NAME,USER_NAME,INOUT,SECRET,TEXT_FILE ")
                           + QStringLiteral("FROM DOCUMENTS ") + QStringLiteral("WHERE DOCUMENTS.ID=:ID "));
    rowView.setParam(QStringLiteral("ID"), documentId);
}

void prepareKeywordList(ClientDataSet &keywordList, ClientDataSet &rowView)
{
    // The select names no document: the master link on ID ties the list to the row in rowView.
    keywordList.setCommandText(QStringLiteral("select ID, KEY_WORD,KEYWORD_NO,TS from KEY_WORDS"));
    keywordList.setMaster(&rowView, QStringLiteral("ID"), QStringLiteral("ID"));
    keywordList.setIndexFieldName(QStringLiteral("ID"));
}

void insertKeyword(Connection &connection, int documentId, const QString &keyword,
                   const QString &userName, const QDate &date)
{
    Statement query(connection);
    query.close();
    query.clearSql();
    query.addLine(QStringLiteral("INSERT INTO KEY_WORDS(ID,KEY_WORD,USER_NAME,TS) "));
    query.addLine(QStringLiteral("VALUES(:ID,:KEY_WORD,:USER_NAME,:TS)"));
    query.setParam(QStringLiteral("ID"), documentId);
    query.setParam(QStringLiteral("KEY_WORD"), keyword);
    query.setParam(QStringLiteral("USER_NAME"), userName);
    query.setParam(QStringLiteral("TS"), date);
    query.execute();
}

// Keywords are removed by their own number, not by document and word, so the same word on another
// document stays.
void deleteKeyword(Connection &connection, int keywordNo)
{
    Statement query(connection);
    query.close();
    query.clearSql();
    query.addLine(QStringLiteral("DELETE FROM KEY_WORDS "));
    query.addLine(QStringLiteral("WHERE KEYWORD_NO=:KEYWORD_NO"));
    query.setParam(QStringLiteral("KEYWORD_NO"), keywordNo);
    query.execute();
}

QString storedText(Connection &connection, int documentId)
{
    Statement query(connection);
    query.close();
    query.clearSql();
    query.addLine(QStringLiteral("SELECT TEXT_FILE FROM DOCUMENTS"));
    query.addLine(QStringLiteral(" WHERE ID=:ID"));
    query.setParam(QStringLiteral("ID"), documentId);
    query.open();
    // A missing document and one without text both give an empty string.
    if (query.eof())
        return QString();
    return query.value(QStringLiteral("TEXT_FILE")).toString();
}

// Replaces whatever text the document had.
int storeText(Connection &connection, int documentId, const QString &text)
{
    Statement query(connection);
    query.close();
    query.clearSql();
    query.addLine(QStringLiteral("UPDATE DOCUMENTS SET TEXT_FILE=:TEXT_FILE WHERE ID=:ID"));
    query.setParam(QStringLiteral("TEXT_FILE"), text);
    query.setParam(QStringLiteral("ID"), documentId);
    return query.execute();
}

StoredFile fetchStoredFile(Connection &connection, int documentId)
{
    Statement query(connection);
    query.close();
    query.clearSql();
    query.addLine(QStringLiteral("SELECT DATA_FILE,FILE_NAME FROM DOCUMENTS "));
    query.addLine(QStringLiteral("WHERE ID=:ID"));
    query.setParam(QStringLiteral("ID"), documentId);
    query.open();
    StoredFile file;
    if (query.eof())
        return file;
    // Tells a document whose file is empty from one that does not exist; both have empty data.
    file.found = true;
    file.data = query.value(QStringLiteral("DATA_FILE")).toByteArray();
    file.fileName = query.value(QStringLiteral("FILE_NAME")).toString();
    return file;
}

} // namespace RegistrationQueries
