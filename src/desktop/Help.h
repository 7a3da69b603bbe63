#pragma once

#include <QString>

class QWidget;

// The help entries of every window go through here (and so through the
// desktop seam): which compiled help file, contents, index or a topic.
namespace Help {

// Stands in for the application help file under the installation folder:
// beside the program in a build tree, under share/ when installed.
QString applicationHelpFile();
// The same for a program in programFolder.
QString applicationHelpFileFor(const QString &programFolder);
// Stands in for "Help/FumikuraHelp.chm": Help/ of the current folder when
// there is one there, else beside the program, so that it is found whatever
// folder the program was started from.
QString windowHelpFile();
// Beside a program in programFolder: Help/ in a build tree, under share/
// when installed.
QString windowHelpFileFor(const QString &programFolder);
// Stands in for the sample help file of the text data editor; passed as it is.
QString sampleHelpFile();

void showContents(QWidget *caller, const QString &file);
void showIndex(QWidget *caller, const QString &file);
void showTopic(QWidget *caller, const QString &file, const QString &topic);

} // namespace Help
