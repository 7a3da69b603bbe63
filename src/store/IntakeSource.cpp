#include "store/IntakeSource.h"

#include "core/AppError.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString systemText(int systemError)
{
    return QString::fromLocal8Bit(std::strerror(systemError));
}

// What the file is, for the message; empty for a regular file.
QString kindOf(mode_t mode)
{
    if (S_ISREG(mode))
        return QString();
    if (S_ISDIR(mode))
        return QStringLiteral("フォルダー");
    if (S_ISFIFO(mode))
        return QStringLiteral("名前付きパイプ");
    if (S_ISSOCK(mode))
        return QStringLiteral("ソケット");
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return QStringLiteral("デバイス");
    return QStringLiteral("特殊なファイル");
}

qint64 modifiedOf(const struct stat &info) { return qint64(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec; }

[[noreturn]] void refuse(const QString &path, const QString &kind)
{
    throw FileError(QStringLiteral("「%1」は%2のため登録できません。登録できるのは通常のファイルだけです。")
                        .arg(path, kind));
}

} // namespace

IntakeSource::IntakeSource(const QString &path)
    : IntakeSource(path, path)
{
}

IntakeSource::IntakeSource(const QString &path, const QString &takenAs)
    : m_path(takenAs)
{
    const QByteArray name = QFile::encodeName(path);
    // Looked at before opening: opening a socket fails, and opening a pipe
    // for reading would wait for a writer.
    struct stat info;
    if (::stat(name.constData(), &info) != 0) {
        const int systemError = errno;
        throw FileError(QStringLiteral("ファイル %1 を開けません。%2").arg(path, systemText(systemError)),
                        systemError);
    }
    if (const QString kind = kindOf(info.st_mode); !kind.isEmpty())
        refuse(path, kind);
    // O_NONBLOCK: should a pipe have been put in the file's place meanwhile,
    // opening it does not wait; the check below then refuses it.
    m_fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (m_fd < 0) {
        const int systemError = errno;
        throw FileError(QStringLiteral("ファイル %1 を開けません。%2").arg(path, systemText(systemError)),
                        systemError);
    }
    if (::fstat(m_fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(m_fd);
        m_fd = -1;
        refuse(path, kindOf(info.st_mode).isEmpty() ? QStringLiteral("特殊なファイル") : kindOf(info.st_mode));
    }
    ::fcntl(m_fd, F_SETFL, ::fcntl(m_fd, F_GETFL) & ~O_NONBLOCK);
    m_size = qint64(info.st_size);
    m_modified = modifiedOf(info);
}

IntakeSource::~IntakeSource()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

qint64 IntakeSource::read(char *buffer, qint64 capacity)
{
    for (;;) {
        const ssize_t got = ::read(m_fd, buffer, size_t(capacity));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            const int systemError = errno;
            throw FileError(QStringLiteral("ファイル %1 を読めません。%2").arg(m_path, systemText(systemError)),
                            systemError);
        }
        if (got == 0) {
            // Shorter, or written to in place, since it was opened: the
            // bytes read may belong to two versions of the file.
            struct stat info;
            if (m_read != m_size || ::fstat(m_fd, &info) != 0 || qint64(info.st_size) != m_size
                || modifiedOf(info) != m_modified)
                throw FileError(QStringLiteral("「%1」は読んでいる間に書き換えられました。"
                                               "書き込み中のファイルは登録できません。登録を中止しました。")
                                    .arg(m_path));
            return 0;
        }
        m_read += got;
        if (m_read > m_size)
            throw FileError(QStringLiteral("「%1」は選んだ後に大きくなりました（選んだときは %2 バイト）。"
                                           "書き込み中のファイルは登録できません。登録を中止しました。")
                                .arg(m_path)
                                .arg(m_size));
        return qint64(got);
    }
}
