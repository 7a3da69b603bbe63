#include "desktop/Help.h"

#include "desktop/Desktop.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace Help {

QString applicationHelpFile()
{
    // Beside the program in a build tree, under share/ when installed.
    const QString dir = QCoreApplication::applicationDirPath();
    const QString installed = QDir::cleanPath(dir + QStringLiteral("/../share/fumikura/help/fumikura.qhc"));
    if (QFileInfo::exists(installed))
        return installed;
    return QDir::cleanPath(dir + QStringLiteral("/help/fumikura.qhc"));
}

QString windowHelpFile()
{
    return QStringLiteral("Help/FumikuraHelp.qhc");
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
