/*
 * Runs the three test suites in turn under one shared QApplication and returns the sum of their
 * results, zero when none reports a failure.
 */
#include <QApplication>
#include <QTest>

int runNoteQueriesTests(int argc, char **argv);
int runMemoRegistrationTests(int argc, char **argv);
int runMemoSearchTests(int argc, char **argv);

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    int failures = 0;
    failures += runNoteQueriesTests(argc, argv);
    failures += runMemoRegistrationTests(argc, argv);
    failures += runMemoSearchTests(argc, argv);
    return failures;
}
