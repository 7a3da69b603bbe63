#pragma once

#include "data/scan/Scanner.h"

// The scan window's last choices, kept per workstation in the application
// settings file (section "Scan"), so the next scan starts with them.
namespace ScanSettings {

Scanner::Settings load();
void save(const Scanner::Settings &settings);

} // namespace ScanSettings
