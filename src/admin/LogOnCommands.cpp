#include "admin/LogOnCommands.h"

#include "admin/AdminDatabase.h"
#include "admin/Console.h"
#include "connection/Connection.h"
#include "connection/FirebirdClient.h"

#include <QDateTime>

namespace Admin {

int listLogOns(Connection &connection, Console &console)
{
    const QList<FlaggedUser> users = flaggedUsers(connection);
    if (users.isEmpty()) {
        console.say(QStringLiteral("ログイン中のユーザーはいません。"), QStringLiteral("No user is flagged as logged on."));
        return 0;
    }
    console.say(QStringLiteral("ログイン中のユーザー (%1 人):").arg(users.size()),
                QStringLiteral("Users flagged as logged on (%1):").arg(users.size()));
    for (const FlaggedUser &user : users) {
        QString line = QStringLiteral("  %1\t%2").arg(user.userName, user.name);
        if (user.flag != QLatin1String("1"))
            line += console.text(QStringLiteral("\t(フラグ %1)"), QStringLiteral("\t(flag %1)")).arg(user.flag);
        console.say(line);
    }
    return 0;
}

namespace {

// The users among names whose flag was set by an attachment the server
// still holds, each with where that attachment comes from. Empty where the
// database does not record the attachment.
bool recordsAttachment(Connection &connection)
{
    return !FirebirdClient::fetchAll(
                connection,
                QStringLiteral("select 1 from RDB$RELATION_FIELDS "
                               "where RDB$RELATION_NAME = 'USER_REGISTRY' and RDB$FIELD_NAME = 'LOG_IN_ATTACHMENT'"),
                {})
                .rows.isEmpty();
}

QStringList liveLogOns(Connection &connection, const QStringList &names, Console &console)
{
    if (!recordsAttachment(connection))
        return {};
    QStringList live;
    for (const QString &name : names) {
        ParameterValues params;
        params.set(QStringLiteral("USER_NAME"), name);
        const auto rows = FirebirdClient::fetchAll(
            connection,
            QStringLiteral("select a.MON$ATTACHMENT_ID, a.MON$USER, a.MON$REMOTE_ADDRESS, a.MON$REMOTE_HOST, "
                           "a.MON$REMOTE_PROCESS, a.MON$TIMESTAMP from USER_REGISTRY u "
                           "join MON$ATTACHMENTS a on a.MON$ATTACHMENT_ID = u.LOG_IN_ATTACHMENT "
                           "where u.USER_NAME = :USER_NAME and a.MON$ATTACHMENT_ID <> CURRENT_CONNECTION"),
            params);
        for (const auto &row : rows.rows) {
            QStringList where;
            for (int i = 2; i <= 4; ++i) {
                const QString part = row.value(i).toString().trimmed();
                if (!part.isEmpty())
                    where.append(part);
            }
            live.append(console
                            .text(QStringLiteral("%1 (接続 %2、%3、%4 から、%5 から接続中)"),
                                  QStringLiteral("%1 (attachment %2, %3, from %4, since %5)"))
                            .arg(name, row.value(0).toString(), row.value(1).toString().trimmed(),
                                 where.isEmpty() ? QStringLiteral("?") : where.join(QLatin1Char(' ')),
                                 row.value(5).toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))));
        }
    }
    return live;
}

} // namespace

int resetLogOns(Connection &connection, const QStringList &userNames, bool all, bool force, Console &console)
{
    const QList<FlaggedUser> flagged = flaggedUsers(connection);
    QStringList toFree;
    if (all) {
        for (const FlaggedUser &user : flagged)
            toFree.append(user.userName);
    } else {
        // Names compare exactly, as log-on compares them.
        const auto registered = FirebirdClient::fetchAll(connection, QStringLiteral("select USER_NAME from USER_REGISTRY"), {});
        QStringList known;
        for (const auto &row : registered.rows)
            known.append(row.at(0).toString());
        QStringList unknown;
        for (const QString &name : userNames) {
            if (!known.contains(name))
                unknown.append(name);
        }
        if (!unknown.isEmpty())
            throw Refusal(QStringLiteral("登録されていないユーザー: %1。何も変えていません。").arg(unknown.join(QStringLiteral(", "))),
                          QStringLiteral("Not registered: %1. Nothing was changed.").arg(unknown.join(QStringLiteral(", "))));
        for (const QString &name : userNames) {
            bool isFlagged = false;
            for (const FlaggedUser &user : flagged)
                isFlagged = isFlagged || user.userName == name;
            if (isFlagged) {
                if (!toFree.contains(name))
                    toFree.append(name);
            } else {
                console.say(QStringLiteral("%1 はログイン中ではありません。").arg(name),
                            QStringLiteral("%1 is not flagged as logged on.").arg(name));
            }
        }
    }
    if (toFree.isEmpty()) {
        console.say(QStringLiteral("変更はありません。"), QStringLiteral("Nothing to change."));
        return 0;
    }
    const QStringList live = liveLogOns(connection, toFree, console);
    if (!live.isEmpty()) {
        if (!force)
            throw Refusal(
                QStringLiteral("まだサーバーに接続しているワークステーションがログインしています: %1。"
                               "解除しません (その接続が終わっていないことを確かめて --force で解除できます)。")
                    .arg(live.join(QStringLiteral(", "))),
                QStringLiteral("Still logged on from an attachment the server holds: %1. Not freed "
                               "(--force frees them all the same).")
                    .arg(live.join(QStringLiteral(", "))));
        console.say(QStringLiteral("--force: まだ接続しているワークステーションのフラグも解除します: %1")
                        .arg(live.join(QStringLiteral(", "))),
                    QStringLiteral("--force: freeing flags of attachments still live: %1")
                        .arg(live.join(QStringLiteral(", "))));
    }
    console.say(QStringLiteral("ログインフラグを 0 に戻します: %1").arg(toFree.join(QStringLiteral(", "))),
                QStringLiteral("Setting the log-on flag back to 0 for: %1").arg(toFree.join(QStringLiteral(", "))));

    const QString updateSql =
        recordsAttachment(connection)
            ? QStringLiteral(
                "update USER_REGISTRY set USER_LOG_IN = 0, LOG_IN_ATTACHMENT = null where USER_NAME = :USER_NAME")
            : QStringLiteral("update USER_REGISTRY set USER_LOG_IN = 0 where USER_NAME = :USER_NAME");
    FirebirdClient::Transaction transaction(connection, FirebirdClient::Transaction::Kind::Write);
    QStringList freed;
    for (const QString &name : toFree) {
        FirebirdClient::PreparedStatement update(transaction, updateSql);
        ParameterValues params;
        params.set(QStringLiteral("USER_NAME"), name);
        update.execute(params);
        if (update.affectedRows() > 0)
            freed.append(name);
    }
    transaction.commit();
    console.say(QStringLiteral("解除しました: %1").arg(freed.join(QStringLiteral(", "))),
                QStringLiteral("Freed: %1").arg(freed.join(QStringLiteral(", "))));
    return 0;
}

} // namespace Admin
