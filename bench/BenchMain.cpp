// The benchmark: makes an embedded database for the run, fills it with
// generated data, measures each figure on the program's path and on its
// baseline in the same run, and prints one table of ratios of medians.
//
//   fumikura-bench            full size (100,000 documents and notes)
//   fumikura-bench --smoke    a small size that runs in seconds
//   options: --keep (leave the run folder), --folder DIR (where the run
//   folder goes), --reuse DIR (a kept run folder of the same size: skips
//   generation), --only LIST (comma list of memory,intake,hash,restore,
//   search,shorttext,growth,storing,startup), --sizes LIST (intake sizes in KB), --documents N (documents
//   generated, e.g. 1000000; notes stay as they are), --search-rounds N and
//   --search-runs N (rounds of the searches and timed runs per round and
//   side), --join-rounds N (rounds that also time the keyword searches'
//   join form, one run each), --searches LIST (only the searches and the
//   short-text figures whose
//   name holds one of these words, e.g. number,attribute),
//   --growth-documents N (the growth figure's smaller database, generated in
//   the run folder too; default a tenth of --documents), --scan-runs N (timed
//   runs of the scans of the short-text figures, default 1)

#include "BlobFigures.h"
#include "HashFigure.h"
#include "DataGenerator.h"
#include "FbClient.h"
#include "SearchFigures.h"
#include "ShortTextFigures.h"
#include "StartupFigure.h"

#include "connection/Connection.h"
#include "connection/FirebirdClient.h"
#include "connection/FirebirdEnvironment.h"
#include "data/search/ShortTextIndexing.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>
#include <memory>
#include <stdexcept>

namespace {

// Defaults are those of the full-size run. planFor lowers them for the smoke size, and the options
// read in run() are applied on top, so an option such as --search-runs wins over --smoke whichever
// comes first on the command line.
struct Plan
{
    bool smoke = false;
    DataShape shape;
    std::vector<qint64> intakeSizes;
    // runBlobFigures scales this by file size: three times below 4 MB, 2n-1 below 40 MB, else as
    // given. With 7, a 1 MB file runs 21 times, a 10 MB file 13 times and a 100 MB file 7 times.
    int intakeRuns = 7;     // the largest size; smaller sizes run more often
    qint64 memoryBytes = 100LL << 20;
    int memoryRuns = 3;
    int searchRounds = 4;
    int searchRuns = 2;
    int joinRounds = 2;
    int shortTextRuns = 3;
    int scanRuns = 1;
    QStringList searchNames; // empty: all; else the searches whose name holds one of these
    int startupRuns = 21; // start-up times here fall into two groups run to run: enough runs for a steady median
};

// The full size returns early with the defaults of Plan and DataShape. The smoke size sets only
// what differs, so a new field keeps its full-size value there unless it is lowered here too.
Plan planFor(bool smoke)
{
    Plan plan;
    plan.smoke = smoke;
    if (!smoke) {
        // Sizes are in bytes. These three fall on either side of the 4 MB and 40 MB steps in
        // runBlobFigures, so each gets its own number of runs.
        plan.intakeSizes = {1LL << 20, 10LL << 20, 100LL << 20};
        return plan;
    }
    plan.shape.documents = 1000;
    plan.shape.notes = 1000;
    // All three lie below the 4 MB step, so with intakeRuns at 2 each of them is still timed 6
    // times by runBlobFigures.
    plan.intakeSizes = {64LL << 10, 256LL << 10, 1LL << 20};
    plan.intakeRuns = 2;
    plan.memoryBytes = 4LL << 20;
    plan.memoryRuns = 1;
    plan.searchRounds = 1;
    plan.searchRuns = 2;
    plan.joinRounds = 1;
    plan.shortTextRuns = 1;
    plan.startupRuns = 2;
    return plan;
}

// Whole units, rounded down: 1.5 MB reads "1 MB", one byte less than 1 MB reads "1023 KB", and
// anything below 1 KB reads "0 KB".
QString sizeText(qint64 bytes)
{
    if (bytes >= (1LL << 20))
        return QStringLiteral("%1 MB").arg(bytes >> 20);
    return QStringLiteral("%1 KB").arg(bytes >> 10);
}

QString ms(double value)
{
    return value >= 100 ? QString::number(value, 'f', 0) : QString::number(value, 'f', value >= 10 ? 1 : 2);
}

// The first field of /proc/loadavg is the average over one minute. Where the file can't be opened
// the summary shows "?" and the run goes on.
QString loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("?");
    return QString::fromLatin1(file.readAll()).section(QLatin1Char(' '), 0, 0);
}

// Compilers and build tools running beside the bench: they make the figures noisy.
int busyProcesses()
{
    int count = 0;
    const QStringList names = {QStringLiteral("ninja"), QStringLiteral("cc1plus"), QStringLiteral("make"),
                               QStringLiteral("ld")};
    // /proc also holds folders that are not processes. They have no comm file, so the open fails
    // and they are skipped, as is a process that ended after the listing was made.
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile comm(QStringLiteral("/proc/%1/comm").arg(entry));
        // comm ends in a newline, so the name must be trimmed before it can match the list.
        if (comm.open(QIODevice::ReadOnly) && names.contains(QString::fromLatin1(comm.readAll()).trimmed()))
            ++count;
    }
    return count;
}

// Rows are turned into text as they are added and laid out only in print(), because a column's
// width depends on its longest cell. The count of missed goals is kept along the way.
class Table
{
public:
    // goal < 0: the row is information, without a goal.
    void add(const QString &figure, const QString &baseline, int runs, const QString &program,
             const QString &base, double ratio, double goal)
    {
        QString goalText = QStringLiteral("information");
        if (goal >= 0) {
            // The comparison uses the unrounded ratio: 1.104 against a goal of 1.10 is printed as
            // 1.10× and still counts as missed. A ratio exactly at the goal is met.
            const bool met = ratio <= goal;
            if (!met)
                ++m_missed;
            // Goals below 1 get three decimals, since 0.125 would lose its last digit with two.
            goalText = QStringLiteral("≤ %1× %2").arg(QString::number(goal, 'f', goal < 1 ? 3 : 2),
                                                      met ? QStringLiteral("met") : QStringLiteral("MISSED"));
        }
        // Ratios below 0.1 get a third decimal for the same reason: 0.004 would otherwise read as
        // 0.00.
        m_rows << QStringList{figure, baseline, QString::number(runs), program, base,
                              QString::number(ratio, 'f', ratio < 0.1 ? 3 : 2) + QStringLiteral("×"), goalText};
    }
    // The runs column shows the program's sample count, even where the baseline ran a different
    // number of times. A baseline median of 0 gives the ratio 0 rather than a division by zero.
    void addTimed(const QString &figure, const QString &baseline, const Samples &program, const Samples &base,
                  double goal)
    {
        add(figure, baseline, program.count(),
            QStringLiteral("%1 / %2").arg(ms(program.min()), ms(program.median())),
            QStringLiteral("%1 / %2").arg(ms(base.min()), ms(base.median())),
            base.median() > 0 ? program.median() / base.median() : 0, goal);
    }
    void print() const
    {
        const QStringList header = {QStringLiteral("figure"), QStringLiteral("baseline"), QStringLiteral("runs"),
                                    QStringLiteral("program min / median"),
                                    QStringLiteral("baseline min / median"), QStringLiteral("ratio"),
                                    QStringLiteral("goal")};
        // Widths are counted on the QString, before the change to UTF-8, and the padding is done
        // there too. "≤" and "×" take several bytes but one column, so padding by printf, which
        // counts bytes, would shift the lines.
        QList<int> widths;
        for (int c = 0; c < header.size(); ++c) {
            int w = int(header[c].size());
            for (const QStringList &row : m_rows)
                w = std::max(w, int(row[c].size()));
            widths << w;
        }
        auto line = [&](const QStringList &cells) {
            QString out = QStringLiteral("|");
            for (int c = 0; c < cells.size(); ++c)
                out += QLatin1Char(' ') + cells[c].leftJustified(widths[c]) + QStringLiteral(" |");
            std::printf("%s\n", out.toUtf8().constData());
        };
        line(header);
        // A line of dashes under the header, framed like the other rows, makes the output a valid
        // Markdown table.
        QStringList rule;
        for (int w : widths)
            rule << QString(w, QLatin1Char('-'));
        line(rule);
        for (const QStringList &row : m_rows)
            line(row);
    }
    int missed() const { return m_missed; }

private:
    QList<QStringList> m_rows;
    int m_missed = 0;
};

// Opens an attachment of its own through the client API and closes it on return. The table name
// goes into the SQL text as it is, so pass only names fixed in the code.
long long countRows(const QString &database, const char *table)
{
    fb::Database db(QFile::encodeName(database).toStdString());
    fb::Transaction transaction(db, fb::Transaction::Kind::ReadSnapshot);
    // The cast gives the result column a fixed 32-bit type for getInt. Firebird raises an error if
    // the count is above 2,147,483,647.
    fb::Statement count(transaction, std::string("SELECT CAST(COUNT(*) AS INTEGER) FROM ") + table);
    count.open(transaction);
    count.fetch();
    const long long rows = count.output().getInt(0);
    count.closeCursor();
    transaction.commit();
    return rows;
}

// Progress goes to stderr, so the table on stdout can be redirected without these lines.
void say(const QString &text)
{
    std::fprintf(stderr, "%s\n", text.toUtf8().constData());
}

// Must run before the first connection is opened and before anything looks up a settings or cache
// folder, since a path that was already looked up would not follow the changed variables.
void prepareRunEnvironment(const QString &folder)
{
    // The program's settings, temporary copies and lock files stay in the
    // run folder, away from the user's own.
    for (const char *name : {"XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME"}) {
        // The folder takes the variable's name in lower case, for example home/xdg_config_home
        // under the run folder.
        const QString path = folder + QStringLiteral("/home/") + QString::fromLatin1(name).toLower();
        QDir().mkpath(path);
        qputenv(name, QFile::encodeName(path));
    }
    const QString runtime = folder + QStringLiteral("/home/runtime");
    QDir().mkpath(runtime);
    // The XDG base directory rules ask for a runtime folder that only its owner can use, hence
    // mode 0700.
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
    // A platform chosen by the caller is kept, so the bench can also be run on a real display.
    // Without one, offscreen lets Qt programs run on a machine that has no display.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    FirebirdEnvironment::prepare();
}

// Runs the program's own database tool, whose path and schema are compiled in as macros, and
// returns once it has finished. Each database of the bench is made here, so they all start from
// the same schema.
void createDatabase(const QString &path)
{
    QProcess createdb;
    // The tool's messages pass straight through to the bench's output, so a failure shows its
    // cause beside the exception below.
    createdb.setProcessChannelMode(QProcess::ForwardedChannels);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("FUMIKURA_SCHEMA"), QStringLiteral(FUMIKURA_SCHEMA));
    createdb.setProcessEnvironment(environment);
    createdb.start(QStringLiteral(FUMIKURA_CREATEDB), {path});
    // waitForFinished is also false when the tool could not be started, so that case, a run of
    // over two minutes, a crash and a non-zero exit code all end in the same exception.
    if (!createdb.waitForFinished(120000) || createdb.exitStatus() != QProcess::NormalExit
        || createdb.exitCode() != 0)
        throw std::runtime_error("fumikura-createdb failed for " + path.toStdString());
}

// Works in fixed steps: read the options, set up the run folder and environment, make or reuse the
// database, measure the wanted figures, print. The figures come in the order of the code below,
// whatever the order of the words in --only. Errors leave as exceptions and are reported by main.
int run(const QStringList &args)
{
    const bool smoke = args.contains(QStringLiteral("--smoke"))
                       || qEnvironmentVariable("FUMIKURA_BENCH_SIZE") == QLatin1String("smoke");
    Plan plan = planFor(smoke);
    // Gives the argument after the first occurrence of the name. A missing option, or one that
    // stands last without a value, gives an empty string and counts as not given. Text that is no
    // number becomes 0 in toInt, so "--documents abc" ends at the lower bound of 100.
    auto option = [&](const QString &name) {
        const qsizetype at = args.indexOf(name);
        return at >= 0 && at + 1 < args.size() ? args.at(at + 1) : QString();
    };
    if (!option(QStringLiteral("--documents")).isEmpty())
        plan.shape.documents = std::max(100, option(QStringLiteral("--documents")).toInt());
    if (!option(QStringLiteral("--search-rounds")).isEmpty())
        plan.searchRounds = std::max(1, option(QStringLiteral("--search-rounds")).toInt());
    if (!option(QStringLiteral("--search-runs")).isEmpty())
        plan.searchRuns = std::max(1, option(QStringLiteral("--search-runs")).toInt());
    // Unlike the counts around it this one has no lower bound of 1. With 0 no round is asked to
    // time the join form, and a search without join samples gets no join row in the table.
    if (!option(QStringLiteral("--join-rounds")).isEmpty())
        plan.joinRounds = option(QStringLiteral("--join-rounds")).toInt();
    if (!option(QStringLiteral("--scan-runs")).isEmpty())
        plan.scanRuns = std::max(1, option(QStringLiteral("--scan-runs")).toInt());
    plan.searchNames = option(QStringLiteral("--searches")).split(QLatin1Char(','), Qt::SkipEmptyParts);
    if (!option(QStringLiteral("--sizes")).isEmpty()) {
        // The option replaces the plan's list instead of adding to it. The shift turns KB into
        // bytes: "64,1024" gives 65,536 and 1,048,576.
        plan.intakeSizes.clear();
        for (const QString &kb : option(QStringLiteral("--sizes")).split(QLatin1Char(',')))
            plan.intakeSizes.push_back(kb.toLongLong() << 10);
    }
    QSet<QString> only;
    for (const QString &figure : option(QStringLiteral("--only")).split(QLatin1Char(','), Qt::SkipEmptyParts))
        only.insert(figure.trimmed());
    // An empty set stands for all figures. The choice affects only the measuring; the main
    // database is generated whatever --only says.
    auto wanted = [&](const char *figure) { return only.isEmpty() || only.contains(QLatin1String(figure)); };

    const QString reuse = option(QStringLiteral("--reuse"));
    // Declared at this level so that the run folder lasts until run() ends and is then removed,
    // also when an exception passes through. With --reuse it stays null, so a reused folder is not
    // removed.
    std::unique_ptr<QTemporaryDir> temporary;
    QString folder = reuse;
    if (folder.isEmpty()) {
        const QString parent = option(QStringLiteral("--folder"));
        temporary = std::make_unique<QTemporaryDir>((parent.isEmpty() ? QDir::tempPath() : parent)
                                                    + QStringLiteral("/fumikura-bench-XXXXXX"));
        if (!temporary->isValid())
            throw std::runtime_error("cannot make a run folder");
        temporary->setAutoRemove(!args.contains(QStringLiteral("--keep")));
        folder = temporary->path();
    }
    // The folder becomes part of environment variables, database names and arguments of child
    // processes, so a relative --reuse path is made absolute before any of them is built.
    folder = QFileInfo(folder).absoluteFilePath();
    prepareRunEnvironment(folder);
    const QString database = folder + QStringLiteral("/bench.fdb");
    const QString work = folder + QStringLiteral("/files");
    QDir().mkpath(work);

    // Read before the generation, which would itself raise the load. The closing lines print these
    // beside the values at the end.
    const QString loadBefore = loadAverage();
    const int busyBefore = busyProcesses();
    say(QStringLiteral("run folder %1%2").arg(folder, reuse.isEmpty() && args.contains(QStringLiteral("--keep"))
                                                             ? QStringLiteral(" (kept)") : QString()));

    QStringList notes;
    double generationSeconds = -1;
    // A reused folder without a bench.fdb is filled like a new one. If generation is skipped,
    // generationSeconds stays at -1 and its line is left out of the summary.
    if (reuse.isEmpty() || !QFileInfo::exists(database)) {
        say(QStringLiteral("creating the database and generating %1 documents (1 to %2 keywords each), "
                           "%3 notes ...")
                .arg(plan.shape.documents).arg(plan.shape.maxKeywordsPerDocument).arg(plan.shape.notes));
        createDatabase(database);
        generationSeconds = generateData(QFile::encodeName(database).toStdString(), plan.shape);
        notes << moveShortTextLog(database, plan.shape.documents);
    }
    // The values are worked out from the plan's shape alone, without looking into the database. A
    // reused folder therefore needs the same --documents it was generated with, or the searches
    // look for values of another data set.
    const SearchValues values = searchValuesFor(plan.shape);
    // Counted here, ahead of the figures, so that the summary describes the database before they
    // store and delete rows in it.
    const long long keywordRows = countRows(database, "KEY_WORDS");
    const qint64 databaseBytes = QFileInfo(database).size();

    Table table;
    if (wanted("memory")) {
        say(QStringLiteral("peak memory of the %1 intake ...").arg(sizeText(plan.memoryBytes)));
        // Hands over the path of this very executable: the samples are taken in child processes
        // that main() sends to memoryProbeMain.
        const MemoryFigure memory = runMemoryFigure(QCoreApplication::applicationFilePath(), database, work,
                                                    plan.memoryBytes, plan.memoryRuns);
        Samples program, baseline;
        for (const qint64 g : memory.programGrowth)
            program.add(double(g) / (1 << 20));
        for (const qint64 g : memory.baselineGrowth)
            baseline.add(double(g) / (1 << 20));
        // Uses add() and not addTimed(), because the baseline is one fixed number, the file's
        // size. A median growth of 120 MB for a 100 MB file gives 1.20, within the goal of 1.5.
        table.add(QStringLiteral("peak memory, %1 intake (RSS growth)").arg(sizeText(plan.memoryBytes)),
                  QStringLiteral("the file's size"), program.count(),
                  QStringLiteral("%1 / %2 MB").arg(program.min(), 0, 'f', 1).arg(program.median(), 0, 'f', 1),
                  sizeText(plan.memoryBytes), program.median() / (double(plan.memoryBytes) / (1 << 20)), 1.5);
        // The client API's own growth has no goal and goes into a note, where it shows how much of
        // the program's growth an intake costs in any case.
        notes << QStringLiteral("RSS growth of the client-API intake of the same file: median %1 MB "
                                "(engine page cache and buffers; embedded, so the engine runs in the process)")
                     .arg(baseline.median(), 0, 'f', 1);
    }
    // Both figures come from one call, since the restore needs a stored file and can use one the
    // intake left. A side that wasn't asked for comes back without samples and so adds no row.
    if (wanted("intake") || wanted("restore")) {
        say(QStringLiteral("intake and restore ..."));
        const std::vector<BlobFigure> blobs = runBlobFigures(database, work, plan.intakeSizes, plan.intakeRuns,
                                                             wanted("intake"), wanted("restore"));
        for (const BlobFigure &f : blobs) {
            if (!f.intakeProgram.empty())
                table.addTimed(QStringLiteral("intake of a %1 file").arg(sizeText(f.bytes)),
                           QStringLiteral("client API, 64 KB segments"), f.intakeProgram, f.intakeBaseline, 1.10);
        }
        // A second pass over the same figures, so that the table lists all intakes before the
        // first restore.
        for (const BlobFigure &f : blobs) {
            if (!f.restoreProgram.empty())
                table.addTimed(QStringLiteral("restore of a %1 file").arg(sizeText(f.bytes)),
                           QStringLiteral("client API, 64 KB segments"), f.restoreProgram, f.restoreBaseline, 1.10);
        }
    }
    if (wanted("hash")) {
        say(QStringLiteral("intake with and without the SHA-256 ..."));
        // Two new databases of the same schema, one without the table of
        // hashes (intake hashes nothing there): the generated documents of
        // the main database would weigh on one side only.
        const QString withHashes = folder + QStringLiteral("/bench-hash.fdb");
        const QString withoutHashes = folder + QStringLiteral("/bench-nohash.fdb");
        // A kept folder may still hold these files from a run that broke off, and both sides must
        // start from new databases.
        QFile::remove(withHashes);
        QFile::remove(withoutHashes);
        createDatabase(withHashes);
        createDatabase(withoutHashes);
        {
            // The inner block ends this connection before the timing starts, so it isn't left
            // attached to one of the two databases while they are compared.
            Connection connection(QStringLiteral("bench-drop"));
            connection.params().setValue(QStringLiteral("Database"), withoutHashes);
            connection.params().setValue(QStringLiteral("User_Name"), QStringLiteral("SYSDBA"));
            connection.open();
            // The trigger goes first: Firebird refuses to drop a table that a trigger's code still
            // uses.
            FirebirdClient::executeChange(connection, QStringLiteral("drop trigger DOCUMENTS_HASH_AD"), {});
            FirebirdClient::executeChange(connection, QStringLiteral("drop table DOCUMENT_HASHES"), {});
        }
        for (const HashFigure &f : runHashFigures(withHashes, withoutHashes, work, plan.intakeSizes, plan.intakeRuns))
            table.addTimed(QStringLiteral("intake of a %1 file keeping its SHA-256").arg(sizeText(f.bytes)),
                           QStringLiteral("the same intake, no hash kept"), f.withHash, f.withoutHash, 1.05);
        {
            // The mover follows the database written last: point it back
            // to the main one before these files go.
            Connection connection(QStringLiteral("bench-main"));
            connection.params().setValue(QStringLiteral("Database"), database);
            connection.params().setValue(QStringLiteral("User_Name"), QStringLiteral("SYSDBA"));
            connection.open();
            ShortTextIndexing::poke(connection);
            ShortTextIndexing::instance().waitUntilIdle(60 * 1000);
        }
        QFile::remove(withHashes);
        QFile::remove(withoutHashes);
    }
    if (wanted("search")) {
        say(QStringLiteral("searches ..."));
        for (const SearchFigure &f : runSearchFigures(database, values, plan.searchRounds, plan.searchRuns,
                                                      plan.joinRounds, plan.searchNames)) {
            // One search can give up to three rows under the same name: against the client API
            // with a goal, against isql for information, and against the join form.
            const QString name = QStringLiteral("%1 (%2 rows)").arg(f.name).arg(f.rows);
            table.addTimed(name, QStringLiteral("client API fetch"), f.program, f.clientApi, 1.20);
            if (f.isql.count() > 0)
                table.addTimed(name, QStringLiteral("isql-fb"), f.program, f.isql, -1);
            // Only an "or" search has a goal here. If the join form takes 400 ms, the program's
            // search has to stay at or below 50 ms.
            if (f.keyword && !f.joins.empty())
                // Or: at least 8 times faster than the join form.
                table.addTimed(name, QStringLiteral("join form"), f.program, f.joins, f.orSearch ? 0.125 : -1);
        }
    }
    if (wanted("shorttext")) {
        say(QStringLiteral("keyword, file name and note title searches through the pair index and as scans ..."));
        for (const ShortTextFigure &f :
             runShortTextFigures(database, values, plan.shortTextRuns, plan.scanRuns, plan.searchNames))
            table.addTimed(QStringLiteral("%1 (%2 rows)").arg(f.name).arg(f.rows),
                           QStringLiteral("the same search scanning the table"), f.indexed, f.scan, f.goal);
    }
    if (wanted("growth")) {
        // By default a tenth of the main database, but at least 1,000 documents: 100,000 give
        // 10,000.
        const int smallDocuments = option(QStringLiteral("--growth-documents")).isEmpty()
                                       ? std::max(1000, plan.shape.documents / 10)
                                       : option(QStringLiteral("--growth-documents")).toInt();
        const QString small = folder + QStringLiteral("/bench-growth.fdb");
        // The file has the same name for any size, so a kept folder must be reused with the same
        // --growth-documents; otherwise the row's label and the data differ.
        if (!QFileInfo::exists(small)) {
            say(QStringLiteral("generating %1 documents for the growth figure ...").arg(smallDocuments));
            createDatabase(small);
            // A copy in which only the document count changes. Notes and keywords per document
            // stay equal, so the two databases differ in that one respect.
            DataShape shape = plan.shape;
            shape.documents = smallDocuments;
            generateData(QFile::encodeName(small).toStdString(), shape);
            moveShortTextLog(small, shape.documents);
        }
        // Three times the short-text runs but at least five: 9 in the full size, 5 in the smoke
        // size. The ratio is large over small, so the goal of 2.0 lets the search take up to twice
        // as long in the larger database.
        const GrowthFigure f = runGrowthFigure(small, database, values, std::max(5, plan.shortTextRuns * 3));
        table.addTimed(
            QStringLiteral("%1 at %2 documents (%3 rows)").arg(f.name).arg(plan.shape.documents).arg(f.largeRows),
            QStringLiteral("the same at %1 documents (%2 rows)").arg(smallDocuments).arg(f.smallRows), f.large, f.small,
            2.0);
    }
    if (wanted("storing")) {
        say(QStringLiteral("storing with and without the short texts logged for the index ..."));
        const QString withPairs = folder + QStringLiteral("/bench-pairs.fdb");
        const QString withoutPairs = folder + QStringLiteral("/bench-nopairs.fdb");
        QFile::remove(withPairs);
        QFile::remove(withoutPairs);
        createDatabase(withPairs);
        createDatabase(withoutPairs);
        {
            Connection connection(QStringLiteral("bench-drop-pairs"));
            connection.params().setValue(QStringLiteral("Database"), withoutPairs);
            connection.params().setValue(QStringLiteral("User_Name"), QStringLiteral("SYSDBA"));
            connection.open();
            // Nothing but these three triggers is dropped, so the rest of the schema is the same
            // on both sides and the difference in time is that of the logging.
            for (const char *trigger : {"KEY_WORDS_SHORT_TEXT_AIU", "DOCUMENTS_SHORT_TEXT_AIU", "MEMO_SHORT_TEXT_AIU"})
                FirebirdClient::executeChange(connection, QStringLiteral("drop trigger %1").arg(QLatin1String(trigger)),
                                              {});
        }
        for (const StoringFigure &f : runStoringFigures(withPairs, withoutPairs, work, plan.smoke ? 2 : 40))
            table.addTimed(QStringLiteral("%1, short texts logged for the index").arg(f.name),
                           QStringLiteral("the same, no log triggers"), f.withIndex, f.withoutIndex, 1.20);
        QFile::remove(withPairs);
        QFile::remove(withoutPairs);
    }
    if (wanted("startup")) {
        say(QStringLiteral("start-up ..."));
        const StartupFigure startup = runStartupFigure(QStringLiteral(FUMIKURA_PROGRAM),
                                                       QStringLiteral(FUMIKURA_BARE_WINDOW),
                                                       QStringLiteral(FUMIKURA_SHOWN_PROBE), plan.startupRuns);
        table.addTimed(QStringLiteral("start-up until the main window is shown (%1)").arg(startup.platform),
                       QStringLiteral("bare window, one Japanese label"), startup.program, startup.baseline, 1.50);
        // The label's share is the difference of two medians: 180 ms with it and 150 ms without
        // give 30 ms.
        notes << QStringLiteral("information: the same bare window without its label starts in %1 / %2 ms "
                                "(min / median); the label's Japanese text (font configuration, a CJK font) "
                                "adds %3 ms to it")
                     .arg(ms(startup.emptyWindow.min()), ms(startup.emptyWindow.median()))
                     .arg(ms(startup.baseline.median() - startup.emptyWindow.median()));
    }

    // The keyword rows were counted in the database, while the document count comes from the plan.
    // 250,000 rows for 100,000 documents print as 2.50 on average.
    std::printf("\nfumikura benchmark, %s size: %d documents, %lld keywords (1 to %d per document, "
                "%.2f on average; 1 KB text blocks), %d notes; database %s\n",
                smoke ? "smoke" : "full", plan.shape.documents, keywordRows, plan.shape.maxKeywordsPerDocument,
                double(keywordRows) / plan.shape.documents, plan.shape.notes,
                qPrintable(sizeText(databaseBytes)));
    if (generationSeconds >= 0)
        std::printf("generated in %.1f s (one transaction)\n", generationSeconds);
    std::printf("times in ms; ratio = program median / baseline median\n\n");
    table.print();
    std::printf("\n");
    for (const QString &note : notes)
        std::printf("- %s\n", note.toUtf8().constData());
    std::printf("- machine: %d cores, load average %s at start, %s at end; build processes running: %d at start, %d at end\n",
                QThread::idealThreadCount(), qPrintable(loadBefore), qPrintable(loadAverage()), busyBefore,
                busyProcesses());
    std::printf("- goals missed: %d\n", table.missed());
    // Missed goals are printed but don't change the exit status. A caller that has to react to
    // them must read the line above.
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    // Has to exist before run(), which needs it for applicationFilePath, and stays alive until
    // after the catch.
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    try {
        // The mode runMemoryFigure starts in a child process, with the side, the database and the
        // file as arguments. The program's name counts as the first argument, hence 5. It is
        // checked before run(), so a probe makes no run folder or database of its own.
        if (args.size() >= 5 && args.at(1) == QLatin1String("--memory-probe"))
            return memoryProbeMain(args.at(2), args.at(3), args.at(4));
        return run(args);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "fumikura-bench: %s\n", e.what());
        return 1;
    }
}
