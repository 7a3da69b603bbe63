/*
 * Runs the opener program as a child process and turns its end, or its failure to start, into one
 * call of the caller's function. Nothing waits for the process; its object is released from the
 * signal handlers.
 */
#include "desktop/DesktopOpener.h"

#include <QCoreApplication>
#include <QProcess>

#include <memory>
#include <utility>

DesktopOpener::DesktopOpener(QString program)
    : m_program(std::move(program))
{
}

void DesktopOpener::open(const QString &path, std::function<void(bool opened)> answered) const
{
    // Parented to the application, not to this opener, which may be a temporary gone before the
    // answer comes.
    auto *process = new QProcess(QCoreApplication::instance());
    process->setProgram(m_program);
    process->setArguments({path});
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Shared by both signals: whichever comes first answers.
    auto answer = std::make_shared<std::function<void(bool)>>(std::move(answered));
    QObject::connect(process, &QProcess::finished, process,
                     [process, answer](int exitCode, QProcess::ExitStatus status) {
                         process->deleteLater();
                         // Emptied before it is called, so a later signal finds no function and
                         // the caller hears one answer.
                         if (*answer)
                             std::exchange(*answer, nullptr)(status == QProcess::NormalExit && exitCode == 0);
                     });
    QObject::connect(process, &QProcess::errorOccurred, process, [process, answer](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart)
            return; // a crash ends in finished as well
        process->deleteLater();
        if (*answer)
            std::exchange(*answer, nullptr)(false);
    });
    process->start();
}
