#pragma once

#include "Samples.h"

#include <QString>

// Start-up until the main window is shown: the program itself against a
// bare Qt Widgets window program, both started as processes with the same
// probe preloaded (startup/ShownProbe.cpp). The time runs from just before
// the process is spawned to the moment its first window has been exposed
// and painted.
struct StartupFigure
{
    Samples program, baseline;
    Samples japaneseLabel; // the bare window with one Japanese label: a reference
    QString platform;
};

StartupFigure runStartupFigure(const QString &program, const QString &bareWindow, const QString &probe,
                               int runs);
