/*
 * Runs five test suites in a fixed order under one QApplication and adds up what they return. A
 * failing suite does not stop the later ones, and the sum becomes the exit code.
 */
#include <QApplication>
#include <QTest>

int runRegistrationQueriesTests(int argc, char **argv);
int runIntakeTests(int argc, char **argv);
int runRegistrationWindowTests(int argc, char **argv);
int runTemporaryCopyTests(int argc, char **argv);
int runTextEditorTests(int argc, char **argv);

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    int failures = 0;
    failures += runRegistrationQueriesTests(argc, argv);
    failures += runIntakeTests(argc, argv);
    failures += runRegistrationWindowTests(argc, argv);
    failures += runTemporaryCopyTests(argc, argv);
    failures += runTextEditorTests(argc, argv);
    return failures;
}
