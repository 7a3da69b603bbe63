/*
 * Points Firebird at a private lock folder through FIREBIRD_LOCK, keeping a value that is already
 * set.
 */
#include "connection/FirebirdEnvironment.h"

#include "core/Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <unistd.h>

namespace FirebirdEnvironment {

void prepare()
{
    if (qEnvironmentVariableIsSet("FIREBIRD_LOCK"))
        return;
    const QByteArray shared = "/tmp/firebird";
    const QFileInfo info(QString::fromLatin1(shared));
    // A missing shared folder changes nothing; one that lacks read, write or search permission for
    // this user does.
    if (!info.exists() || ::access(shared.constData(), R_OK | W_OK | X_OK) == 0)
        return;
    const QString own = Paths::firebirdLockFolder();
    QDir().mkpath(own);
    QFile::setPermissions(own, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("FIREBIRD_LOCK", QFile::encodeName(own));
}

} // namespace FirebirdEnvironment
