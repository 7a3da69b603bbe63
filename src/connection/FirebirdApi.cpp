#include "connection/FirebirdApi.h"

#include "desktop/AppError.h"

#include <QLibrary>

namespace FirebirdApi {

namespace {

Firebird::IMaster *load()
{
    // The library Debian's libfbclient2 installs; resolved by name, so the
    // program starts without it.
    QLibrary library(QStringLiteral("fbclient"), 2);
    using GetMaster = Firebird::IMaster *(*)();
    auto getMaster = reinterpret_cast<GetMaster>(library.resolve("fb_get_master_interface"));
    if (!getMaster) {
        library.setFileName(QStringLiteral("fbclient"));
        getMaster = reinterpret_cast<GetMaster>(library.resolve("fb_get_master_interface"));
    }
    return getMaster ? getMaster() : nullptr;
}

} // namespace

Firebird::IMaster *master()
{
    static Firebird::IMaster *const instance = load();
    if (!instance)
        throw DatabaseError(QStringLiteral("Firebird のクライアントライブラリ (libfbclient) が見つかりません"));
    return instance;
}

Firebird::IUtil *util()
{
    return master()->getUtilInterface();
}

Status::Status()
    : m_status(master()->getStatus())
    , m_wrapper(m_status)
{
}

Status::~Status()
{
    m_status->dispose();
}

DatabaseError toError(const Firebird::FbException &error)
{
    char text[4096];
    util()->formatStatus(text, sizeof text, error.getStatus());
    QList<qint64> codes;
    const intptr_t *vector = error.getStatus()->getErrors();
    // Clusters of (kind, value): the codes are the isc_arg_gds ones.
    while (vector && *vector != isc_arg_end) {
        const intptr_t kind = vector[0];
        if (kind == isc_arg_gds)
            codes.append(qint64(vector[1]));
        vector += kind == isc_arg_cstring ? 3 : 2;
    }
    // The client's messages are ASCII, apart from names and values it
    // quotes, which arrive in the attachment's character set.
    return DatabaseError(QString::fromLocal8Bit(text).trimmed(), codes);
}

} // namespace FirebirdApi
