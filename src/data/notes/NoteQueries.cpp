/*
 * Writes notes and builds the title search. A search takes one of three routes: a packed statement
 * when one is offered, else a read driven by the pair index, else the plain LIKE command. The last
 * two share their text, as the index form is cut out of the plain command, so the wording of that
 * command matters to both. The parameter names in the commands must match those bound in
 * searchByTitle().
 */
#include "data/notes/NoteQueries.h"

#include "connection/ClientDataSet.h"
#include "connection/Connection.h"
#include "connection/Statement.h"
#include "core/AppError.h"
#include "data/search/PackedSearch.h"
#include "data/search/PairIndex.h"
#include "data/search/ShortTextIndexing.h"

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
    ShortTextIndexing::poke(connection);
}

// The end mark is added without looking for one already there, so callers pass the text without it
// or the note grows by one mark at each save.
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
    ShortTextIndexing::poke(connection);
}

// With "a", "b" and an empty third field the result is a, b. With "a", an empty second field and
// "c" it is empty, as it is whenever the first field is empty.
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
    // An empty word list ends here too, so a caller must deal with an empty result of
    // titleSearchWords() before searching.
    default:
        throw AppError(QStringLiteral("検索語の数が正しくありません: %1").arg(wordCount));
    }
}

// Keeps the select list, the conditions and the order of the plain command and replaces only the
// source of the rows. The LIKE conditions stay because the index narrows the candidates by a gram,
// while the whole word still has to be found in the title.
QString titleSearchCommand(int wordCount, const PairIndex::Lookup &lookup)
{
    QString command = titleSearchCommand(wordCount);
    if (!lookup.usable())
        return command;
    // The notes of the gram, each once, then the same condition and order.
    static const QString from = QStringLiteral("from memo ");
    static const QString where = QStringLiteral("where ");
    static const QString order = QStringLiteral("order by");
    // The cuts rely on the exact lower-case pieces "from memo ", "where " and "order by" in the
    // plain command; changing their case or spacing there breaks the positions found here.
    const qsizetype fromAt = command.indexOf(from);
    const qsizetype whereAt = command.indexOf(where, fromAt);
    const qsizetype orderAt = command.lastIndexOf(order);
    // For one word the tail becomes "where (title like :title ) order by inputno desc", behind the
    // join with FOUND_NOTES. The brackets hold the old conditions together as one group.
    return command.left(fromAt)
           + QStringLiteral("from (select distinct NOTE_NO from MEMO_TITLE_PAIRS where %1) FOUND_NOTES "
                            "inner join memo on memo.inputno = FOUND_NOTES.NOTE_NO where (")
                 .arg(PairIndex::condition(QStringLiteral("MEMO_TITLE_PAIRS"), lookup, QStringLiteral("PAIR")))
           + command.mid(whereAt + where.size(), orderAt - whereAt - where.size()) + QStringLiteral(") ")
           + command.mid(orderAt);
}

void searchByTitle(ClientDataSet &dataSet, const QStringList &words)
{
    static const QString names[] = {QStringLiteral("title"), QStringLiteral("title2"), QStringLiteral("title3")};
    // The plain command is built first as an argument, so a wrong number of words throws before
    // the dataset is touched.
    if (const auto packed =
            PackedSearch::noteSearch(dataSet.connection(), words, titleSearchCommand(int(words.size())))) {
        dataSet.setCommandText(packed->text());
        for (const auto &[name, value] : packed->params)
            dataSet.setParam(name, value);
        dataSet.open();
        return;
    }
    // Every word must be in the title: the rarest word's gram finds them.
    const QList<PairIndex::Lookup> lookups =
        PairIndex::lookups(dataSet.connection(), PairIndex::Source::NoteTitles, words);
    PairIndex::Lookup driver;
    // The first usable lookup is taken, and a later one replaces it only when it is rarer. If the
    // second of three words is the rarest, the driver moves from the first to the second and stays
    // there.
    for (const PairIndex::Lookup &lookup : lookups)
        if (lookup.usable() && (!driver.usable() || lookup.rarerThan(driver)))
            driver = lookup;
    dataSet.setCommandText(titleSearchCommand(int(words.size()), driver));
    // The prefix PAIR must be the one given to PairIndex::condition() in the command, or the
    // parameters would not meet their places.
    if (driver.usable())
        for (const auto &[name, value] : PairIndex::parameters(driver, QStringLiteral("PAIR")))
            dataSet.setParam(name, value);
    // Every word is bound, the driver's own included. The three names suffice because
    // titleSearchCommand() has already refused any other count.
    for (int i = 0; i < words.size(); ++i)
        dataSet.setParam(names[i], QString(QLatin1Char('%') + words.at(i) + QLatin1Char('%')));
    dataSet.open();
}

} // namespace NoteQueries
