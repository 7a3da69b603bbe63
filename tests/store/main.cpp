/*
 * Runs the sanitizing and schema suites under one QApplication and returns their summed results.
 */
#include <QApplication>
#include <QTest>

int runSanitizingTests(int argc, char **argv);
int runSchemaTests(int argc, char **argv);

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    int failures = 0;
    failures += runSanitizingTests(argc, argv);
    failures += runSchemaTests(argc, argv);
    return failures;
}
