/*
 * Runs three test suites in turn under one shared QApplication and exits with the sum of the
 * numbers they return.
 */
#include <QApplication>
#include <QTest>

int runIniFileTests(int argc, char **argv);
int runDataAccessTests(int argc, char **argv);
int runBlobStreamsTests(int argc, char **argv);

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    int failures = 0;
    failures += runIniFileTests(argc, argv);
    failures += runDataAccessTests(argc, argv);
    failures += runBlobStreamsTests(argc, argv);
    return failures;
}
