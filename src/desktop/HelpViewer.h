#pragma once

#include "desktop/Desktop.h"

// Shows compiled help in the external viewer, owned by no window.
namespace HelpViewer {
void show(const HelpRequest &request);
}
