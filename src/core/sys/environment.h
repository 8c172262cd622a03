// Facts about the process and its surroundings that differ between operating
// systems: whether it runs with administrator rights of the POSIX kind, whether a
// window could be shown, and the command line as the system keeps it as one
// string. Free functions; thread-safe.
#pragma once

#include <optional>
#include <string>

namespace shelfwatch::sys {

// POSIX: the effective user is root. Windows: never (no such restriction there).
bool runningAsRoot();

// Whether a window can be shown: POSIX needs $DISPLAY, $WAYLAND_DISPLAY or a Qt
// platform chosen by hand; Windows always has its desktop.
bool hasDisplay();

// Windows: the whole command line (GetCommandLineW) as UTF-8, program name
// included, for splitting the classic way. POSIX: nullopt (there is only argv).
std::optional<std::string> systemCommandLine();

}  // namespace shelfwatch::sys
