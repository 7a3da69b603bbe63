/*
 * Compares an open database with a fixed list of wanted columns and tells whether the program can
 * work on it. checkDatabase reads the shape once, judges columns, numbering and character set
 * against it, then runs selects for passwords, flagged users and totals; all results travel in one
 * CheckReport. printCheck puts that report on the console and derives the exit status from it
 * without touching the database. Only findings of level Error make the status 1, so the level
 * chosen for a finding decides between refusing a database and merely remarking on it.
 */
#include "admin/CheckCommand.h"

#include "admin/AdminDatabase.h"
#include "admin/Console.h"
#include "connection/Connection.h"
#include "connection/FirebirdClient.h"
#include "data/users/PasswordHash.h"
#include "data/users/UserQueries.h"

namespace Admin {

namespace {

// What the windows store in a column.
enum class Need {
    Number,     // an integer the program binds and compares
    Text,       // a text; narrower than wanted is a warning (longer input is refused)
    Date,       // DATE/TIMESTAMP, or a text that holds "yyyy/mm/dd"
    BinaryBlob, // a stored file, byte for byte
    TextBlob,   // a text block or note text
    Flag,       // a number or a one-character text
    Password,   // clear text in the older form, a hash string in this program's
};

// One row of the list below. width is consulted for Text alone, minimum for Text and Date. Flag
// and Password are judged by limits written in judge itself, so changing their numbers in the list
// changes no result.
struct Wanted
{
    const char *table;
    const char *column;
    Need need;
    int width;     // characters this program's own schema gives (texts)
    int minimum;   // fewer cannot work at all
    bool numbered; // the database must give the number on insert
};

// Widths are those of schema.sql.
const Wanted kWanted[] = {
    {"DOCUMENTS", "ID", Need::Number, 0, 0, true},
    {"DOCUMENTS", "REGISTERED_DATE", Need::Date, 0, 10, false},
    {"DOCUMENTS", "ADDRESS_OF_FILE", Need::Text, 4000, 1, false},
    {"DOCUMENTS", "FILE_NAME", Need::Text, 500, 1, false},
    {"DOCUMENTS", "USER_NAME", Need::Text, 100, 1, false},
    {"DOCUMENTS", "DATA_FILE", Need::BinaryBlob, 0, 0, false},
    {"DOCUMENTS", "DATA_CODE", Need::Text, 10, 4, false},
    {"DOCUMENTS", "TS", Need::Date, 0, 10, false},
    {"DOCUMENTS", "TEXT_FILE", Need::TextBlob, 0, 0, false},
    {"DOCUMENTS", "SECRET", Need::Flag, 1, 1, false},
    {"DOCUMENTS", "INOUT", Need::Flag, 1, 1, false},
    {"KEY_WORDS", "KEYWORD_NO", Need::Number, 0, 0, true},
    {"KEY_WORDS", "ID", Need::Number, 0, 0, false},
    {"KEY_WORDS", "KEY_WORD", Need::Text, 500, 1, false},
    {"KEY_WORDS", "USER_NAME", Need::Text, 100, 1, false},
    {"KEY_WORDS", "TS", Need::Date, 0, 10, false},
    {"USER_REGISTRY", "USER_NAME", Need::Text, 100, 1, false},
    {"USER_REGISTRY", "USER_PASSWORD", Need::Password, 255, 1, false},
    {"USER_REGISTRY", "NAME", Need::Text, 200, 1, false},
    {"USER_REGISTRY", "TS", Need::Date, 0, 10, false},
    {"USER_REGISTRY", "USER_LOG_IN", Need::Flag, 1, 1, false},
    {"MEMO", "INPUTNO", Need::Number, 0, 0, true},
    {"MEMO", "TITLE", Need::Text, 1000, 1, false},
    {"MEMO", "MEMO", Need::TextBlob, 0, 0, false},
    {"MEMO", "USER_NAME", Need::Text, 100, 1, false},
    {"MEMO", "TS", Need::Date, 0, 10, false},
};

// The longest hash string the program stores (libsodium's Argon2id form).
constexpr int kHashWidth = 128;

Finding make(Finding::Level level, const QString &ja, const QString &en)
{
    return Finding{level, ja, en};
}

// Gives exactly one finding for a wanted column. info is null when the table has no such column,
// which is an error whatever the kind. hashForm tells whether the database already keeps hashes
// and matters only to the Password case.
Finding judge(const Wanted &wanted, const ColumnInfo *info, bool hashForm)
{
    const QString name = QStringLiteral("%1.%2").arg(QLatin1String(wanted.table), QLatin1String(wanted.column));
    using L = Finding::Level;
    if (!info)
        return make(L::Error, QStringLiteral("%1: 列がありません").arg(name), QStringLiteral("%1: missing").arg(name));
    const QString type = info->typeText();
    // Puts the column and its actual type in front of the reason, so the reader sees what was
    // found beside what is needed. The caller passes only the reason.
    const auto bad = [&](const QString &ja, const QString &en) {
        return make(L::Error, QStringLiteral("%1 %2: %3").arg(name, type, ja), QStringLiteral("%1 %2: %3").arg(name, type, en));
    };
    const auto narrow = [&](int width) {
        return make(L::Warning,
                    QStringLiteral("%1 %2: %3 文字を想定。長い入力は登録時に断られます").arg(name, type).arg(width),
                    QStringLiteral("%1 %2: %3 characters expected; longer input is refused when stored")
                        .arg(name, type)
                        .arg(width));
    };
    // Built before the switch because every kind can end in it. Dates kept as texts and clear-text
    // password columns word their own finding instead.
    const Finding ok = make(L::Ok, QStringLiteral("%1 %2: OK").arg(name, type), QStringLiteral("%1 %2: OK").arg(name, type));
    switch (wanted.need) {
    case Need::Number:
        return info->isInteger() ? ok : bad(QStringLiteral("整数の列が必要です"), QStringLiteral("an integer column is needed"));
    case Need::Date:
        if (info->isDate())
            return ok;
        // A text column serves as a date when "yyyy/mm/dd" fits: that is 10 characters, the
        // minimum in the list. VARCHAR(10) passes, while CHAR(8) falls through to the error below.
        if (info->isText() && info->charLength >= wanted.minimum)
            return make(L::Ok, QStringLiteral("%1 %2: OK (日付は \"yyyy/mm/dd\" の文字列で保存)").arg(name, type),
                        QStringLiteral("%1 %2: OK (dates kept as \"yyyy/mm/dd\" texts)").arg(name, type));
        return bad(QStringLiteral("DATE か 10 文字以上の文字列が必要です"),
                   QStringLiteral("a DATE or a text of 10 or more characters is needed"));
    case Need::BinaryBlob:
        // Sub type 1 is Firebird's text BLOB. Every other sub type is accepted as binary, so the
        // test excludes text rather than asking for sub type 0.
        return info->isBlob() && info->subType != 1
            ? ok
            : bad(QStringLiteral("バイナリ BLOB が必要です"), QStringLiteral("a binary BLOB is needed"));
    case Need::TextBlob:
        return info->isBlob() && info->subType == 1
            ? ok
            : bad(QStringLiteral("テキスト BLOB が必要です"), QStringLiteral("a text BLOB is needed"));
    case Need::Flag:
        // One character is enough for a flag, so CHAR(1) passes as well as an integer column.
        if (info->isInteger() || (info->isText() && info->charLength >= 1))
            return ok;
        return bad(QStringLiteral("整数か文字列が必要です"), QStringLiteral("an integer or a text is needed"));
    case Need::Text:
        if (!info->isText())
            return bad(QStringLiteral("文字列の列が必要です"), QStringLiteral("a text column is needed"));
        // Two limits apply in turn. For DATA_CODE, with minimum 4 and width 10, a column of 3
        // characters is an error, one of 6 only a warning, and one of 10 or more is OK.
        if (info->charLength < wanted.minimum)
            return bad(QStringLiteral("%1 文字以上が必要です").arg(wanted.minimum),
                       QStringLiteral("at least %1 characters are needed").arg(wanted.minimum));
        return info->charLength < wanted.width ? narrow(wanted.width) : ok;
    case Need::Password:
        if (!info->isText())
            return bad(QStringLiteral("文字列の列が必要です"), QStringLiteral("a text column is needed"));
        // A column that holds a hash is fine in either form, and the 255 of the list is not asked
        // for. Below 128 the form decides: a column of 60 characters is an error once hashes are
        // in use, since they would not fit, but only a note while passwords are clear text.
        if (info->charLength >= kHashWidth)
            return ok;
        if (hashForm)
            return bad(QStringLiteral("ハッシュ (%1 文字) が入りません").arg(kHashWidth),
                       QStringLiteral("too narrow for a hash (%1 characters)").arg(kHashWidth));
        return make(L::Note,
                    QStringLiteral("%1 %2: 平文のパスワード用 (旧形式)。upgrade で広げます").arg(name, type),
                    QStringLiteral("%1 %2: holds clear-text passwords (older form); upgrade widens it").arg(name, type));
    }
    // Each enumerator returns inside the switch; this covers a value outside the enumeration, so
    // that the function has a result on every path.
    return ok;
}

} // namespace

// Counts over both lists, as an error may sit in a column finding or in a general one. The lists
// are reached by pointer to avoid copying them, and each comparison adds 0 or 1.
int CheckReport::errors() const
{
    int count = 0;
    for (const QList<Finding> *list : {&columns, &findings})
        for (const Finding &f : *list)
            count += f.level == Finding::Level::Error;
    return count;
}

int CheckReport::warnings() const
{
    int count = 0;
    for (const QList<Finding> *list : {&columns, &findings})
        for (const Finding &f : *list)
            count += f.level == Finding::Level::Warning;
    return count;
}

// The order matters: the shape guards the later queries, because a select on an absent table or
// column would fail, and hashForm must be known before the columns are judged.
CheckReport checkDatabase(Connection &connection, const Location &location)
{
    using L = Finding::Level;
    CheckReport report;
    report.characterSet = connection.characterSet();
    // Read once; the tests below for tables, columns and triggers all look at this one picture of
    // the database.
    const Shape shape = readShape(connection);
    const QStringList missing = shape.missingTables();
    // The list above covers four tables. With all of them gone this is not a damaged document
    // database but something else, and requireDocumentDatabase refuses it. With one to three
    // missing the check goes on and reports each as an error.
    if (missing.size() == 4)
        requireDocumentDatabase(shape, location);

    // An unfamiliar character set is only a warning, so it never makes the verdict negative by
    // itself.
    const QString cs = report.characterSet;
    if (cs == QLatin1String("UTF8"))
        report.findings.append(make(L::Ok, QStringLiteral("文字セット UTF8"), QStringLiteral("Character set UTF8")));
    else if (cs == QLatin1String("SJIS_0208") || cs == QLatin1String("NONE"))
        report.findings.append(make(L::Ok, QStringLiteral("文字セット %1 (コードページ 932 として読み書きします)").arg(cs),
                                    QStringLiteral("Character set %1 (read and written as code page 932)").arg(cs)));
    else
        report.findings.append(make(L::Warning,
                                    QStringLiteral("文字セット %1: サーバーが変換します。表せない文字は保存できません").arg(cs),
                                    QStringLiteral("Character set %1: the engine converts; characters it cannot "
                                                   "hold cannot be stored")
                                        .arg(cs)));

    for (const QString &table : missing)
        report.findings.append(make(L::Error, QStringLiteral("表 %1 がありません").arg(table),
                                    QStringLiteral("Table %1 is missing").arg(table)));

    // The table is tested first, so passwordForm is not asked about a table that does not exist;
    // hashForm then stays false.
    report.hashForm = shape.hasTable(QStringLiteral("USER_REGISTRY")) && UserQueries::passwordForm(connection) == UserQueries::PasswordForm::Hashed;

    for (const Wanted &wanted : kWanted) {
        const QString table = QLatin1String(wanted.table);
        // The missing table has already been reported. Without this skip, an absent MEMO would
        // give six errors instead of one, as each of its five columns would be judged missing too.
        if (!shape.hasTable(table))
            continue;
        report.columns.append(judge(wanted, shape.column(table, QLatin1String(wanted.column)), report.hashForm));
        if (wanted.numbered) {
            const ColumnInfo *info = shape.column(table, QLatin1String(wanted.column));
            // A null info was reported as missing by judge, so it is not reported again here. The
            // trigger test goes by table only: it does not look at which column the trigger fills.
            if (info && !info->identity && !shape.insertTriggers.contains(table))
                report.findings.append(make(
                    L::Error,
                    QStringLiteral("%1.%2: 新しい行に番号を付ける仕組み (IDENTITY か BEFORE INSERT トリガー) がありません")
                        .arg(table, info->column),
                    QStringLiteral("%1.%2: nothing numbers new rows (no identity, no BEFORE INSERT trigger)")
                        .arg(table, info->column)));
        }
    }

    if (shape.hasTable(QStringLiteral("USER_REGISTRY")) && shape.column(QStringLiteral("USER_REGISTRY"), QStringLiteral("USER_PASSWORD"))) {
        // Every stored password is fetched, but only to be classified: the report receives counts,
        // not values.
        const auto rows = FirebirdClient::fetchAll(connection, QStringLiteral("select USER_PASSWORD from USER_REGISTRY"), {});
        report.users = int(rows.rows.size());
        for (const auto &row : rows.rows) {
            const QString stored = row.at(0).toString();
            // Empty entries count as users but not as clear-text passwords. Three rows holding a
            // hash, a clear text and an empty value give users 3 and clearPasswords 1.
            if (!stored.isEmpty() && !PasswordHash::isHash(stored))
                ++report.clearPasswords;
        }
        if (report.hashForm)
            report.findings.append(make(L::Ok, QStringLiteral("パスワードの形式: ハッシュ"), QStringLiteral("Password form: hashes")));
        else
            report.findings.append(make(L::Note,
                                        QStringLiteral("パスワードの形式: 平文 (旧形式。旧ワークステーションと共用できます)"),
                                        QStringLiteral("Password form: clear text (older form, shared with older workstations)")));
        // Clear text is what the older form expects, so there it is Ok. Among hashes it is a
        // leftover worth a note. Neither level changes the exit status.
        if (report.clearPasswords > 0)
            report.findings.append(make(report.hashForm ? L::Note : L::Ok,
                                        QStringLiteral("平文のパスワード: %1 件 (ユーザー %2 人中)").arg(report.clearPasswords).arg(report.users),
                                        QStringLiteral("Clear-text passwords: %1 of %2 users").arg(report.clearPasswords).arg(report.users)));
        // A warning only: the program can still work on the database, but the names have to be
        // unique before migrate.
        const QStringList twice = duplicateUserNames(connection);
        if (!twice.isEmpty())
            report.findings.append(make(L::Warning,
                                        QStringLiteral("二重に登録されたユーザー名: %1 (migrate の前に一つにしてください)").arg(twice.join(QStringLiteral(", "))),
                                        QStringLiteral("User names registered twice: %1 (make them one before migrate)").arg(twice.join(QStringLiteral(", ")))));
        // Tested apart from USER_PASSWORD, since a database may have the one column and lack the
        // other.
        if (shape.column(QStringLiteral("USER_REGISTRY"), QStringLiteral("USER_LOG_IN"))) {
            for (const FlaggedUser &user : flaggedUsers(connection))
                report.loggedOn.append(user.userName);
        }
    }

    // Gives 0 for a missing table. value(0) on an empty result yields a default value, so that
    // also becomes 0 instead of reading past the end.
    const auto count = [&](const QString &table, const QString &sql) -> qint64 {
        if (!shape.hasTable(table))
            return 0;
        return FirebirdClient::fetchAll(connection, sql, {}).rows.value(0).value(0).toLongLong();
    };
    report.documents = count(QStringLiteral("DOCUMENTS"), QStringLiteral("select count(*) from DOCUMENTS"));
    report.keywords = count(QStringLiteral("KEY_WORDS"), QStringLiteral("select count(*) from KEY_WORDS"));
    report.notes = count(QStringLiteral("MEMO"), QStringLiteral("select count(*) from MEMO"));
    // count only tests for the table, so the column is tested here. sum gives NULL when there is
    // nothing to add, as in an empty table; coalesce turns that into 0.
    if (shape.column(QStringLiteral("DOCUMENTS"), QStringLiteral("DATA_FILE")))
        report.storedBytes = count(QStringLiteral("DOCUMENTS"),
                                   QStringLiteral("select coalesce(sum(octet_length(DATA_FILE)), 0) from DOCUMENTS"));
    return report;
}

// Prints findings first, then columns, users, totals and the verdict. It goes by the report alone,
// so the same report gives the same status each time.
int printCheck(const CheckReport &report, const Location &location, Console &console)
{
    // Ok and Note get the same blank mark: only what calls for action stands out in the listing.
    const auto mark = [&](Finding::Level level) {
        switch (level) {
        case Finding::Level::Ok: return QStringLiteral("  ");
        case Finding::Level::Note: return QStringLiteral("  ");
        case Finding::Level::Warning: return console.text(QStringLiteral("警告 "), QStringLiteral("warning "));
        case Finding::Level::Error: return console.text(QStringLiteral("エラー "), QStringLiteral("error "));
        }
        return QString();
    };
    console.say(QStringLiteral("データベース: %1").arg(location.text), QStringLiteral("Database: %1").arg(location.text));
    for (const Finding &f : report.findings)
        console.say(mark(f.level) + console.text(f.ja, f.en));
    console.say(QStringLiteral("表と列:"), QStringLiteral("Tables and columns:"));
    for (const Finding &f : report.columns)
        console.say(QStringLiteral("  ") + mark(f.level) + console.text(f.ja, f.en));
    if (report.loggedOn.isEmpty())
        console.say(QStringLiteral("ログイン中のユーザー: なし"), QStringLiteral("Users flagged as logged on: none"));
    else
        console.say(QStringLiteral("ログイン中のユーザー: %1").arg(report.loggedOn.join(QStringLiteral(", "))),
                    QStringLiteral("Users flagged as logged on: %1").arg(report.loggedOn.join(QStringLiteral(", "))));
    console.say(QStringLiteral("文書 %1 件、キーワード %2 件、情報 %3 件、保存ファイル合計 %4 バイト")
                    .arg(grouped(report.documents), grouped(report.keywords), grouped(report.notes), grouped(report.storedBytes)),
                QStringLiteral("%1 documents, %2 keywords, %3 notes, stored files %4 bytes in all")
                    .arg(grouped(report.documents), grouped(report.keywords), grouped(report.notes), grouped(report.storedBytes)));
    const int errors = report.errors();
    const int warnings = report.warnings();
    // Errors alone decide the status. Two warnings without an error print as usable and return 0;
    // one error returns 1 however few warnings there are.
    if (errors > 0) {
        console.say(QStringLiteral("判定: このままでは使えません (エラー %1 件、警告 %2 件)").arg(errors).arg(warnings),
                    QStringLiteral("Verdict: the program cannot work on it (%1 errors, %2 warnings)").arg(errors).arg(warnings));
        return 1;
    }
    if (warnings > 0)
        console.say(QStringLiteral("判定: 使えます (警告 %1 件)").arg(warnings),
                    QStringLiteral("Verdict: usable (%1 warnings)").arg(warnings));
    else
        console.say(QStringLiteral("判定: 使えます"), QStringLiteral("Verdict: usable"));
    return 0;
}

} // namespace Admin
