/*
 * Runs up to three test classes in one process on one QApplication and returns their failures
 * added up, so 0 means that no class that ran failed.
 */
#include <QApplication>
#include <QByteArray>

int runPasswordAndQueriesTests(int argc, char **argv);
int runUserRegistryTests(int argc, char **argv);
int runLogOnTests(int argc, char **argv);

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // FUMIKURA_TEST_CLASS=TestLogOn runs one class (with its own arguments).
    const QByteArray only = qgetenv("FUMIKURA_TEST_CLASS");
    // An unset or empty variable selects all three classes.
    auto wanted = [&](const char *name) { return only.isEmpty() || only == name; };
    int failures = 0;
    if (wanted("TestPasswordAndQueries"))
        failures += runPasswordAndQueriesTests(argc, argv);
    if (wanted("TestUserRegistry"))
        failures += runUserRegistryTests(argc, argv);
    if (wanted("TestLogOn"))
        failures += runLogOnTests(argc, argv);
    return failures;
}
