// POSIX side of stop_requests.h: SIGINT and SIGTERM.
#include "sys/stop_requests.h"
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <csignal>

namespace shelfwatch::sys {
namespace {

std::atomic<StopRequestHandler> g_handler{nullptr};
static_assert(std::atomic<StopRequestHandler>::is_always_lock_free);

extern "C" void shelfwatchStopSignal(int signal) {
    if (StopRequestHandler handler = g_handler.load()) handler(signal);
}

}  // namespace

void installStopRequestHandler(StopRequestHandler handler) {
    g_handler.store(handler);
    struct sigaction action {};
    action.sa_handler = shelfwatchStopSignal;
    sigemptyset(&action.sa_mask);
    // Interrupted reads and writes go on: only the stop flag says to stop.
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

void removeFileNow(const char* name) noexcept { ::unlink(name); }

void endProcessNow(int exitCode) noexcept { ::_exit(exitCode); }

void endNow(int request) noexcept {
    // Die of the signal itself, so that a parent (a shell loop, systemd) sees
    // what ended the process.
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(request, &action, nullptr);
    sigset_t unblock;
    sigemptyset(&unblock);
    sigaddset(&unblock, request);
    pthread_sigmask(SIG_UNBLOCK, &unblock, nullptr);
    ::raise(request);
    ::_exit(128 + request);
}

}  // namespace shelfwatch::sys
