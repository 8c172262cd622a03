// The interrupt watch on POSIX systems: SIGINT and SIGTERM. The whole of the
// watch's signal handling is here.
#include "config/interrupt_watch_platform.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <csignal>

namespace shelfwatch::config::interrupt {
namespace {

extern "C" void shelfwatchInterruptHandler(int signal) { onRequest(signal); }

}  // namespace

void installHandlers() {
    struct sigaction action {};
    action.sa_handler = shelfwatchInterruptHandler;
    sigemptyset(&action.sa_mask);
    // Interrupted reads and writes go on: only the stop flag says to stop.
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

void removeFileNow(const char* name) noexcept { ::unlink(name); }

void endNow(int signal) noexcept {
    // Die of the signal itself, so that a parent (a shell loop, systemd) sees
    // what ended the process.
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
    sigset_t unblock;
    sigemptyset(&unblock);
    sigaddset(&unblock, signal);
    pthread_sigmask(SIG_UNBLOCK, &unblock, nullptr);
    ::raise(signal);
    ::_exit(128 + signal);
}

}  // namespace shelfwatch::config::interrupt
