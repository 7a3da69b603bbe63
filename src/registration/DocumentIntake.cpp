#include "registration/DocumentIntake.h"

void registerDocument(Session &)
{
}
