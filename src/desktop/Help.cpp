/*
 * Works out where the help files lie and passes the windows' help requests to the current Desktop.
 * Each lookup prefers a file that exists near the program or the current folder and otherwise
 * returns the installed path without testing it, so a result may name a missing file.
 */
#include "desktop/Help.h"

#include "desktop/Desktop.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace Help {

QString applicationHelpFile()
{
    return applicationHelpFileFor(QCoreApplication::applicationDirPath());
}

QString applicationHelpFileFor(const QString &programFolder)
{
    // A build tree has the help beside the program; an installed program
    // (<prefix>/bin) finds it under <prefix>/share.
    const QString beside = QDir::cleanPath(programFolder + QStringLiteral("/help/fumikura.qhc"));
    if (QFileInfo::exists(beside))
        return beside;
    // For /usr/bin this gives /usr/share/fumikura/help/fumikura.qhc, as cleanPath resolves the
    // "..".
    return QDir::cleanPath(programFolder + QStringLiteral("/../share/fumikura/help/fumikura.qhc"));
}

QString windowHelpFile()
{
    const QString relative = QStringLiteral("Help/FumikuraHelp.qhc");
    // Tested against the process's current folder and returned still relative;
    // HelpViewer::arguments makes it absolute later.
    if (QFileInfo::exists(relative))
        return relative;
    return windowHelpFileFor(QCoreApplication::applicationDirPath());
}

QString windowHelpFileFor(const QString &programFolder)
{
    // "Help" here and "help" above are different folders where file names are case-sensitive.
    const QString beside = QDir::cleanPath(programFolder + QStringLiteral("/Help/FumikuraHelp.qhc"));
    if (QFileInfo::exists(beside))
        return beside;
    return QDir::cleanPath(programFolder + QStringLiteral("/../share/fumikura/Help/FumikuraHelp.qhc"));
}

QString sampleHelpFile()
{
    return QStringLiteral("/opt/htmlhelp-workshop/sample/sample.qhc");
}

void showContents(QWidget *caller, const QString &file)
{
    Desktop::instance().showHelp(caller, {file, HelpRequest::Command::Contents, QString()});
}

void showIndex(QWidget *caller, const QString &file)
{
    Desktop::instance().showHelp(caller, {file, HelpRequest::Command::Index, QString()});
}

void showTopic(QWidget *caller, const QString &file, const QString &topic)
{
    Desktop::instance().showHelp(caller, {file, HelpRequest::Command::Topic, topic});
}

} // namespace Help
