/*
 * Writes to a hidden file in the target's own folder, since rename cannot cross file systems, and
 * moves it over the target on commit. The order is construct, write any number of times, commit
 * once. m_done records that neither the descriptor nor the temporary file is left for the
 * destructor to clear up.
 */
#include "core/ReplacingFile.h"

#include "core/AppError.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString systemText(int systemError)
{
    return QString::fromLocal8Bit(std::strerror(systemError));
}

} // namespace

ReplacingFile::ReplacingFile(const QString &path, Links links)
    : m_path(path)
{
    const QFileInfo info(path);
    m_target = links == Links::Follow && info.isSymLink() ? info.symLinkTarget() : info.absoluteFilePath();
    const QFileInfo target(m_target);
    // For /home/u/a.pdf the temporary name is /home/u/.a.pdf. followed by a random number in base
    // 36.
    const QString stem = target.absolutePath() + QLatin1String("/.") + target.fileName() + QLatin1Char('.');
    int systemError = 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
        m_temporary = stem + QString::number(QRandomGenerator::global()->generate(), 36);
        // O_EXCL: never opens through a link someone put under this name.
        m_fd = ::open(QFile::encodeName(m_temporary).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (m_fd >= 0)
            break;
        // Only a name already taken is worth another try; a missing folder or a refused permission
        // would fail the same way each time.
        systemError = errno;
        if (systemError != EEXIST)
            break;
    }
    if (m_fd < 0)
        throw FileError(QStringLiteral("ファイル %1 を作成できません。%2").arg(path, systemText(systemError)),
                        systemError);
    // A replaced regular file keeps its permissions; anything else gets the
    // usual ones for a new file.
    struct stat old;
    if (::lstat(QFile::encodeName(m_target).constData(), &old) == 0 && S_ISREG(old.st_mode)) {
        ::fchmod(m_fd, old.st_mode & 07777);
    } else {
        // The mask can be read only by setting it, so it is put back at once. A mask of 022 gives
        // mode 0644.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        ::fchmod(m_fd, 0666 & ~mask);
    }
}

ReplacingFile::~ReplacingFile()
{
    if (!m_done) {
        ::close(m_fd);
        ::unlink(QFile::encodeName(m_temporary).constData());
    }
}

// Cleans up before throwing and sets m_done, so the destructor does not close a descriptor number
// that may by then belong to another file.
void ReplacingFile::fail(int systemError)
{
    ::close(m_fd);
    ::unlink(QFile::encodeName(m_temporary).constData());
    m_done = true;
    throw FileError(QStringLiteral("ファイル %1 に書き込めません。%2").arg(m_path, systemText(systemError)),
                    systemError);
}

void ReplacingFile::write(const char *data, qsizetype size)
{
    while (size > 0) {
        // The system may take fewer bytes than asked: 100 of 250 moves data on by 100 and leaves
        // 150 for the next round.
        const ssize_t written = ::write(m_fd, data, size_t(size));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            fail(errno);
        }
        data += written;
        size -= written;
    }
}

void ReplacingFile::commit()
{
    // Closing can report a write error held back until then, as network file systems do, so it is
    // checked before the old file is replaced.
    const int closed = ::close(m_fd);
    const int closeError = errno;
    m_fd = -1;
    if (closed != 0)
        fail(closeError);
    // rename(2) puts the new file in place in one step, over an old one; a
    // link at the target's name is itself replaced.
    if (std::rename(QFile::encodeName(m_temporary).constData(), QFile::encodeName(m_target).constData()) != 0)
        fail(errno);
    m_done = true;
}
