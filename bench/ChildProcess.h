#pragma once

#include <string>
#include <vector>

// Runs a program to its end with the bench's environment plus extra
// variables. stdout is captured (or discarded), stdin is fed from a file
// or /dev/null, stderr goes to the bench's stderr. The start time is taken
// immediately before the process is spawned.
struct ChildResult
{
    int exitCode = -1;           // -1 when it did not exit normally
    std::string output;          // stdout, when captured
    long long startNs = 0;       // CLOCK_MONOTONIC just before spawning
    long long endNs = 0;         // CLOCK_MONOTONIC when it had ended
};

struct ChildOptions
{
    std::vector<std::string> extraEnvironment;   // "NAME=value"
    std::string preload;                         // LD_PRELOAD for the child
    bool captureOutput = true;
    // When set, only lines starting with one of these are kept from stdout;
    // the rest is read and thrown away.
    std::vector<std::string> keepLinesStartingWith;
};

ChildResult runChild(const std::vector<std::string> &argv, const ChildOptions &options = {});

long long monotonicNs();
