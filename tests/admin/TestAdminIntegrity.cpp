/*
 * Runs the admin tool's check and migrate commands on scratch databases and judges them by output
 * and exit status. One data-driven test damages a sound database with plain SQL and expects the
 * matching finding and repair text, in English and then in Japanese. Two others kill a process
 * halfway, one migrate and one isql, and look at what is left on the disk. This process detaches
 * from a database it has written to before the tool runs on it, and main leaves through _exit once
 * the tests are done.
 */
#include "AdminFixture.h"
#include "OlderDatabase.h"
#include "TestDatabase.h"

#include "connection/Connection.h"
#include "data/registration/RegistrationQueries.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>

#include <unistd.h>

using AdminFixture::Result;
using Variant = OlderDatabase::Variant;

// What check finds in the rows, and what a migration that was cut off
// leaves behind.
class TestAdminIntegrity : public QObject
{
    Q_OBJECT

private slots:
    void checkFindsAndSaysHowToRepair_data();
    void checkFindsAndSaysHowToRepair();
    void migrationCutOffThenRunAgain();
    void earlierVersionsCutMigrationIsNamed();
};

void TestAdminIntegrity::checkFindsAndSaysHowToRepair_data()
{
    QTest::addColumn<QStringList>("damage");
    QTest::addColumn<QString>("finding"); // empty: none of the findings
    QTest::addColumn<QString>("repair");
    QTest::addColumn<QString>("japanese");
    // clang-format off
    QTest::newRow("sound") << QStringList{} << QString() << QString() << QString();
    // No document has the numbers 999 or 998, so both rows are orphans and the finding counts 2;
    // the fixture's own keywords must not add to it.
    QTest::newRow("keyword row without document")
        << QStringList{"insert into KEY_WORDS (ID, KEY_WORD) values (999, 'x')", "insert into KEY_WORDS (ID, KEY_WORD) values (998, 'y')"}
        << "2 keyword row(s) of documents that are gone" << "delete from KEY_WORDS k where not exists" << "文書のないキーワード行 2 件";
    QTest::newRow("document without file")
        << QStringList{"update DOCUMENTS set DATA_FILE = null where ID = 1"}
        << "1 document(s) without their file (numbers 1)" << "register the original file again" << "ファイルの内容がない文書 1 件 (文書番号 1)";
    // An inactive index still exists in the system tables, so it must be reported as inactive and
    // not as missing; the next row drops one altogether.
    QTest::newRow("inactive index")
        << QStringList{"alter index IX_DOCUMENTS_REGISTERED_DATE inactive"}
        << "1 inactive index(es): IX_DOCUMENTS_REGISTERED_DATE" << "alter index IX_DOCUMENTS_REGISTERED_DATE active;" << "使われていない (inactive) 索引 1 個";
    QTest::newRow("missing index")
        << QStringList{"drop index IX_KEY_WORDS_ID"}
        << "No index on KEY_WORDS.ID" << "create index IX_KEY_WORDS_ID on KEY_WORDS (ID);" << "索引がありません: KEY_WORDS.ID";
    QTest::newRow("content of a document that is gone")
        << QStringList{"insert into DOCUMENT_CONTENT (ID, STATE) values (4711, 0)"}
        << "1 content entr(y/ies) of documents that are gone" << "delete from DOCUMENT_CONTENT c where not exists" << "文書のない本文 1 件";
    // clang-format on
}

void TestAdminIntegrity::checkFindsAndSaysHowToRepair()
{
    QFETCH(QStringList, damage);
    QFETCH(QString, finding);
    QFETCH(QString, repair);
    QFETCH(QString, japanese);
    OlderDatabase db(Variant::Utf8Schema);
    // The fixture's document has a text block only; a sound one has its file.
    AdminFixture::exec(db.connection(), QStringLiteral("update DOCUMENTS set DATA_FILE = 'stored'"));
    for (const QString &sql : damage)
        AdminFixture::exec(db.connection(), sql);
    db.connection().close();
    const Result result = AdminFixture::run({QStringLiteral("check"), db.path()});
    // A finding is a warning and no failure: check ends with 0 for the damaged rows as for the
    // sound one.
    QVERIFY2(result.status == 0, qPrintable(result.out + result.err));
    // Damage must bring its own finding and no other. For the inactive index, the finding holds
    // "inactive index", so that entry is skipped and the other five must be absent. The sound
    // row's empty finding holds none of them, so all six are looked for.
    for (const char *other : {"keyword row(s) of documents that are gone", "without their file", "inactive index",
                              "No index on", "content entr(y/ies)", "migration"}) {
        if (finding.contains(QLatin1String(other)))
            continue;
        QVERIFY2(!result.out.contains(QLatin1String(other)), qPrintable(result.out));
    }
    if (finding.isEmpty())
        return;
    QVERIFY2(result.out.contains(finding), qPrintable(result.out));
    QVERIFY2(result.out.contains(repair), qPrintable(result.out));
    const Result inJapanese = AdminFixture::run({QStringLiteral("check"), db.path()}, true);
    QVERIFY2(inJapanese.out.contains(japanese), qPrintable(inJapanese.out));
}

namespace {

// Registers generated files in the source. The result is empty on success, else the path of the
// first file that could not be opened, which the caller's QCOMPARE then prints.
QString fillSource(OlderDatabase &db, const QString &folder, int documents, int size)
{
    QRandomGenerator random(22);
    for (int i = 0; i < documents; ++i) {
        QByteArray bytes(size, Qt::Uninitialized);
        for (char &c : bytes)
            c = char(random.bounded(256));
        const QString path = folder + QStringLiteral("/f%1.bin").arg(i);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return path;
        file.write(bytes);
        file.close();
        RegistrationQueries::intakeFile(db.connection(), path, QStringLiteral("tanaka"));
    }
    db.connection().close();
    return {};
}

} // namespace

void TestAdminIntegrity::migrationCutOffThenRunAgain()
{
    OlderDatabase source(Variant::ShiftJis);
    QTemporaryDir dir;
    // 40 files of 1 << 20 bytes make 40 MiB of content, well above the 8 MiB the work file must
    // pass below, which leaves time to kill the tool while it is still writing.
    QCOMPARE(fillSource(source, dir.path(), 40, 1 << 20), QString());
    const QString target = dir.filePath(QStringLiteral("new.fdb"));
    const QString work = target + QStringLiteral(".migrating");

    QProcess migrate;
    migrate.start(QStringLiteral(FUMIKURA_ADMIN), {QStringLiteral("migrate"), source.path(), target});
    QVERIFY(migrate.waitForStarted());
    // Cut off while the rows are written: the work file holds more than its
    // empty schema.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(work).size() > (8 << 20) || migrate.state() == QProcess::NotRunning, 120000);
    // The wait above also ends when the tool has stopped by itself, so the state tells which of
    // the two happened.
    QVERIFY2(migrate.state() == QProcess::Running, "the migration ended before it could be cut off");
    // kill() sends SIGKILL here, so the tool gets no chance to roll back or to remove its work
    // file.
    migrate.kill();
    QVERIFY(migrate.waitForFinished());

    // Nothing looks like a database at the target's name, and what is
    // beside it says what it is.
    QVERIFY(!QFile::exists(target));
    QVERIFY(QFile::exists(work));
    const Result leftover = AdminFixture::run({QStringLiteral("check"), work});
    QCOMPARE(leftover.status, 1);
    QVERIFY2(leftover.out.contains(QStringLiteral("A migration (migrate) was cut off")), qPrintable(leftover.out));

    // Same source and target again: the second run has to recognise the leftover, say so and
    // finish without leaving a work file.
    const Result again = AdminFixture::run({QStringLiteral("migrate"), source.path(), target});
    QVERIFY2(again.status == 0, qPrintable(again.out + again.err));
    QVERIFY(again.out.contains(QStringLiteral("left by a migration that was cut off")));
    QVERIFY(!QFile::exists(work));
    const Result checked = AdminFixture::run({QStringLiteral("check"), target});
    QVERIFY2(checked.status == 0, qPrintable(checked.out));
    QVERIFY(!checked.out.contains(QStringLiteral("migration")));
    Connection connection(QStringLiteral("migrated"));
    connection.params().setValue(QStringLiteral("Database"), target);
    connection.params().setValue(QStringLiteral("User_Name"), QStringLiteral("SYSDBA"));
    // The 40 files of fillSource and the fixture's own document make 41; more would mean rows
    // copied twice, fewer would mean rows lost.
    QCOMPARE(AdminFixture::scalar(connection, QStringLiteral("select count(*) from DOCUMENTS")).toInt(), 41);

    // A file beside the target that is no cut-off migration stays.
    const QString other = dir.filePath(QStringLiteral("other.fdb"));
    // A finished database now has the name migrate would use for its work file. Removing it would
    // destroy data, so the tool must refuse with 1 and leave it there.
    QVERIFY(QFile::copy(target, other + QStringLiteral(".migrating")));
    const Result refused = AdminFixture::run({QStringLiteral("migrate"), source.path(), other});
    QCOMPARE(refused.status, 1);
    QVERIFY2(refused.err.contains(QStringLiteral("is no unfinished migration")), qPrintable(refused.err));
    QVERIFY(QFile::exists(other + QStringLiteral(".migrating")));
}

void TestAdminIntegrity::earlierVersionsCutMigrationIsNamed()
{
    // What an earlier version left: the schema, and the one transaction
    // that copied the rows cut off before its commit. Made first, before
    // this process attaches to it.
    TestDatabase cut;
    QProcess isql;
    isql.start(QStringLiteral("isql-fb"),
               {QStringLiteral("-user"), QStringLiteral("SYSDBA"), QStringLiteral("-q"), cut.path()});
    QVERIFY(isql.waitForStarted());
    // No commit follows the inserts and standard input stays open, so isql waits with its
    // transaction open. The select comes last: once COPIED is printed, both inserts have run.
    isql.write("set autoddl off;\n"
               "insert into USER_REGISTRY (USER_NAME, USER_PASSWORD) values ('tanaka', 'x');\n"
               "insert into MEMO (TITLE) values ('x');\n"
               "select 'COPIED' from RDB$DATABASE;\n");
    QByteArray output;
    // The output may arrive in pieces, so each try appends what has come and searches the whole.
    QTRY_VERIFY_WITH_TIMEOUT((output += isql.readAllStandardOutput()).contains("COPIED"), 60000);
    isql.kill();
    QVERIFY(isql.waitForFinished());

    const Result named = AdminFixture::run({QStringLiteral("check"), cut.path()});
    QVERIFY2(
        named.out.contains(QStringLiteral("warning Not a row, and a transaction that never ended: this looks like a "
                                          "migration (migrate) of an earlier version that was cut off")),
        qPrintable(named.out));

    // An empty database as the creation tool makes it is no such thing.
    TestDatabase fresh;
    const Result sound = AdminFixture::run({QStringLiteral("check"), fresh.path()});
    QVERIFY2(sound.status == 0 && !sound.out.contains(QStringLiteral("migration")), qPrintable(sound.out));
}

// The embedded engine stays loaded until the process ends (see
// tools/admin/main.cpp).
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    TestAdminIntegrity test;
    const int status = QTest::qExec(&test, argc, argv);
    // _exit skips the flushing of stdio buffers and the destructors of static objects, so the
    // results are flushed by hand first or they could be lost.
    std::fflush(stdout);
    std::fflush(stderr);
    _exit(status);
}

#include "TestAdminIntegrity.moc"
