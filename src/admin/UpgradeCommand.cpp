/*
 * Brings a database to the current form: hashed passwords, the content search and file hash
 * tables, and the packed pair index. It first reads the state and turns it into flags, announces
 * the changes those flags stand for, and then carries them out in a fixed order of separate
 * transactions: tables, triggers, logging of existing rows, dropping of earlier tables, draining
 * of the log, and last the passwords. The flags come from what the database holds, so a run that
 * stopped halfway can be repeated and finds the finished parts done. Messages are passed in
 * Japanese and English together.
 */
#include "admin/UpgradeCommand.h"

#include "admin/AdminDatabase.h"
#include "admin/Console.h"
#include "admin/ExtractCommand.h"
#include "content/ContentIndex.h"
#include "admin/SchemaScript.h"
#include "admin/ShortTextPairs.h"
#include "admin/ShortTextPairsForm.h"
#include "connection/DatabaseErrors.h"
#include "connection/Connection.h"
#include "connection/FirebirdClient.h"
#include "data/users/PasswordHash.h"

namespace Admin {

namespace {

// The width schema.sql gives the column.
constexpr int kPasswordWidth = 255;

// A user whose stored password is not yet a hash, carried from the first reading to the update at
// the end.
struct ClearPassword
{
    QString userName;
    // The text exactly as stored. It is both the input of the hash and the value the update
    // compares with the row.
    QString clear;
    // Empty until the hashing loop, which runs after the plan has been announced.
    QString hash;
};

// Called twice: before anything is changed, and again inside the password transaction. It leaves
// by throwing, so neither caller goes on.
[[noreturn]] void refuseLoggedOn(const QStringList &names)
{
    const QString list = names.join(QStringLiteral(", "));
    throw Refusal(QStringLiteral("ログイン中のユーザーがいます: %1。全員がログオフするまで upgrade は何も変更しません "
                                 "(異常終了したワークステーションのフラグは reset-logon で戻せます)。")
                      .arg(list),
                  QStringLiteral("Users are flagged as logged on: %1. upgrade changes nothing until everyone has "
                                 "logged off (reset-logon frees the flag of a workstation that died).")
                      .arg(list));
}

} // namespace

// Returns 0 both when there is nothing to do and when the work is done; a refusal leaves as an
// exception.
int upgradeDatabase(Connection &connection, const Location &location, Console &console)
{
    using FirebirdClient::PreparedStatement;
    using FirebirdClient::Transaction;
    const Shape shape = readShape(connection);
    requireDocumentDatabase(shape, location);
    const ColumnInfo *password = shape.column(QStringLiteral("USER_REGISTRY"), QStringLiteral("USER_PASSWORD"));
    if (!password || !password->isText())
        throw Refusal(QStringLiteral("USER_REGISTRY.USER_PASSWORD が文字列の列ではありません。check で確かめてください。"),
                      QStringLiteral("USER_REGISTRY.USER_PASSWORD is not a text column; see check."));

    // Collected here but judged further down, once it is known whether passwords change at all.
    QStringList flagged;
    for (const FlaggedUser &user : flaggedUsers(connection))
        flagged.append(user.userName);

    // A narrower column would not hold the hashes as schema.sql provides for them. A column of 255
    // characters or more is left as it is.
    const bool widen = password->charLength < kPasswordWidth;
    const bool createTable = !shape.hasTable(QStringLiteral("FUMIKURA_PROPERTIES"));
    QString form;
    // The table cannot be queried before it exists. The form then stays empty, which also makes
    // the record due below.
    if (!createTable) {
        const auto rows = FirebirdClient::fetchAll(
            connection, QStringLiteral("select PROPERTY_VALUE from FUMIKURA_PROPERTIES where PROPERTY_NAME = 'PASSWORD_FORM'"), {});
        // A missing PASSWORD_FORM row reads as an empty text here, so it is treated like a form
        // other than HASH.
        form = rows.rows.value(0).value(0).toString();
    }
    const bool record = form != QLatin1String("HASH");
    QList<ClearPassword> clear;
    for (const auto &row : FirebirdClient::fetchAll(connection, QStringLiteral("select USER_NAME, USER_PASSWORD from USER_REGISTRY"), {}).rows) {
        const QString stored = row.at(1).toString();
        // Values that are already hashes are passed over, so a second run does not hash a hash.
        // Null and empty passwords stay as they are.
        if (!stored.isEmpty() && !PasswordHash::isHash(stored))
            clear.append({row.at(0).toString(), stored, QString()});
    }

    // Lists just the statements whose objects are lacking, so a partly created set is completed
    // instead of made again.
    const QStringList contentStatements = missingStatements(connection, contentSchemaStatements());
    const bool createContent = !contentStatements.isEmpty();
    const QStringList hashStatements = missingStatements(connection, hashSchemaStatements());
    const bool createHashes = !hashStatements.isEmpty();
    // The form is asked for only when none of the content objects are missing, because the query
    // comes after the && test.
    const bool olderIndex = !createContent && ContentIndex::form(connection) == ContentIndex::Form::Older;
    // The pair index, where the character set cuts characters and every
    // text fits TEXT_PAIRS. An earlier form (a row for each gram and key)
    // is converted to the key lists.
    const bool pairsFit = ShortTextPairs::characterSetFits(connection);
    // Where the character set does not fit, an empty Form stands in, and pairsWanted is false
    // whatever it says.
    const ShortTextPairs::Form pairForm = pairsFit ? ShortTextPairs::readForm(connection) : ShortTextPairs::Form();
    const bool pairsWanted = pairsFit && !pairForm.complete();
    const QStringList tooWide = pairsWanted ? ShortTextPairs::tooWideColumns(connection) : QStringList();
    // The one switch for the pair index: when a column is too wide, the steps stay empty and the
    // conversion, creation and logging flags are false.
    const bool fillPairs = pairsWanted && tooWide.isEmpty();
    const ShortTextPairs::Steps pairSteps = fillPairs ? ShortTextPairs::steps(pairForm) : ShortTextPairs::Steps();
    // Conversion goes before creation. An earlier form also lacks the new tables, so without the
    // test in createPairs both plans would be announced for it.
    const bool convertPairs = fillPairs && pairForm.older();
    const bool createPairs = fillPairs && !convertPairs && !pairForm.missing.isEmpty();
    // With POSTINGS already recorded, the existing rows were logged by an earlier run; missing
    // objects or leftover tables can still be dealt with without logging them again.
    const bool logPairs = fillPairs && pairForm.record != QLatin1String("POSTINGS");
    // A new properties table counts as password work, since it has no PASSWORD_FORM row yet and
    // the record has to be written.
    const bool passwords = widen || createTable || record || !clear.isEmpty();
    // Logging on changes with the passwords; the tables, triggers and
    // pairs are added while the workstations go on working.
    if (passwords && !flagged.isEmpty())
        refuseLoggedOn(flagged);
    if (!tooWide.isEmpty())
        console.say(
            QStringLiteral(
                "文字対の索引は作りません: %1 は TEXT_PAIRS が受け取る長さを超え、長い文字列の行を trigger が断ってしまいます。")
                .arg(tooWide.join(QStringLiteral(", "))),
            QStringLiteral(
                "No pair index: %1 is wider than TEXT_PAIRS takes, and its triggers would refuse a row with a longer text.")
                .arg(tooWide.join(QStringLiteral(", "))));
    // An older content index does not count as work here, because extract, not upgrade, rebuilds
    // it; it is just mentioned before returning.
    if (!passwords && !createContent && !createHashes && !fillPairs) {
        console.say(QStringLiteral("すでにパスワードをハッシュで保存する形式です。変更はありません。"),
                    QStringLiteral("The database already keeps password hashes; nothing to change."));
        if (olderIndex)
            console.say(QStringLiteral("本文検索の索引は以前の形式です。extract で作り直してください。"),
                        QStringLiteral("The content index is in an earlier form; extract rebuilds it."));
        return 0;
    }

    // From here to the hashing loop the plan is announced and nothing is written. Each message
    // hangs on the flag that later guards the step, so a new step needs both.
    console.say(QStringLiteral("upgrade は %1 を次のように変更します:").arg(location.text),
                QStringLiteral("upgrade will change %1:").arg(location.text));
    if (widen)
        console.say(QStringLiteral("  - USER_REGISTRY.USER_PASSWORD を %1 から VARCHAR(%2) に広げる").arg(password->typeText()).arg(kPasswordWidth),
                    QStringLiteral("  - widen USER_REGISTRY.USER_PASSWORD from %1 to VARCHAR(%2)").arg(password->typeText()).arg(kPasswordWidth));
    if (createTable)
        console.say(QStringLiteral("  - 表 FUMIKURA_PROPERTIES を作る (schema.sql と同じ)"),
                    QStringLiteral("  - create the table FUMIKURA_PROPERTIES (as schema.sql does)"));
    if (!clear.isEmpty())
        console.say(QStringLiteral("  - 平文のパスワード %1 件をハッシュにして保存し直す").arg(clear.size()),
                    QStringLiteral("  - re-store %1 clear-text password(s) as hashes").arg(clear.size()));
    if (createContent)
        console.say(
            QStringLiteral(
                "  - 本文検索の表 DOCUMENT_CONTENT、CONTENT_POSTINGS とその trigger のうち、ないものを作る (schema.sql と同じ。本文は extract で読む)"),
            QStringLiteral(
                "  - create the content search tables DOCUMENT_CONTENT, CONTENT_POSTINGS and their triggers, what is missing of them (as schema.sql does; extract reads the text)"));
    if (createHashes)
        console.say(
            QStringLiteral(
                "  - 文書のファイルの SHA-256 を保存する表 DOCUMENT_HASHES とその索引・trigger のうち、ないものを作る "
                "(schema.sql と同じ。登録済みの文書のハッシュは extract で求める)"),
            QStringLiteral(
                "  - create the table of file hashes DOCUMENT_HASHES, its index and trigger, what is missing of "
                "them (as schema.sql does; extract hashes the stored documents)"));
    if (convertPairs)
        console.say(
            QStringLiteral(
                "  - 文字対の索引を以前の形式 (%1) からキーの一覧の形式に変換する: 表 SHORT_TEXT_POSTINGS、"
                "SHORT_TEXT_CHANGES とその索引、trigger を作り、手続き TEXT_PAIRS を今の形にし、以前の trigger を除く "
                "(schema.sql と同じ。その間も検索と書き込みはできます)")
                .arg(pairForm.triples ? QStringLiteral("文字対と次の文字の行")
                                      : QStringLiteral("次の文字のない文字対")),
            QStringLiteral(
                "  - convert the pair index from an earlier form (%1) to key lists: create the tables "
                "SHORT_TEXT_POSTINGS, SHORT_TEXT_CHANGES, their index and triggers, bring the procedure TEXT_PAIRS up to "
                "date and drop the earlier triggers (as schema.sql does; searches and writes go on meanwhile)")
                .arg(pairForm.triples ? QStringLiteral("a row for each pair and next character")
                                      : QStringLiteral("pairs without their next character")));
    if (createPairs)
        console.say(
            QStringLiteral(
                "  - キーワード・ファイル名・情報の題名の部分一致検索に使う索引の表 SHORT_TEXT_POSTINGS、"
                "SHORT_TEXT_CHANGES とその索引、手続き TEXT_PAIRS、trigger のうち、ないものを作る (schema.sql と同じ)"),
            QStringLiteral(
                "  - create the index of the substring search of keywords, file names and note titles "
                "(SHORT_TEXT_POSTINGS, SHORT_TEXT_CHANGES), its index, the procedure TEXT_PAIRS and the triggers, what "
                "is missing of them (as schema.sql does)"));
    if (logPairs)
        console.say(
            QStringLiteral("  - 登録済みの行をすべて変更の記録 SHORT_TEXT_CHANGES に入れ、同じトランザクションで"
                           "索引を記録する (SHORT_TEXT_INDEX=POSTINGS。検索はこの時から記録された行を直接読みます)"),
            QStringLiteral("  - log every existing row in SHORT_TEXT_CHANGES and, in the same transaction, record the "
                           "index (SHORT_TEXT_INDEX=POSTINGS; from then on searches read the logged rows directly)"));
    // Stands apart from the conversion message because the steps can hold tables to drop without a
    // conversion, as when an earlier run could not drop them.
    if (!pairSteps.dropTables.isEmpty())
        console.say(QStringLiteral("  - 以前の形式の表 %1 を削除する (その索引も)")
                        .arg(pairForm.olderTables.join(QStringLiteral("、"))),
                    QStringLiteral("  - drop the earlier form's tables %1 (their indexes with them)")
                        .arg(pairForm.olderTables.join(QStringLiteral(", "))));
    if (logPairs)
        console.say(QStringLiteral("  - 記録された変更をキーの一覧 SHORT_TEXT_POSTINGS に移す"),
                    QStringLiteral("  - move the logged changes into the key lists SHORT_TEXT_POSTINGS"));
    if (record)
        console.say(QStringLiteral("  - パスワードの形式をハッシュと記録する (PASSWORD_FORM=HASH)"),
                    QStringLiteral("  - record the hash form (PASSWORD_FORM=HASH)"));
    if (passwords)
        console.say(QStringLiteral("この後、平文で照合する旧ワークステーションからはログインできなくなります。"),
                    QStringLiteral("Afterwards, older workstations that compare clear text can no longer log on."));

    // Hashing takes a moment per user: done before any transaction starts.
    for (ClearPassword &entry : clear)
        entry.hash = PasswordHash::hash(entry.clear);

    // The engine applies a column's new width only at commit, so the
    // changes of form come first, in a transaction of their own. Until the
    // second one commits, the database stays in the older form and works as
    // before.
    if (!pairSteps.tables.isEmpty() || !pairSteps.triggers.isEmpty())
        console.say(QStringLiteral("文字対の索引: 表、手続き、trigger を作ります。"),
                    QStringLiteral("Pair index: creating the tables, the procedure and the triggers."));
    // Tables, indexes and procedures first; statements that begin with CREATE TRIGGER are held
    // back for the next transaction. The condition is needed because many runs have only triggers,
    // rows or passwords to change.
    if (widen || createTable || createContent || createHashes || !pairSteps.tables.isEmpty()) {
        Transaction ddl(connection, Transaction::Kind::Write);
        for (const QString &change : pairSteps.tables)
            PreparedStatement(ddl, change).execute({});
        // Needs no test of createHashes, as the list is empty when nothing is missing.
        for (const QString &create : hashStatements) {
            if (!create.startsWith(QLatin1String("CREATE TRIGGER"), Qt::CaseInsensitive))
                PreparedStatement(ddl, create).execute({});
        }
        if (createContent) {
            for (const QString &create : contentStatements) {
                if (!create.startsWith(QLatin1String("CREATE TRIGGER"), Qt::CaseInsensitive))
                    PreparedStatement(ddl, create).execute({});
            }
        }
        // The width is written out in the statement, so it has to change together with
        // kPasswordWidth, which decides whether to widen and is shown in the plan.
        if (widen)
            PreparedStatement(ddl, QStringLiteral("alter table USER_REGISTRY alter column USER_PASSWORD type varchar(255)")).execute({});
        if (createTable) {
            const QString create = createTableStatement(QStringLiteral("FUMIKURA_PROPERTIES"));
            // Thrown before ddl.commit(), so the changes above are not committed either.
            if (create.isEmpty())
                throw Refusal(QStringLiteral("schema.sql に FUMIKURA_PROPERTIES がありません"),
                              QStringLiteral("schema.sql has no FUMIKURA_PROPERTIES"));
            PreparedStatement(ddl, create).execute({});
        }
        ddl.commit();
    }
    // Triggers after the tables they name are committed. The pair index's
    // earlier triggers are replaced in the same transaction, so that every
    // row written meanwhile gets its pairs from one or the other.
    if (createContent || createHashes || !pairSteps.triggers.isEmpty()) {
        Transaction triggers(connection, Transaction::Kind::Write);
        // The same prefix test as above, the other way round, so a statement of these two lists
        // runs in exactly one of the two transactions.
        for (const QString &create : contentStatements + hashStatements) {
            if (create.startsWith(QLatin1String("CREATE TRIGGER"), Qt::CaseInsensitive))
                PreparedStatement(triggers, create).execute({});
        }
        // Run in list order: the earlier triggers have to be gone before TEXT_PAIRS is replaced,
        // and the new ones need the replaced procedure.
        for (const QString &change : pairSteps.triggers)
            PreparedStatement(triggers, change).execute({});
        triggers.commit();
    }

    if (createContent) {
        // New, empty tables take the current index form at once; a table
        // kept from before may hold text to index first (extract).
        if (!ContentIndex::recordFormIfEmpty(connection))
            console.say(QStringLiteral("本文検索の索引は extract で作り直します。"),
                        QStringLiteral("extract rebuilds the content index."));
    }
    // Rows written from here on are logged by the triggers; logging the
    // rows before, with the record, makes the index complete at once.
    if (logPairs) {
        console.say(QStringLiteral("文字対の索引: 登録済みの行を記録します。"),
                    QStringLiteral("Pair index: logging the existing rows."));
        // Has to come after the triggers are committed. If the rows were logged first, one written
        // between the logging and the commit would be in neither the log nor the index.
        const ShortTextPairs::Logged logged = ShortTextPairs::logAndRecord(connection);
        console.say(QStringLiteral("%1 行を記録し、文字対の索引を記録しました。").arg(grouped(logged.rows)),
                    QStringLiteral("Logged %1 row(s) and recorded the pair index.").arg(grouped(logged.rows)));
        // A count above zero is a warning and not a failure: the index is recorded and the run
        // goes on.
        if (logged.openBefore > 0)
            console.say(
                QStringLiteral(
                    "他の接続の書き込みトランザクション %1 件が trigger を作る前から開いていました。その行は索引に"
                    "ないことがあります。それらが終わってから check で確かめてください (extract が直します)。")
                    .arg(logged.openBefore),
                QStringLiteral("%1 write transaction(s) of other attachments were open from before the triggers; rows "
                               "they write may be missing from the index. Once they have ended, see check (extract "
                               "repairs it).")
                    .arg(logged.openBefore));
    }
    // Comes after the record is committed, when searches have turned to the new index.
    if (!pairSteps.dropTables.isEmpty()) {
        console.say(QStringLiteral("文字対の索引: 以前の形式の表を削除します。"),
                    QStringLiteral("Pair index: dropping the earlier form's tables."));
        // A table still in use by another attachment can make the drop fail. The error is reported
        // and the run goes on to drain the log and store the passwords; tables left behind cost
        // space, not results.
        try {
            Transaction drop(connection, Transaction::Kind::Write);
            for (const QString &statement : pairSteps.dropTables)
                PreparedStatement(drop, statement).execute({});
            drop.commit();
        } catch (const DatabaseError &error) {
            // Nothing reads them any more: they only take room until then.
            console.say(QStringLiteral(
                            "以前の形式の表は削除できませんでした (%1)。後で upgrade をもう一度実行すると削除します。")
                            .arg(error.text()),
                        QStringLiteral("The earlier form's tables could not be dropped (%1); running upgrade again "
                                       "later drops them.")
                            .arg(error.text()));
        }
    }
    // Can come last of the index steps because searches read logged rows directly once the index
    // is recorded; draining moves them into the key lists.
    if (logPairs) {
        console.say(QStringLiteral("文字対の索引: 記録された変更をキーの一覧に移します。"),
                    QStringLiteral("Pair index: moving the logged changes into the key lists."));
        const qint64 moved = ShortTextPairs::drainLog(connection, [&console](qint64 done, qint64 total) {
            console.progress(QStringLiteral("%1 / %2").arg(done).arg(total));
        });
        console.endProgress();
        console.say(QStringLiteral("変更 %1 件をキーの一覧に移しました。").arg(grouped(moved)),
                    QStringLiteral("Moved %1 change(s) into the key lists.").arg(grouped(moved)));
    }
    // Reached when only tables, triggers or the pair index were changed. PASSWORD_FORM was already
    // HASH, so there is no record to write.
    if (!passwords) {
        console.say(QStringLiteral("完了: このデータベースはすでにハッシュの形式です。"),
                    QStringLiteral("Done: the database is already in the hash form."));
        return 0;
    }

    // The passwords and the record, together or not at all.
    Transaction change(connection, Transaction::Kind::Write);
    {
        // Read again in the transaction that changes the passwords, since someone may have logged
        // on while the earlier steps ran. A refusal here leaves the passwords and the record
        // untouched, while the steps committed before it stay.
        PreparedStatement flags(change, QStringLiteral("select USER_NAME, USER_LOG_IN from USER_REGISTRY"));
        flags.execute({});
        QStringList now;
        while (flags.fetch()) {
            const QVariant flag = flags.value(1);
            const QString text = flag.toString().trimmed();
            // Null, blanks and 0 mean logged off; another value, such as 1, counts as logged on.
            // Blanks around the value are trimmed first.
            if (!flag.isNull() && !text.isEmpty() && text != QLatin1String("0"))
                now.append(flags.value(0).toString());
        }
        if (!now.isEmpty())
            refuseLoggedOn(now);
    }
    int stored = 0;
    for (const ClearPassword &entry : clear) {
        // The old password is part of the condition, so a password changed since it was read is
        // not overwritten with the hash of the former one.
        PreparedStatement update(change, QStringLiteral("update USER_REGISTRY set USER_PASSWORD = :NEW_PASSWORD "
                                                        "where USER_NAME = :USER_NAME and USER_PASSWORD = :OLD_PASSWORD"));
        ParameterValues params;
        params.set(QStringLiteral("NEW_PASSWORD"), entry.hash);
        params.set(QStringLiteral("USER_NAME"), entry.userName);
        params.set(QStringLiteral("OLD_PASSWORD"), entry.clear);
        update.execute(params);
        // Counts the rows really changed. If five clear passwords were read and one was changed in
        // the meantime, that update touches no row and the total is 4.
        stored += int(update.affectedRows());
    }
    if (record) {
        // Inserts the row or replaces the value of an existing one, so PASSWORD_FORM does not
        // appear twice.
        PreparedStatement(change, QStringLiteral("update or insert into FUMIKURA_PROPERTIES (PROPERTY_NAME, PROPERTY_VALUE) "
                                                 "values ('PASSWORD_FORM', 'HASH') matching (PROPERTY_NAME)"))
            .execute({});
    }
    // Hashes and record become visible to other connections at the same moment, so none of them
    // sees the new form announced beside the old passwords.
    change.commit();
    console.say(QStringLiteral("完了: パスワード %1 件をハッシュにしました。このデータベースはハッシュの形式です。").arg(stored),
                QStringLiteral("Done: %1 password(s) stored as hashes; the database now records the hash form.").arg(stored));
    return 0;
}

} // namespace Admin
