#include "desktop/ReplacingFile.h"

#include "desktop/AppError.h"

#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstdio>
#include <cstring>

ReplacingFile::ReplacingFile(const QString &path)
    : m_path(path)
{
    // A link is followed, as QSaveFile does: the file it names is replaced.
    const QFileInfo info(path);
    m_target = info.isSymLink() ? info.symLinkTarget() : info.absoluteFilePath();
    const QFileInfo target(m_target);
    const QString stem = target.absolutePath() + QLatin1String("/.") + target.fileName() + QLatin1Char('.');
    for (int attempt = 0; attempt < 100; ++attempt) {
        m_file.setFileName(stem + QString::number(QRandomGenerator::global()->generate(), 36));
        // Another name is tried only when this one is taken.
        if (m_file.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered)
            || !QFileInfo::exists(m_file.fileName()))
            break;
    }
    if (!m_file.isOpen())
        throw FileError(QStringLiteral("ファイル %1 を作成できません。%2").arg(path, m_file.errorString()));
    if (target.exists())
        m_file.setPermissions(QFile::permissions(m_target));
}

ReplacingFile::~ReplacingFile()
{
    if (!m_done) {
        m_file.close();
        m_file.remove();
    }
}

void ReplacingFile::fail(const QString &reason)
{
    m_file.close();
    m_file.remove();
    m_done = true;
    throw FileError(QStringLiteral("ファイル %1 に書き込めません。%2").arg(m_path, reason));
}

void ReplacingFile::write(const char *data, qsizetype size)
{
    if (m_file.write(data, size) != size)
        fail(m_file.errorString());
}

void ReplacingFile::commit()
{
    m_file.close();
    if (m_file.error() != QFileDevice::NoError)
        fail(m_file.errorString());
    // rename(2) puts the new file in place in one step, over an old one.
    if (std::rename(QFile::encodeName(m_file.fileName()).constData(),
                    QFile::encodeName(m_target).constData()) != 0)
        fail(QString::fromLocal8Bit(std::strerror(errno)));
    m_done = true;
}
