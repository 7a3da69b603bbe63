/*
 * Times storing a file in the database and writing it back out, once through the program's own
 * classes and once through plain client API calls, and measures how much memory each way of
 * storing takes. runBlobFigures keeps a connection for each side open; for each size it makes a
 * source file, times the intakes, and restores the row kept from the first one. It finds its own
 * rows by their IDs, so nothing else may add documents meanwhile. Memory is sampled in fresh
 * processes: runMemoryFigure starts the bench again, memoryProbeMain does one intake there and
 * reports back as text.
 */
#include "BlobFigures.h"

#include "ChildProcess.h"
#include "FbClient.h"

#include "connection/BlobSegment.h"
#include "connection/Connection.h"
#include "data/registration/RegistrationQueries.h"
#include "store/StoredFile.h"

#include <QDate>
#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <random>
#include <stdexcept>
#include <unistd.h>

namespace {

// Marks the rows of the bench. memoryProbeMain deletes by this name, so no document that has to
// stay may carry it, and it must hold no quote because it is put into the SQL text.
const QString kUser = QStringLiteral("benchuser");

// For paths handed to system calls, the client API and error messages, in the encoding of file
// names. Text stored in columns uses toStdString instead, which gives UTF-8.
std::string local(const QString &path)
{
    return QFile::encodeName(path).toStdString();
}

void openProgramConnection(Connection &connection, const QString &databasePath)
{
    connection.params().setValue(QStringLiteral("Database"), databasePath);
    connection.params().setValue(QStringLiteral("User_Name"), QStringLiteral("SYSDBA"));
    connection.params().setValue(QStringLiteral("Password"), QString());
    connection.open();
}

// What "文書登録" does once the file is chosen.
int programIntake(Connection &connection, const QString &path)
{
    return RegistrationQueries::intakeFile(connection, path, kUser);
}

// What "ファイルの復元" does once the save dialog has answered.
void programRestore(Connection &connection, int id, const QString &target)
{
    StoredFile stored(connection, id);
    if (!stored.hasBytes())
        throw std::runtime_error("restore found no stored file");
    stored.writeTo(target);
}

// The client API: the file read in 64 KB pieces straight into a new blob,
// then the row inserted with the same values the program stores.
void baselineIntake(fb::Database &database, const QString &path)
{
    const std::string file = local(path);
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw std::runtime_error("cannot open " + file);
    fb::Transaction transaction(database);
    fb::BlobWriter blob(transaction);
    // The buffer has the size of the program's own segment constant, so both sides hand the engine
    // pieces of the same size.
    std::vector<char> buffer(kBlobSegment);
    for (;;) {
        const ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n < 0) {
            ::close(fd);
            throw std::runtime_error("cannot read " + file);
        }
        if (n == 0)
            break;
        // read may return less than a full buffer, at the end of the file for one, so only the n
        // bytes just read are written.
        blob.write(buffer.data(), unsigned(n));
    }
    ::close(fd);
    // The blob is closed before its ID is used, and the row is inserted in the same transaction: a
    // new Firebird blob belongs to its transaction until a stored row refers to it.
    const ISC_QUAD id = blob.close();
    fb::Statement insert(transaction,
                         "INSERT INTO DOCUMENTS (REGISTERED_DATE,ADDRESS_OF_FILE,FILE_NAME,USER_NAME,"
                         "DATA_FILE,DATA_CODE,TS) VALUES (?,?,?,?,?,?,?)");
    const QDate today = QDate::currentDate();
    fb::Message &in = insert.input();
    in.setDate(0, today.year(), today.month(), today.day());
    in.setText(1, path.toStdString());
    in.setText(2, QFileInfo(path).fileName().toStdString());
    in.setText(3, kUser.toStdString());
    in.setBlob(4, id);
    in.setText(5, "code");
    in.setDate(6, today.year(), today.month(), today.day());
    insert.execute(transaction);
    // The commit is inside the timed call, so the cost of making the row permanent counts towards
    // the baseline.
    transaction.commit();
}

// The client API: the blob read in 64 KB segments, each written to the file.
void baselineRestore(fb::Database &database, int id, const QString &target)
{
    // The program reads stored files in a read-only snapshot; so does this.
    fb::Transaction transaction(database, fb::Transaction::Kind::ReadSnapshot);
    fb::Statement select(transaction, "SELECT DATA_FILE,FILE_NAME FROM DOCUMENTS WHERE ID=?");
    select.input().setInt(0, id);
    select.open(transaction);
    // Covers both a missing row and a row whose file column is null.
    if (!select.fetch() || select.output().isNull(0))
        throw std::runtime_error("baseline restore found no stored file");
    const ISC_QUAD blobId = select.output().getBlob(0);
    const std::string file = local(target);
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        throw std::runtime_error("cannot create " + file);
    {
        fb::BlobReader blob(transaction, blobId);
        std::vector<char> buffer(kBlobSegment);
        while (const unsigned n = blob.read(buffer.data(), unsigned(buffer.size()))) {
            // A short write counts as a failure too; it isn't continued with the rest.
            if (::write(fd, buffer.data(), n) != ssize_t(n)) {
                ::close(fd);
                throw std::runtime_error("cannot write " + file);
            }
        }
    }
    // Some file systems report a failed write only on close, so its result is checked before the
    // restore counts as done.
    if (::close(fd) != 0)
        throw std::runtime_error("cannot write " + file);
    select.closeCursor();
    transaction.commit();
}

// MAX gives null for an empty table, which becomes 0. Callers take the result as a mark: rows
// stored afterwards have higher IDs and are the bench's own.
int newestId(fb::Database &database)
{
    fb::Transaction transaction(database);
    fb::Statement select(transaction, "SELECT MAX(ID) FROM DOCUMENTS");
    select.open(transaction);
    select.fetch();
    const int id = select.output().isNull(0) ? 0 : select.output().getInt(0);
    select.closeCursor();
    transaction.commit();
    return id;
}

// Removes the documents stored after the mark, except one. With the mark at 500, the program's row
// 501 kept and the baseline's row 502, only 502 goes. A keep of 0 spares nothing, since no ID
// above the mark is 0.
void deleteAbove(fb::Database &database, int id, int keep)
{
    database.executeImmediate("DELETE FROM DOCUMENTS WHERE ID > " + std::to_string(id) + " AND ID <> "
                              + std::to_string(keep));
    // Reading past the deleted rows lets the engine collect their blobs now.
    fb::Transaction transaction(database);
    fb::Statement sweep(transaction, "SELECT COUNT(*) FROM DOCUMENTS WHERE ID > " + std::to_string(id));
    sweep.open(transaction);
    // One fetch is enough: COUNT(*) has to visit all the matching rows before it can give its
    // single result.
    sweep.fetch();
    sweep.closeCursor();
    transaction.commit();
}

void requireSameContent(const QString &a, const QString &b)
{
    // Within this function fb is the second file and hides the namespace of the same name.
    QFile fa(a), fb(b);
    if (!fa.open(QIODevice::ReadOnly) || !fb.open(QIODevice::ReadOnly) || fa.readAll() != fb.readAll())
        throw std::runtime_error("restored file differs from the original: " + local(a));
}

// The key includes its colon. For "VmRSS:   1234 kB" the rest is trimmed and cut at the space,
// giving 1234. A missing file or key gives -1.
qint64 statusValueKb(const char *key)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(qsizetype(std::strlen(key))).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

} // namespace

void writeRandomFile(const QString &path, qint64 bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw std::runtime_error("cannot write " + local(path));
    // The size is the seed, so a file of a given size has the same content in each run and for
    // both sides.
    std::mt19937_64 random{static_cast<uint64_t>(bytes)};
    QByteArray block(1 << 20, Qt::Uninitialized);
    for (qint64 done = 0; done < bytes;) {
        auto *words = reinterpret_cast<uint64_t *>(block.data());
        for (qsizetype i = 0; i < block.size() / 8; ++i)
            words[i] = random();
        // The last block is cut to what is left: 1.5 MB are written as 1 MB and then 512 KB.
        const qint64 part = std::min<qint64>(block.size(), bytes - done);
        file.write(block.constData(), part);
        done += part;
    }
}

std::vector<BlobFigure> runBlobFigures(const QString &databasePath, const QString &workFolder,
                                       const std::vector<qint64> &sizes, int runs, bool intake, bool restore)
{
    Connection connection(QStringLiteral("bench-main"));
    openProgramConnection(connection, databasePath);
    fb::Database database(local(databasePath));

    // Both sides load their code and warm the engine up once.
    const QString warmFile = workFolder + QStringLiteral("/warm-up.bin");
    writeRandomFile(warmFile, 256 * 1024);
    const int before = newestId(database);
    programIntake(connection, warmFile);
    baselineIntake(database, warmFile);
    deleteAbove(database, before, 0);

    std::vector<BlobFigure> figures;
    for (const qint64 bytes : sizes) {
        BlobFigure figure;
        figure.bytes = bytes;
        // Small files are quick and noisy: more runs.
        const int sizeRuns = bytes < (4LL << 20) ? runs * 3 : bytes < (40LL << 20) ? runs * 2 - 1 : runs;
        const QString source = workFolder + QStringLiteral("/intake-%1.bin").arg(bytes);
        writeRandomFile(source, bytes);
        const int base = newestId(database);
        // When only the restore is measured, the file is stored once here without timing.
        // Otherwise kept is set after the first intake round.
        int kept = intake ? 0 : programIntake(connection, source);
        for (int run = 0; intake && run < sizeRuns; ++run) {
            // Alternate which side goes first, so drift falls on both.
            int id = 0;
            const auto program = [&] { figure.intakeProgram.add(timeMs([&] { id = programIntake(connection, source); })); };
            const auto baseline = [&] { figure.intakeBaseline.add(timeMs([&] { baselineIntake(database, source); })); };
            if (run % 2 == 0) {
                program();
                baseline();
            } else {
                baseline();
                program();
            }
            // The program's row of the first round stays for the restores, so both sides read the
            // same stored blob.
            if (run == 0)
                kept = id;
            // Outside the timed calls. It takes away the round's other rows, so later rounds don't
            // work in an ever larger database.
            deleteAbove(database, base, kept);
        }

        const QString programTarget = workFolder + QStringLiteral("/restored-program.bin");
        const QString baselineTarget = workFolder + QStringLiteral("/restored-baseline.bin");
        for (int run = 0; restore && run < sizeRuns; ++run) {
            // Each run has to create its target anew, since overwriting an existing file could
            // cost a different time.
            QFile::remove(programTarget);
            QFile::remove(baselineTarget);
            const auto program = [&] { figure.restoreProgram.add(timeMs([&] { programRestore(connection, kept, programTarget); })); };
            const auto baseline = [&] { figure.restoreBaseline.add(timeMs([&] { baselineRestore(database, kept, baselineTarget); })); };
            if (run % 2 == 0) {
                program();
                baseline();
            } else {
                baseline();
                program();
            }
            // Checked once per size and outside the timing, because the comparison reads both
            // files completely into memory.
            if (run == 0) {
                requireSameContent(source, programTarget);
                requireSameContent(source, baselineTarget);
            }
        }
        QFile::remove(programTarget);
        QFile::remove(baselineTarget);
        // With 0 as the row to keep, the document used for the restores goes as well, and the next
        // size starts from the same rows.
        deleteAbove(database, base, 0);
        QFile::remove(source);
        figures.push_back(figure);
    }
    QFile::remove(warmFile);
    return figures;
}

MemoryFigure runMemoryFigure(const QString &benchProgram, const QString &databasePath,
                             const QString &workFolder, qint64 bytes, int runs)
{
    MemoryFigure figure;
    figure.bytes = bytes;
    const QString source = workFolder + QStringLiteral("/memory-%1.bin").arg(bytes);
    writeRandomFile(source, bytes);
    // Each sample gets a process of its own, since memory taken by an earlier intake would hide
    // the growth of the next one.
    for (int run = 0; run < runs; ++run) {
        for (const char *side : {"program", "baseline"}) {
            const ChildResult result = runChild({local(benchProgram), "--memory-probe", side,
                                                 local(databasePath), local(source)});
            const QString output = QString::fromStdString(result.output);
            // The result is searched for in the output, so other lines may come before it. The 7
            // below is the length of "growth ".
            const qsizetype at = output.indexOf(QLatin1String("growth "));
            if (result.exitCode != 0 || at < 0)
                throw std::runtime_error(std::string("memory probe (") + side + ") failed");
            const qint64 growth = output.mid(at + 7).section(QLatin1Char('\n'), 0, 0).toLongLong();
            (std::string(side) == "program" ? figure.programGrowth : figure.baselineGrowth).push_back(growth);
        }
    }
    QFile::remove(source);
    return figure;
}

// Runs in the child process. A small intake first loads the code and attaches the database, so the
// growth measured afterwards is that of the large file.
int memoryProbeMain(const QString &side, const QString &databasePath, const QString &file)
{
    const bool program = side == QLatin1String("program");
    const QString warmFile = file + QStringLiteral(".warm");
    writeRandomFile(warmFile, 64 * 1024);

    Connection connection(QStringLiteral("bench-probe"));
    std::unique_ptr<fb::Database> database;
    if (program)
        openProgramConnection(connection, databasePath);
    else
        database = std::make_unique<fb::Database>(local(databasePath));
    auto intake = [&](const QString &path) {
        if (program)
            programIntake(connection, path);
        else
            baselineIntake(*database, path);
    };
    intake(warmFile);
    QFile::remove(warmFile);

    // Taken after the warm-up, and before the peak is reset, as the level from which the growth
    // counts.
    const qint64 before = statusValueKb("VmRSS:");
    {
        // Resets the peak to the present size (Linux 4.0 and later).
        QFile clear(QStringLiteral("/proc/self/clear_refs"));
        if (clear.open(QIODevice::WriteOnly))
            clear.write("5");
    }
    intake(file);
    const qint64 peak = statusValueKb("VmHWM:");
    // Both values are in kB and the parent expects bytes: a rise from 80,000 to 90,000 kB is
    // reported as 10,240,000.
    std::printf("growth %lld\n", static_cast<long long>((peak - before) * 1024));
    std::fflush(stdout);

    // Both sides are closed whichever was used, and the result is already printed, so the cleanup
    // below has no part in the figure. It removes the warm-up row as well as the measured one.
    connection.close();
    database.reset();
    fb::Database cleanup(local(databasePath));
    cleanup.executeImmediate("DELETE FROM DOCUMENTS WHERE USER_NAME = '" + kUser.toStdString() + "'");
    return 0;
}
