// POSIX side of paths.h.
#include "sys/paths.h"
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>

namespace shelfwatch::sys {

std::filesystem::path programDir() {
    std::error_code ec;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec && !exe.empty()) return exe.parent_path();
    return std::filesystem::current_path(ec);
}

std::filesystem::path absolutePath(const std::filesystem::path& path) {
    if (path.empty()) return path;
    std::error_code ec;
    std::filesystem::path out = std::filesystem::absolute(path, ec);
    return ec ? path : out;
}

std::filesystem::path resolvedPath(const std::filesystem::path& path) {
    std::error_code ec;
    std::filesystem::path out = std::filesystem::canonical(path, ec);
    return ec ? std::filesystem::path() : out;
}

std::filesystem::path bundledLibraryDataDir() { return {}; }

std::filesystem::path userDataDir() {
    if (const char* xdg = std::getenv("XDG_DATA_HOME");
        xdg && *xdg && std::filesystem::path(xdg).is_absolute())
        return std::filesystem::path(xdg) / "shelfwatch";
    if (const char* home = std::getenv("HOME"); home && *home)
        return std::filesystem::path(home) / ".local" / "share" / "shelfwatch";
    std::error_code ec;
    return std::filesystem::temp_directory_path(ec) / "shelfwatch";
}

bool isInstalledProgram(const std::filesystem::path& programDir) {
    std::error_code ec;
    return !std::filesystem::is_directory(programDir / "res", ec) &&
           std::filesystem::is_directory(programDir.parent_path() / "share" / "shelfwatch" / "res", ec);
}

std::filesystem::path firefoxProfilesDir() {
    if (const char* home = std::getenv("HOME"); home && *home)
        return std::filesystem::path(home) / ".mozilla" / "firefox";
    return {};
}

std::FILE* openFile(const std::filesystem::path& path, const char* mode) {
    return std::fopen(path.c_str(), mode);
}

bool syncFile(std::FILE* file) { return std::fflush(file) == 0 && ::fsync(fileno(file)) == 0; }

bool syncPath(const std::filesystem::path& path, std::string& error) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = std::strerror(errno);
        return false;
    }
    const bool ok = ::fsync(fd) == 0;
    if (!ok) error = std::strerror(errno);
    ::close(fd);
    return ok;
}

}  // namespace shelfwatch::sys
