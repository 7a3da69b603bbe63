#pragma once

#include <QStringList>

class Console;

namespace Admin {

// fumikura-admin without its process: arguments after the program name.
// Exit status: 0 success, 1 failed or refused (check: cannot be used),
// 2 wrong use.
int run(const QStringList &arguments, Console &console);

} // namespace Admin
