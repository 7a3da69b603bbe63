#pragma once

#include "Samples.h"

#include <QString>

// Start-up until the main window is shown: the program itself against a
// bare Qt Widgets window of the main window's size showing one Japanese
// label in the program's font, both started as processes with the same
// probe preloaded (startup/ShownProbe.cpp). The time runs from just before
// the process is spawned to the moment its first window has been exposed
// and painted.
struct StartupFigure
{
    Samples program, baseline;  // baseline: the bare window with its Japanese label
    Samples emptyWindow;        // the same window without the label: information
    QString platform;
};

StartupFigure runStartupFigure(const QString &program, const QString &bareWindow, const QString &probe,
                               int runs);
