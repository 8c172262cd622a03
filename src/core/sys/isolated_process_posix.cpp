// POSIX side of isolated_process.h: fork, a close-on-exec pipe, poll with the
// deadline, SIGKILL and waitpid.
#include "sys/isolated_process.h"
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace shelfwatch::sys {

IsolatedAnswer runIsolated(const NamedJob& job, std::string_view request, const IsolatedLimits& limits) {
    IsolatedAnswer result;
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return result;
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        return result;
    }
    if (child == 0) {
        // The child touches nothing but the job, the pipe and _exit.
        ::close(fds[0]);
        const std::string bytes = job.job(request);
        std::size_t at = 0;
        while (at < bytes.size()) {
            const ssize_t wrote = ::write(fds[1], bytes.data() + at, bytes.size() - at);
            if (wrote < 0 && errno == EINTR) continue;
            if (wrote <= 0) ::_exit(1);
            at += static_cast<std::size_t>(wrote);
        }
        ::_exit(0);
    }
    result.started = true;
    ::close(fds[1]);
    const auto deadline = std::chrono::steady_clock::now() + limits.timeout;
    bool complete = false;
    char buffer[1 << 16];
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        pollfd wait{fds[0], POLLIN, 0};
        const int ready = ::poll(&wait, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) break;
        const ssize_t got = ::read(fds[0], buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) break;
        if (got == 0) {
            complete = true;
            break;
        }
        result.bytes.append(buffer, static_cast<std::size_t>(got));
        if (result.bytes.size() > limits.maxAnswerBytes) break;
    }
    ::close(fds[0]);
    if (!complete) ::kill(child, SIGKILL);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    result.ok = complete && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (!result.ok) result.bytes.clear();
    return result;
}

int serveIsolatedJob(int argc, char** argv, std::span<const NamedJob> jobs, std::uint64_t maxRequestBytes) {
    const NamedJob* found = requestedJob(argc, argv, jobs);
    if (!found) return 2;
    std::string request;
    char buffer[1 << 16];
    for (;;) {
        const ssize_t got = ::read(0, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return 1;
        if (got == 0) break;
        request.append(buffer, static_cast<std::size_t>(got));
        if (request.size() > maxRequestBytes) return 1;
    }
    const std::string answer = found->job(request);
    std::size_t at = 0;
    while (at < answer.size()) {
        const ssize_t wrote = ::write(1, answer.data() + at, answer.size() - at);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) return 1;
        at += static_cast<std::size_t>(wrote);
    }
    return 0;
}

}  // namespace shelfwatch::sys
