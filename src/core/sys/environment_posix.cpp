// POSIX side of environment.h.
#include "sys/environment.h"
#include <unistd.h>

#include <cstdlib>

namespace shelfwatch::sys {
namespace {

bool isSet(const char* name) {
    const char* value = std::getenv(name);
    return value && *value;
}

}  // namespace

bool runningAsRoot() { return ::geteuid() == 0; }

bool hasDisplay() { return isSet("DISPLAY") || isSet("WAYLAND_DISPLAY") || isSet("QT_QPA_PLATFORM"); }

std::optional<std::string> systemCommandLine() { return std::nullopt; }

}  // namespace shelfwatch::sys
