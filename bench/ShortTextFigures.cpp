/*
 * Times the searches for short texts through the index against the same searches as scans, and
 * what the index costs when storing. partShares samples a column, and probeClasses picks words
 * from it that occur in about 0.1, 1 and 10 percent of the rows. runShortTextFigures puts these
 * words through keyword, file name and note title searches, with timeBoth running both sides and
 * throwing when their rows differ. Further functions compare a small with a large database,
 * storing with and without the index, and the moving of the change log into the index.
 */
#include "ShortTextFigures.h"

#include "WindowDataSets.h"

#include "connection/Connection.h"
#include "connection/FirebirdClient.h"
#include "connection/Statement.h"
#include "data/notes/NoteQueries.h"
#include "data/registration/RegistrationQueries.h"
#include "data/search/SearchQueries.h"
#include "data/search/ShortTextPostings.h"

#include <QElapsedTimer>

#include <QFile>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <cstdio>
#include <cmath>
#include <functional>
#include <stdexcept>

namespace {

using SearchQueries::KeywordMode;
using SearchQueries::SearchStatement;

// A search word and the fraction of the sampled rows that hold it, 0.01 for one percent. The
// planted words carry 0 because their share is not measured.
struct Probe
{
    QString text;
    double share = 0;
};

// Shares of the parts of 2 to 4 characters in a sample of a column's rows
// (some 100,000 rows).
QHash<QString, double> partShares(Connection &connection, const QString &column, const QString &table,
                                  const QString &key)
{
    Statement count(connection);
    count.setSql(QStringLiteral("select count(*) from %1").arg(table));
    count.open();
    const qint64 rows = count.value(0).toLongLong();
    // The modulus 4294967296 is 2^32. The shift then drops the lowest 12 bits of the product,
    // which depend on nothing but the key's own lowest 12 bits and would repeat with them.
    Statement sample(connection);
    // By a hash of the key: every n-th key would follow any period the
    // data has (file names once took one noun of twenty in turn).
    sample.setSql(QStringLiteral("select %1 from %2 where mod(bin_shr(mod(%3 * 2654435761, 4294967296), 12), :N) = 0")
                      .arg(column, table, key));
    // With a million rows N is 10 and about 100,000 are read; below 200,000 rows it is 1 and every
    // row is taken.
    sample.setParam(QStringLiteral("N"), int(std::max<qint64>(1, rows / 100000)));
    sample.open();
    QHash<QString, int> counts;
    int sampled = 0;
    for (sample.first(); !sample.eof(); sample.next()) {
        ++sampled;
        // Works on code points, so a character that takes two UTF-16 units counts as one and is
        // not cut in half.
        const QList<uint> text = sample.value(0).toString().toUcs4();
        // A set, because a share counts rows and not places: "abab" holds "ab" twice and adds one
        // to its count.
        QSet<QString> parts;
        for (qsizetype at = 0; at < text.size(); ++at) {
            // "abcd" gives ab, abc, abcd, bc, bcd and cd.
            for (qsizetype length = 2; length <= 4 && at + length <= text.size(); ++length) {
                // A longer part from the same start would hold the same character, so the break
                // below gives up the start and not just this length. 0x3000 is the full-width
                // space.
                const QList<uint> part = text.mid(at, length);
                // Users type parts of one word: no wildcards, no blanks.
                if (part.contains('%') || part.contains('_') || part.contains(' ') || part.contains(0x3000))
                    break;
                parts.insert(QString::fromUcs4(reinterpret_cast<const char32_t *>(part.constData()), length));
            }
        }
        for (const QString &part : parts)
            ++counts[part];
    }
    // A part in 250 of 100,000 sampled rows gets the share 0.0025.
    QHash<QString, double> shares;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        shares.insert(it.key(), double(it.value()) / std::max(1, sampled));
    return shares;
}

// The three parts nearest a share, Japanese (some character beyond ASCII)
// or Latin.
QList<Probe> nearest(const QHash<QString, double> &shares, double target, bool japanese)
{
    QList<Probe> all;
    for (auto it = shares.cbegin(); it != shares.cend(); ++it) {
        // One such character is enough, so a part that mixes Latin letters and kanji counts as
        // Japanese.
        const bool beyondAscii =
            std::any_of(it.key().cbegin(), it.key().cend(), [](QChar c) { return c.unicode() > 0x7F; });
        if (beyondAscii == japanese)
            all.append({it.key(), it.value()});
    }
    // Distance as a ratio: for a target of 0.01, the shares 0.005 and 0.02 are equally far. Shares
    // come from counts of at least 1, so the logarithm is defined.
    const auto distance = [&](const Probe &p) { return std::abs(std::log(p.share / target)); };
    // QHash has no fixed order, so equal distances are settled by the text; the same data then
    // gives the same words every time.
    std::sort(all.begin(), all.end(), [&](const Probe &a, const Probe &b) {
        return distance(a) != distance(b) ? distance(a) < distance(b) : a.text < b.text;
    });
    // Three different words: none a part of another.
    QList<Probe> chosen;
    // Goes from the nearest part outwards: once 会議 is chosen, 会議室 is passed over. Fewer than three
    // may come back.
    for (const Probe &p : all) {
        const bool overlaps = std::any_of(chosen.cbegin(), chosen.cend(), [&](const Probe &c) {
            return c.text.contains(p.text) || p.text.contains(c.text);
        });
        if (!overlaps)
            chosen.append(p);
        if (chosen.size() == 3)
            break;
    }
    return chosen;
}

struct ProbeClass
{
    QString label; // "Japanese ~1 %"
    QList<Probe> words;
    // Not used in the timing; it is handed on to the figure.
    double goal;
};

// How far a class's words may be from its share (a factor either way).
constexpr double kShareSlack = 2.0;

QList<ProbeClass> probeClasses(const QHash<QString, double> &shares)
{
    // At most six classes, two scripts by three shares. Data without fitting words gives fewer,
    // and the figures for the others are then simply absent.
    QList<ProbeClass> classes;
    for (const bool japanese : {true, false}) {
        for (const double target : {0.001, 0.01, 0.1}) {
            const QList<Probe> words = nearest(shares, target, japanese);
            // A class whose words are far from its share would be timed
            // under the wrong name.
            const bool near = std::all_of(words.cbegin(), words.cend(), [&](const Probe &p) {
                // For a target of 0.01 this accepts shares from 0.005 to 0.02.
                return p.share >= target / kShareSlack && p.share <= target * kShareSlack;
            });
            // The count has to be tested as well: all_of is true for an empty list, and the
            // keyword searches read words 0 to 2 of each class.
            if (words.size() < 3 || !near)
                continue;
            classes.append({QStringLiteral("%1 ~%2 %")
                                .arg(japanese ? QStringLiteral("Japanese") : QStringLiteral("Latin"))
                                .arg(target * 100),
                            words, target > 0.01 ? 1.0 : 0.05});
        }
    }
    return classes;
}

// count must not exceed the number of words. A share of 0.0123 is printed as 1.23 %.
QString wordsText(const QList<Probe> &words, int count)
{
    QStringList parts;
    for (int i = 0; i < count; ++i)
        parts << QStringLiteral("%1 %2 %").arg(words.at(i).text).arg(words.at(i).share * 100, 0, 'f', 2);
    return parts.join(QStringLiteral(", "));
}

QList<int> keys(const ClientDataSet &set, const QString &column)
{
    // Keeps the order of the rows, so comparing two such lists also compares the sorting.
    QList<int> list;
    for (int row = 0; row < set.recordCount(); ++row)
        list << set.value(row, column).toInt();
    return list;
}

// Times both sides, alternating which goes first, and checks they found
// the same rows.
void timeBoth(ShortTextFigure &figure, int indexedRuns, int scanRuns, const std::function<void()> &indexed,
              const std::function<void()> &scan, const std::function<QList<int>()> &found)
{
    // The callbacks belong together: indexed and scan fill the same dataset, and found reads the
    // keys of whichever ran last. Each result must therefore be read before the other side runs
    // again.
    std::fprintf(stderr, "  %s\n", figure.name.toUtf8().constData());
    indexed(); // connects, warms the cache up
    const QList<int> indexedRows = found();
    // The side with fewer runs stops early: with 5 indexed and 2 scan runs, the scan takes part in
    // rounds 0 and 1 only.
    const int rounds = std::max(indexedRuns, scanRuns);
    QList<int> scanRows;
    for (int round = 0; round < rounds; ++round) {
        const bool indexedFirst = round % 2 == 0;
        for (int side = 0; side < 2; ++side) {
            const bool isIndexed = (side == 0) == indexedFirst;
            if (isIndexed && round < indexedRuns)
                figure.indexed.add(timeMs(indexed));
            if (!isIndexed && round < scanRuns) {
                figure.scan.add(timeMs(scan));
                scanRows = found();
            }
        }
    }
    // Needs at least one scan run, as scanRows is otherwise empty and differs from any result with
    // rows.
    if (scanRows != indexedRows)
        throw std::runtime_error(figure.name.toStdString() + ": the index found " + std::to_string(indexedRows.size())
                                 + " rows, the scan " + std::to_string(scanRows.size()));
    figure.rows = indexedRows.size();
}

} // namespace

std::vector<ShortTextFigure> runShortTextFigures(const QString &databasePath, const SearchValues &values,
                                                 int indexedRuns, int scanRuns, const QStringList &names)
{
    // A figure is kept if its name contains one of the given parts; with no parts given, all are
    // kept.
    const auto picked = [&](const QString &name) {
        return names.isEmpty()
               || std::any_of(names.begin(), names.end(), [&](const QString &part) { return name.contains(part); });
    };
    // One set of datasets and its connection serves the sampling and all the searches below.
    WindowDataSets sets(databasePath);
    Connection &connection = sets.result.connection();
    std::vector<ShortTextFigure> figures;

    // Keywords: the planted whole words, then parts by share.
    QList<ProbeClass> keywordClasses = {{QStringLiteral("planted whole words"),
                                         {{values.keyword1, 0}, {values.keyword2, 0}, {values.keyword3, 0}},
                                         0.05}};
    keywordClasses += probeClasses(
        partShares(connection, QStringLiteral("KEY_WORD"), QStringLiteral("KEY_WORDS"), QStringLiteral("KEYWORD_NO")));
    for (const ProbeClass &probe : keywordClasses) {
        for (int count = 1; count <= 3; ++count) {
            for (const KeywordMode mode : {KeywordMode::Or, KeywordMode::And}) {
                // With one keyword both modes ask the same question, so it is timed once, as Or.
                if (count == 1 && mode == KeywordMode::And)
                    continue;
                const QString k1 = probe.words.at(0).text;
                const QString k2 = count >= 2 ? probe.words.at(1).text : QString();
                const QString k3 = count >= 3 ? probe.words.at(2).text : QString();
                ShortTextFigure figure;
                figure.name = QStringLiteral("keywords %1, %2 word(s)%3 (%4)")
                                  .arg(probe.label)
                                  .arg(count)
                                  .arg(count == 1                ? QString()
                                       : mode == KeywordMode::Or ? QStringLiteral(", Or")
                                                                 : QStringLiteral(", And"),
                                       wordsText(probe.words, count));
                if (!picked(figure.name))
                    continue;
                // The share of the first word only, also when two or three are searched together;
                // the name lists them all.
                figure.share = probe.words.at(0).share;
                figure.goal = probe.goal;
                timeBoth(
                    figure, indexedRuns, scanRuns,
                    [&] {
                        sets.runDocuments(
                            [&](Connection &c) { return SearchQueries::keywordSearch(c, k1, k2, k3, mode); });
                    },
                    [&] {
                        sets.runDocuments(
                            [&](Connection &) { return SearchQueries::keywordSearchAsScan(k1, k2, k3, mode); });
                    },
                    [&] { return keys(sets.result, QStringLiteral("ID")); });
                figures.push_back(figure);
            }
        }
    }

    // File names: a part alone, with a user, within a year, with both.
    const QList<ProbeClass> nameClasses = probeClasses(
        partShares(connection, QStringLiteral("FILE_NAME"), QStringLiteral("DOCUMENTS"), QStringLiteral("ID")));
    const QString user = QStringLiteral("user07");
    for (const ProbeClass &probe : nameClasses) {
        for (const bool byUser : {false, true}) {
            for (const bool oneYear : {false, true}) {
                // The words are sorted by nearness, so the first is the one that fits the class
                // best.
                const QString part = probe.words.at(0).text;
                const QString who = byUser ? user : QString();
                // Without the year a wide range stands in for no limit. Both sides get the same
                // dates, so a document outside it would be missing from both.
                const QDate start = oneYear ? values.yearStart : QDate(2000, 1, 1);
                const QDate end = oneYear ? values.yearEnd : QDate(2030, 12, 31);
                ShortTextFigure figure;
                figure.name = QStringLiteral("file name %1%2%3 (%4)")
                                  .arg(probe.label, byUser ? QStringLiteral(", one user") : QString(),
                                       oneYear ? QStringLiteral(", one year") : QString(), wordsText(probe.words, 1));
                if (!picked(figure.name))
                    continue;
                figure.share = probe.words.at(0).share;
                figure.goal = probe.goal;
                timeBoth(
                    figure, indexedRuns, scanRuns,
                    [&] {
                        sets.runDocuments(
                            [&](Connection &c) { return SearchQueries::attributeSearch(c, part, who, start, end); });
                    },
                    [&] {
                        sets.runDocuments(
                            [&](Connection &) { return SearchQueries::attributeSearchAsScan(part, who, start, end); });
                    },
                    [&] { return keys(sets.result, QStringLiteral("ID")); });
                figures.push_back(figure);
            }
        }
    }

    // Note titles: one to three words.
    QList<ProbeClass> titleClasses = {{QStringLiteral("planted whole word"), {{values.noteWord, 0}}, 0.05}};
    titleClasses += probeClasses(
        partShares(connection, QStringLiteral("TITLE"), QStringLiteral("MEMO"), QStringLiteral("INPUTNO")));
    for (const ProbeClass &probe : titleClasses) {
        // The planted class has a single word and stops at one, while the sampled classes always
        // have three.
        for (int count = 1; count <= std::min<int>(3, int(probe.words.size())); ++count) {
            QStringList words;
            for (int i = 0; i < count; ++i)
                words << probe.words.at(i).text;
            ShortTextFigure figure;
            figure.name = QStringLiteral("note titles %1, %2 word(s) (%3)")
                              .arg(probe.label)
                              .arg(count)
                              .arg(wordsText(probe.words, count));
            if (!picked(figure.name))
                continue;
            figure.share = probe.words.at(0).share;
            figure.goal = probe.goal;
            timeBoth(
                figure, indexedRuns, scanRuns, [&] { sets.runNotes(words); }, [&] { sets.runNotesAsScan(words); },
                [&] { return keys(sets.notes, QStringLiteral("INPUTNO")); });
            figures.push_back(figure);
        }
    }
    return figures;
}

GrowthFigure runGrowthFigure(const QString &smallDatabase, const QString &largeDatabase, const SearchValues &values,
                             int runs)
{
    GrowthFigure figure;
    figure.name = QStringLiteral("keywords, the three planted words, And");
    WindowDataSets small(smallDatabase), large(largeDatabase);
    const auto search = [&](WindowDataSets &sets) {
        sets.runDocuments([&](Connection &c) {
            return SearchQueries::keywordSearch(c, values.keyword1, values.keyword2, values.keyword3, KeywordMode::And);
        });
    };
    // One untimed search on each database, so neither side's first timed run includes the first
    // use.
    search(small);
    search(large);
    for (int run = 0; run < runs; ++run) {
        const bool smallFirst = run % 2 == 0;
        for (int side = 0; side < 2; ++side) {
            const bool isSmall = (side == 0) == smallFirst;
            WindowDataSets &sets = isSmall ? small : large;
            (isSmall ? figure.small : figure.large).add(timeMs([&] { search(sets); }));
        }
    }
    // The datasets still hold the rows of the last timed search on each side.
    figure.smallRows = small.result.recordCount();
    figure.largeRows = large.result.recordCount();
    return figure;
}

std::vector<StoringFigure> runStoringFigures(const QString &withIndex, const QString &withoutIndex,
                                             const QString &workFolder, int runs)
{
    const auto open = [](Connection &connection, const QString &path) {
        connection.params().setValue(QStringLiteral("Database"), path);
        connection.params().setValue(QStringLiteral("User_Name"), QStringLiteral("SYSDBA"));
        connection.params().setValue(QStringLiteral("Password"), QString());
        connection.open();
    };
    Connection with(QStringLiteral("bench-pairs")), without(QStringLiteral("bench-nopairs"));
    open(with, withIndex);
    open(without, withoutIndex);
    // The name stays the same in all runs and only the contents change, so both databases store
    // equal file names.
    const QString file = workFolder + QStringLiteral("/議事録_2024年度第3四半期.txt");
    // Another file each time (not timed), so intake never finds it stored.
    const auto writeFile = [&](int run, int side) {
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly))
            throw std::runtime_error("cannot write the bench file");
        QByteArray bytes(10 * 1024, 'x');
        // The number differs for every call: run -1 writes 8 and 9, run 0 writes 10 and 11, run 1
        // writes 12 and 13. It replaces 16 bytes by 16, so the size stays at 10 KB.
        bytes.replace(0, 16, QByteArray::number(run * 2 + side + 10).rightJustified(16, '0'));
        out.write(bytes);
    };
    const QString user = QStringLiteral("benchuser");
    const QStringList keywords = {QStringLiteral("議事録"), QStringLiteral("営業部"), QStringLiteral("2024年度")};
    StoringFigure document{QStringLiteral("a 10 KB document stored with 3 keywords"), {}, {}};
    StoringFigure note{QStringLiteral("a note stored"), {}, {}};
    for (int run = -1; run < runs; ++run) { // run -1 warms both up
        for (int side = 0; side < 2; ++side) {
            // In C++ -1 % 2 is -1, so the warm-up run starts without the index, and run 0 starts
            // with it.
            const bool indexed = (side == 0) == (run % 2 == 0);
            Connection &connection = indexed ? with : without;
            writeFile(run, side);
            // The intake and the three keywords are one time, since together they make up one
            // registration; the keywords need the id the intake returns.
            const double documentMs = timeMs([&] {
                const int id = RegistrationQueries::intakeFile(connection, file, user);
                for (const QString &keyword : keywords)
                    RegistrationQueries::insertKeyword(connection, id, keyword, user, QDate::currentDate());
            });
            const double noteMs = timeMs([&] {
                // Numbers the titles from 1, the warm-up's note, so none repeats within a call.
                // Documents and notes are not deleted here, and both databases grow alike.
                NoteQueries::insertNote(connection, QStringLiteral("営業会議のお知らせ（第%1回）").arg(run + 2),
                                        QStringLiteral("来週の営業会議は第二会議室で行います。"), user);
            });
            if (run >= 0) {
                (indexed ? document.withIndex : document.withoutIndex).add(documentMs);
                (indexed ? note.withIndex : note.withoutIndex).add(noteMs);
            }
        }
    }
    QFile::remove(file);
    return {document, note};
}

// Empties the change log in two phases, small timed rounds and then large ones, and returns a line
// of text with the results. Both loops take 0 from drain as the sign that the log is empty, and
// repeat merge until it returns false.
QString moveShortTextLog(const QString &databasePath, int documents)
{
    Connection connection(QStringLiteral("bench-short-text-log"));
    connection.params().setValue(QStringLiteral("Database"), databasePath);
    connection.params().setValue(QStringLiteral("User_Name"), QStringLiteral("SYSDBA"));
    connection.open();
    // First as the program moves a registration's changes (a file name and
    // 3.5 keywords on average: rounds of 5, merges after each), timed; then
    // the rest in rounds of many, so that a million documents do not take
    // hours to set up. Merging leaves batches of the same size classes.
    constexpr int kSingleRounds = 200;
    constexpr int kSingleChanges = 5;
    constexpr int kBulkChanges = 5000;
    std::fprintf(stderr, "moving the short texts' change log into the index ...\n");
    Samples single;
    qint64 moved = 0;
    for (int round = 0; round < kSingleRounds; ++round) {
        QElapsedTimer timer;
        timer.start();
        const int now = ShortTextPostings::drain(connection, kSingleChanges);
        // Merging belongs to the round's time, so a round that sets off several merges shows up as
        // a slow one; the median keeps a few of those from setting the figure.
        while (ShortTextPostings::merge(connection)) {
        }
        single.add(timer.nsecsElapsed() / 1e6);
        moved += now;
        // A small database may run out of changes before the 200 rounds are over. The message
        // gives the number of rounds really timed.
        if (now == 0)
            break;
    }
    QElapsedTimer timer;
    timer.start();
    for (int round = 1;; ++round) {
        const int now = ShortTextPostings::drain(connection, kBulkChanges);
        if (now == 0)
            break;
        moved += now;
        while (ShortTextPostings::merge(connection)) {
        }
        // Rounds count from 1, so a progress line comes after at most 20 * 5000 = 100,000 further
        // changes.
        if (round % 20 == 0)
            std::fprintf(stderr, "  %lld changes moved, %.0f s\n", moved, timer.elapsed() / 1000.0);
    }
    return QStringLiteral("short texts' change log: a round of %1 changes (one registration) moved and merged in "
                          "the background in %2 ms (median of %3); all %4 changes of %5 documents in %6 s")
        .arg(kSingleChanges)
        .arg(single.median(), 0, 'f', 1)
        .arg(single.count())
        .arg(moved)
        .arg(documents)
        .arg(timer.elapsed() / 1000.0, 0, 'f', 1);
}
