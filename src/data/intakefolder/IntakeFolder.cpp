#include "data/intakefolder/IntakeFolder.h"

#include "connection/DatabaseErrors.h"
#include "core/AppError.h"
#include "data/intakefolder/IntakeFolderQueries.h"
#include "data/registration/RegistrationQueries.h"
#include "store/IntakeSource.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>

namespace {

const QString kClaims = QStringLiteral(".fumikura-claims");

// A workstation's name as one safe folder name.
QString folderSafe(const QString &name)
{
    QString safe;
    for (const QChar c : name)
        safe.append(c.isLetterOrNumber() || c == QLatin1Char('-') || c == QLatin1Char('_') ? c : QLatin1Char('_'));
    return safe.isEmpty() ? QStringLiteral("workstation") : safe;
}

// "name (2).ext", "name (3).ext", … for the n-th try.
QString numbered(const QString &name, int n)
{
    if (n < 2)
        return name;
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot <= 0)
        return QStringLiteral("%1 (%2)").arg(name).arg(n);
    return QStringLiteral("%1 (%2)%3").arg(name.left(dot)).arg(n).arg(name.mid(dot));
}

bool renameNoReplace(const QString &from, const QString &to)
{
    const QByteArray f = QFile::encodeName(from);
    const QByteArray t = QFile::encodeName(to);
    if (::renameat2(AT_FDCWD, f.constData(), AT_FDCWD, t.constData(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // A share that cannot refuse to replace: look first.
    if (QFileInfo::exists(to)) {
        errno = EEXIST;
        return false;
    }
    return ::rename(f.constData(), t.constData()) == 0;
}

// Moves the file into folder under its name, numbered when that name is
// taken; never replaces a file. The name it got; throws FileError.
QString moveInto(const QString &path, const QString &folder, const QString &name)
{
    if (!QDir().mkpath(folder))
        throw FileError(QStringLiteral("フォルダー %1 を作れません。").arg(folder));
    for (int n = 1;; ++n) {
        const QString target = numbered(name, n);
        if (renameNoReplace(path, QDir(folder).filePath(target)))
            return target;
        const int error = errno;
        if (error != EEXIST)
            throw FileError(QStringLiteral("%1 を %2 へ移せません。%3")
                                .arg(path, folder, QString::fromLocal8Bit(std::strerror(error))),
                            error);
    }
}

qint64 modifiedNanoseconds(const QString &path, qint64 *size, bool *regular)
{
    struct stat info;
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0) {
        *regular = false;
        return 0;
    }
    *regular = S_ISREG(info.st_mode);
    *size = qint64(info.st_size);
    return qint64(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
}

} // namespace

IntakeFolder::IntakeFolder(Connection &connection, const QString &folder, const QString &workstation,
                           const QString &userName, const QStringList &keywords)
    : m_connection(connection)
    , m_folder(folder)
    , m_workstation(folderSafe(workstation))
    , m_userName(userName)
    , m_keywords(keywords)
{
}

QString IntakeFolder::claimFolder() const
{
    return QDir(m_folder).filePath(kClaims + QLatin1Char('/') + m_workstation);
}

QList<IntakeFolderEntry> IntakeFolder::scanOnce()
{
    QList<IntakeFolderEntry> entries;
    const QDir folder(m_folder);
    if (m_folder.isEmpty() || !folder.exists())
        return entries;

    // Claims of this workstation left by a pass that did not end: stored
    // already (then only moved) or not (then stored now).
    const QDir claims(claimFolder());
    for (const QString &token : claims.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden)) {
        const QDir claimed(claims.filePath(token));
        for (const QString &name : claimed.entryList(QDir::Files | QDir::Hidden | QDir::System))
            entries.append(take(claimed.filePath(name), name, true));
        claims.rmdir(token);
    }

    // New files: taken once size and time stayed the same since the last
    // pass; hidden ones (a copier's partial files, the claims) are not.
    QHash<QString, QPair<qint64, qint64>> seen;
    QStringList stable;
    for (const QString &name : folder.entryList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name)) {
        qint64 size = 0;
        bool regular = false;
        const qint64 modified = modifiedNanoseconds(folder.filePath(name), &size, &regular);
        if (!regular)
            continue;
        const QPair<qint64, qint64> now(size, modified);
        if (m_seen.value(name, {-1, -1}) == now)
            stable.append(name);
        else
            seen.insert(name, now);
    }
    m_seen = seen;
    for (const QString &name : stable) {
        const QString claimed = claim(name);
        if (!claimed.isEmpty())
            entries.append(take(claimed, name, false));
    }
    return entries;
}

QString IntakeFolder::claim(const QString &name)
{
    const QString token = QDir(claimFolder()).filePath(QUuid::createUuid().toString(QUuid::WithoutBraces));
    if (!QDir().mkpath(token))
        return QString();
    const QString claimed = QDir(token).filePath(name);
    if (!renameNoReplace(QDir(m_folder).filePath(name), claimed)) {
        // Another workstation was first (or the file went away).
        QDir().rmdir(token);
        return QString();
    }
    return claimed;
}

IntakeFolderEntry IntakeFolder::take(const QString &claimedPath, const QString &name, bool leftFromBefore)
{
    IntakeFolderEntry entry;
    entry.fileName = name;
    const QString token = QFileInfo(claimedPath).absolutePath();
    if (leftFromBefore)
        entry.documentId = IntakeFolderQueries::documentFromPath(m_connection, claimedPath);
    if (entry.documentId == 0) {
        try {
            IntakeSource source(claimedPath);
            RegistrationQueries::IntakeOptions options;
            options.keywords = m_keywords;
            int duplicateOf = 0;
            options.storeDuplicate = [&duplicateOf](int existingId) {
                duplicateOf = existingId;
                return false;
            };
            const auto result = RegistrationQueries::storeFile(m_connection, source, m_userName, options);
            if (result.outcome == RegistrationQueries::IntakeOutcome::Stored)
                entry.documentId = result.documentId;
            else
                entry.reason = QStringLiteral("この文書は文書番号 %1 として登録済みです。").arg(duplicateOf);
        } catch (const DatabaseError &error) {
            if (DatabaseErrors::isLostAttachment(error))
                throw; // the database went away: the claim waits for the next pass
            entry.reason =
                QStringLiteral("データベースがこのファイルの登録を受け付けませんでした。\n%1").arg(error.text());
        } catch (const AppError &error) {
            entry.reason = QStringLiteral("ファイルを読めないため登録できませんでした。\n%1").arg(error.text());
        }
    }
    if (entry.documentId != 0 && m_afterCommit)
        m_afterCommit();

    const QDir folder(m_folder);
    if (entry.documentId != 0) {
        moveInto(claimedPath, folder.filePath(storedFolderName()), name);
    } else {
        const QString aside = folder.filePath(refusedFolderName());
        const QString moved = moveInto(claimedPath, aside, name);
        // Never over a file of that name (one set aside earlier may have it).
        for (int n = 1; n < 100; ++n) {
            QFile reason(QDir(aside).filePath(numbered(moved + QStringLiteral(".txt"), n)));
            if (reason.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
                reason.write(entry.reason.toUtf8() + "\n");
                break;
            }
        }
    }
    QDir().rmdir(token);
    entry.at = QDateTime::currentDateTime();
    return entry;
}
