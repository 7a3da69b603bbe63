#include "admin/LogOnCommands.h"

#include "admin/AdminDatabase.h"
#include "admin/Console.h"
#include "connection/Connection.h"
#include "connection/FirebirdClient.h"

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

int resetLogOns(Connection &connection, const QStringList &userNames, bool all, Console &console)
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
    console.say(QStringLiteral("ログインフラグを 0 に戻します: %1").arg(toFree.join(QStringLiteral(", "))),
                QStringLiteral("Setting the log-on flag back to 0 for: %1").arg(toFree.join(QStringLiteral(", "))));

    FirebirdClient::Transaction transaction(connection, FirebirdClient::Transaction::Kind::Write);
    QStringList freed;
    for (const QString &name : toFree) {
        FirebirdClient::PreparedStatement update(
            transaction, QStringLiteral("update USER_REGISTRY set USER_LOG_IN = 0 where USER_NAME = :USER_NAME"));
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
