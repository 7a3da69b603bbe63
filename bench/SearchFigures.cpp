#include "SearchFigures.h"

#include "FbClient.h"
#include "Isql.h"

#include "connection/ClientDataSet.h"
#include "data/notes/NoteQueries.h"
#include "data/search/SearchQueries.h"
#include "connection/SqlParameters.h"

#include <QFile>

#include <algorithm>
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
    bool keyword = false;
    bool orSearch = false;
    SearchQueries::SearchStatement joins;      // keyword searches: the join form

    QString sql() const { return note ? NoteQueries::titleSearchCommand(1) : statement.text(); }
    QList<QPair<QString, QVariant>> params() const
    {
        if (note)
            return {{QStringLiteral("title"), QString(QLatin1Char('%') + noteWord + QLatin1Char('%'))}};
        return statement.params;
    }
    QString isqlText() const { return withLiterals(sql(), params()); }
};

Search keywordCase(const SearchValues &v, int words, SearchQueries::KeywordMode mode)
{
    using namespace SearchQueries;
    const bool isOr = mode == KeywordMode::Or;
    const QString k2 = words >= 2 ? v.keyword2 : QString();
    const QString k3 = words >= 3 ? v.keyword3 : QString();
    Search s;
    s.name = words == 1 ? QStringLiteral("keyword search, 1 keyword")
                        : QStringLiteral("keyword search, %1 keywords, %2").arg(words).arg(isOr ? "Or" : "And");
    s.statement = keywordSearchAsScan(v.keyword1, k2, k3, mode);
    s.joins = keywordSearchAsJoins(v.keyword1, k2, k3, mode);
    s.minimumRows = v.documentsWithAllThree;
    s.keyword = true;
    s.orSearch = isOr && words > 1;
    return s;
}

std::vector<Search> searches(const SearchValues &v)
{
    using namespace SearchQueries;
    std::vector<Search> list;
    list.push_back(keywordCase(v, 1, KeywordMode::Or));
    for (const int words : {2, 3}) {
        list.push_back(keywordCase(v, words, KeywordMode::Or));
        list.push_back(keywordCase(v, words, KeywordMode::And));
    }
    Search attribute;
    attribute.name = QStringLiteral("attribute search, one year");
    attribute.statement = attributeSearchAsScan(QString(), QString(), v.yearStart, v.yearEnd);
    list.push_back(attribute);
    Search number;
    number.name = QStringLiteral("number search, %1 numbers").arg(v.lastId - v.firstId + 1);
    number.statement = numberSearch(v.firstId, v.lastId);
    number.minimumRows = v.lastId - v.firstId + 1;
    list.push_back(number);
    Search note;
    note.name = QStringLiteral("note search, one word");
    note.note = true;
    note.noteWord = v.noteWord;
    list.push_back(note);
    return list;
}

// The client API baseline: attached once (as the dataset's connection
// stays attached), each run prepares the statement, binds the values and
// copies every row into memory in a read-only snapshot, as the program reads.
class ClientApiSearch
{
public:
    ClientApiSearch(const QString &databasePath, const Search &search)
        : m_database(QFile::encodeName(databasePath).toStdString())
    {
        const PositionalSql positional = toPositional(search.sql());
        m_sql = positional.text.toStdString();
        const QList<QPair<QString, QVariant>> params = search.params();
        for (const QString &name : positional.names) {
            const auto found = std::find_if(params.begin(), params.end(), [&](const auto &p) {
                return p.first.compare(name, Qt::CaseInsensitive) == 0;
            });
            if (found == params.end())
                throw std::runtime_error("no value for parameter " + name.toStdString());
            m_values.push_back(found->second);
        }
    }

    long long run()
    {
        fb::Transaction transaction(m_database, fb::Transaction::Kind::ReadSnapshot);
        fb::Statement statement(transaction, m_sql);
        for (size_t i = 0; i < m_values.size(); ++i) {
            const QVariant &value = m_values[i];
            if (value.typeId() == QMetaType::QDate)
                statement.input().setDate(unsigned(i), value.toDate().year(), value.toDate().month(),
                                          value.toDate().day());
            else if (value.typeId() == QMetaType::Int)
                statement.input().setInt(unsigned(i), value.toInt());
            else
                statement.input().setText(unsigned(i), value.toString().toStdString());
        }
        std::vector<fb::Statement::Row> rows;
        const long long count = statement.fetchAll(transaction, rows);
        transaction.commit();
        return count;
    }

private:
    fb::Database m_database;
    std::string m_sql;
    std::vector<QVariant> m_values;
};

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

    void run(const Search &search, bool joinForm = false)
    {
        if (search.note) {
            notes.close();
            NoteQueries::searchByTitle(notes, {search.noteWord});
        } else {
            // As the window's keyword search: the list reopened, then the
            // result opened, the list read once at the end.
            ClientDataSet::DetailReads keywordList(result);
            keywords.close();
            keywords.open();
            SearchQueries::openSearch(result, joinForm ? search.joins : search.statement);
            keywordList.finish();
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
                                           int rounds, int runsPerRound, int joinRounds,
                                           const QStringList &names)
{
    std::vector<Search> list = searches(values);
    if (!names.isEmpty())
        std::erase_if(list, [&](const Search &search) {
            return std::none_of(names.begin(), names.end(),
                                [&](const QString &name) { return search.name.contains(name); });
        });
    std::vector<SearchFigure> figures(list.size());
    std::vector<IsqlStatement> isqlStatements;
    for (size_t i = 0; i < list.size(); ++i) {
        figures[i].name = list[i].name;
        figures[i].keyword = list[i].keyword;
        figures[i].orSearch = list[i].orSearch;
        isqlStatements.push_back({list[i].isqlText()});
    }
    const auto requireRows = [](const Search &search, const char *side, long long expected, long long found) {
        if (found != expected)
            throw std::runtime_error(search.name.toStdString() + ": " + side + " found " + std::to_string(found)
                                     + " rows, the program " + std::to_string(expected));
    };

    // Each search rotates its sides round by round, so a machine that
    // speeds up or slows down over the run weighs on all of them.
    for (int round = 0; round < rounds; ++round) {
        for (size_t i = 0; i < list.size(); ++i) {
            const Search &search = list[i];
            SearchFigure &figure = figures[i];
            const auto program = [&] {
                auto dataSets = std::make_unique<WindowDataSets>(databasePath);
                dataSets->run(search); // connects, warms the cache up
                for (int run = 0; run < runsPerRound; ++run)
                    figure.program.add(timeMs([&] { dataSets->run(search); }));
                figure.rows = dataSets->check(search);
                if (figure.rows < search.minimumRows)
                    throw std::runtime_error(search.name.toStdString() + ": too few rows ("
                                             + std::to_string(figure.rows) + ")");
                if (search.keyword && round < joinRounds) {
                    figure.joins.add(timeMs([&] { dataSets->run(search, true); }));
                    requireRows(search, "the join form", figure.rows, dataSets->check(search));
                }
            }; // the datasets' connections close: isql may open the database now
            long long apiRows = -1;
            const auto clientApi = [&] {
                ClientApiSearch api(databasePath, search);
                api.run();
                for (int run = 0; run < runsPerRound; ++run)
                    figure.clientApi.add(timeMs([&] { apiRows = api.run(); }));
            };
            std::vector<long long> isqlRows;
            const auto isql = [&] {
                const IsqlTimings timings = runIsql(databasePath, {isqlStatements[i]}, runsPerRound).front();
                figure.isql.append(timings.elapsed);
                isqlRows = timings.rowCounts;
            };
            switch (round % 3) {
            case 0: program(); clientApi(); isql(); break;
            case 1: clientApi(); isql(); program(); break;
            default: isql(); program(); clientApi(); break;
            }
            requireRows(search, "the client API", figure.rows, apiRows);
            for (const long long rows : isqlRows)
                requireRows(search, "isql", figure.rows, rows);
        }
    }
    return figures;
}
