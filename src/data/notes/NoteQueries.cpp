#include "data/notes/NoteQueries.h"

#include "connection/ClientDataSet.h"
#include "connection/Connection.h"
#include "connection/Statement.h"
#include "core/AppError.h"
#include "data/search/TextIndex.h"

#include <QDate>

namespace NoteQueries {

void insertNote(Connection &connection, const QString &title, const QString &memo, const QString &userName)
{
    Statement SQLQuery1(connection);
    SQLQuery1.addLine(QStringLiteral("INSERT INTO MEMO(TITLE,MEMO,USER_NAME,TS) "));
    SQLQuery1.addLine(QStringLiteral("VALUES(:TITLE,:MEMO,:USER_NAME,:TS)"));
    SQLQuery1.setParam(QStringLiteral("TITLE"), QString(title + kEndMark));
    SQLQuery1.setParam(QStringLiteral("MEMO"), QString(memo + kEndMark));
    SQLQuery1.setParam(QStringLiteral("USER_NAME"), userName);
    // TS is a DATE column: a date text would be misread by the driver.
    SQLQuery1.setParam(QStringLiteral("TS"), QDate::currentDate());
    SQLQuery1.execute();
}

void updateNote(Connection &connection, const QString &title, const QString &memo, int inputno)
{
    Statement UpdateQuery(connection);
    UpdateQuery.addLine(QStringLiteral("update memo "));
    UpdateQuery.addLine(QStringLiteral("set title=:title,memo=:Memo "));
    UpdateQuery.addLine(QStringLiteral("where inputno=:inputno"));
    UpdateQuery.setParam(QStringLiteral("title"), QString(title + kEndMark));
    UpdateQuery.setParam(QStringLiteral("memo"), QString(memo + kEndMark));
    UpdateQuery.setParam(QStringLiteral("inputno"), inputno);
    UpdateQuery.execute();
}

QStringList titleSearchWords(const QString &title1, const QString &title2, const QString &title3)
{
    // Fields are taken as they stand: a field of blanks is a word.
    if (title1.isEmpty())
        return {};
    if (title2.isEmpty())
        return title3.isEmpty() ? QStringList{title1} : QStringList{};
    if (title3.isEmpty())
        return {title1, title2};
    return {title1, title2, title3};
}

QString titleSearchCommand(int wordCount)
{
    switch (wordCount) {
    case 1:
        return QStringLiteral("select inputno,title,memo from memo where title like :title order by inputno desc ");
    case 2:
        return QStringLiteral("select inputno,title,memo from memo ")
               + QStringLiteral("where (title like :title) And ( title like :title2) order by inputno desc");
    case 3:
        return QStringLiteral("select inputno,title,memo from memo ")
               + QStringLiteral("where (title like :title) And (title like :title2) And (title like :title3) ")
               + QStringLiteral("order by inputno desc");
    default:
        throw AppError(QStringLiteral("検索語の数が正しくありません: %1").arg(wordCount));
    }
}

void searchByTitle(ClientDataSet &dataSet, const QStringList &words)
{
    static const QString names[] = {QStringLiteral("title"), QStringLiteral("title2"), QStringLiteral("title3")};
    QString command = titleSearchCommand(int(words.size()));
    QStringList patterns;
    for (int i = 0; i < words.size(); ++i)
        patterns.append(QLatin1Char('%') + words.at(i) + QLatin1Char('%'));
    // Through the text index, the notes whose title holds the rarest pair
    // of the words are the candidates; the same LIKEs decide.
    std::optional<TextIndex::Gram> lead;
    if (TextIndex::isKept(dataSet.connection())) {
        for (const QString &pattern : patterns) {
            const auto gram = TextIndex::rarestGram(dataSet.connection(), TextIndex::Source::NoteTitles, pattern,
                                                    patterns.size() > 1);
            if (gram && (!lead || gram->found.value_or(0) < lead->found.value_or(0)))
                lead = gram;
        }
    }
    if (lead) {
        static const QString plainStart = QStringLiteral("select inputno,title,memo from memo ");
        Q_ASSERT(command.startsWith(plainStart));
        command = QStringLiteral("select memo.inputno,memo.title,memo.memo from (select distinct ROW_ID from "
                                 "FUMIKURA_TEXT_GRAMS where SOURCE_TABLE = 3 and GRAM = :title_gram) AS CANDIDATES "
                                 "inner join memo on memo.inputno = CANDIDATES.ROW_ID ")
                  + command.mid(plainStart.size());
        dataSet.setParam(QStringLiteral("title_gram"), lead->gram);
    }
    dataSet.setCommandText(command);
    for (int i = 0; i < words.size(); ++i)
        dataSet.setParam(names[i], patterns.at(i));
    dataSet.open();
}

} // namespace NoteQueries
