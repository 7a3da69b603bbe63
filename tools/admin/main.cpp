#include "admin/AdminMain.h"
#include "admin/Console.h"

#include <QCoreApplication>

#include <cstdio>

#include <unistd.h>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QStringList arguments = QCoreApplication::arguments();
    arguments.removeFirst();
    Console console = Console::forProcess();
    const int status = Admin::run(arguments, console);
    // Every attachment and service is closed by now. The embedded engine is
    // not unloaded: a thread it keeps after a restore can still be running,
    // and unloading the engine under it crashes (seen with Firebird 3).
    std::fflush(stdout);
    std::fflush(stderr);
    ::_exit(status);
}
