#include "users/UserWindows.h"

void openLogOnWindow(Session &)
{
}

void openUserRegistry(Session &)
{
}
