/*
 * Creates the QApplication that widgets need, then exits with the result of runMainFormTests.
 */
#include <QApplication>

int runMainFormTests(int argc, char **argv);

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    return runMainFormTests(argc, argv);
}
