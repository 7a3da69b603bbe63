/*
 * Runs four test suites in turn under one QApplication and joins their results with a bitwise or,
 * so later suites run even after a failure.
 */
#include <QApplication>

int runHelpEntryTests(int argc, char **argv);
int runHelpViewerTests(int argc, char **argv);
int runHelpBuildTests(int argc, char **argv);
int runVersionFormTests(int argc, char **argv);

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    int status = 0;
    status |= runHelpEntryTests(argc, argv);
    status |= runHelpViewerTests(argc, argv);
    status |= runHelpBuildTests(argc, argv);
    status |= runVersionFormTests(argc, argv);
    return status;
}
