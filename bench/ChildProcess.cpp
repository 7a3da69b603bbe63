/*
 * Starts a program with posix_spawnp, reads its stdout through a pipe until end of file, then
 * reaps it and takes the end time. The order matters: the strings are built first, then the
 * pointers into them, then comes the spawn, the draining and last waitpid. Waiting before draining
 * could hang, because a child blocks once the pipe is full.
 */
#include "ChildProcess.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char **environ;

long long monotonicNs()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1000000000LL + ts.tv_nsec;
}

namespace {

bool keep(const std::string &line, const std::vector<std::string> &prefixes)
{
    if (prefixes.empty())
        return true;
    for (const std::string &prefix : prefixes) {
        if (line.compare(0, prefix.size(), prefix) == 0)
            return true;
    }
    return false;
}

} // namespace

ChildResult runChild(const std::vector<std::string> &argv, const ChildOptions &options)
{
    std::vector<std::string> environment;
    // An inherited LD_PRELOAD is left out only when the options bring their own, so that the two
    // do not compete.
    for (char **e = environ; *e; ++e) {
        if (!options.preload.empty() && std::strncmp(*e, "LD_PRELOAD=", 11) == 0)
            continue;
        environment.emplace_back(*e);
    }
    for (const std::string &extra : options.extraEnvironment)
        environment.push_back(extra);
    if (!options.preload.empty())
        environment.push_back("LD_PRELOAD=" + options.preload);

    // These pointers refer to the strings in argv and environment, so environment must not grow
    // from here on.
    std::vector<char *> args, env;
    for (const std::string &a : argv)
        args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
    for (const std::string &e : environment)
        env.push_back(const_cast<char *>(e.c_str()));
    env.push_back(nullptr);

    int pipeFds[2] = {-1, -1};
    // Close-on-exec keeps both pipe ends out of the child; the copy that dup2 makes as descriptor
    // 1 stays open.
    if (pipe2(pipeFds, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe: " + std::string(std::strerror(errno)));

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (options.captureOutput)
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    else
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);

    ChildResult result;
    pid_t pid = 0;
    result.startNs = monotonicNs();
    const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), env.data());
    posix_spawn_file_actions_destroy(&actions);
    // While the bench held its own write end, read would never report end of file. With output
    // discarded, the loop below ends at once.
    close(pipeFds[1]);
    if (rc != 0) {
        close(pipeFds[0]);
        throw std::runtime_error("cannot start " + argv[0] + ": " + std::strerror(rc));
    }

    std::string pending;
    char buffer[65536];
    for (;;) {
        const ssize_t n = read(pipeFds[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        if (!options.captureOutput)
            continue;
        if (options.keepLinesStartingWith.empty()) {
            result.output.append(buffer, size_t(n));
            continue;
        }
        // A read can end inside a line: after "grow" and then "th 5\n", the line is matched only
        // once its newline has arrived.
        pending.append(buffer, size_t(n));
        size_t start = 0;
        for (size_t nl; (nl = pending.find('\n', start)) != std::string::npos; start = nl + 1) {
            const std::string line = pending.substr(start, nl - start);
            if (keep(line, options.keepLinesStartingWith))
                result.output += line + '\n';
        }
        pending.erase(0, start);
    }
    // A last line without a newline is still matched, and kept without one.
    if (!pending.empty() && keep(pending, options.keepLinesStartingWith))
        result.output += pending;
    close(pipeFds[0]);

    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    result.endNs = monotonicNs();
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}
