#pragma once

#include "desktop/Desktop.h"

#include <QProcessEnvironment>
#include <QStringList>

// Shows compiled help in Qt Assistant, started detached: the viewer belongs
// to no window of the program and stays open when they close.
namespace HelpViewer {

// The Assistant program; empty when it is not installed.
QString assistantProgram();

// A help file's documentation namespace: the help build names each
// collection's documentation "jp.fumikura.<file base name in small letters>".
QString documentationNamespace(const QString &collectionFile);
// The address of a page inside a help file, e.g. "user_registry.htm".
QString topicUrl(const QString &collectionFile, const QString &topic);

// The command line that shows the request; the file is made absolute
// against the current folder, as a relative help path means.
QStringList arguments(const HelpRequest &request);

// The viewer's environment: inherited, but in Japanese, the program's
// language, whatever the locale variables say.
QProcessEnvironment environment(QProcessEnvironment inherited);

// Starts program with the request's command line and environment(). Returns false, and does
// nothing, when program is empty or cannot be started.
bool start(const QString &program, const HelpRequest &request);

// Starts Assistant; without it, help does nothing and says nothing.
void show(const HelpRequest &request);

} // namespace HelpViewer
