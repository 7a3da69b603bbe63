/*
 * Measures what the index gains in searching and what it costs in storing. It first draws partial
 * words of known share from the database's own texts, then runs keyword, file name and note title
 * searches on them, each against a scan that must find the same number of rows. After that it
 * times intake and note storing with the index's triggers switched on and off in turn. The
 * searches come first because the storing part changes the database, and its rows are deleted at
 * the end.
 */
#include "TextIndexFigures.h"

#include "connection/ClientDataSet.h"
#include "connection/Connection.h"
#include "connection/FirebirdClient.h"
#include "connection/Statement.h"
#include "data/notes/NoteQueries.h"
#include "data/registration/RegistrationQueries.h"
#include "data/search/SearchQueries.h"

#include <QDate>
#include <QFile>
#include <QHash>
#include <QSet>

#include <cmath>
#include <functional>
#include <memory>

namespace {

using SearchQueries::KeywordMode;
using SearchQueries::SearchStatement;

// The position in this array ties everything together: entry i of each picked word list belongs to
// kShares[i].
const double kShares[] = {0.001, 0.01, 0.1};

// A partial word and the share of the rows that hold it.
struct Word
{
    QString text;
    // A fraction of the rows, 0.01 for 1 %, as counted in the database and not the share that was
    // wanted.
    double share = 0;
};

// Per share: the Japanese and the Latin word nearest to it, and a second
// Japanese one for the third word of a search.
struct Words
{
    Word japanese, latin, japanese2;
};

// Refuses parts with white space or with % and _, which are wildcards in a LIKE pattern: a word
// holding one would match more rows than were counted for it.
bool typed(const QString &part)
{
    for (const QChar c : part) {
        if (c.isSpace() || c == QLatin1Char('%') || c == QLatin1Char('_'))
            return false;
    }
    return true;
}

// One character from 0x80 up is enough to make a part count as Japanese, so a mixed "A議" does.
// Digits and ASCII punctuation count as Latin, as in "-10".
bool latinOnly(const QString &part)
{
    for (const QChar c : part) {
        if (c.unicode() >= 0x80)
            return false;
    }
    return true;
}

// The 2-4 character parts of the texts with the share of the texts that
// hold each; the words nearest to each share picked from them.
std::vector<Words> pickWords(Connection &connection, const QString &sql)
{
    const auto set = FirebirdClient::fetchAll(connection, sql, {});
    QHash<QString, int> counts;
    for (const auto &row : set.rows) {
        const QString text = row.value(0).toString();
        // A set, so that a part repeated within one text counts once and the counts stay numbers
        // of rows: "abab" adds 1 to "ab", not 2.
        QSet<QString> parts;
        for (int length = 2; length <= 4; ++length) {
            // A text shorter than the length gives no part. "abcd" gives three parts of 2, two of
            // 3 and one of 4.
            for (int at = 0; at + length <= text.size(); ++at) {
                const QString part = text.mid(at, length);
                if (typed(part))
                    parts.insert(part);
            }
        }
        for (const QString &part : parts)
            ++counts[part];
    }
    // As a double it keeps the division below from being a whole-number one; the minimum of 1
    // rules out a zero divisor for an empty table.
    const double total = std::max<qsizetype>(1, set.rows.size());
    std::vector<Words> picked;
    for (const double share : kShares) {
        struct Best
        {
            Word word;
            double distance = 1e9;
        };
        Best japanese, japanese2, latin;
        for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
            const double found = it.value() / total;
            // The logarithm compares by ratio. For a wanted 0.01, both 0.005 and 0.02 are about
            // 0.69 away, while a plain difference would prefer the smaller. The count is at least
            // 1 here, so the logarithm is finite.
            const double distance = std::abs(std::log(found / share));
            Best &best = latinOnly(it.key()) ? latin : japanese;
            // Equal distances are common, as many parts share a count. The smaller text wins, so
            // the nearest word does not depend on the hash's iteration order.
            if (distance < best.distance || (distance == best.distance && it.key() < best.word.text)) {
                // The former best moves down to second place before it is overwritten; otherwise
                // the second nearest word would be lost.
                if (&best == &japanese)
                    japanese2 = japanese;
                best = {{it.key(), found}, distance};
            } else if (&best == &japanese && (distance < japanese2.distance)) {
                // A Japanese part that does not beat the best can still be nearer than the second
                // one held so far.
                japanese2 = {{it.key(), found}, distance};
            }
        }
        // The values go in by position and must follow the order of the fields in Words.
        picked.push_back({japanese.word, latin.word, japanese2.word});
    }
    return picked;
}

// Two significant digits: 0.0123 becomes "1.2 %".
QString percent(double share) { return QStringLiteral("%1 %").arg(share * 100, 0, 'g', 2); }

// Makes a data set with its own connection parameters, so the two sides of a comparison never
// share one. An empty index name leaves the index field unset.
std::unique_ptr<ClientDataSet> resultSet(const QString &databasePath, const QString &index)
{
    auto set = std::make_unique<ClientDataSet>();
    set->connectionParams().setValue(QStringLiteral("Database"), databasePath);
    set->connectionParams().setValue(QStringLiteral("User_Name"), QStringLiteral("SYSDBA"));
    set->connectionParams().setValue(QStringLiteral("Password"), QString());
    if (!index.isEmpty())
        set->setIndexFieldName(index);
    return set;
}

// Works on its own copy: the caller's statement keeps its narrowed part, which the indexed side
// needs again in the next run.
SearchStatement scan(SearchStatement statement)
{
    statement.narrowed = nullptr;
    return statement;
}

// Runs both sides alternately after one warm-up each; the rows must agree.
TextIndexFigure timed(const QString &name, int runs, double goal, const std::function<int()> &program,
                      const std::function<int()> &base)
{
    TextIndexFigure f;
    f.name = name;
    f.baseline = QStringLiteral("the same statement as a scan");
    f.goal = goal;
    // The untimed first calls also supply the row counts. A difference throws and ends the whole
    // run, since times of searches with different results could not be compared.
    const int rows = program();
    if (base() != rows)
        throw std::runtime_error("the index and the scan found different rows: " + name.toStdString());
    f.rows = rows;
    for (int run = 0; run < runs; ++run) {
        f.program.add(timeMs(program));
        f.base.add(timeMs(base));
    }
    return f;
}

void setTriggers(Connection &connection, bool active)
{
    for (const char *trigger : {"FUMIKURA_GRAMS_KEY_WORDS", "FUMIKURA_GRAMS_DOCUMENTS", "FUMIKURA_GRAMS_MEMO"}) {
        // A changed trigger takes effect with the commit, so each one gets its own transaction,
        // committed before the next begins.
        FirebirdClient::Transaction ddl(connection, FirebirdClient::Transaction::Kind::Write);
        // Fixed names, no typed text.
        FirebirdClient::PreparedStatement(
            ddl, QStringLiteral("alter trigger %1 %2")
                     .arg(QLatin1String(trigger), active ? QStringLiteral("active") : QStringLiteral("inactive")))
            .execute({});
        ddl.commit();
    }
}

} // namespace

// Needs a database it may write to and alter triggers in, and an existing work folder. Each search
// figure costs runs + 1 searches per side, the extra one being the warm-up.
TextIndexRun runTextIndexFigures(const QString &databasePath, const QString &workFolder, int runs)
{
    TextIndexRun out;
    Connection connection;
    connection.params().setValue(QStringLiteral("Database"), databasePath);
    connection.params().setValue(QStringLiteral("User_Name"), QStringLiteral("SYSDBA"));
    connection.params().setValue(QStringLiteral("Password"), QString());

    const std::vector<Words> keywords = pickWords(connection, QStringLiteral("select KEY_WORD from KEY_WORDS"));
    const std::vector<Words> names = pickWords(connection, QStringLiteral("select FILE_NAME from DOCUMENTS"));
    const std::vector<Words> titles = pickWords(connection, QStringLiteral("select TITLE from MEMO"));
    // Records in the notes which words were drawn, with wanted and found shares side by side,
    // because the words depend on the database's contents.
    const auto describe = [&](const char *what, const std::vector<Words> &words) {
        QStringList list;
        for (size_t i = 0; i < words.size(); ++i)
            list << QStringLiteral("%1: \"%2\" %3, \"%4\" %5, \"%6\" %7")
                        .arg(percent(kShares[i]), words[i].japanese.text, percent(words[i].japanese.share),
                             words[i].latin.text, percent(words[i].latin.share), words[i].japanese2.text,
                             percent(words[i].japanese2.share));
        out.notes << QStringLiteral(
                         "%1 words (wanted share: Japanese, Latin, second Japanese with its share found): %2")
                         .arg(QLatin1String(what), list.join(QStringLiteral("; ")));
    };
    describe("keyword", keywords);
    describe("file name", names);
    describe("note title", titles);

    // Both sets use the same index field, so any work for it falls on both sides alike.
    auto program = resultSet(databasePath, QStringLiteral("ID"));
    auto base = resultSet(databasePath, QStringLiteral("ID"));
    // The share passed in only chooses the goal. The limit of 0.011 leaves room for a word
    // slightly over 1 %: 0.0104 still gets 0.05, while 0.03 gets 1.0.
    const auto search = [&](const QString &name, double share, const SearchStatement &statement) {
        // Up to 1 %: at most 0.05 times the scan; more: never slower.
        out.figures.push_back(timed(
            name, runs, share <= 0.011 ? 0.05 : 1.0,
            [&] {
                SearchQueries::openSearch(*program, statement);
                return program->recordCount();
            },
            [&] {
                // Goes through the same openSearch as the other side, so the cleared narrowed part
                // is the only difference between the statements.
                SearchQueries::openSearch(*base, scan(statement));
                return base->recordCount();
            }));
    };
    for (size_t i = 0; i < keywords.size(); ++i) {
        const Words &w = keywords[i];
        const double share = kShares[i];
        search(QStringLiteral("keyword \"%1\" (%2)").arg(w.japanese.text, percent(w.japanese.share)), w.japanese.share,
               SearchQueries::keywordSearch(w.japanese.text, {}, {}, KeywordMode::Or));
        search(QStringLiteral("keyword \"%1\" (%2)").arg(w.latin.text, percent(w.latin.share)), w.latin.share,
               SearchQueries::keywordSearch(w.latin.text, {}, {}, KeywordMode::Or));
        // For And the most frequent word decides the goal, although fewer rows may match. Shares
        // of 0.009, 0.01 and 0.02 give 0.02 and so the goal 1.0.
        const double most = std::max({w.japanese.share, w.latin.share, w.japanese2.share});
        for (const KeywordMode mode : {KeywordMode::Or, KeywordMode::And}) {
            const char *modeName = mode == KeywordMode::Or ? "Or" : "And";
            // For Or the shares are added, an upper bound because a row holding both words counts
            // twice: 0.01 and 0.009 give 0.019, which is past the limit for the strict goal. The
            // name shows the wanted share after "~", while single words show the found one.
            search(QStringLiteral("keywords \"%1\" \"%2\", %3 (~%4)")
                       .arg(w.japanese.text, w.latin.text, QLatin1String(modeName), percent(share)),
                   mode == KeywordMode::Or ? w.japanese.share + w.latin.share : most,
                   SearchQueries::keywordSearch(w.japanese.text, w.latin.text, {}, mode));
            search(QStringLiteral("keywords \"%1\" \"%2\" \"%3\", %4 (~%5)")
                       .arg(w.japanese.text, w.latin.text, w.japanese2.text, QLatin1String(modeName), percent(share)),
                   mode == KeywordMode::Or ? w.japanese.share + w.latin.share + w.japanese2.share : most,
                   SearchQueries::keywordSearch(w.japanese.text, w.latin.text, w.japanese2.text, mode));
        }
    }
    // The first range lets through dates from 1990 to 2100, the second only those of 2020.
    const QDate allFrom(1990, 1, 1), allTo(2100, 12, 31), yearFrom(2020, 1, 1), yearTo(2020, 12, 31);
    for (size_t i = 0; i < names.size(); ++i) {
        // Each word runs alone, with a user, with a year and with both: 3 shares, 2 words and 4
        // forms make 24 figures.
        for (const Word &w : {names[i].japanese, names[i].latin}) {
            const QString word = QStringLiteral("\"%1\" (%2)").arg(w.text, percent(w.share));
            search(QStringLiteral("attribute, file name %1").arg(word), w.share,
                   SearchQueries::attributeSearch(w.text, {}, allFrom, allTo));
            // The share is still that of the file name alone, so the goal does not change with the
            // user or year condition.
            search(QStringLiteral("attribute, file name %1, user").arg(word), w.share,
                   SearchQueries::attributeSearch(w.text, QStringLiteral("user07"), allFrom, allTo));
            search(QStringLiteral("attribute, file name %1, one year").arg(word), w.share,
                   SearchQueries::attributeSearch(w.text, {}, yearFrom, yearTo));
            search(QStringLiteral("attribute, file name %1, user, one year").arg(word), w.share,
                   SearchQueries::attributeSearch(w.text, QStringLiteral("user07"), yearFrom, yearTo));
        }
    }
    auto notes = resultSet(databasePath, QString());
    auto notesBase = resultSet(databasePath, QString());
    // searchByTitle takes the words and no statement whose narrowed part could be cleared, so the
    // scan side sets its command and parameters here by hand.
    const auto noteSearch = [&](const QString &name, double share, const QStringList &words) {
        out.figures.push_back(timed(
            name, runs, share <= 0.011 ? 0.05 : 1.0,
            [&] {
                NoteQueries::searchByTitle(*notes, words);
                return notes->recordCount();
            },
            [&] {
                // The set is still open from the previous run and is closed before its command
                // changes.
                notesBase->close();
                // The command is built for the number of words, and the loop must fill just as
                // many parameters: "title" for the first, then "title2", "title3". Each value gets
                // % on both sides, so the word may stand anywhere in the title.
                notesBase->setCommandText(NoteQueries::titleSearchCommand(int(words.size())));
                for (int k = 0; k < words.size(); ++k)
                    notesBase->setParam(k == 0 ? QStringLiteral("title") : QStringLiteral("title%1").arg(k + 1),
                                        QString(QLatin1Char('%') + words.at(k) + QLatin1Char('%')));
                notesBase->open();
                return notesBase->recordCount();
            }));
    };
    for (size_t i = 0; i < titles.size(); ++i) {
        const Words &w = titles[i];
        noteSearch(QStringLiteral("note title \"%1\" (%2)").arg(w.japanese.text, percent(w.japanese.share)),
                   w.japanese.share, {w.japanese.text});
        noteSearch(QStringLiteral("note title \"%1\" (%2)").arg(w.latin.text, percent(w.latin.share)), w.latin.share,
                   {w.latin.text});
        // The larger of the two shares chooses the goal, as for the And searches of keywords.
        noteSearch(QStringLiteral("note titles \"%1\" \"%2\"").arg(w.japanese.text, w.latin.text),
                   std::max(w.japanese.share, w.latin.share), {w.japanese.text, w.latin.text});
    }
    // The four result sets are gone before the triggers are altered, so none of them is still open
    // on the database at that point.
    program.reset();
    base.reset();
    notes.reset();
    notesBase.reset();

    // Intake and note storing, the triggers active against inactive; the
    // rows stored while they were inactive are deleted again, so the index
    // stays whole for a later run on the same database.
    const QString file = workFolder + QStringLiteral("/text-index-intake.txt");
    {
        // The block ends the file object's life, which flushes and closes the file before the
        // first intake reads it.
        QFile f(file);
        if (!f.open(QIODevice::WriteOnly))
            throw std::runtime_error("cannot write the intake file");
        f.write(QByteArray(1024, 'x'));
    }
    // Marks the rows stored here so that they can be found again. The delete statements below
    // repeat this name as a literal, and the two must stay the same.
    const QString user = QStringLiteral("bench-index");
    // One sample covers the document and its three keywords together; the id returned by the
    // intake ties the keywords to it.
    const auto intake = [&]() {
        const int id = RegistrationQueries::intakeFile(connection, file, user);
        for (const char *keyword : {"議事録-101", "契約書-202", "report-303"})
            RegistrationQueries::insertKeyword(connection, id, QString::fromUtf8(keyword), user, QDate::currentDate());
    };
    const auto note = [&]() {
        NoteQueries::insertNote(connection, QStringLiteral("議事録-101 契約書-202 お知らせ"),
                                QStringLiteral("本文の一行目\n二行目"), user);
    };
    TextIndexFigure intakeFigure, noteFigure;
    intakeFigure.name = QStringLiteral("intake of a 1 KB file with 3 keywords");
    noteFigure.name = QStringLiteral("note storing");
    intakeFigure.baseline = noteFigure.baseline = QStringLiteral("the same with the index's triggers inactive");
    // Storing may take up to 1.2 times as long with the triggers active: 12 ms against 10 ms just
    // meets the goal.
    intakeFigure.goal = noteFigure.goal = 1.2;
    // Round 0 is discarded, and the other three give 10 samples each, so every series holds 30.
    // Switching within each round spreads a slow drift, such as the growing tables, over both
    // states.
    for (int round = 0; round < 4; ++round) {
        for (const bool active : {true, false}) {
            setTriggers(connection, active);
            // The first statements after the change prepare afresh.
            intake();
            note();
            for (int n = 0; n < 10; ++n) {
                // The intake and the note are timed separately but in turn, so both figures come
                // from the same stretch of time and the same trigger state.
                const double intakeMs = timeMs(intake);
                const double noteMs = timeMs(note);
                if (round == 0)
                    continue; // warm-up
                (active ? intakeFigure.program : intakeFigure.base).add(intakeMs);
                (active ? noteFigure.program : noteFigure.base).add(noteMs);
            }
        }
    }
    // The last pass left the triggers inactive. They are switched on before the deletes, so these
    // run with the triggers in force and the database is left with them active.
    setTriggers(connection, true);
    // The loops made 88 intakes and 88 notes: 4 rounds, 2 states and 11 of each, untimed ones
    // included. The keywords, which carry a document's id, go before the documents.
    for (const char *table : {"KEY_WORDS", "DOCUMENTS", "MEMO"}) {
        Statement cleanup(connection);
        cleanup.setSql(QStringLiteral("delete from %1 where USER_NAME = 'bench-index'").arg(QLatin1String(table)));
        cleanup.execute();
    }
    out.figures.push_back(intakeFigure);
    out.figures.push_back(noteFigure);
    return out;
}
