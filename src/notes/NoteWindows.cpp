#include "notes/NoteWindows.h"

void openMemoRegistration(Session &)
{
}

void openMemoSearch(Session &)
{
}
