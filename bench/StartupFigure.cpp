#include "StartupFigure.h"

#include "ChildProcess.h"

#include <QFile>

#include <stdexcept>

namespace {

double startUpMs(const QString &executable, const QString &probe, const std::vector<std::string> &environment)
{
    ChildOptions options;
    options.preload = QFile::encodeName(probe).toStdString();
    options.extraEnvironment = environment;
    const ChildResult result = runChild({QFile::encodeName(executable).toStdString()}, options);
    const std::string::size_type at = result.output.find("shown ");
    if (result.exitCode != 0 || at == std::string::npos)
        throw std::runtime_error("start-up of " + executable.toStdString() + " was not seen (exit code "
                                 + std::to_string(result.exitCode) + ")");
    const long long shownNs = std::stoll(result.output.substr(at + 6));
    return (shownNs - result.startNs) / 1e6;
}

} // namespace

StartupFigure runStartupFigure(const QString &program, const QString &bareWindow, const QString &probe, int runs)
{
    StartupFigure figure;
    figure.platform = qEnvironmentVariable("QT_QPA_PLATFORM", QStringLiteral("offscreen"));
    const std::vector<std::string> environment = {"QT_QPA_PLATFORM=" + figure.platform.toStdString()};
    // The first start of each reads its libraries from disk; not counted.
    startUpMs(program, probe, environment);
    startUpMs(bareWindow, probe, environment);
    for (int run = 0; run < runs; ++run) {
        if (run % 2 == 0) {
            figure.program.add(startUpMs(program, probe, environment));
            figure.baseline.add(startUpMs(bareWindow, probe, environment));
        } else {
            figure.baseline.add(startUpMs(bareWindow, probe, environment));
            figure.program.add(startUpMs(program, probe, environment));
        }
    }
    return figure;
}
