/*
 * Runs the connection, workstation and fault suites one after another under a single QApplication
 * and returns the sum of their results.
 */
#include <QApplication>
#include <QTest>

int runServerConnectionTests(int argc, char **argv);
int runServerFaultTests(int argc, char **argv);
int runWorkstationTests(int argc, char **argv);

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    int failures = 0;
    failures += runServerConnectionTests(argc, argv);
    failures += runWorkstationTests(argc, argv);
    failures += runServerFaultTests(argc, argv);
    return failures;
}
