#include "content/ContentExtraction.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <sys/resource.h>

namespace ContentExtraction {

namespace {

QMutex programLock;
QString programOverride;

struct ChildRun
{
    bool started = false;
    bool timedOut = false;
    bool tooMuch = false;
    bool crashed = false;
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// Runs the child with its limits, reading its output as it comes so a
// full pipe never stalls it and too much output ends it.
ChildRun runChild(const QStringList &arguments, const Limits &limits)
{
    ChildRun run;
    const QString exe = program();
    if (exe.isEmpty())
        return run;
    QProcess child;
    const rlim_t memory = rlim_t(limits.memoryBytes);
    const rlim_t cpu = rlim_t(limits.seconds + 5);
    child.setChildProcessModifier([memory, cpu] {
        // Between fork and exec: only system calls.
        struct rlimit limit;
        limit.rlim_cur = limit.rlim_max = memory;
        ::setrlimit(RLIMIT_AS, &limit);
        limit.rlim_cur = limit.rlim_max = cpu;
        ::setrlimit(RLIMIT_CPU, &limit);
        limit.rlim_cur = limit.rlim_max = 0;
        ::setrlimit(RLIMIT_CORE, &limit);
        limit.rlim_cur = limit.rlim_max = rlim_t(512) * 1024 * 1024;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    });
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("OMP_THREAD_LIMIT"), QStringLiteral("1"));
    child.setProcessEnvironment(environment);
    child.start(exe, arguments, QIODevice::ReadOnly);
    if (!child.waitForStarted(10000))
        return run;
    run.started = true;
    QDeadlineTimer deadline(qint64(limits.seconds) * 1000);
    while (child.state() != QProcess::NotRunning) {
        if (deadline.hasExpired()) {
            run.timedOut = true;
            break;
        }
        child.waitForReadyRead(int(std::min<qint64>(deadline.remainingTime(), 200)));
        run.out += child.readAllStandardOutput();
        run.err += child.readAllStandardError().left(4096);
        if (run.out.size() > limits.outputBytes) {
            run.tooMuch = true;
            break;
        }
    }
    if (run.timedOut || run.tooMuch) {
        child.kill();
        child.waitForFinished(5000);
        return run;
    }
    run.out += child.readAllStandardOutput();
    run.err += child.readAllStandardError().left(4096);
    if (run.out.size() > limits.outputBytes)
        run.tooMuch = true;
    run.crashed = child.exitStatus() != QProcess::NormalExit;
    run.exitCode = child.exitCode();
    return run;
}

QString shortReason(const QByteArray &err)
{
    return QString::fromUtf8(err).trimmed().left(180);
}

} // namespace

QString program()
{
    {
        QMutexLocker lock(&programLock);
        if (!programOverride.isEmpty())
            return programOverride;
    }
    const QString name = QStringLiteral("fumikura-extract");
    if (QCoreApplication::instance()) {
        const QDir here(QCoreApplication::applicationDirPath());
        for (const QString &candidate : {here.filePath(name), here.filePath(QStringLiteral("../") + name)}) {
            if (QFileInfo(candidate).isExecutable())
                return QFileInfo(candidate).canonicalFilePath();
        }
    }
    return QStandardPaths::findExecutable(name);
}

void setProgram(const QString &path)
{
    QMutexLocker lock(&programLock);
    programOverride = path;
}

Extracted extractFile(const QString &path, const QString &storedName, const Limits &limits)
{
    const ChildRun run = runChild({QStringLiteral("text"), path, storedName}, limits);
    if (!run.started)
        return {State::Failed, {}, QStringLiteral("extraction program fumikura-extract not found")};
    if (run.timedOut)
        return {State::Failed, {}, QStringLiteral("took longer than %1 s").arg(limits.seconds)};
    if (run.tooMuch)
        return {State::Failed, {}, QStringLiteral("more than %1 bytes of text").arg(limits.outputBytes)};
    if (run.crashed)
        return {State::Failed, {}, QStringLiteral("extraction ended abnormally (memory or time limit)")};
    switch (run.exitCode) {
    case 0:
        return {State::Text, QString::fromUtf8(run.out), {}};
    case 4:
        return {State::NoText, {}, shortReason(run.err)};
    default:
        return {State::Failed, {}, run.err.isEmpty() ? QStringLiteral("extraction failed (%1)").arg(run.exitCode) : shortReason(run.err)};
    }
}

Extracted extractBytes(const QByteArray &bytes, const QString &storedName, const Limits &limits)
{
    QTemporaryDir dir;
    if (!dir.isValid())
        return {State::Failed, {}, QStringLiteral("no temporary folder")};
    QFile file(dir.filePath(QStringLiteral("stored")));
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return {State::Failed, {}, QStringLiteral("cannot write a temporary copy")};
    file.close();
    return extractFile(file.fileName(), storedName, limits);
}

Rendered renderFile(const QString &path, const QString &storedName, int page, const QSize &size, const Limits &limits)
{
    Rendered rendered;
    const ChildRun run = runChild({QStringLiteral("render"), path, storedName, QString::number(page),
                                   QString::number(size.width()), QString::number(size.height())},
                                  limits);
    if (!run.started || run.timedOut || run.tooMuch || run.crashed || run.exitCode != 0)
        return rendered;
    const qsizetype newline = run.out.indexOf('\n');
    if (newline < 0 || !run.out.startsWith("PAGES "))
        return rendered;
    rendered.pageCount = run.out.mid(6, newline - 6).toInt();
    rendered.image.loadFromData(run.out.mid(newline + 1), "PNG");
    return rendered;
}

bool ocrAvailable()
{
    Limits limits;
    limits.seconds = 15;
    const ChildRun run = runChild({QStringLiteral("ocr-check")}, limits);
    return run.started && !run.crashed && !run.timedOut && run.exitCode == 0;
}

} // namespace ContentExtraction
