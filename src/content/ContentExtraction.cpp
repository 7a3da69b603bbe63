/*
 * Runs the child program on one stored file at a time and turns its exit code and output into a
 * text, a picture or a reason for failure. The public calls build an argument list and hand it to
 * one shared runner, which finds the program, gives it a work folder and limits, polls it until it
 * ends or must be killed, and returns flags that the caller translates. Two things are shared
 * between threads: the program path, under a mutex, and an atomic counter that tells running
 * children to stop. Work folders carry the process id in their name, which is how the cleanup of
 * leftovers tells live ones from dead ones.
 */
#include "content/ContentExtraction.h"

#include "core/Paths.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <atomic>
#include <cerrno>
#include <stdexcept>

#include <csignal>
#include <sys/resource.h>
#include <unistd.h>

namespace ContentExtraction {

namespace {

QMutex programLock;
QString programOverride;
// A counter and not a flag: each run remembers the value it started with and ends when it changes,
// so children started later run normally without a reset.
std::atomic<quint64> stopGeneration{0};

// With started false the other fields keep their defaults. A run ended early keeps exitCode -1 and
// crashed false, so only its own flag gives the cause.
struct ChildRun
{
    bool started = false;
    bool timedOut = false;
    bool tooMuch = false;
    bool crashed = false;
    bool stopped = false;
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// Ends the child's whole process group (what it started, Tesseract
// included) and waits for the child.
void endGroup(QProcess &child, qint64 group)
{
    // A group of 0 would make kill address this program's own process group.
    if (group > 0)
        ::kill(-pid_t(group), SIGKILL);
    child.kill();
    child.waitForFinished(5000);
}

// Runs the child with its limits, reading its output as it comes so a
// full pipe never stalls it and too much output ends it. The child runs in
// a process group of its own with a work folder of its own as TMPDIR, and
// inherits no descriptor but its pipes: the embedded engine opens the
// database and its lock files without close-on-exec.
ChildRun runChild(const QStringList &arguments, const Limits &limits)
{
    ChildRun run;
    const QString exe = program();
    if (exe.isEmpty())
        return run;
    // Declared before the QProcess, so it is destroyed after it: the folder goes only once the
    // child object is gone.
    WorkFolder work;
    if (!work.isValid())
        return run;
    QProcess child;
    const rlim_t memory = rlim_t(limits.memoryBytes);
    // Five seconds above the clock limit (25 for the default 20), so one busy thread meets the
    // deadline first and counts as timed out, not crashed.
    const rlim_t cpu = rlim_t(limits.seconds + 5);
    child.setChildProcessModifier([memory, cpu] {
        // Between fork and exec: only system calls.
        ::setpgid(0, 0);
        // Marked rather than closed: Qt still reports a failed exec on
        // a descriptor of its own, and exec closes them all.
        if (::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) != 0)
            ::close_range(3, ~0U, 0);
        // Soft and hard limit are set alike, so an unprivileged child cannot raise them again.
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
    // Keeps OpenMP code in the child to one thread; the CPU limit adds up the time of all threads.
    environment.insert(QStringLiteral("OMP_THREAD_LIMIT"), QStringLiteral("1"));
    environment.insert(QStringLiteral("TMPDIR"), work.path());
    child.setProcessEnvironment(environment);
    child.setWorkingDirectory(work.path());
    child.start(exe, arguments, QIODevice::ReadOnly);
    if (!child.waitForStarted(10000))
        return run;
    run.started = true;
    const qint64 group = child.processId();
    const quint64 generation = stopGeneration.load();
    QDeadlineTimer deadline(qint64(limits.seconds) * 1000);
    while (child.state() != QProcess::NotRunning) {
        if (deadline.hasExpired()) {
            run.timedOut = true;
            break;
        }
        if (stopGeneration.load() != generation) {
            run.stopped = true;
            break;
        }
        // Waits at most 200 ms, so a silent child still notices a stop request or the deadline
        // soon.
        child.waitForReadyRead(int(std::min<qint64>(deadline.remainingTime(), 200)));
        run.out += child.readAllStandardOutput();
        run.err += child.readAllStandardError().left(4096);
        if (run.out.size() > limits.outputBytes) {
            run.tooMuch = true;
            break;
        }
    }
    if (run.timedOut || run.tooMuch || run.stopped) {
        endGroup(child, group);
        return run;
    }
    // Whatever the child left running goes with it.
    endGroup(child, group);
    // Output that came between the last read and the exit is still buffered; it is added here, so
    // the size is checked once more.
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

QString programBeside(const QString &folder)
{
    const QString name = QStringLiteral("fumikura-extract");
    const QDir here(folder);
    for (const QString &candidate : {here.filePath(name), here.filePath(QStringLiteral("../") + name)}) {
        if (QFileInfo(candidate).isExecutable() && QFileInfo(candidate).isFile())
            return QFileInfo(candidate).canonicalFilePath();
    }
    return QString();
}

QString program()
{
    {
        QMutexLocker lock(&programLock);
        if (!programOverride.isEmpty())
            return programOverride;
    }
    // applicationDirPath needs an application object; without one only PATH is searched.
    if (QCoreApplication::instance()) {
        const QString beside = programBeside(QCoreApplication::applicationDirPath());
        if (!beside.isEmpty())
            return beside;
    }
    return QStandardPaths::findExecutable(QStringLiteral("fumikura-extract"));
}

QString workRoot() { return Paths::tempFolder() + QStringLiteral("/extract"); }

WorkFolder::WorkFolder()
{
    Paths::ensureTempFolder();
    const QString root = workRoot();
    if (!QDir().mkpath(root))
        return;
    QFile::setPermissions(root, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // For process 4711 this gives a name like 4711-a1B2c3; removeLeftovers reads the number before
    // the first dash.
    QTemporaryDir dir(root + QStringLiteral("/%1-XXXXXX").arg(QCoreApplication::applicationPid()));
    if (!dir.isValid())
        return;
    // The local QTemporaryDir would otherwise delete the folder when the constructor returns; the
    // destructor removes it instead.
    dir.setAutoRemove(false);
    m_path = dir.path();
}

WorkFolder::~WorkFolder()
{
    if (!m_path.isEmpty())
        QDir(m_path).removeRecursively();
}

QString WorkFolder::filePath(const QString &name) const { return m_path + QLatin1Char('/') + name; }

int removeLeftovers()
{
    int removed = 0;
    const QDir root(workRoot());
    for (const QString &name : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden)) {
        bool ok = false;
        // Signal 0 sends nothing and only tests whether the process exists; EPERM means it does,
        // under another user. A folder whose name has no number in front is removed too.
        const qint64 pid = name.section(QLatin1Char('-'), 0, 0).toLongLong(&ok);
        // A folder of a running program (this one or another) stays.
        if (ok && pid > 0 && (::kill(pid_t(pid), 0) == 0 || errno == EPERM))
            continue;
        if (QDir(root.filePath(name)).removeRecursively())
            ++removed;
    }
    return removed;
}

void setProgram(const QString &path)
{
    QMutexLocker lock(&programLock);
    programOverride = path;
}

Extracted extractFile(const QString &path, const QString &storedName, const Limits &limits)
{
    const ChildRun run = runChild({QStringLiteral("text"), path, storedName}, limits);
    // Thrown rather than returned, so the caller gets no state to store and BackgroundExtraction
    // reports the document as waiting.
    if (run.stopped)
        throw std::runtime_error("extraction stopped: the program is ending");
    if (!run.started)
        return {State::Failed, {}, QStringLiteral("extraction program fumikura-extract not found")};
    if (run.timedOut)
        return {State::Failed, {}, QStringLiteral("took longer than %1 s").arg(limits.seconds)};
    if (run.tooMuch)
        return {State::Failed, {}, QStringLiteral("more than %1 bytes of text").arg(limits.outputBytes)};
    if (run.crashed)
        return {State::Failed, {}, QStringLiteral("extraction ended abnormally (memory or time limit)")};
    // The child's exit codes: 0 is text on standard output, 4 is no text with the reason on
    // standard error, anything else a failure.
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
    WorkFolder dir;
    if (!dir.isValid())
        return {State::Failed, {}, QStringLiteral("no temporary folder")};
    QFile file(dir.filePath(QStringLiteral("stored")));
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return {State::Failed, {}, QStringLiteral("cannot write a temporary copy")};
    // Closing writes out what is still buffered before the child opens the file by name. The
    // folder lasts until extractFile has returned.
    file.close();
    return extractFile(file.fileName(), storedName, limits);
}

Rendered renderFile(const QString &path, const QString &storedName, int page, const QSize &size, const Limits &limits)
{
    Rendered rendered;
    const ChildRun run = runChild({QStringLiteral("render"), path, storedName, QString::number(page),
                                   QString::number(size.width()), QString::number(size.height())},
                                  limits);
    // A stopped run is caught by its exit code, still -1, and gives a null image instead of an
    // exception.
    if (!run.started || run.timedOut || run.tooMuch || run.crashed || run.exitCode != 0)
        return rendered;
    const qsizetype newline = run.out.indexOf('\n');
    if (newline < 0 || !run.out.startsWith("PAGES "))
        return rendered;
    // The output is a header line, then the PNG: in "PAGES 12" the newline is at 8, so two
    // characters from 6 give 12. The prefix check guarantees that newline is at least 6.
    rendered.pageCount = run.out.mid(6, newline - 6).toInt();
    rendered.image.loadFromData(run.out.mid(newline + 1), "PNG");
    return rendered;
}

void stopRunning() { ++stopGeneration; }

bool ocrAvailable()
{
    Limits limits;
    limits.seconds = 15;
    const ChildRun run = runChild({QStringLiteral("ocr-check")}, limits);
    // A run stopped or ended for too much output keeps exit code -1 and so counts as not
    // available.
    return run.started && !run.crashed && !run.timedOut && run.exitCode == 0;
}

} // namespace ContentExtraction
