// Windows side of paths.h: wide paths throughout.
#include "sys/paths.h"
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>

namespace shelfwatch::sys {

std::filesystem::path programDir() {
    std::error_code ec;
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n == 0) return std::filesystem::current_path(ec);
        if (n < buffer.size()) {
            buffer.resize(n);
            break;
        }
        if (buffer.size() > 32768) return std::filesystem::current_path(ec);
        buffer.resize(buffer.size() * 2);
    }
    return std::filesystem::path(buffer).parent_path();
}

std::filesystem::path userDataDir() {
    if (const wchar_t* roaming = _wgetenv(L"APPDATA"); roaming && *roaming)
        return std::filesystem::path(roaming) / L"Shelfwatch";
    std::error_code ec;
    return std::filesystem::temp_directory_path(ec) / L"Shelfwatch";
}

bool isInstalledProgram(const std::filesystem::path& programDir) {
    std::error_code ec;
    return std::filesystem::is_regular_file(programDir / L"uninstall.exe", ec);
}

std::filesystem::path firefoxProfilesDir() {
    if (const wchar_t* roaming = _wgetenv(L"APPDATA"); roaming && *roaming)
        return std::filesystem::path(roaming) / L"Mozilla" / L"Firefox";
    return {};
}

std::FILE* openFile(const std::filesystem::path& path, const char* mode) {
    const std::wstring wideMode(mode, mode + std::strlen(mode));
    return _wfopen(path.c_str(), wideMode.c_str());
}

bool syncFile(std::FILE* file) { return std::fflush(file) == 0 && _commit(_fileno(file)) == 0; }

bool syncPath(const std::filesystem::path& path, std::string& error) {
    const int fd = _wopen(path.c_str(), _O_RDWR | _O_BINARY);
    if (fd < 0) {
        error = std::strerror(errno);
        return false;
    }
    const bool ok = _commit(fd) == 0;
    if (!ok) error = std::strerror(errno);
    _close(fd);
    return ok;
}

}  // namespace shelfwatch::sys
