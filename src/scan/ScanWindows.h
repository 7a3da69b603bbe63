#pragma once

#include <functional>
#include <memory>

class Scanner;
class Session;
class TScanForm;

// "スキャン取り込み": opens the scan window, or brings the open one to the
// front (one at a time: SANE is started once in a process).
TScanForm *openScanWindow(Session &session);

// The scanner the window uses: SANE unless a stand-in is set (tests);
// an empty function restores SANE.
void setScannerFactory(std::function<std::unique_ptr<Scanner>()> factory);
