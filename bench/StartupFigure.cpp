/*
 * Times how long a program and a bare window take to appear, by starting them as child processes
 * with a probe preloaded and reading the moment it prints. The runner starts both once uncounted,
 * then fills three series of samples: the program, the bare window with its label and the same
 * window empty. A start that fails throws and ends the whole measurement, so a figure is returned
 * only when every start was seen.
 */
#include "StartupFigure.h"

#include "ChildProcess.h"

#include <QFile>

#include <stdexcept>

namespace {

// The probe's printed time and the child's start time are subtracted directly, so both must be
// nanoseconds of the same clock. A difference of 250,000,000 ns gives 250 ms.
double startUpMs(const QString &executable, const QString &probe, const std::vector<std::string> &environment,
                 const std::string &argument = {})
{
    ChildOptions options;
    options.preload = QFile::encodeName(probe).toStdString();
    options.extraEnvironment = environment;
    std::vector<std::string> argv = {QFile::encodeName(executable).toStdString()};
    if (!argument.empty())
        argv.push_back(argument);
    const ChildResult result = runChild(argv, options);
    const std::string::size_type at = result.output.find("shown ");
    if (result.exitCode != 0 || at == std::string::npos)
        throw std::runtime_error("start-up of " + executable.toStdString() + " was not seen (exit code "
                                 + std::to_string(result.exitCode) + ")");
    // The offset 6 skips the word "shown" and its space; stoll then reads the digits and stops at
    // the first other character.
    const long long shownNs = std::stoll(result.output.substr(at + 6));
    return (shownNs - result.startNs) / 1e6;
}

} // namespace

StartupFigure runStartupFigure(const QString &program_, const QString &bareWindow, const QString &probe, int runs)
{
    StartupFigure figure;
    figure.platform = qEnvironmentVariable("QT_QPA_PLATFORM", QStringLiteral("offscreen"));
    // The offscreen platform warns about window hints it ignores; the
    // warnings are not what is being timed.
    const std::vector<std::string> environment = {"QT_QPA_PLATFORM=" + figure.platform.toStdString(),
                                                  "QT_LOGGING_RULES=default.warning=false"};
    const auto program = [&] { figure.program.add(startUpMs(program_, probe, environment)); };
    const auto bare = [&] { figure.baseline.add(startUpMs(bareWindow, probe, environment)); };
    const auto empty = [&] { figure.emptyWindow.add(startUpMs(bareWindow, probe, environment, "--empty")); };
    // The first start of each reads its libraries from disk; not counted.
    startUpMs(program_, probe, environment);
    startUpMs(bareWindow, probe, environment);
    // With runs a multiple of three, each kind of start takes each place in the order equally
    // often.
    for (int run = 0; run < runs; ++run) {
        // Rotating the order spreads any drift of the machine over all three.
        switch (run % 3) {
        case 0: program(); bare(); empty(); break;
        case 1: bare(); empty(); program(); break;
        default: empty(); program(); bare(); break;
        }
    }
    return figure;
}
