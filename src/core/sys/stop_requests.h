// Requests from outside to stop the process, as each system delivers them.
// POSIX: SIGINT (Ctrl-C) and SIGTERM (`timeout`, systemd, a logout). Windows: the
// console's control events; Ctrl-C and Ctrl-Break arrive as request 2 (SIGINT),
// closing the console window, a logoff and a shutdown as request 15 (SIGTERM), so
// the layers above see one pair of numbers on every system.
//
// The handler runs in signal context on POSIX and on a thread of the system's
// own on Windows: `onRequest` and everything here marked async-signal-safe may
// only touch lock-free atomics and call other such functions.
#pragma once

#include <filesystem>

namespace shelfwatch::sys {

inline constexpr int kStopRequestInterrupt = 2;   // Ctrl-C (SIGINT)
inline constexpr int kStopRequestTerminate = 15;  // SIGTERM, or a console close

using StopRequestHandler = void (*)(int request) noexcept;

// Installs `handler` for the requests; call once per process. On Windows a
// close, logoff or shutdown keeps the process alive after the handler returns
// until the program ends itself (the system's own grace period, a few seconds,
// still applies).
void installStopRequestHandler(StopRequestHandler handler);

// Removes the file of that native name now. Async-signal-safe.
void removeFileNow(const std::filesystem::path::value_type* name) noexcept;

// Ends the process now with `exitCode`, nothing run on the way out: no exit
// handlers, and on Windows no library's detach code either (which can wait
// forever on a lock a thread ended at once was holding). Call after flushing
// what must reach its file. Never returns.
[[noreturn]] void endProcessNow(int exitCode) noexcept;

// Ends the process now because of `request`, as the request would have ended it
// without a handler (POSIX: dies of the signal; Windows: the exit code of a
// Ctrl-C, STATUS_CONTROL_C_EXIT). Async-signal-safe; never returns.
[[noreturn]] void endNow(int request) noexcept;

}  // namespace shelfwatch::sys
