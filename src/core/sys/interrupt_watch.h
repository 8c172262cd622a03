// What the program does when it is asked from outside to stop: Ctrl-C, or the
// polite end request of `timeout`, systemd, a session logout or a scheduler
// (SIGINT and SIGTERM here). While an InterruptStop lives, the first request
// calls its stop function, and the work it guards stops as the stop button stops
// it: what was gathered is kept and written, and the process ends afterwards
// with interruptExitCode(). A second request, or a first one while nothing can
// stop gracefully, ends the process at once, as the request itself would; the
// temporary files of atomic writes still open (TemporaryFile) are removed
// first, so none is left beside its target on any way out.
//
// How each system delivers the requests (signals, console events) is
// sys/stop_requests; everything here is the same on every system.
// Thread-safe: any thread may hold scopes and temporary files; the stop
// function runs inside the request's handler and must only touch lock-free
// atomics.
#pragma once

#include <filesystem>

namespace shelfwatch::sys {

// Installs the handlers (once per process; later calls do nothing). Before this
// a request ends the process as the system's default does.
void installInterruptWatch();

// The request that asked this process to stop: 0 when none came, else its
// number (SIGINT 2, SIGTERM 15). Once set it stays for the life of the process.
int interruptSignal();
// The exit code of a process that stopped because of it: 128 + the number
// (130 for Ctrl-C, 143 for SIGTERM); 0 when none came.
int interruptExitCode();

// While one lives, the first request calls stop(arg) instead of ending the
// process. Scopes nest: the newest one is asked, and the one before it takes
// over again when it ends.
class InterruptStop {
  public:
    using StopFunction = void (*)(void* arg) noexcept;
    InterruptStop(StopFunction stop, void* arg);
    ~InterruptStop();
    InterruptStop(const InterruptStop&) = delete;
    InterruptStop& operator=(const InterruptStop&) = delete;

    // Only for the handler; the members stay readable while the scope lives.
    StopFunction function() const { return m_stop; }
    void* argument() const { return m_arg; }

  private:
    StopFunction m_stop;
    void* m_arg;
    const InterruptStop* m_previous;
};

// A temporary file that a write is filling before it is renamed over its
// target. Ending at once removes it; so does the destructor unless keep() was
// called (after the rename, when the name is gone anyway). Paths too long for
// the watch's table (4 KiB) or beyond its 64 places are only removed by the
// destructor.
class TemporaryFile {
  public:
    explicit TemporaryFile(std::filesystem::path path);
    ~TemporaryFile();
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    const std::filesystem::path& path() const { return m_path; }
    // The file has been renamed into place or removed: nothing is left to remove.
    void keep();

  private:
    std::filesystem::path m_path;
    int m_slot = -1;
    bool m_kept = false;
};

}  // namespace shelfwatch::sys
