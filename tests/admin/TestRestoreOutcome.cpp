/*
 * Runs the admin tool's backup and restore against a database filled with known documents,
 * damaging the backup file in between. The data function supplies the kind of damage, the target
 * and the message language; the test function carries one row through the whole sequence. The
 * documents are read once before the backup and, when the original database is the target, again
 * after the failed restore, so the two lists can be compared. File contents and noise come from
 * fixed seeds, which keeps runs repeatable.
 */
#include "AdminFixture.h"
#include "OlderDatabase.h"

#include "connection/Connection.h"
#include "data/registration/RegistrationQueries.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>

#include <unistd.h>

using AdminFixture::Result;
using Variant = OlderDatabase::Variant;

// A restore is judged by what it made, never by the lines the service
// printed: a cut or damaged backup changes no database.
class TestRestoreOutcome : public QObject
{
    Q_OBJECT

private slots:
    void damagedBackupChangesNothing_data();
    void damagedBackupChangesNothing();
};

namespace {

void writeRandom(const QString &path, int size, quint32 seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator random(seed);
    for (int i = 0; i < size; ++i)
        bytes[i] = char(random.bounded(256));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Includes the stored bytes in DATA_FILE, so a changed file body shows up as well as a missing
// row. Ordering by ID lets two dumps be compared position by position.
QList<QList<QVariant>> documents(const QString &path)
{
    Connection connection(QStringLiteral("dump"));
    connection.params().setValue(QStringLiteral("Database"), path);
    connection.params().setValue(QStringLiteral("User_Name"), QStringLiteral("SYSDBA"));
    return AdminFixture::rows(connection, QStringLiteral("select ID, FILE_NAME, DATA_FILE from DOCUMENTS order by ID"));
}

} // namespace

// The four rows pair both kinds of damage with both targets, and the language alternates so that
// each damage and each target is tried once in each language.
void TestRestoreOutcome::damagedBackupChangesNothing_data()
{
    QTest::addColumn<QString>("damage");
    QTest::addColumn<bool>("replace");
    QTest::addColumn<bool>("japanese");
    QTest::newRow("first half, new file") << "cut" << false << true;
    QTest::newRow("first half, --replace") << "cut" << true << false;
    QTest::newRow("bytes overwritten, new file") << "overwritten" << false << false;
    QTest::newRow("bytes overwritten, --replace") << "overwritten" << true << true;
}

void TestRestoreOutcome::damagedBackupChangesNothing()
{
    QFETCH(QString, damage);
    QFETCH(bool, replace);
    QFETCH(bool, japanese);
    OlderDatabase db(Variant::Utf8Schema);
    QTemporaryDir dir;
    for (int i = 0; i < 6; ++i) {
        const QString file = dir.filePath(QStringLiteral("文書%1.bin").arg(i));
        writeRandom(file, 200000, quint32(i + 11));
        RegistrationQueries::intakeFile(db.connection(), file, QStringLiteral("tanaka"));
    }
    db.connection().close();
    const auto original = documents(db.path());
    // Six files are registered above; the seventh row is one the fixture's database already holds.
    QCOMPARE(original.size(), 7);

    const QString backup = dir.filePath(QStringLiteral("office.fbk"));
    const Result saved = AdminFixture::run({QStringLiteral("backup"), db.path(), backup});
    QCOMPARE(saved.status, 0);
    QFile file(backup);
    // ReadWrite keeps the existing backup contents, where WriteOnly alone would truncate them.
    QVERIFY(file.open(QIODevice::ReadWrite));
    const qint64 size = file.size();
    if (damage == QLatin1String("cut")) {
        QVERIFY(file.resize(size / 2));
    } else {
        // Among the table definitions near the start (gbak keeps no checksum:
        // noise inside a stored file's bytes would pass for content).
        QVERIFY(file.seek(1024));
        QByteArray noise(4096, Qt::Uninitialized);
        QRandomGenerator random(5);
        for (char &c : noise)
            c = char(random.bounded(256));
        // Replaces bytes 1024 to 5119 in place.
        file.write(noise);
    }
    file.close();

    // With --replace the target is the very database that was backed up, so a failed restore puts
    // the original documents at stake.
    const QString target = replace ? db.path() : dir.filePath(QStringLiteral("new.fdb"));
    QStringList arguments{QStringLiteral("restore"), backup, target};
    if (replace)
        arguments.append(QStringLiteral("--replace"));
    const Result result = AdminFixture::run(arguments, japanese);
    QCOMPARE(result.status, 1);
    QVERIFY2(!result.err.isEmpty(), qPrintable(result.out));
    // Both languages' success words are ruled out, whichever one the row asked for.
    QVERIFY2(!result.out.contains(QStringLiteral("Done")) && !result.out.contains(QStringLiteral("完了")),
             qPrintable(result.out));
    if (japanese && damage == QLatin1String("cut"))
        QVERIFY2(result.err.contains(QStringLiteral("最後まで復元できませんでした")), qPrintable(result.err));
    QVERIFY(!QFile::exists(target + QStringLiteral(".restore-check")));
    if (replace)
        QCOMPARE(documents(db.path()), original);
    else
        QVERIFY(!QFile::exists(target));
}

// The embedded engine stays loaded until the process ends (see
// tools/admin/main.cpp).
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    TestRestoreOutcome test;
    const int status = QTest::qExec(&test, argc, argv);
    // _exit skips the usual flushing of stdio buffers, so test output still held there would be
    // lost without these calls.
    std::fflush(stdout);
    std::fflush(stderr);
    _exit(status);
}

#include "TestRestoreOutcome.moc"
