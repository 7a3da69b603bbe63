/*
 * Turns the command line into one call of a command function and its outcome into an exit status.
 * run() answers requests for help, looks the first argument up in the command table and passes the
 * rest to dispatch(), which checks the arguments, opens the database where the command works on an
 * open connection, and hands over. Wrong use is found before a database is opened or a password is
 * asked for. Failures travel up as exceptions to run(), which prints them and returns 1.
 */
#include "admin/AdminMain.h"

#include "admin/AdminDatabase.h"
#include "admin/CheckCommand.h"
#include "admin/Console.h"
#include "admin/ExtractCommand.h"
#include "admin/IntegrityChecks.h"
#include "admin/LogOnCommands.h"
#include "admin/MigrateCommand.h"
#include "admin/ServerRefusal.h"
#include "admin/ServiceCommands.h"
#include "admin/ShortTextPairs.h"
#include "admin/UpgradeCommand.h"
#include "connection/Connection.h"
#include "core/AppError.h"

#include <cstdio>
#include <iostream>
#include <string>

#include <termios.h>
#include <unistd.h>

namespace Admin {

namespace {

// One row of the command table. The name and usage are read as Latin-1 and the two help texts as
// UTF-8, so Japanese belongs in the help texts only.
struct Command
{
    const char *name;
    const char *usage;
    const char *helpJa;
    const char *helpEn;
};

// The order here is the order in which the general help lists the commands. A new row is enough
// for a command to be found and to have its help shown, but dispatch() needs a branch of the same
// name, or each call ends as wrong use.
const Command kCommands[] = {
    {"check", "check DATABASE",
     "データベースを調べ、このプログラムで使えるかを報告します: 文字セット、各表と列の型と幅、\n"
     "パスワードの形式と平文のパスワードの数、ログイン中のユーザー、文書・キーワード・情報の件数、\n"
     "保存ファイルの合計サイズ、キーワード・ファイル名・題名の文字対の索引のキーの一覧に不足がないか。\n"
     "何も変更しません。使えないときは終了ステータス 1。",
     "Reports whether the program can work on the database: character set, the type and width of\n"
     "each table and column the windows use, the password form and how many passwords are in clear,\n"
     "users flagged as logged on, counts of documents, keywords and notes, and the total size of\n"
     "stored files, and whether the key lists of the pair index of keywords, file names and\n"
     "note titles lack keys. Changes nothing. Exit status 1 when the program cannot work on it."},
    {"logons", "logons DATABASE", "ログイン中のフラグが立っているユーザーを一覧します。何も変更しません。",
     "Lists the users flagged as logged on. Changes nothing."},
    {"reset-logon", "reset-logon DATABASE USER... | --all [--force]",
     "指定したユーザー (--all ではフラグの立っている全員) のログインフラグを 0 に戻し、\n"
     "解除したユーザーを表示します。ワークステーションが異常終了してそのユーザーが\n"
     "ログインできなくなったときに使います。本当にどこでも使っていないことを確かめてから。\n"
     "登録されていない名前があれば何も変更しません。フラグを立てた接続がまだサーバーにあるユーザーは\n"
     "その接続を示して解除しません (--force で解除します)。",
     "Sets the log-on flag of the named users (with --all, of every flagged user) back to 0 and\n"
     "prints who was freed. For a user whose workstation ended without logging off; make sure the\n"
     "user is really not working anywhere first. A name that is not registered changes nothing.\n"
     "A user whose flag was set by an attachment still on the server is named with it and not\n"
     "freed, unless --force."},
    {"upgrade", "upgrade DATABASE",
     "旧形式 (平文のパスワード) のデータベースをハッシュの形式にします: USER_PASSWORD をハッシュが\n"
     "入る幅に広げ、平文のパスワードをすべてハッシュにして保存し直し、その形式を記録します\n"
     "(schema.sql と同じ表 FUMIKURA_PROPERTIES)。平文で照合する旧ワークステーションをすべて\n"
     "やめてから使います。パスワードを変えるときは、ログイン中のユーザーがいれば何もしません。\n"
     "二度目は何も変更しません。\n"
     "本文検索の表、ファイルのハッシュの表、キーワード・ファイル名・題名の文字対の索引のうち\n"
     "ないものも作り、登録済みの行をキーの一覧に入れます (文字セット NONE を除く)。以前の形式 (文字対の\n"
     "表 *_PAIRS) の索引は変換し、その表を削除します。",
     "Brings a database of the older form (clear-text passwords) to the hash form: widens\n"
     "USER_PASSWORD to hold a hash, re-stores every clear-text password as a hash and records the\n"
     "form (the table FUMIKURA_PROPERTIES, as schema.sql makes it). Use it once the older\n"
     "workstations, which compare clear text, are retired. Where passwords change, refuses while\n"
     "any user is flagged as logged on. Running it twice changes nothing. It also adds what is missing of the content\n"
     "search tables, the table of file hashes and the pair index of keywords, file names and note\n"
     "titles, and puts the existing rows into its key lists (not in a NONE database). A pair index\n"
     "of an earlier form (the tables *_PAIRS) is converted and its tables dropped."},
    {"extract", "extract DATABASE [--retry-failed]",
     "本文検索のために、保存ファイルの本文をまだ読んでいない文書 (と --retry-failed では失敗した文書) を\n"
     "別プロセスで読み、本文と索引を保存します。200 件ごとに保存するので、止めても次はその続きから\n"
     "読みます。最後に索引を一つにまとめます。本文検索の表がなければ先に upgrade を使います。\n"
     "キーワード・ファイル名・題名の文字対の索引のキーの一覧に不足があれば先に書き直し、\n"
     "なければ記録された変更を一覧に移します。",
     "Reads the text of every stored document not read yet (with --retry-failed also the failed\n"
     "ones) in a separate process for content search, and stores it with its index every 200\n"
     "documents, so a stopped run goes on where it was. At the end the index is packed into one\n"
     "batch. A database without the content tables needs upgrade first. The pair index of\n"
     "keywords, file names and note titles is first written again where its key lists lack\n"
     "keys, or else its logged changes are moved into them."},
    {"migrate", "migrate SOURCE TARGET",
     "旧形式のデータベース (SJIS_0208 や NONE、文字列の日付、平文のパスワード) を、schema.sql で作る\n"
     "新しい UTF8 のデータベース TARGET に写します。番号 (ID、KEYWORD_NO、INPUTNO) はそのままで、\n"
     "新しい行の番号はその後から続きます。文字はコードページ 932 から変換、日付の文字列は日付に、\n"
     "改行はそのまま、平文のパスワードはハッシュにします。保存ファイルは少しずつ流して写します。\n"
     "最後に表ごとの行数と、すべての保存ファイルの SHA-256 を両側で確かめ、文字対の索引が\n"
     "揃っていることを確かめて表示します。\n"
     "SOURCE には書き込みません。TARGET がすでにあれば何もしません。失敗したら TARGET は残しません。",
     "Copies an older database (SJIS_0208 or NONE, date texts, clear-text passwords) into a new\n"
     "UTF8 database TARGET made from schema.sql: every row with its numbers (ID, KEYWORD_NO,\n"
     "INPUTNO), new rows numbered after them; text converted from code page 932, date texts as\n"
     "dates, line breaks as they are, clear-text passwords hashed; stored files streamed. At the\n"
     "end it checks the row count of each table and the SHA-256 of every stored file on both\n"
     "sides, and that the target's pair index is complete, and prints them. Never writes into SOURCE; refuses an existing TARGET; a TARGET that\n"
     "fails is removed."},
    {"backup", "backup DATABASE FILE",
     "Firebird 自身のバックアップ (稼働中のデータベースのファイルコピーではありません) で DATABASE を\n"
     "FILE に保存します。組み込みのパスでもサーバー (host/port:/path) でも使えます。サーバーのときの\n"
     "FILE はサーバーのマシン上のパスで、サーバーの firebird ユーザーが書ける場所にします。\n"
     "このマシンの FILE がすでにあれば上書きしません。サーバー上の同じ名前のファイルは\n"
     "サーバーが置き換えるので、日付を入れた新しい名前にします。端末では進み具合を 1 行で表示します。",
     "Saves DATABASE into FILE with Firebird's own backup (not a file copy of a live database),\n"
     "for embedded paths and server databases (host/port:/path) alike. For a server, FILE is a\n"
     "path on the server's machine that its firebird user can write. An existing FILE on this\n"
     "machine is not overwritten; a file of that name on a server is replaced by the server, so\n"
     "give it a new name (with the date). On a terminal, one line shows the progress."},
    {"restore", "restore FILE DATABASE [--replace]",
     "バックアップ FILE から新しいデータベース DATABASE を作ります。DATABASE がすでにあれば\n"
     "何もしません。--replace を付けると、ログイン中のユーザーがいない文書管理のデータベースに限り\n"
     "置き換えます。そのときはまず横 (DATABASE.restore-check) に試しに復元し、復元できることを\n"
     "確かめてから置き換えます。サーバーのときの FILE はサーバーのマシン上のパスです。",
     "Makes a new database DATABASE from the backup FILE; an existing DATABASE is refused.\n"
     "With --replace it replaces an existing document database, only while nobody is logged on:\n"
     "the backup is first restored beside it (DATABASE.restore-check) as a trial, and the\n"
     "database is replaced only once that worked. For a server, FILE is on the server's machine."},
    {"server-user", "server-user NAME [--server HOST[/PORT]]",
     "サーバーのセキュリティデータベースに、ワークステーションが使うデータベースユーザー NAME を\n"
     "作ります (あればパスワードを設定し直します)。どのデータベースにも接続しません。\n"
     "--server がなければこのマシンの Firebird (サーバーのマシンで root として実行)。\n"
     "管理者 (SYSDBA) は ISC_USER/ISC_PASSWORD から、新しいパスワードは端末から 2 回\n"
     "(表示せずに) 読みます。端末でないときは環境変数 FUMIKURA_USER_PASSWORD か標準入力の 1 行。",
     "Creates the database user NAME that the workstations use (or sets a new password for an\n"
     "existing one) in the server's security database, through the engine's services; no\n"
     "database is needed. Without --server, the Firebird of this machine (run it as root on\n"
     "the server). The administrator (SYSDBA) comes from ISC_USER/ISC_PASSWORD; the new password\n"
     "is read twice from the terminal without echo, or else from the environment variable\n"
     "FUMIKURA_USER_PASSWORD or one line of standard input. Never from the command line."},
};

// The match is exact, letter case included, so "Check" is not found. The pointer leads into the
// constant table and stays valid for the whole run; null means an unknown command.
const Command *findCommand(const QString &name)
{
    for (const Command &command : kCommands) {
        if (name == QLatin1String(command.name))
            return &command;
    }
    return nullptr;
}

// Only prints; run() picks the status, because the same text answers both a request for help (0)
// and a call without arguments (2).
void generalHelp(Console &console)
{
    console.say(QStringLiteral("使い方: fumikura-admin COMMAND [ARGUMENTS]"), QStringLiteral("Usage: fumikura-admin COMMAND [ARGUMENTS]"));
    console.say(QString());
    console.say(QStringLiteral("文書管理システムのデータベースを管理します。"),
                QStringLiteral("Administers the databases of the document-management system."));
    console.say(QString());
    console.say(QStringLiteral("コマンド:"), QStringLiteral("Commands:"));
    for (const Command &command : kCommands)
        console.say(QStringLiteral("  ") + QLatin1String(command.usage));
    console.say(QString());
    console.say(QStringLiteral("DATABASE はファイルのパス (組み込みで開く) か host/port:/path (サーバー)。\n"
                               "データベースのユーザーとパスワードは環境変数 ISC_USER (既定 SYSDBA) と\n"
                               "ISC_PASSWORD から読みます。コマンド行には書きません:\n"
                               "  read -rs ISC_PASSWORD && export ISC_PASSWORD ISC_USER=FUMIKURA\n"
                               "データベースを変更するコマンドは、変更する内容を先に表示し、一つの\n"
                               "トランザクションで行うか、何もしないかのどちらかです。\n"
                               "終了ステータス: 0 成功、1 失敗または拒否、2 使い方の誤り。\n"
                               "各コマンドの説明: fumikura-admin COMMAND --help"),
                QStringLiteral("DATABASE is a file path (opened embedded) or host/port:/path (a server).\n"
                               "The database user and password come from ISC_USER (default SYSDBA) and\n"
                               "ISC_PASSWORD, never from the command line:\n"
                               "  read -rs ISC_PASSWORD && export ISC_PASSWORD ISC_USER=FUMIKURA\n"
                               "Commands that change a database first say what they will change, then do\n"
                               "it in one transaction or not at all.\n"
                               "Exit status: 0 success, 1 failed or refused, 2 wrong use.\n"
                               "Help on a command: fumikura-admin COMMAND --help"));
}

// The usage is put in after console.text has given the format. The help text itself goes out
// without arg(), so a percent sign in it would be printed as it stands.
void commandHelp(const Command &command, Console &console)
{
    console.say(console.text(QStringLiteral("使い方: fumikura-admin %1"), QStringLiteral("Usage: fumikura-admin %1"))
                    .arg(QLatin1String(command.usage)));
    console.say(QString());
    console.say(console.text(QString::fromUtf8(command.helpJa), QString::fromUtf8(command.helpEn)));
}

// Returns the status along with printing the usage, so that a branch of dispatch() can leave with
// one return statement.
int wrongUse(const Command &command, Console &console)
{
    console.error(console.text(QStringLiteral("使い方: fumikura-admin %1"), QStringLiteral("Usage: fumikura-admin %1"))
                      .arg(QLatin1String(command.usage)));
    return 2;
}

// The new password of a database user: never an argument.
QString readNewPassword(Console &console)
{
    // The variable wins even on a terminal. Set but empty, it still ends the search here, and
    // dispatch() then refuses the empty password.
    if (qEnvironmentVariableIsSet("FUMIKURA_USER_PASSWORD"))
        return qEnvironmentVariable("FUMIKURA_USER_PASSWORD");
    // getline drops the line break. At the end of the input the line stays empty, which dispatch()
    // refuses in the same way as an empty variable.
    const auto readLine = [] {
        std::string line;
        std::getline(std::cin, line);
        return QString::fromStdString(line);
    };
    // Input from a pipe or a file is one line, with no prompt and no second reading: a script has
    // no typing slips to catch.
    if (::isatty(STDIN_FILENO) != 1)
        return readLine();
    termios saved{};
    ::tcgetattr(STDIN_FILENO, &saved);
    // The changed settings are a copy, so that saved can put the terminal back exactly as it was.
    // Only ECHO is cleared; line editing still works, and a mistyped character can be erased
    // before Enter.
    termios quiet = saved;
    quiet.c_lflag &= ~tcflag_t(ECHO);
    ::tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
    // The prompts go to stderr, which keeps them out of standard output when that is redirected.
    std::fputs(console.text(QStringLiteral("新しいパスワード: "), QStringLiteral("New password: ")).toUtf8().constData(), stderr);
    const QString first = readLine();
    std::fputs(console.text(QStringLiteral("\nもう一度: "), QStringLiteral("\nAgain: ")).toUtf8().constData(), stderr);
    const QString second = readLine();
    // With echo off, the Enter that ended the second password did not move the cursor, so the line
    // is ended here.
    std::fputs("\n", stderr);
    ::tcsetattr(STDIN_FILENO, TCSANOW, &saved);
    // Compared only after the terminal has its echo back, since the throw leaves the function at
    // once.
    if (first != second)
        throw Refusal(QStringLiteral("二つのパスワードが違います。何も変えていません。"),
                      QStringLiteral("The two passwords differ; nothing was changed."));
    return first;
}

// args holds what follows the command's name. The result is the exit status; a Refusal or another
// exception is not caught here but goes up to run(), and an open connection is closed on the way
// by its unique_ptr.
int dispatch(const Command &command, const QStringList &args, Console &console)
{
    const QString name = QLatin1String(command.name);
    const Credentials credentials = Credentials::fromEnvironment();
    if (name == QLatin1String("check") || name == QLatin1String("logons")) {
        if (args.size() != 1)
            return wrongUse(command, console);
        const Location location = parseLocation(args.at(0));
        auto connection = openDatabase(location, credentials);
        // check goes ahead without requireDocumentDatabase, so a database that lacks tables gets a
        // report and not a refusal. The further findings are appended before printCheck, which is
        // given the finished report and supplies the status.
        if (name == QLatin1String("check")) {
            CheckReport report = checkDatabase(*connection, location);
            report.findings.append(contentFindings(*connection));
            report.findings.append(ShortTextPairs::findings(*connection));
            report.findings.append(integrityFindings(*connection));
            return printCheck(report, location, console);
        }
        requireDocumentDatabase(readShape(*connection), location);
        return listLogOns(*connection, console);
    }
    if (name == QLatin1String("reset-logon")) {
        // The first argument is the database, so options and names are looked for from the second
        // on. removeAll both tells whether an option was there and takes it out, which leaves only
        // the user names, wherever the options stood.
        QStringList users = args.mid(1);
        const bool all = users.removeAll(QStringLiteral("--all")) > 0;
        const bool force = users.removeAll(QStringLiteral("--force")) > 0;
        // The last test wants either --all or names, not both and not neither. With --all and a
        // name, all is true and so is !users.isEmpty(); with neither, both are false. Equal values
        // are wrong use in both cases. An option in the database's place is caught by the test
        // before it.
        if (args.isEmpty() || args.at(0).startsWith(QLatin1String("--")) || (all == !users.isEmpty()))
            return wrongUse(command, console);
        const Location location = parseLocation(args.at(0));
        auto connection = openDatabase(location, credentials);
        requireDocumentDatabase(readShape(*connection), location);
        return resetLogOns(*connection, users, all, force, console);
    }
    if (name == QLatin1String("migrate")) {
        if (args.size() != 2)
            return wrongUse(command, console);
        // migrate, backup and restore are given locations and credentials and not an open
        // connection, so no attachment is made at this level.
        return migrateDatabase(parseLocation(args.at(0)), parseLocation(args.at(1)), credentials, console);
    }
    if (name == QLatin1String("backup")) {
        if (args.size() != 2)
            return wrongUse(command, console);
        // The backup file is passed on as typed; it is not parsed as a location, so a colon in its
        // name has no meaning here.
        return backupDatabase(parseLocation(args.at(0)), args.at(1), credentials, console);
    }
    if (name == QLatin1String("restore")) {
        // --replace is taken out of a copy first, so it may stand before, between or after the two
        // paths; exactly two arguments must remain.
        QStringList rest = args;
        const bool replace = rest.removeAll(QStringLiteral("--replace")) > 0;
        if (rest.size() != 2)
            return wrongUse(command, console);
        return restoreDatabase(rest.at(0), parseLocation(rest.at(1)), replace, credentials, console);
    }
    if (name == QLatin1String("server-user")) {
        QStringList rest = args;
        QString server;
        // For "NAME --server db1/3051" the option is found at 1, server becomes "db1/3051", and
        // removing two entries from 1 on leaves just the name. Without the option, server stays
        // empty.
        const qsizetype at = rest.indexOf(QStringLiteral("--server"));
        if (at >= 0) {
            // --server as the last argument has no value after it; reading on would go past the
            // end of the list.
            if (at + 1 >= rest.size())
                return wrongUse(command, console);
            server = rest.at(at + 1);
            rest.remove(at, 2);
        }
        // A name that starts with a dash is taken for a mistyped option, so that no database user
        // is made under it.
        if (rest.size() != 1 || rest.at(0).startsWith(QLatin1Char('-')))
            return wrongUse(command, console);
        // Asked for only once the arguments have passed, so nobody types a password twice just to
        // be shown the usage.
        const QString password = readNewPassword(console);
        if (password.isEmpty())
            throw Refusal(QStringLiteral("パスワードが空です。何も変えていません。"), QStringLiteral("The password is empty; nothing was changed."));
        return serverUser(rest.at(0), server, password, credentials, console);
    }
    if (name == QLatin1String("extract")) {
        QStringList rest = args;
        const bool retry = rest.removeAll(QStringLiteral("--retry-failed")) > 0;
        if (rest.size() != 1)
            return wrongUse(command, console);
        // extract and upgrade take the open connection as it is: unlike logons and reset-logon,
        // they get no check of the tables at this level.
        const Location location = parseLocation(rest.at(0));
        auto connection = openDatabase(location, credentials);
        return extractContent(*connection, location, retry, console);
    }
    if (name == QLatin1String("upgrade")) {
        if (args.size() != 1)
            return wrongUse(command, console);
        const Location location = parseLocation(args.at(0));
        auto connection = openDatabase(location, credentials);
        return upgradeDatabase(*connection, location, console);
    }
    // Reached only by a command that is in the table but has no branch above.
    return wrongUse(command, console);
}

} // namespace

// arguments is expected without the program's own name, as the first entry is taken for the
// command. The result is meant as the process's exit status.
int run(const QStringList &arguments, Console &console)
{
    if (arguments.isEmpty()) {
        generalHelp(console);
        return 2;
    }
    const QString first = arguments.at(0);
    if (first == QLatin1String("--help") || first == QLatin1String("-h")) {
        generalHelp(console);
        return 0;
    }
    // "help" followed by an unknown name falls back to the general help and still returns 0,
    // unlike an unknown command, which is an error.
    if (first == QLatin1String("help")) {
        const Command *command = arguments.size() > 1 ? findCommand(arguments.at(1)) : nullptr;
        if (command)
            commandHelp(*command, console);
        else
            generalHelp(console);
        return 0;
    }
    const Command *command = findCommand(first);
    if (!command) {
        console.error(QStringLiteral("不明なコマンド: %1 (fumikura-admin --help で一覧)").arg(first),
                      QStringLiteral("Unknown command: %1 (fumikura-admin --help lists them)").arg(first));
        return 2;
    }
    const QStringList rest = arguments.mid(1);
    // Help wins over everything else on the line: "restore a.fbk b.fdb --help" prints the text and
    // restores nothing. It also means that "-h" can't be passed as a value, such as a user name.
    if (rest.contains(QStringLiteral("--help")) || rest.contains(QStringLiteral("-h"))) {
        commandHelp(*command, console);
        return 0;
    }
    // The handlers are tried in order, and Refusal derives from std::exception. Were the general
    // handler first, a refusal would be printed as its what(), the bare word "refused", and both
    // of its texts would be lost.
    try {
        return dispatch(*command, rest, console);
    } catch (const Refusal &refusal) {
        console.error(console.text(refusal.ja, refusal.en));
    } catch (const AppError &error) {
        // serverRefusalText gets the first say; an empty result means it has no text of its own
        // for this error, and the error's text is printed instead.
        if (const QString refused = serverRefusalText(error, QString::fromLatin1(command->name), console);
            !refused.isEmpty())
            console.error(refused);
        else
            console.error(console.text(QStringLiteral("エラー: %1"), QStringLiteral("Error: %1")).arg(error.text()));
    } catch (const std::exception &error) {
        console.error(console.text(QStringLiteral("エラー: %1"), QStringLiteral("Error: %1")).arg(QString::fromLocal8Bit(error.what())));
    }
    // Only the handlers lead here: a command that ran to its end has already returned its own
    // status from inside the try block.
    return 1;
}

} // namespace Admin
