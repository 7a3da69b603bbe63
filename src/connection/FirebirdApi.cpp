#include "connection/FirebirdApi.h"

#include "connection/TextCodec.h"
#include "core/AppError.h"

#include <QLibrary>

#include <clocale>
#include <cstring>

#include <langinfo.h>

namespace FirebirdApi {

namespace {

// The client converts a database path from UTF-8 into the locale's code
// before the file is opened; under LANG=C (a bare root shell, a service)
// no Japanese path converts ("Cannot transliterate character between
// character sets"). Paths here are UTF-8 (Qt's file names are), so the
// code the client converts into is UTF-8 too.
void useUtf8FileNames()
{
    if (std::strcmp(::nl_langinfo(CODESET), "UTF-8") == 0)
        return;
    const char *ctype = std::setlocale(LC_CTYPE, nullptr);
    const QByteArray language = ctype ? QByteArray(ctype).split('.').value(0) : QByteArray();
    if (!language.isEmpty() && language != "C" && language != "POSIX"
        && std::setlocale(LC_CTYPE, (language + ".UTF-8").constData()))
        return;
    std::setlocale(LC_CTYPE, "C.UTF-8");
}

Firebird::IMaster *load()
{
    useUtf8FileNames();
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
