/*
 * Runs backup, restore and user upkeep through Firebird's service manager, so the engine that
 * holds the database does the work and file paths are meant on its machine. Backup and restore
 * check their preconditions first and throw a Refusal before anything is changed; the service's
 * output then goes to the console as progress. A restore is believed only after the new database
 * has been opened and found online. Failures leave as exceptions, so a returned status is 0.
 */
#include "admin/ServiceCommands.h"

#include "admin/AdminDatabase.h"
#include "admin/CheckCommand.h"
#include "admin/Console.h"
#include "connection/AdminClient.h"
#include "connection/Connection.h"
#include "connection/FirebirdClient.h"
#include "core/AppError.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

namespace Admin {

namespace {

AdminClient::Login login(const Credentials &credentials)
{
    return {credentials.user, credentials.password};
}

// The engine's lines as a progress line on a terminal.
std::function<void(const QString &)> progressOf(Console &console)
{
    // Holds the console by reference, so the callback must not outlive it; here it is only handed
    // to a backup or restore call made while the console exists.
    return [&console](const QString &line) { console.progress(line.trimmed()); };
}

QString sizeText(const QString &path)
{
    // Looks at this machine's file system, so it is only of use for a local backup.
    return grouped(QFileInfo(path).size());
}

// A database beside another one: the same folder on the same machine.
Location besides(const Location &database, const QString &suffix)
{
    // The suffix goes on the full text, before parsing, so a server prefix is kept:
    // "host:/data/a.fdb" with ".restore-check" becomes "host:/data/a.fdb.restore-check".
    return parseLocation(database.text + suffix);
}

// gbak restores into a database it holds shut down and brings it online
// only after the last step succeeded: a restore that stopped early (a cut
// or damaged backup) leaves it shut down, whatever the service printed.
bool restoredOnline(const Location &database, const Credentials &credentials)
{
    // Being able to connect is not enough, since some shutdown modes still admit the owner or
    // SYSDBA; the mode itself has to be read.
    try {
        auto connection = openDatabase(database, credentials);
        const QVariant mode =
            FirebirdClient::fetchAll(*connection, QStringLiteral("select MON$SHUTDOWN_MODE from MON$DATABASE"), {})
                .rows.value(0)
                .value(0);
        // 0 is the online mode, the other values are degrees of shutdown. An empty result gives an
        // invalid value, which would also convert to 0, hence the separate isValid() test.
        return mode.isValid() && mode.toInt() == 0;
    } catch (const Refusal &) {
        // A database that cannot be opened counts as not restored, so the caller gets an answer
        // instead of a second error; exceptions of other types pass through.
        return false;
    } catch (const DatabaseError &) {
        return false;
    }
}

// Removes what a failed restore made; a database that was never made is
// no error.
void dropQuietly(const Location &database, const Credentials &credentials, Console &console)
{
    if (!databaseExists(database, credentials))
        return;
    try {
        // Dropping through the engine comes first as it works for local and remote databases
        // alike; an error here is swallowed so that the file itself can be tried next.
        AdminClient::dropDatabase(database.text, login(credentials));
        return;
    } catch (const AppError &) {
    }
    // A damaged partial file the engine cannot attach to is still ours:
    // the restore only ever writes to a path that did not exist.
    if (!database.remote && QFile::remove(database.path))
        return;
    // Reported and not thrown, so that the failure which led here stays the one the caller sees.
    console.error(
        QStringLiteral("途中まで復元されたデータベース %1 を削除できませんでした。手で削除してください。")
            .arg(database.text),
        QStringLiteral("Could not remove the partly restored database %1; remove it by hand.").arg(database.text));
}

// Restores file into database (which must not exist) and proves the
// outcome; on any failure nothing of the new database is left.
void restoreProven(AdminClient::Service &service, const QString &file, const Location &database,
                   const Credentials &credentials, Console &console)
{
    try {
        // The service manager already stands for the machine, so it gets the bare path, while
        // messages and connections use the full text. The false asks for a new database, not a
        // replacement.
        service.restore(file, database.path, false, progressOf(console));
    } catch (...) {
        // The progress line is closed before the clean-up, which may print a message of its own.
        // The bare throw then passes on the original exception with its type intact.
        console.endProgress();
        dropQuietly(database, credentials, console);
        throw;
    }
    console.endProgress();
    // A restore call that returns without an exception is no proof, as a cut backup can end that
    // way; only the online state decides.
    if (!restoredOnline(database, credentials)) {
        dropQuietly(database, credentials, console);
        throw Refusal(QStringLiteral("バックアップ %1 は最後まで復元できませんでした (途中で切れているか壊れています)。"
                                     "途中まで作ったデータベースは削除しました。")
                          .arg(file),
                      QStringLiteral("The backup %1 could not be restored to its end (cut short or damaged); "
                                     "the partly restored database was removed.")
                          .arg(file));
    }
}

} // namespace

// A local target file must not exist yet. The database is opened only to confirm that it is a
// document database; the copying is left to the service.
int backupDatabase(const Location &database, const QString &file, const Credentials &credentials, Console &console)
{
    // The backup is written by the engine that holds the database: for a
    // server, on the server's machine.
    if (!database.remote && QFileInfo::exists(file))
        throw Refusal(QStringLiteral("%1 はすでにあります。上書きしません。").arg(file),
                      QStringLiteral("%1 already exists; not overwritten.").arg(file));
    {
        // The block lets go of this connection before the service begins its own work on the
        // database.
        auto connection = openDatabase(database, credentials);
        requireDocumentDatabase(readShape(*connection), database);
    }
    console.say(QStringLiteral("%1 を %2 にバックアップします (Firebird のバックアップ)。").arg(database.text, file),
                QStringLiteral("Backing up %1 into %2 (Firebird's own backup).").arg(database.text, file));
    if (database.remote)
        console.say(QStringLiteral("  (%1 はサーバーのマシン上のパスです。同じ名前のファイルがあればサーバーが置き換えます)").arg(file),
                    QStringLiteral("  (%1 is a path on the server's machine; the server replaces a file of that name)").arg(file));
    AdminClient::Service service(database.serviceManager(), login(credentials));
    service.backup(database.path, file, progressOf(console));
    console.endProgress();
    // The size is shown for a local backup only; a file on the server cannot be measured from
    // here.
    if (database.remote)
        console.say(QStringLiteral("完了: サーバー上の %1").arg(file), QStringLiteral("Done: %1 on the server").arg(file));
    else
        console.say(QStringLiteral("完了: %1 (%2 バイト)").arg(file, sizeText(file)),
                    QStringLiteral("Done: %1 (%2 bytes)").arg(file, sizeText(file)));
    return 0;
}

// Works in one of two ways. Without an existing database the backup is restored straight to its
// place and removed again on failure. With one, and with replace set, it must be a document
// database with no flagged users, the backup must pass a trial restore beside it, and only then is
// the real one overwritten.
int restoreDatabase(const QString &file, const Location &database, bool replace, const Credentials &credentials,
                    Console &console)
{
    // Only a local backup can be looked for here; a wrong path on a server shows up when the
    // service tries to read it.
    if (!database.remote && !QFileInfo::exists(file))
        throw Refusal(QStringLiteral("バックアップ %1 がありません").arg(file), QStringLiteral("No backup at %1").arg(file));
    const bool exists = databaseExists(database, credentials);
    if (exists && !replace)
        throw Refusal(QStringLiteral("%1 はすでにあります。置き換えるときは --replace を付けます (ログイン中のユーザーがいないときだけ)。")
                          .arg(database.text),
                      QStringLiteral("%1 already exists; --replace replaces it (only while nobody is logged on).").arg(database.text));
    AdminClient::Service service(database.serviceManager(), login(credentials));
    if (!exists) {
        console.say(QStringLiteral("%1 から新しいデータベース %2 を作ります。").arg(file, database.text),
                    QStringLiteral("Restoring %1 into a new database %2.").arg(file, database.text));
        restoreProven(service, file, database, credentials, console);
        console.say(QStringLiteral("完了: %1").arg(database.text), QStringLiteral("Done: %1").arg(database.text));
        return 0;
    }

    {
        // The scope ends before any restore, so this connection does not stand in the way of
        // replacing the database it was checking.
        auto connection = openDatabase(database, credentials);
        requireDocumentDatabase(readShape(*connection), database);
        QStringList flagged;
        for (const FlaggedUser &user : flaggedUsers(*connection))
            flagged.append(user.userName);
        if (!flagged.isEmpty())
            throw Refusal(QStringLiteral("ログイン中のユーザーがいます: %1。置き換えません。").arg(flagged.join(QStringLiteral(", "))),
                          QStringLiteral("Users are flagged as logged on: %1; not replaced.").arg(flagged.join(QStringLiteral(", "))));
    }
    // The backup is first restored beside the database: a backup that
    // cannot be restored leaves the database as it was.
    const Location trial = besides(database, QStringLiteral(".restore-check"));
    // This check also protects the file found there: restoreProven drops its target on failure,
    // which is right only for a database it made itself.
    if (databaseExists(trial, credentials))
        throw Refusal(QStringLiteral("%1 が残っています。前回の restore の残りなら削除してください。").arg(trial.text),
                      QStringLiteral("%1 is in the way (left by an earlier restore?); remove it.").arg(trial.text));
    console.say(QStringLiteral("%1 をバックアップ %2 の内容で置き換えます。まず横に試しに復元します。").arg(database.text, file),
                QStringLiteral("Replacing %1 with the backup %2; it is first restored beside it as a trial.").arg(database.text, file));
    // An exception here leaves the function with the real database still untouched.
    restoreProven(service, file, trial, credentials, console);
    // The trial has served its purpose once it came online; its content is not used further.
    // Should dropping it fail, the replacement does not start.
    AdminClient::dropDatabase(trial.text, login(credentials));
    AdminClient::Service replacing(database.serviceManager(), login(credentials));
    // The true allows overwriting, and from here the old content is given up. The call does not go
    // through restoreProven, whose clean-up would drop the database at its real path; an
    // unfinished result is reported instead, with the advice to restore again from the backup.
    replacing.restore(file, database.path, true, progressOf(console));
    console.endProgress();
    if (!restoredOnline(database, credentials))
        throw Refusal(
            QStringLiteral("%1 の置き換えが最後まで終わりませんでした。バックアップから restore をやり直してください。")
                .arg(database.text),
            QStringLiteral("Replacing %1 did not finish; run the restore from the backup again.").arg(database.text));
    console.say(QStringLiteral("完了: %1 を置き換えました。").arg(database.text), QStringLiteral("Done: %1 replaced.").arg(database.text));
    return 0;
}

// Creates the user or, if there is one of that name, gives it the new password, so a repeated call
// with the same arguments ends in the same state.
int serverUser(const QString &name, const QString &server, const QString &password, const Credentials &credentials,
               Console &console)
{
    // An empty server means this machine: "" gives "service_mgr", while "db1" gives
    // "db1:service_mgr".
    const QString manager = server.isEmpty() ? QStringLiteral("service_mgr") : server + QStringLiteral(":service_mgr");
    AdminClient::Service service(manager, login(credentials));
    const bool exists = service.userExists(name);
    // Serves the messages only; the connection was already settled by the manager string.
    const QString where = server.isEmpty() ? console.text(QStringLiteral("このマシン"), QStringLiteral("this machine")) : server;
    if (exists) {
        // Placeholders are numbered by argument, not by position, so the English text can name the
        // user (%2) before the machine (%1).
        console.say(QStringLiteral("%1 のデータベースユーザー %2 のパスワードを設定し直します。").arg(where, name),
                    QStringLiteral("Setting a new password for the database user %2 on %1.").arg(where, name));
        service.setPassword(name, password);
    } else {
        console.say(QStringLiteral("%1 にデータベースユーザー %2 を作ります。").arg(where, name),
                    QStringLiteral("Creating the database user %2 on %1.").arg(where, name));
        service.addUser(name, password);
    }
    console.say(QStringLiteral("完了。"), QStringLiteral("Done."));
    return 0;
}

} // namespace Admin
