#include "connection/FirebirdApi.h"

#include "connection/TextCodec.h"
#include "core/AppError.h"

#include <QLibrary>

#include <cstring>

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

DatabaseError toError(const Firebird::FbException &error, const TextCodec *codec)
{
    char text[4096];
    util()->formatStatus(text, sizeof text, error.getStatus());
    QList<qint64> codes;
    int systemError = 0;
    const intptr_t *vector = error.getStatus()->getErrors();
    // Clusters of (kind, value): the codes are the isc_arg_gds ones.
    while (vector && *vector != isc_arg_end) {
        const intptr_t kind = vector[0];
        if (kind == isc_arg_gds)
            codes.append(qint64(vector[1]));
        else if (kind == isc_arg_unix)
            systemError = int(vector[1]);
        vector += kind == isc_arg_cstring ? 3 : 2;
    }
    const QString message = codec ? codec->decode(text, qsizetype(std::strlen(text))) : QString::fromUtf8(text);
    return DatabaseError(message.trimmed(), codes, systemError);
}

} // namespace FirebirdApi
