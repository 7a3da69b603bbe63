#pragma once

#include <QString>

class AppError;
class Console;

namespace Admin {

// The server's refusal of a command to a user without the right (CREATE,
// service tasks), said in the console's language with who can run it; an
// empty text for every other error.
QString serverRefusalText(const AppError &error, const QString &command, const Console &console);

} // namespace Admin
