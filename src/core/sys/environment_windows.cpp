// Windows side of environment.h.
#include "sys/environment.h"
#include <windows.h>

namespace shelfwatch::sys {

bool runningAsRoot() { return false; }

bool hasDisplay() { return true; }

std::optional<std::string> systemCommandLine() {
    const wchar_t* line = GetCommandLineW();
    const int length = WideCharToMultiByte(CP_UTF8, 0, line, -1, nullptr, 0, nullptr, nullptr);
    if (length <= 1) return std::string();
    std::string out(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, line, -1, out.data(), length, nullptr, nullptr);
    out.pop_back();
    return out;
}

}  // namespace shelfwatch::sys
