#include "search/SearchWindows.h"

void openSearchWindow(Session &)
{
}
