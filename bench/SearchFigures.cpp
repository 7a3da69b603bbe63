#include "SearchFigures.h"

#include "Isql.h"

#include "connection/ClientDataSet.h"
#include "notes/NoteQueries.h"
#include "search/SearchQueries.h"

#include <functional>
#include <memory>
#include <stdexcept>

namespace {

struct Search
{
    QString name;
    bool note = false;
    SearchQueries::SearchStatement statement; // the document searches
    QString noteWord;                          // the note search
    long long minimumRows = 1;

    QString isqlText() const
    {
        if (note)
            return withLiterals(NoteQueries::titleSearchCommand(1),
                                {{QStringLiteral("title"), QString(QLatin1Char('%') + noteWord + QLatin1Char('%'))}});
        return withLiterals(statement.text(), statement.params);
    }
};

std::vector<Search> searches(const SearchValues &v)
{
    using namespace SearchQueries;
    std::vector<Search> list;
    list.push_back({QStringLiteral("keyword search, 3 keywords, Or"), false,
                    keywordSearch(v.keyword1, v.keyword2, v.keyword3, KeywordMode::Or), {},
                    v.documentsWithAllThree});
    list.push_back({QStringLiteral("keyword search, 3 keywords, And"), false,
                    keywordSearch(v.keyword1, v.keyword2, v.keyword3, KeywordMode::And), {},
                    v.documentsWithAllThree});
    list.push_back({QStringLiteral("attribute search, one year"), false,
                    attributeSearch(QString(), QString(), v.yearStart, v.yearEnd), {}, 1});
    list.push_back({QStringLiteral("number search, %1 numbers").arg(v.lastId - v.firstId + 1), false,
                    numberSearch(v.firstId, v.lastId), {}, v.lastId - v.firstId + 1});
    list.push_back({QStringLiteral("note search, one word"), true, {}, v.noteWord, 1});
    return list;
}

// The datasets as the windows set them up: a connection of their own with
// the dataset connection parameters; the document result indexed on ID with
// the keyword list as its detail.
struct WindowDataSets
{
    explicit WindowDataSets(const QString &databasePath)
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

    void run(const Search &search)
    {
        if (search.note) {
            notes.close();
            NoteQueries::searchByTitle(notes, {search.noteWord});
        } else {
            keywords.close();
            keywords.open();
            SearchQueries::openSearch(result, search.statement);
        }
    }

    // What the run left in the dataset is what the window would show.
    long long check(const Search &search)
    {
        ClientDataSet &set = search.note ? notes : result;
        const QString key = search.note ? QStringLiteral("INPUTNO") : QStringLiteral("ID");
        const QString text = search.note ? QStringLiteral("MEMO") : QStringLiteral("TEXT_FILE");
        for (int row = 0; row < set.recordCount(); ++row) {
            if (set.value(row, text).typeId() != QMetaType::QString || set.value(row, text).toString().isEmpty())
                throw std::runtime_error(search.name.toStdString() + ": a row without its text");
            if (row > 0) {
                const int a = set.value(row - 1, key).toInt(), b = set.value(row, key).toInt();
                if (search.note ? a <= b : a >= b)
                    throw std::runtime_error(search.name.toStdString() + ": rows out of order");
            }
        }
        if (!search.note && set.recordCount() > 0
            && keywords.recordCount() < 1)
            throw std::runtime_error(search.name.toStdString() + ": keyword list empty for the first row");
        return set.recordCount();
    }

    ClientDataSet result, keywords, notes;
};

} // namespace

std::vector<SearchFigure> runSearchFigures(const QString &databasePath, const SearchValues &values,
                                           int rounds, int runsPerRound)
{
    const std::vector<Search> list = searches(values);
    std::vector<SearchFigure> figures(list.size());
    std::vector<IsqlStatement> isqlStatements;
    for (size_t i = 0; i < list.size(); ++i) {
        figures[i].name = list[i].name;
        isqlStatements.push_back({list[i].isqlText()});
    }

    // Each search alternates between its two sides round by round, so a
    // machine that speeds up or slows down over the run weighs on both.
    for (int round = 0; round < rounds; ++round) {
        for (size_t i = 0; i < list.size(); ++i) {
            const auto program = [&] {
                auto dataSets = std::make_unique<WindowDataSets>(databasePath);
                dataSets->run(list[i]); // connects, warms the cache up
                for (int run = 0; run < runsPerRound; ++run)
                    figures[i].program.add(timeMs([&] { dataSets->run(list[i]); }));
                figures[i].rows = dataSets->check(list[i]);
                if (figures[i].rows < list[i].minimumRows)
                    throw std::runtime_error(list[i].name.toStdString() + ": too few rows ("
                                             + std::to_string(figures[i].rows) + ")");
            }; // the datasets' connections close: isql may open the database now
            std::vector<long long> isqlRows;
            const auto baseline = [&] {
                const IsqlTimings timings = runIsql(databasePath, {isqlStatements[i]}, runsPerRound).front();
                figures[i].baseline.append(timings.elapsed);
                isqlRows = timings.rowCounts;
            };
            if (round % 2 == 0) {
                program();
                baseline();
            } else {
                baseline();
                program();
            }
            for (const long long rows : isqlRows) {
                if (rows != figures[i].rows)
                    throw std::runtime_error(list[i].name.toStdString() + ": isql found "
                                             + std::to_string(rows) + " rows, the program "
                                             + std::to_string(figures[i].rows));
            }
        }
    }
    return figures;
}
