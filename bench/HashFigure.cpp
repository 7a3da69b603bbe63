/*
 * Compares the time to store a file in a database that keeps file hashes with the time in one that
 * does not. runHashFigures opens both, stores a warm-up file in each and keeps the id it got as
 * that database's base line. For each size it writes one random file, marks it afresh before every
 * run, times the intake on both connections in changing order and deletes what the intake added.
 * If the databases do not differ in the table of hashes, it throws before timing anything.
 */
#include "HashFigure.h"

#include "BlobFigures.h"

#include "connection/Connection.h"
#include "connection/FirebirdClient.h"
#include "data/registration/HashQueries.h"
#include "data/registration/RegistrationQueries.h"

#include <QFile>

#include <stdexcept>

namespace {

const QString kUser = QStringLiteral("benchuser");

void openConnection(Connection &connection, const QString &databasePath)
{
    connection.params().setValue(QStringLiteral("Database"), databasePath);
    connection.params().setValue(QStringLiteral("User_Name"), QStringLiteral("SYSDBA"));
    connection.params().setValue(QStringLiteral("Password"), QString());
    connection.open();
}

// The documents a run stored go again, so each run finds the same database.
void removeAbove(Connection &connection, int id)
{
    ParameterValues params;
    params.set(QStringLiteral("ID"), id);
    FirebirdClient::executeChange(connection, QStringLiteral("delete from DOCUMENTS where ID > :ID"), params);
    // The count's result is dropped. In Firebird a scan over deleted rows can clear their old
    // versions away, and here that work falls outside the timed intake.
    FirebirdClient::fetchAll(connection, QStringLiteral("select count(*) from DOCUMENTS where ID > :ID"), params);
}

// Each run takes in another file, as intake does in use: the same size, its
// first bytes changed (not timed), so no run finds the hash of another.
void makeDistinct(const QString &path, int run)
{
    // ReadWrite keeps the contents, where WriteOnly alone would truncate the file. Run 7 writes
    // 000000000007 over the first 12 bytes.
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite))
        throw std::runtime_error("cannot change the bench file");
    const QByteArray mark = QByteArray::number(run).rightJustified(12, '0');
    file.write(mark);
}

} // namespace

std::vector<HashFigure> runHashFigures(const QString &withHashDatabase, const QString &withoutHashDatabase,
                                       const QString &workFolder, const std::vector<qint64> &sizes, int runs)
{
    Connection with(QStringLiteral("bench-hash"));
    openConnection(with, withHashDatabase);
    Connection without(QStringLiteral("bench-nohash"));
    openConnection(without, withoutHashDatabase);
    if (!HashQueries::available(with) || HashQueries::available(without))
        throw std::runtime_error("the hash figure needs one database with the table of hashes and one without");

    const QString warm = workFolder + QStringLiteral("/hash-warm-up.bin");
    writeRandomFile(warm, 256 * 1024);
    const int withBase = RegistrationQueries::intakeFile(with, warm, kUser);
    const int withoutBase = RegistrationQueries::intakeFile(without, warm, kUser);

    std::vector<HashFigure> figures;
    const qint64 largest = sizes.empty() ? 1 : sizes.back();
    for (const qint64 bytes : sizes) {
        HashFigure figure;
        figure.bytes = bytes;
        const QString path = workFolder + QStringLiteral("/hash-%1.bin").arg(bytes);
        writeRandomFile(path, bytes);
        // Smaller files get more runs, up to eight times as many: with runs 5 and a largest size
        // of 64 MB, 1 MB is run 40 times and 32 MB 10 times. The last size counts as the largest,
        // and no size may be 0.
        const int n = std::max<int>(runs, int(runs * std::min<qint64>(8, largest / bytes)));
        for (int run = 0; run < n; ++run) {
            makeDistinct(path, run);
            // Alternating, each side first in every other run.
            for (int side = 0; side < 2; ++side) {
                const bool hashed = (side == 0) == (run % 2 == 0);
                Connection &connection = hashed ? with : without;
                const double ms = timeMs([&] { RegistrationQueries::intakeFile(connection, path, kUser); });
                (hashed ? figure.withHash : figure.withoutHash).add(ms);
                removeAbove(connection, hashed ? withBase : withoutBase);
            }
        }
        QFile::remove(path);
        figures.push_back(figure);
    }
    QFile::remove(warm);
    return figures;
}
