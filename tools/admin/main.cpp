#include "admin/AdminMain.h"
#include "admin/Console.h"

#include <QCoreApplication>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QStringList arguments = QCoreApplication::arguments();
    arguments.removeFirst();
    Console console = Console::forProcess();
    return Admin::run(arguments, console);
}
