#include "desktop/HelpViewer.h"

namespace HelpViewer {

void show(const HelpRequest &)
{
    // The viewer arrives with the help pages.
}

} // namespace HelpViewer
