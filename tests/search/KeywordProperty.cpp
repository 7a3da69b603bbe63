/*
 * Fills databases with random documents, keywords and notes, runs each search in two ways, by a
 * plain scan or join and by the statement the program uses, and compares the two results cell by
 * cell. run() drives it: makeFixture() fills a database and remembers the stored texts,
 * randomWord() cuts search words from them, and difference() decides whether a case holds. One
 * random engine, started from the seed, feeds all of this, so a failure comes back only when the
 * same draws are made in the same order. The first difference ends the run with a report.
 */
#include "KeywordProperty.h"

#include "TestDatabase.h"

#include "connection/ClientDataSet.h"
#include "connection/Statement.h"
#include "data/notes/NoteQueries.h"
#include "data/search/SearchQueries.h"
#include "data/search/ShortTextPostings.h"

#include <QDate>
#include <QList>
#include <QSet>

#include <memory>
#include <optional>
#include <random>

namespace KeywordProperty {

namespace {

using SearchQueries::KeywordMode;
using SearchQueries::SearchStatement;

// Pieces that keywords and words are made of: few enough that words often
// hit, with the LIKE wildcards, blanks, case and kanji among them.
const QStringList kPieces = {
    QStringLiteral("a"),    QStringLiteral("b"),  QStringLiteral("ab"),     QStringLiteral("A"),  QStringLiteral("%"),
    QStringLiteral("_"),    QStringLiteral(" "),  QStringLiteral("\u3000"), QStringLiteral("漢"), QStringLiteral("字"),
    QStringLiteral("議事"), QStringLiteral("録"), QStringLiteral("１"),     QStringLiteral("'"),  QStringLiteral("\\"),
    QStringLiteral("①"),    QStringLiteral("②"),  QStringLiteral("㈱"),
};

// A row for the documents table, kept in memory until all are drawn. An empty optional is stored
// as NULL, which is not the same as an empty string.
struct Document
{
    int id = 0;
    std::optional<QString> fileName, user, text;
    std::optional<QDate> registered;
};

struct Keyword
{
    std::optional<int> id;           // NULL or a number without a document happen too
    std::optional<QString> word;
};

// The source of all random choices here. Adding, removing or reordering a draw changes everything
// drawn after it, so a seed noted earlier then stands for other data.
class Random
{
public:
    explicit Random(quint32 seed) : m_engine(seed) {}
    // Both ends are included, and low must not exceed high. Callers that pick from a list by size
    // minus one must therefore make sure that it is not empty.
    int between(int low, int high) { return std::uniform_int_distribution<int>(low, high)(m_engine); }
    bool chance(int percent) { return between(1, 100) <= percent; }
    // The limits count pieces, not characters: two pieces may be four characters long, and a low
    // of 0 may give an empty string.
    QString pieces(int low, int high)
    {
        QString text;
        for (int n = between(low, high); n > 0; --n)
            text += kPieces.at(between(0, int(kPieces.size()) - 1));
        return text;
    }
    // The caller has already drawn the value when this runs, so its draws are used up even if the
    // outcome is NULL.
    std::optional<QString> nullable(int nullPercent, const QString &value)
    {
        return chance(nullPercent) ? std::nullopt : std::optional<QString>(value);
    }

private:
    std::mt19937 m_engine;
};

QVariant toVariant(const std::optional<QString> &value)
{
    // The null variant still carries the string type, so a missing text is passed as a NULL string
    // and stays apart from an empty one.
    return value ? QVariant(*value) : QVariant(QMetaType::fromType<QString>());
}

// Non-empty texts as they were inserted, for randomWord() to cut from. Later updates and deletes
// are not followed, so a word taken from here may no longer be in the database.
struct StoredTexts
{
    QStringList keywords, fileNames, titles;
};

// Some of the log moved into the index as the program moves it, in
// batches merged now and then.
void moveSome(TestDatabase &db, Random &random, int most = 50)
{
    ShortTextPostings::drain(db.check(), random.between(1, most));
    // Half of the calls also merge, again and again until merge() returns false; the others leave
    // the batches as they are.
    if (random.chance(50))
        while (ShortTextPostings::merge(db.check())) {
        }
}

// Fills an empty database in a fixed order: documents, keywords, changes to both, then notes, with
// parts of the log moved into the index in between. maxDocuments must be at least 1, because the
// keywords without a document take their ID from the numbers left over.
void makeFixture(TestDatabase &db, Random &random, int maxDocuments, StoredTexts &stored)
{
    // IDs are taken out of this list, so none comes twice and gaps remain. With maxDocuments 10
    // there are 30 numbers and at most 10 are used, which leaves at least 20 that belong to no
    // document.
    QList<int> numbers;
    for (int i = 1; i <= maxDocuments * 3; ++i)
        numbers << i;
    std::vector<Document> documents;
    const int count = random.between(maxDocuments / 2, maxDocuments);
    for (int i = 0; i < count; ++i) {
        Document d;
        d.id = numbers.takeAt(random.between(0, int(numbers.size()) - 1));
        d.fileName = random.nullable(10, random.pieces(0, 3) + QStringLiteral(".txt"));
        d.user = random.nullable(10, random.chance(50) ? QStringLiteral("yamada") : QStringLiteral("田中"));
        d.text = random.nullable(15, random.chance(20) ? QString()
                                                       : random.pieces(1, 6) + QStringLiteral("\r\n行") + random.pieces(0, 4));
        // Dates run from 2002-01-01 to 2003-12-02, 700 days later; about one document in ten keeps
        // NULL.
        if (!random.chance(10))
            d.registered = QDate(2002, 1, 1).addDays(random.between(0, 700));
        documents.push_back(d);
    }
    std::vector<Keyword> keywords;
    for (const Document &d : documents) {
        for (int n = random.between(0, 8); n > 0; --n) {
            Keyword k{d.id, {}};
            // Out of 100: 8 are NULL, 8 empty, 4 nothing but one to three blanks, and 80 made of
            // pieces.
            const int kind = random.between(1, 100);
            if (kind <= 8)
                k.word = std::nullopt;
            else if (kind <= 16)
                k.word = QString(QLatin1String(""));
            else if (kind <= 20)
                k.word = QString(random.between(1, 3), QLatin1Char(' '));
            else
                k.word = random.pieces(1, 4);
            keywords.push_back(k);
        }
    }
    // Keywords whose ID has no document, or no ID at all: never found.
    for (int n = random.between(0, 3); n > 0; --n)
        keywords.push_back({random.chance(50) ? std::optional<int>(numbers.at(0)) : std::nullopt,
                            random.pieces(1, 3)});
    // Mixes the keywords of different documents, so that those of one document are not inserted in
    // a row. The shuffle has an engine of its own, and the main one gives only its seed, however
    // long the list is.
    std::shuffle(keywords.begin(), keywords.end(), std::mt19937(quint32(random.between(0, 1 << 30))));

    for (const Document &d : documents) {
        Statement insert(db.check());
        insert.setSql(QStringLiteral("insert into documents (id, file_name, user_name, registered_date, text_file) "
                                     "values (:id, :name, :user, :day, :text)"));
        insert.setParam(QStringLiteral("id"), d.id);
        insert.setParam(QStringLiteral("name"), toVariant(d.fileName));
        insert.setParam(QStringLiteral("user"), toVariant(d.user));
        insert.setParam(QStringLiteral("day"),
                        d.registered ? QVariant(*d.registered) : QVariant(QMetaType::fromType<QDate>()));
        insert.setParam(QStringLiteral("text"), toVariant(d.text));
        insert.execute();
    }
    // The index is fed as the program feeds it, now and then, so searches
    // meet rows in its lists and rows still logged.
    if (random.chance(70))
        moveSome(db, random);
    // The caller's lists are replaced, not added to.
    stored = {};
    for (const Document &d : documents)
        if (d.fileName)
            stored.fileNames << *d.fileName;
    for (const Keyword &k : keywords) {
        Statement insert(db.check());
        insert.setSql(QStringLiteral("insert into key_words (id, key_word) values (:id, :word)"));
        insert.setParam(QStringLiteral("id"), k.id ? QVariant(*k.id) : QVariant(QMetaType::fromType<int>()));
        insert.setParam(QStringLiteral("word"), toVariant(k.word));
        insert.execute();
        // Empty words stay out: randomWord() draws a start position between 0 and the length minus
        // one, which needs at least one character.
        if (k.word && !k.word->isEmpty())
            stored.keywords << *k.word;
        if (random.chance(10))
            moveSome(db, random);
    }
    // Rows changed and deleted after their keys went into the lists.
    moveSome(db, random, 200);
    // The row is picked by its distance from the lowest keyword_no, 0 to 10. If no row has that
    // number, the statement changes nothing.
    for (int n = random.between(0, 3); n > 0; --n) {
        Statement change(db.check());
        const bool update = random.chance(50);
        change.setSql(
            update
                ? QStringLiteral("update key_words set key_word = :word "
                                 "where keyword_no = (select min(keyword_no) + cast(:n as integer) from key_words)")
                : QStringLiteral("delete from key_words "
                                 "where keyword_no = (select min(keyword_no) + cast(:n as integer) from key_words)"));
        // Only the update has a :word parameter.
        if (update)
            change.setParam(QStringLiteral("word"), random.pieces(1, 4));
        change.setParam(QStringLiteral("n"), random.between(0, 10));
        change.execute();
    }
    // Takes the document with the lowest ID. From here on the log is moved only by chance in the
    // loop for the notes, so this change and those above may still be logged when the searches
    // run.
    if (random.chance(50)) {
        Statement rename(db.check());
        rename.setSql(
            QStringLiteral("update documents set file_name = :name where id = (select min(id) from documents)"));
        rename.setParam(QStringLiteral("name"), random.pieces(0, 3) + QStringLiteral(".txt"));
        rename.execute();
    }
    // Notes as the note window stores them (an ideographic space at the
    // end), a few with NULL or empty titles as other clients may leave.
    for (int n = random.between(0, maxDocuments); n > 0; --n) {
        // Title text is drawn first and then made NULL in 5 of 100 cases; of the rest, about 5 in
        // 100 are empty and carry no end mark.
        const std::optional<QString> title =
            random.nullable(5, random.chance(5) ? QString() : random.pieces(1, 4) + NoteQueries::kEndMark);
        Statement insert(db.check());
        insert.setSql(QStringLiteral("insert into memo (title, memo) values (:title, :memo)"));
        insert.setParam(QStringLiteral("title"), toVariant(title));
        insert.setParam(QStringLiteral("memo"), random.pieces(0, 3));
        insert.execute();
        if (title && !title->isEmpty())
            stored.titles << *title;
        if (random.chance(10))
            moveSome(db, random);
    }
}

// A statement that reads candidates by their keys (the packed index) or
// the rows of a pair table (its earlier forms).
bool readsIndex(const QString &statement)
{
    // Judges by the text of the statement alone. The answer goes into the count of indexed cases
    // and has no part in the comparison, so a new form of indexed statement must be added here to
    // be counted.
    return statement.contains(QLatin1String("_PAIRS")) || statement.startsWith(QLatin1String("EXECUTE BLOCK (L "));
}

// Half the words are parts of stored keywords, the rest new pieces.
QString randomWord(Random &random, const QStringList &storedWords)
{
    if (!storedWords.isEmpty() && random.chance(50)) {
        const QString &source = storedWords.at(random.between(0, int(storedWords.size()) - 1));
        // From a stored text of three characters, start 1 leaves a length of 1 or 2, so the part
        // never runs past the end and is never empty.
        const int start = random.between(0, int(source.size()) - 1);
        return source.mid(start, random.between(1, int(source.size()) - start));
    }
    return random.pieces(1, 2);
}

// For messages only, where the quotes make blanks at either end visible; quotes inside the word
// are not escaped.
QString quoted(const QString &word)
{
    return QLatin1Char('"') + word + QLatin1Char('"');
}

QString shown(const QVariant &value)
{
    if (value.isNull())
        return QStringLiteral("NULL");
    QString text = value.toString();
    text.replace(QLatin1String("\r"), QLatin1String("\\r")).replace(QLatin1String("\n"), QLatin1String("\\n"));
    // The type is shown because difference() compares it too: without it, two values of different
    // types could look alike in the report. Line breaks are escaped above to keep each row on one
    // line.
    return QStringLiteral("%1:%2").arg(QString::fromLatin1(value.metaType().name()), quoted(text));
}

std::unique_ptr<ClientDataSet> resultSet(const QString &databasePath, bool indexedOnId = true)
{
    // As the search window sets up its result: an own connection, indexed on ID.
    auto set = std::make_unique<ClientDataSet>();
    set->connectionParams().setValue(QStringLiteral("Database"), databasePath);
    set->connectionParams().setValue(QStringLiteral("drivername"), QStringLiteral("Firebird"));
    set->connectionParams().setValue(QStringLiteral("User_Name"), QStringLiteral("SYSDBA"));
    set->connectionParams().setValue(QStringLiteral("Password"), QString());
    // The note searches pass false and are compared in the order their statements give; the
    // keyword and file name searches use the index.
    if (indexedOnId)
        set->setIndexFieldName(QStringLiteral("ID"));
    return set;
}

} // namespace

// One line per row, with cells such as ID=int:"7" or a bare NULL after the equals sign.
QStringList rowsText(const ClientDataSet &dataSet)
{
    QStringList rows;
    for (int row = 0; row < dataSet.recordCount(); ++row) {
        QStringList cells;
        for (const QString &column : dataSet.columnNames())
            cells << column + QLatin1Char('=') + shown(dataSet.value(row, column));
        rows << cells.join(QStringLiteral(", "));
    }
    return rows;
}

// An empty string means that both results are the same. Row order counts, since rows are compared
// by position, and the first mismatch is the one described.
QString difference(const ClientDataSet &expected, const ClientDataSet &actual)
{
    if (expected.columnNames() != actual.columnNames())
        return QStringLiteral("columns %1 against %2")
            .arg(expected.columnNames().join(QLatin1Char(',')), actual.columnNames().join(QLatin1Char(',')));
    const int rows = std::min(expected.recordCount(), actual.recordCount());
    for (int row = 0; row < rows; ++row) {
        for (const QString &column : expected.columnNames()) {
            const QVariant a = expected.value(row, column), b = actual.value(row, column);
            // Type and NULL are checked on their own, because QVariant may call numbers of
            // different types equal, such as an int 7 and a 64-bit 7.
            if (a.metaType() != b.metaType() || a.isNull() != b.isNull() || a != b)
                return QStringLiteral("row %1 column %2: %3 against %4").arg(row).arg(column, shown(a), shown(b));
        }
    }
    // Reached only if all rows in common agree, so the longer result has its extra rows at the
    // end. A row missing earlier shows up above as a differing cell, unless its neighbours are
    // equal.
    if (expected.recordCount() != actual.recordCount())
        return QStringLiteral("%1 rows against %2").arg(expected.recordCount()).arg(actual.recordCount());
    return QString();
}

// Returns at the first difference with failure filled in. The counters tell the caller how much a
// run really covered: cases tried, cases read through the index, cases that found rows, and And
// searches that found less than Or.
Outcome run(const Options &options)
{
    Outcome outcome;
    Random random(options.seed);
    const auto report = [&](int fixture, int triple, const QString &what, const QString &diff,
                            const ClientDataSet &expected, const ClientDataSet &actual) {
        // The texts go in through one last arg() call with several arguments. Keywords may contain
        // a percent sign, and chained calls would search the inserted text for placeholders again.
        outcome.failure =
            QStringLiteral("seed %1, database %2 (%3), triple %4, case %5: %6\n%7\n"
                           "scan rows:\n  %8\nindexed rows:\n  %9")
                .arg(options.seed)
                .arg(fixture)
                .arg(options.characterSet == TestDatabase::CharacterSet::ShiftJis ? QStringLiteral("SJIS_0208")
                                                                                  : QStringLiteral("UTF8"))
                .arg(triple)
                .arg(outcome.cases)
                .arg(what, diff, rowsText(expected).join(QStringLiteral("\n  ")),
                     rowsText(actual).join(QStringLiteral("\n  ")));
    };
    // The engine runs on from one database to the next. A failure in database 4 therefore needs
    // the same options and a run from database 0, not just the seed.
    for (int fixture = 0; fixture < options.fixtures; ++fixture) {
        TestDatabase db(options.characterSet);
        StoredTexts stored;
        makeFixture(db, random, options.maxDocuments, stored);
        // Declared after db, so these sets are destroyed before the database they are connected
        // to.
        auto joins = resultSet(db.path());
        auto search = resultSet(db.path());
        auto notesScan = resultSet(db.path(), false);
        auto notesIndexed = resultSet(db.path(), false);
        for (int triple = 0; triple < options.triplesPerFixture; ++triple) {
            const QString words[3] = {randomWord(random, stored.keywords), randomWord(random, stored.keywords),
                                      randomWord(random, stored.keywords)};
            // Used in the report only, and lists all three words even when a case searches for
            // fewer; the word count is printed beside it.
            const QString wordsText =
                QStringList{quoted(words[0]), quoted(words[1]), quoted(words[2])}.join(QStringLiteral(", "));
            // Row counts of the Or searches, indexed by the number of words. Or must stay ahead of
            // And in the loop below, since the And case reads the entry just written for the same
            // count.
            int orRows[4] = {};
            for (int count = 1; count <= 3; ++count) {
                for (const KeywordMode mode : {KeywordMode::Or, KeywordMode::And}) {
                    if (count == 1 && mode == KeywordMode::And)
                        continue; // one word: the mode plays no part
                    // A null string stands for a word that is not used.
                    const QString k2 = count >= 2 ? words[1] : QString();
                    const QString k3 = count >= 3 ? words[2] : QString();
                    SearchQueries::openSearch(*joins, SearchQueries::keywordSearchAsJoins(words[0], k2, k3, mode));
                    const SearchStatement indexed =
                        SearchQueries::keywordSearch(search->connection(), words[0], k2, k3, mode);
                    SearchQueries::openSearch(*search, indexed);
                    // Counted before the comparison, so the case number in a report includes the
                    // failing case.
                    ++outcome.cases;
                    outcome.indexed += readsIndex(indexed.text()) ? 1 : 0;
                    const QString diff = difference(*joins, *search);
                    if (!diff.isEmpty()) {
                        report(fixture, triple,
                               QStringLiteral("keywords %1, %2 word(s), %3")
                                   .arg(wordsText)
                                   .arg(count)
                                   .arg(mode == KeywordMode::Or ? QStringLiteral("Or") : QStringLiteral("And")),
                               diff, *joins, *search);
                        return outcome;
                    }
                    if (search->recordCount() > 0)
                        ++outcome.casesWithRows;
                    if (mode == KeywordMode::Or)
                        orRows[count] = search->recordCount();
                    else if (search->recordCount() < orRows[count])
                        ++outcome.andNarrowed;
                }
            }

            // The attribute search with a file name part, alone or with a
            // user and a period.
            const QString namePart = randomWord(random, stored.fileNames);
            const QString user = random.chance(30) ? QStringLiteral("田中") : QString();
            const QDate start = random.chance(30) ? QDate(2002, 6, 1) : QDate(2001, 1, 1);
            // The four periods are 2001-01-01 to 2001-03-02 or 2003-09-28, and 2002-06-01 to
            // 2002-07-31 or 2005-02-25. The first ends before the earliest date makeFixture()
            // stores.
            const QDate end = start.addDays(random.chance(50) ? 60 : 1000);
            SearchQueries::openSearch(*joins, SearchQueries::attributeSearchAsScan(namePart, user, start, end));
            const SearchStatement byName =
                SearchQueries::attributeSearch(search->connection(), namePart, user, start, end);
            SearchQueries::openSearch(*search, byName);
            ++outcome.cases;
            outcome.indexed += readsIndex(byName.text()) ? 1 : 0;
            if (const QString diff = difference(*joins, *search); !diff.isEmpty()) {
                report(fixture, triple, QStringLiteral("file name %1, user %2").arg(quoted(namePart), quoted(user)),
                       diff, *joins, *search);
                return outcome;
            }

            // The note search, one to three words.
            const QStringList titleWords = {randomWord(random, stored.titles), randomWord(random, stored.titles),
                                            randomWord(random, stored.titles)};
            // Three words are drawn each time and the first one to three are used, so the draws
            // for the words do not depend on how many are searched.
            const QStringList noteWords = titleWords.mid(0, random.between(1, 3));
            // The command depends on the number of words and must be set before the parameters,
            // whose names follow the list below: title, title2, title3.
            notesScan->setCommandText(NoteQueries::titleSearchCommand(int(noteWords.size())));
            static const QString names[] = {QStringLiteral("title"), QStringLiteral("title2"),
                                            QStringLiteral("title3")};
            // Words are wrapped without escaping: a_ becomes %a_%. A percent sign or underscore in
            // a word thus acts as a wildcard in a LIKE, and the indexed search has to give the
            // same rows for it.
            for (int i = 0; i < noteWords.size(); ++i)
                notesScan->setParam(names[i], QString(QLatin1Char('%') + noteWords.at(i) + QLatin1Char('%')));
            // The note sets are reused from one triple to the next, so the earlier result is
            // closed before the new search.
            notesScan->close();
            notesScan->open();
            notesIndexed->close();
            NoteQueries::searchByTitle(*notesIndexed, noteWords);
            ++outcome.cases;
            // Here the statement is not handed back as in the other searches; its text is read
            // from the data set after the search.
            outcome.indexed += readsIndex(notesIndexed->commandText()) ? 1 : 0;
            if (const QString diff = difference(*notesScan, *notesIndexed); !diff.isEmpty()) {
                report(fixture, triple, QStringLiteral("note titles %1").arg(noteWords.join(QStringLiteral(", "))),
                       diff, *notesScan, *notesIndexed);
                return outcome;
            }
            if (notesIndexed->recordCount() > 0)
                ++outcome.casesWithRows;
        }
    }
    // Reached only when no case differed, so failure is still as it was created.
    return outcome;
}

} // namespace KeywordProperty
