#include "desktop/DesktopOpener.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QProcess>
#include <QTimer>

DesktopOpener::DesktopOpener(QString program, int answerWaitMs)
    : m_program(std::move(program))
    , m_answerWaitMs(answerWaitMs)
{
}

bool DesktopOpener::open(const QString &path) const
{
    auto *process = new QProcess(QCoreApplication::instance());
    process->setProgram(m_program);
    process->setArguments({path});
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process->start();
    if (!process->waitForStarted()) {
        delete process;
        return false;
    }
    // Windows repaint while waiting, but take no input.
    QEventLoop loop;
    QTimer wait;
    wait.setSingleShot(true);
    QObject::connect(process, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(&wait, &QTimer::timeout, &loop, &QEventLoop::quit);
    wait.start(m_answerWaitMs);
    if (process->state() != QProcess::NotRunning)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    if (process->state() == QProcess::NotRunning) {
        const bool opened = process->exitStatus() == QProcess::NormalExit && process->exitCode() == 0;
        delete process;
        return opened;
    }
    QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
    return true;
}
