// Windows side of stop_requests.h: the console's control events
// (SetConsoleCtrlHandler). The handler runs on a thread the system starts for
// each event; for a close, logoff or shutdown the process would be ended as soon
// as it returns, so it waits there for the program to finish its stop (writing
// the rows gathered) and end itself.
#include "sys/stop_requests.h"
#include <windows.h>

#include <atomic>

namespace shelfwatch::sys {
namespace {

std::atomic<StopRequestHandler> g_handler{nullptr};

BOOL WINAPI consoleControl(DWORD event) {
    StopRequestHandler handler = g_handler.load();
    if (handler == nullptr) return FALSE;
    switch (event) {
        case CTRL_C_EVENT:
        case CTRL_BREAK_EVENT:
            handler(kStopRequestInterrupt);
            return TRUE;
        case CTRL_CLOSE_EVENT:
        case CTRL_LOGOFF_EVENT:
        case CTRL_SHUTDOWN_EVENT:
            handler(kStopRequestTerminate);
            // Returning would end the process now; the program ends it when its
            // rows are written (or the system does when its grace period is over).
            Sleep(INFINITE);
            return TRUE;
        default:
            return FALSE;
    }
}

}  // namespace

void installStopRequestHandler(StopRequestHandler handler) {
    g_handler.store(handler);
    SetConsoleCtrlHandler(consoleControl, TRUE);
}

void removeFileNow(const wchar_t* name) noexcept { DeleteFileW(name); }

void endProcessNow(int exitCode) noexcept {
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(exitCode));
    ExitProcess(static_cast<UINT>(exitCode));
}

void endNow(int /*request*/) noexcept {
    // What an unhandled Ctrl-C leaves as the exit code.
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(STATUS_CONTROL_C_EXIT));
    ExitProcess(static_cast<UINT>(STATUS_CONTROL_C_EXIT));
}

}  // namespace shelfwatch::sys
