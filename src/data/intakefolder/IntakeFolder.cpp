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

// Size and time of the last change of a regular file (not followed through
// a link); nothing for anything else or a file that is gone.
std::optional<QPair<qint64, qint64>> regularFileState(const QString &path)
{
    struct stat info;
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    return QPair<qint64, qint64>(qint64(info.st_size), qint64(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec);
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

    // Claims of this workstation left by a pass that did not end, or kept
    // because the name was taken again in the folder: stored already (then
    // only moved) or not (then stored once stable, as a new file is).
    QHash<QString, FileState> seenClaims;
    const QDir claims(claimFolder());
    for (const QString &token : claims.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden)) {
        const QDir claimed(claims.filePath(token));
        for (const QString &name : claimed.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
            const QString path = claimed.filePath(name);
            IntakeFolderEntry entry;
            entry.fileName = name;
            entry.documentId = IntakeFolderQueries::documentFromPath(m_connection, path);
            if (entry.documentId != 0) {
                entries.append(moveAway(path, entry));
                continue;
            }
            const std::optional<FileState> now = regularFileState(path);
            if (!now)
                continue;
            if (m_seenClaims.value(path, {-1, -1}) != *now) {
                seenClaims.insert(path, *now);
                continue;
            }
            if (const std::optional<IntakeFolderEntry> taken = take(path, name, *now))
                entries.append(*taken);
        }
        claims.rmdir(token);
    }
    m_seenClaims = seenClaims;

    // New files: taken once size and time stayed the same since the last
    // pass; hidden ones (a copier's partial files, the claims) are not.
    QHash<QString, FileState> seen;
    QList<QPair<QString, FileState>> stable;
    for (const QString &name : folder.entryList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name)) {
        const std::optional<FileState> now = regularFileState(folder.filePath(name));
        if (!now)
            continue;
        if (m_seen.value(name, {-1, -1}) == *now)
            stable.append({name, *now});
        else
            seen.insert(name, *now);
    }
    m_seen = seen;
    for (const auto &[name, state] : stable) {
        const QString claimed = claim(name);
        if (claimed.isEmpty())
            continue;
        if (const std::optional<IntakeFolderEntry> taken = take(claimed, name, state))
            entries.append(*taken);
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

std::optional<IntakeFolderEntry> IntakeFolder::take(const QString &claimedPath, const QString &name,
                                                    const FileState &stable)
{
    IntakeFolderEntry entry;
    entry.fileName = name;
    bool changed = false;
    try {
        if (m_whileTaking)
            m_whileTaking(claimedPath, 0);
        IntakeSource source(claimedPath);
        changed = FileState(source.size(), source.modified()) != stable;
        if (!changed) {
            RegistrationQueries::IntakeOptions options;
            options.keywords = m_keywords;
            options.report = [this, &claimedPath](qint64 done) {
                if (m_whileTaking)
                    m_whileTaking(claimedPath, done);
                return true;
            };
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
        }
    } catch (const DatabaseError &error) {
        if (DatabaseErrors::isLostAttachment(error))
            throw; // the database went away: the claim waits for the next pass
        entry.reason = QStringLiteral("データベースがこのファイルの登録を受け付けませんでした。\n%1").arg(error.text());
    } catch (const AppError &error) {
        // A read stopped because the copier wrote on is no fault of the
        // file: nothing was stored, and it goes back.
        changed = regularFileState(claimedPath) != std::optional<FileState>(stable);
        if (!changed)
            entry.reason = QStringLiteral("ファイルを読めないため登録できませんでした。\n%1").arg(error.text());
    }
    if (changed) {
        putBack(claimedPath, name);
        return std::nullopt;
    }
    if (entry.documentId != 0 && m_afterCommit)
        m_afterCommit();
    return moveAway(claimedPath, entry);
}

IntakeFolderEntry IntakeFolder::moveAway(const QString &claimedPath, IntakeFolderEntry entry)
{
    const QString token = QFileInfo(claimedPath).absolutePath();
    const QDir folder(m_folder);
    if (entry.documentId != 0) {
        moveInto(claimedPath, folder.filePath(storedFolderName()), entry.fileName);
    } else {
        const QString aside = folder.filePath(refusedFolderName());
        const QString moved = moveInto(claimedPath, aside, entry.fileName);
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

void IntakeFolder::putBack(const QString &claimedPath, const QString &name)
{
    // Never over a file that took the name meanwhile: then it stays claimed
    // and is taken from the claim once stable.
    if (renameNoReplace(claimedPath, QDir(m_folder).filePath(name)))
        QDir().rmdir(QFileInfo(claimedPath).absolutePath());
}
