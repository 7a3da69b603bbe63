/*
 * Runs three search test suites in turn under one QApplication and returns the sum of their
 * results as exit code.
 */
#include <QApplication>

int runSearchQueriesTests(int argc, char **argv);
int runSearchWindowTests(int argc, char **argv);
int runRetrievalTests(int argc, char **argv);

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    int failures = 0;
    failures += runSearchQueriesTests(argc, argv);
    failures += runSearchWindowTests(argc, argv);
    failures += runRetrievalTests(argc, argv);
    return failures;
}
