/*
 * Finds an Assistant program, turns a HelpRequest into its command line and starts it with a
 * Japanese environment. A request goes from show through assistantProgram to start, which gathers
 * the arguments and the environment; nothing is kept between requests, so each one starts a new
 * process.
 */
#include "desktop/HelpViewer.h"

#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>

namespace HelpViewer {

namespace {

// Follows links; a folder is refused even though it may carry the execute permission.
bool isProgram(const QString &path)
{
    const QFileInfo info(path);
    return info.isFile() && info.isExecutable();
}

} // namespace

QString assistantProgram()
{
    // Qt's own tool folder first: a plain "assistant" on the path may be
    // another Qt's viewer that cannot read these help files.
    const QStringList candidates{
        QLibraryInfo::path(QLibraryInfo::BinariesPath) + QStringLiteral("/assistant"),
        QStandardPaths::findExecutable(QStringLiteral("assistant-qt6")),
        QStringLiteral("/usr/lib/qt6/bin/assistant"),
        QStandardPaths::findExecutable(QStringLiteral("assistant")),
    };
    // The order of the list is the order of preference. findExecutable gives an empty string for a
    // program it does not find, hence the test.
    for (const QString &candidate : candidates)
        if (!candidate.isEmpty() && isProgram(candidate))
            return candidate;
    return QString();
}

QString documentationNamespace(const QString &collectionFile)
{
    // "Help/FumikuraHelp.qhc" gives "jp.fumikura.fumikurahelp". Only the last suffix is dropped,
    // so "a.b.qhc" ends in "a.b". The result must match the name built into the help file, or
    // topic addresses lead nowhere.
    return QStringLiteral("jp.fumikura.") + QFileInfo(collectionFile).completeBaseName().toLower();
}

QString topicUrl(const QString &collectionFile, const QString &topic)
{
    return QStringLiteral("qthelp://%1/doc/%2").arg(documentationNamespace(collectionFile), topic);
}

QStringList arguments(const HelpRequest &request)
{
    QStringList args{QStringLiteral("-collectionFile"), QFileInfo(request.file).absoluteFilePath()};
    switch (request.command) {
    case HelpRequest::Command::Contents:
        args << QStringLiteral("-show") << QStringLiteral("contents") << QStringLiteral("-activate")
             << QStringLiteral("contents");
        break;
    case HelpRequest::Command::Index:
        args << QStringLiteral("-show") << QStringLiteral("index") << QStringLiteral("-activate")
             << QStringLiteral("index");
        break;
    case HelpRequest::Command::Topic:
        args << QStringLiteral("-showUrl") << topicUrl(request.file, request.topic) << QStringLiteral("-show")
             << QStringLiteral("contents");
        break;
    }
    // A missing help file is the viewer's affair; it is to say nothing.
    args << QStringLiteral("-quiet");
    return args;
}

// Works on its own copy, so the program's environment stays as it was.
QProcessEnvironment environment(QProcessEnvironment inherited)
{
    // The viewer takes its language from these; LC_ALL wins over the rest.
    inherited.insert(QStringLiteral("LC_ALL"), QStringLiteral("ja_JP.UTF-8"));
    inherited.insert(QStringLiteral("LANGUAGE"), QStringLiteral("ja"));
    return inherited;
}

bool start(const QString &program, const HelpRequest &request)
{
    if (program.isEmpty())
        return false;
    QProcess viewer;
    viewer.setProgram(program);
    viewer.setArguments(arguments(request));
    viewer.setWorkingDirectory(QDir::currentPath());
    viewer.setProcessEnvironment(environment(QProcessEnvironment::systemEnvironment()));
    // Detached, the viewer survives the local QProcess, whose destructor would kill an ordinary
    // child. True means only that the program was started, not that it found the help.
    return viewer.startDetached();
}

void show(const HelpRequest &request)
{
    // The result is dropped on purpose: an empty program name makes start return false and the
    // user sees nothing.
    start(assistantProgram(), request);
}

} // namespace HelpViewer
