/*
 * Turns an error into the text shown to the user. The text is built by asking for advice, which
 * picks the database or the file rules by the error's dynamic type, and putting the sentence found
 * before the error's own words. One database error can carry several status codes, so its rules
 * are tried from top to bottom and the first match wins; moving a rule can change what the user
 * reads. An empty string stands for no advice throughout.
 */
#include "desktop/ErrorReport.h"

#include "core/AppError.h"

#include <cerrno>
#include <initializer_list>

namespace {

// Firebird's status codes (iberror.h), written out so the desktop seam
// needs no client headers.
constexpr qint64 kArithExcept = 335544321;       // isc_arith_except
constexpr qint64 kBadDbFormat = 335544323;       // isc_bad_db_format
constexpr qint64 kIoError = 335544344;           // isc_io_error
constexpr qint64 kNoPriv = 335544352;            // isc_no_priv
constexpr qint64 kRandom = 335544382;            // isc_random: the engine's own text
constexpr qint64 kLogin = 335544472;             // isc_login
constexpr qint64 kConnLost = 335544648;          // isc_conn_lost
constexpr qint64 kNetLookup = 335544704;         // isc_net_lookup_err
constexpr qint64 kNetworkError = 335544721;      // isc_network_error
constexpr qint64 kNetConnect = 335544722;        // isc_net_connect_err
constexpr qint64 kNetConnectListen = 335544723;  // isc_net_connect_listen_err
constexpr qint64 kNetRead = 335544726;           // isc_net_read_err
constexpr qint64 kNetWrite = 335544727;          // isc_net_write_err
constexpr qint64 kLostDbConnection = 335544741;  // isc_lost_db_connection
constexpr qint64 kReadOnlyDatabase = 335544765;  // isc_read_only_database
constexpr qint64 kStringTruncation = 335544914;  // isc_string_truncation
constexpr qint64 kNumericOutOfRange = 335544916; // isc_numeric_out_of_range
constexpr qint64 kLockDirAccess = 335544992;     // isc_lock_dir_access

// True as soon as one of the codes is found in the error; an empty list gives false.
bool hasAny(const DatabaseError &error, std::initializer_list<qint64> codes)
{
    for (qint64 code : codes) {
        if (error.hasCode(code))
            return true;
    }
    return false;
}

// Shared by the database and the file rules, so a full disk reads the same from both.
const QString kDiskFull = QStringLiteral(
    "ディスクの空き容量が足りません。不要なファイルを削除して空きを作ってから、もう一度操作してください。");

// Goes from the specific to the general: connection, login, lock folder, file, then rights and
// values. The result is empty when no rule matches.
QString databaseAdvice(const DatabaseError &error)
{
    // A broken connection first: its status also carries isc_network_error.
    if (hasAny(error, {kNetRead, kNetWrite, kLostDbConnection, kConnLost}))
        return QStringLiteral("データベースサーバーとの接続が切れました。サーバーが動いていることを確かめてから、"
                              "もう一度操作してください。");
    if (hasAny(error, {kNetworkError, kNetConnect, kNetConnectListen, kNetLookup}))
        return QStringLiteral("データベースサーバーに接続できません。サーバーが動いていること、ネットワークにつながって"
                              "いること、Connection.ini の Database に書いたサーバー名とポート番号を確かめてください。");
    if (error.hasCode(kLogin))
        return QStringLiteral("データベースのユーザー名かパスワードが違います。Connection.ini の User_Name と Password"
                              "（各画面の一覧は fumikura.conf の Database/UserName と Database/Password）を確かめてください。");
    // Tested before the I/O rules, so a status carrying both codes points at the lock folder and
    // not at the database file.
    if (error.hasCode(kLockDirAccess))
        return QStringLiteral("Firebird のロックフォルダーに書き込む権限がありません。フォルダーの権限を確かめてください。");
    // A file shorter than a database header: an I/O error with the engine's
    // own text ("File size is less than expected") and no system error.
    if (error.hasCode(kBadDbFormat) || (error.hasCode(kIoError) && error.hasCode(kRandom) && error.systemError() == 0))
        return QStringLiteral(
            "指定されたファイルはデータベースファイルではありません。Connection.ini の Database に書いた"
            "パスを確かめてください。");
    // Here the system error number decides: kIoError with ENOENT says the file was not found.
    // Every branch returns, so an error with this code never reaches the rules below.
    if (error.hasCode(kIoError)) {
        switch (error.systemError()) {
        case ENOENT:
        case ENOTDIR:
            return QStringLiteral("データベースファイルが見つかりません。Connection.ini の Database に書いたパスを"
                                  "確かめてください。");
        case EACCES:
        case EPERM:
        case EROFS:
            return QStringLiteral("データベースファイルかそのフォルダーを使う権限がありません。ファイルとフォルダーの"
                                  "読み書きの権限を確かめてください。");
        case ENOSPC:
        case EDQUOT:
            return kDiskFull;
        default:
            return QStringLiteral("データベースファイルを読み書きできません。");
        }
    }
    if (error.hasCode(kNoPriv))
        return QStringLiteral("このデータベースでこの操作をする権限がありません。データベースの管理者に確かめてください。");
    if (error.hasCode(kReadOnlyDatabase))
        return QStringLiteral("データベースが読み取り専用のため、書き込めません。");
    // Must stay ahead of the arithmetic rule: Firebird reports a text that is too long as
    // isc_arith_except together with isc_string_truncation, and the other order would speak of a
    // number out of range.
    if (error.hasCode(kStringTruncation))
        return QStringLiteral("入力した文字が長すぎて、データベースの項目に収まりません。短くしてください。");
    if (error.hasCode(kNumericOutOfRange) || error.hasCode(kArithExcept))
        return QStringLiteral("数値がデータベースの項目の範囲を超えています。");
    return QString();
}

// Judges by the system error number alone. Other numbers give an empty text, so the user sees just
// the file layer's own words.
QString fileAdvice(const FileError &error)
{
    switch (error.systemError()) {
    case ENOSPC:
    case EDQUOT:
        return kDiskFull;
    case EACCES:
    case EPERM:
    case EROFS:
        return QStringLiteral("このファイルかフォルダーを使う権限がありません。別の場所を選ぶか、権限を確かめてください。");
    case ENOENT:
    case ENOTDIR:
        return QStringLiteral("ファイルかフォルダーが見つかりません。");
    case EFBIG:
        return QStringLiteral("ファイルが大きすぎて書き込めません（ファイルの大きさの上限）。");
    default:
        return QString();
    }
}

} // namespace

namespace ErrorReport {

QString advice(const AppError &error)
{
    // The casts look at the object's real type, so the error must arrive by reference, not sliced
    // to AppError. A ConversionError matches neither cast and gets no advice.
    if (const auto *database = dynamic_cast<const DatabaseError *>(&error))
        return databaseAdvice(*database);
    if (const auto *file = dynamic_cast<const FileError *>(&error))
        return fileAdvice(*file);
    return QString();
}

QString text(const AppError &error)
{
    const QString sentence = advice(error);
    if (sentence.isEmpty())
        return error.text();
    return sentence + QStringLiteral("\n\n") + error.text();
}

} // namespace ErrorReport
