/*
 * Runs both desktop test suites under one QApplication and returns the sum of their results.
 */
#include <QApplication>

int runErrorReportTests(int argc, char **argv);
int runDesktopSeamTests(int argc, char **argv);

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    int failures = 0;
    failures += runErrorReportTests(argc, argv);
    failures += runDesktopSeamTests(argc, argv);
    return failures;
}
