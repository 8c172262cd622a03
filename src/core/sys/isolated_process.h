// Running a job in a child process, so that whatever a hostile input does to a
// fragile library (reading past its buffers, looping, flooding) stays in the
// child: a child that crashes, hangs past the time limit or answers more than the
// size limit gives no answer. POSIX forks and runs the job in the child; Windows
// starts the helper program kIsolatedHelper (beside this program) with the job's
// name, hands it the request on its standard input and reads the answer from its
// standard output. Thread-safe: every run has its own child and pipes.
#pragma once

#include <chrono>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace shelfwatch::sys {

// A job maps request bytes to answer bytes; it must not depend on state of the
// calling process beyond the request (on Windows it runs in another program).
using IsolatedJob = std::string (*)(std::string_view request);

struct NamedJob {
    std::string_view name;
    IsolatedJob job = nullptr;
};

struct IsolatedLimits {
    std::chrono::milliseconds timeout{120000};
    std::uint64_t maxAnswerBytes = 0;
};

struct IsolatedAnswer {
    bool ok = false;       // the child ran to the end, exited 0 and its answer fits
    bool started = false;  // a child could be started at all
    std::string bytes;
};

// The helper program's file name on Windows (unused on POSIX).
inline constexpr std::string_view kIsolatedHelper = "shelfwatch-isolated";

IsolatedAnswer runIsolated(const NamedJob& job, std::string_view request, const IsolatedLimits& limits);

// The helper program's main: argv[1] names one of `jobs`; the request is read
// from standard input (at most maxRequestBytes) and the answer written to
// standard output. Returns the process exit code (0 when the job ran).
int serveIsolatedJob(int argc, char** argv, std::span<const NamedJob> jobs, std::uint64_t maxRequestBytes);

// The job a helper's command line names (its one argument), or null when the
// line names none: the part of serveIsolatedJob every system shares.
const NamedJob* requestedJob(int argc, char** argv, std::span<const NamedJob> jobs);

}  // namespace shelfwatch::sys
