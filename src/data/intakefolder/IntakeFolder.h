#pragma once

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class Connection;

// One file the watched folder took in, or set aside.
struct IntakeFolderEntry
{
    QDateTime at;
    QString fileName;   // the name it had in the folder
    int documentId = 0; // 0 when it could not be stored
    QString reason;     // why not, when it could not be stored
};

// The watched intake folder of one workstation: files that appear in the
// folder and have kept their size and time over two passes are claimed,
// stored with the preset keywords under the logged-on user, and moved to
// "登録済み" once their document is committed, or to "登録できません" with a
// reason file beside them. Nothing is deleted.
//
// Several workstations may watch one folder: a file is claimed by renaming
// it into a folder of this workstation's own under ".fumikura-claims" (one
// rename, atomic on a local disk and on a share), so one workstation alone
// stores it. The claimed path, unique to the claim, is the document's
// ADDRESS_OF_FILE: a claim left by a program that ended between commit and
// move is found stored at the next pass and only moved.
//
// A copier may still be writing a file it paused on. A claimed file whose
// size or time is no longer what the passes saw, before or while it is
// read, is renamed back into the folder untouched, nothing of it stored,
// and taken at a later pass once it is stable again; should a file of its
// name have appeared there meanwhile, it stays claimed and is taken from
// the claim once stable.
class IntakeFolder
{
public:
    IntakeFolder(Connection &connection, const QString &folder, const QString &workstation, const QString &userName,
                 const QStringList &keywords);

    // One look at the folder; what it took in or set aside. Throws only
    // when the database cannot be reached (claimed files then stay claimed
    // until a later pass).
    QList<IntakeFolderEntry> scanOnce();

    // Called after a document is committed and before its file is moved
    // (tests stop there as if the program were killed).
    void setAfterCommit(std::function<void()> afterCommit) { m_afterCommit = std::move(afterCommit); }
    // Called once a file is claimed, before it is opened (bytesRead 0), and
    // after each piece read (tests write to the file there, as a copier
    // still at work would).
    void setWhileTaking(std::function<void(const QString &claimedPath, qint64 bytesRead)> whileTaking)
    {
        m_whileTaking = std::move(whileTaking);
    }

    static QString storedFolderName() { return QStringLiteral("登録済み"); }
    static QString refusedFolderName() { return QStringLiteral("登録できません"); }
    QString claimFolder() const;

private:
    using FileState = QPair<qint64, qint64>; // size, time of the last change (ns)

    // Nothing when the file changed since the passes saw it as stable.
    std::optional<IntakeFolderEntry> take(const QString &claimedPath, const QString &name, const FileState &stable);
    IntakeFolderEntry moveAway(const QString &claimedPath, IntakeFolderEntry entry);
    void putBack(const QString &claimedPath, const QString &name);
    QString claim(const QString &name);

    Connection &m_connection;
    QString m_folder;
    QString m_workstation;
    QString m_userName;
    QStringList m_keywords;
    std::function<void()> m_afterCommit;
    std::function<void(const QString &, qint64)> m_whileTaking;
    // Size and time of each file at the last pass: of the folder's by name,
    // of this workstation's claims not yet stored by path.
    QHash<QString, FileState> m_seen;
    QHash<QString, FileState> m_seenClaims;
};
