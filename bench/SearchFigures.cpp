/*
 * Times the same searches in three ways: through the window's datasets, through the Firebird
 * client API and through isql. searches() builds the list once on an open connection;
 * runSearchFigures then goes through it round by round and changes the order of the three sides
 * each time. The program's row count is the reference the other two must match, and check() also
 * looks at the order and texts of its rows, so a quick but wrong result throws and gives no
 * figure. Every side closes its connection before the next one starts.
 */
#include "SearchFigures.h"

#include "FbClient.h"
#include "Isql.h"
#include "WindowDataSets.h"

#include "connection/ClientDataSet.h"
#include "data/notes/NoteQueries.h"
#include "data/search/PairIndex.h"
#include "data/search/SearchQueries.h"
#include "connection/SqlParameters.h"

#include <QFile>

#include <algorithm>
#include <functional>
#include <memory>
#include <stdexcept>

namespace {

// One search in a form all sides can run. The note flag decides which fields count: sql() and
// params() then use the note word and its lookup, otherwise the finished statement. The program
// side uses build for documents and noteWord for notes.
struct Search
{
    QString name;
    bool note = false;
    SearchQueries::SearchStatement statement; // the document searches, as built on the database
    std::function<SearchQueries::SearchStatement(Connection &)> build; // what the window's click builds
    QString noteWord;                          // the note search
    PairIndex::Lookup noteLookup;              // its index lookup, if usable
    // The fewest rows the program may find; below it the run throws, so a search that hits nothing
    // is not timed as a fast one.
    long long minimumRows = 1;
    bool keyword = false;
    bool orSearch = false;
    SearchQueries::SearchStatement joins;      // keyword searches: the join form

    QString sql() const { return note ? NoteQueries::titleSearchCommand(1, noteLookup) : statement.text(); }
    QList<QPair<QString, QVariant>> params() const
    {
        if (!note)
            return statement.params;
        // The word may stand anywhere in the title: "abc" is searched as "%abc%".
        QList<QPair<QString, QVariant>> list = {
            {QStringLiteral("title"), QString(QLatin1Char('%') + noteWord + QLatin1Char('%'))}};
        // These have to go with the text from sql(), which is built from the same lookup.
        if (noteLookup.usable())
            list.append(PairIndex::parameters(noteLookup, QStringLiteral("PAIR")));
        return list;
    }
    QString isqlText() const { return withLiterals(sql(), params()); }
};

// The statements are those the windows build on this database (through the
// pair index where it serves), built once, so the program and the client
// API run the same one.
Search keywordCase(Connection &connection, const SearchValues &v, int words, SearchQueries::KeywordMode mode)
{
    using namespace SearchQueries;
    const bool isOr = mode == KeywordMode::Or;
    const QString k2 = words >= 2 ? v.keyword2 : QString();
    const QString k3 = words >= 3 ? v.keyword3 : QString();
    Search s;
    s.name = words == 1 ? QStringLiteral("keyword search, 1 keyword")
                        : QStringLiteral("keyword search, %1 keywords, %2").arg(words).arg(isOr ? "Or" : "And");
    // Captures by copy, the values in v included, since build is called long after this function
    // has returned.
    s.build = [=](Connection &c) { return keywordSearch(c, v.keyword1, k2, k3, mode); };
    s.statement = s.build(connection);
    s.joins = keywordSearchAsJoins(v.keyword1, k2, k3, mode);
    // Holds for every keyword case: a document with all three words is also found by fewer words
    // and by Or.
    s.minimumRows = v.documentsWithAllThree;
    s.keyword = true;
    // With a single keyword, Or and And do not differ, so it is not marked as an Or search.
    s.orSearch = isOr && words > 1;
    return s;
}

std::vector<Search> searches(Connection &connection, const SearchValues &v)
{
    using namespace SearchQueries;
    std::vector<Search> list;
    list.push_back(keywordCase(connection, v, 1, KeywordMode::Or));
    for (const int words : {2, 3}) {
        list.push_back(keywordCase(connection, v, words, KeywordMode::Or));
        list.push_back(keywordCase(connection, v, words, KeywordMode::And));
    }
    Search attribute;
    attribute.name = QStringLiteral("attribute search, one year");
    attribute.build = [=](Connection &c) { return attributeSearch(c, QString(), QString(), v.yearStart, v.yearEnd); };
    attribute.statement = attribute.build(connection);
    list.push_back(attribute);
    Search number;
    number.name = QStringLiteral("number search, %1 numbers").arg(v.lastId - v.firstId + 1);
    number.statement = numberSearch(v.firstId, v.lastId);
    number.build = [=](Connection &) { return numberSearch(v.firstId, v.lastId); };
    // Both ends count: ids 5 to 9 must give 5 rows, so the range may have no gaps.
    number.minimumRows = v.lastId - v.firstId + 1;
    list.push_back(number);
    Search note;
    note.name = QStringLiteral("note search, one word");
    note.note = true;
    note.noteWord = v.noteWord;
    // One word goes in, so the first lookup is the one for it.
    note.noteLookup = PairIndex::lookups(connection, PairIndex::Source::NoteTitles, {v.noteWord}).first();
    list.push_back(note);
    return list;
}

// The client API baseline: attached once (as the dataset's connection
// stays attached), each run prepares the statement, binds the values and
// copies every row into memory in a read-only snapshot, as the program reads.
// A text parameter the statement takes as a blob (the keys a search
// reads by).
bool isBlob(const fb::Message &message, unsigned index)
{
    // The lowest bit of a Firebird type code only says that the value may be null. Clearing it
    // makes 521 and 520 both match SQL_BLOB.
    Firebird::ThrowStatusWrapper status(fb::master()->getStatus());
    const bool blob = (message.metadata()->getType(&status, index) & ~1u) == SQL_BLOB;
    status.dispose();
    return blob;
}

// The constructor resolves the parameter names once, outside the timing, so that m_values[i]
// belongs to the i-th placeholder. A name used twice in the statement has two entries. run() then
// binds by position and can be repeated.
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
        // Transaction, statement and rows are local, so starting, preparing, committing and
        // freeing the rows all count in a run's time.
        fb::Transaction transaction(m_database, fb::Transaction::Kind::ReadSnapshot);
        fb::Statement statement(transaction, m_sql);
        for (size_t i = 0; i < m_values.size(); ++i) {
            const QVariant &value = m_values[i];
            if (!value.isValid()) {
                statement.input().setNull(unsigned(i));
                continue;
            }
            // Has to come before the choice by value type, as such a value is a string too and
            // would otherwise go to setText. The blob is written in the transaction that runs the
            // statement.
            if (isBlob(statement.input(), unsigned(i))) {
                const std::string text = value.toString().toStdString();
                statement.input().setBlob(unsigned(i), fb::writeBlob(transaction, text.data(), text.size()));
                continue;
            }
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

// Hands over the builder and not the finished statement, so the time to build it is part of the
// program's figure. The join form is ready-made and filled in for keyword searches only.
void run(WindowDataSets &dataSets, const Search &search, bool joinForm = false)
{
    if (search.note)
        dataSets.runNotes({search.noteWord});
    else
        dataSets.runDocuments(
            [&](Connection &connection) { return joinForm ? search.joins : search.build(connection); });
}

// What the run left in the dataset is what the window would show.
long long check(WindowDataSets &dataSets, const Search &search)
{
    // Documents must come with rising ids and notes with falling ones. Both tests are strict, so a
    // row that appears twice fails as well: notes 9, 7, 4 pass, and 9, 9, 4 throw.
    ClientDataSet &set = search.note ? dataSets.notes : dataSets.result;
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
    if (!search.note && set.recordCount() > 0 && dataSets.keywords.recordCount() < 1)
        throw std::runtime_error(search.name.toStdString() + ": keyword list empty for the first row");
    return set.recordCount();
}

} // namespace

std::vector<SearchFigure> runSearchFigures(const QString &databasePath, const SearchValues &values,
                                           int rounds, int runsPerRound, int joinRounds,
                                           const QStringList &names)
{
    std::vector<Search> list;
    {
        WindowDataSets builder(databasePath);
        list = searches(builder.result.connection(), values);
    } // attachments closed: isql may open the database

    if (!names.isEmpty())
        std::erase_if(list, [&](const Search &search) {
            return std::none_of(names.begin(), names.end(),
                                [&](const QString &name) { return search.name.contains(name); });
        });
    // Sized after the filter by name, because list, figures and isqlStatements share the index i
    // from here on.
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
                // New datasets each round, so the first search has to connect again and is left
                // untimed.
                auto dataSets = std::make_unique<WindowDataSets>(databasePath);
                run(*dataSets, search); // connects, warms the cache up
                for (int n = 0; n < runsPerRound; ++n)
                    figure.program.add(timeMs([&] { run(*dataSets, search); }));
                // Must come before the join form, which fills the same result dataset again.
                figure.rows = check(*dataSets, search);
                if (figure.rows < search.minimumRows)
                    throw std::runtime_error(search.name.toStdString() + ": too few rows ("
                                             + std::to_string(figure.rows) + ")");
                if (search.keyword && round < joinRounds) {
                    figure.joins.add(timeMs([&] { run(*dataSets, search, true); }));
                    requireRows(search, "the join form", figure.rows, check(*dataSets, search));
                }
            }; // the datasets' connections close: isql may open the database now
            // No search returns -1, so if no timed run sets the count, the comparison below fails.
            long long apiRows = -1;
            const auto clientApi = [&] {
                ClientApiSearch api(databasePath, search);
                api.run();
                for (int run = 0; run < runsPerRound; ++run)
                    figure.clientApi.add(timeMs([&] { apiRows = api.run(); }));
            };
            std::vector<long long> isqlRows;
            const auto isql = [&] {
                // isql binds no parameters, and a block takes no literals
                // for its inputs: the packed index's statements go without.
                if (isqlStatements[i].sql.startsWith(QLatin1String("EXECUTE BLOCK")))
                    return;
                const IsqlTimings timings = runIsql(databasePath, {isqlStatements[i]}, runsPerRound).front();
                figure.isql.append(timings.elapsed);
                isqlRows = timings.rowCounts;
            };
            // Over three rounds each side runs once first, once second and once last. A number of
            // rounds divisible by three keeps that even.
            switch (round % 3) {
            case 0: program(); clientApi(); isql(); break;
            case 1: clientApi(); isql(); program(); break;
            default: isql(); program(); clientApi(); break;
            }
            // Compared only after all three sides have run: in two of the three orders the client
            // API runs before figure.rows is set for the round.
            requireRows(search, "the client API", figure.rows, apiRows);
            for (const long long rows : isqlRows)
                requireRows(search, "isql", figure.rows, rows);
        }
    }
    return figures;
}
