/*
 * Recognises, among all errors, those by which Firebird denies a user a right, and words them as
 * advice on who can run the command. The test goes by status code and not by message text, so it
 * does not depend on how the server phrases its answer.
 */
#include "admin/ServerRefusal.h"

#include "admin/Console.h"
#include "core/AppError.h"

namespace Admin {

namespace {

// Firebird's status codes (iberror.h) of a refused right.
constexpr qint64 kNoPriv = 335544352;                    // isc_no_priv
constexpr qint64 kAdmTaskDenied = 335544788;             // isc_adm_task_denied
constexpr qint64 kInsufficientSvcPrivileges = 335544790; // isc_insufficient_svc_privileges
constexpr qint64 kDynNoPriv = 335545094;                 // isc_dyn_no_priv

} // namespace

QString serverRefusalText(const AppError &error, const QString &command, const Console &console)
{
    // Only a DatabaseError carries status codes; for another AppError the cast gives null and the
    // result is empty, as it is for a code outside the four.
    const auto *database = dynamic_cast<const DatabaseError *>(&error);
    if (!database
        || !(database->hasCode(kNoPriv) || database->hasCode(kAdmTaskDenied)
             || database->hasCode(kInsufficientSvcPrivileges) || database->hasCode(kDynNoPriv)))
        return QString();
    // Both languages are filled in before the console picks one. The two-argument arg() replaces
    // in a single pass, so a percent sign in the server's answer is not taken for a placeholder,
    // and %1 is filled at each place it occurs.
    return console.text(
        QStringLiteral("エラー: サーバーが %1 を断りました。このデータベースユーザーにはその権限がありません。\n"
                       "%1 はサーバーの管理者 (SYSDBA) が実行してください"
                       "（ISC_USER=SYSDBA と ISC_PASSWORD を設定して fumikura-admin %1 …）。\n"
                       "サーバーの返答: %2")
            .arg(command, error.text()),
        QStringLiteral("Error: the server refused %1: this database user lacks the right to it.\n"
                       "The server's administrator (SYSDBA) must run %1 "
                       "(with ISC_USER=SYSDBA and ISC_PASSWORD set: fumikura-admin %1 ...).\n"
                       "Server's answer: %2")
            .arg(command, error.text()));
}

} // namespace Admin
