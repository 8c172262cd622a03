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

std::filesystem::path absolutePath(const std::filesystem::path& path) {
    if (path.empty()) return path;
    const std::wstring& in = path.native();
    std::wstring buffer(MAX_PATH, L'\0');
    for (int attempt = 0; attempt < 4; ++attempt) {
        const DWORD n =
            GetFullPathNameW(in.c_str(), static_cast<DWORD>(buffer.size()), buffer.data(), nullptr);
        if (n == 0) return path;
        if (n < buffer.size()) {
            buffer.resize(n);
            return std::filesystem::path(buffer);
        }
        // Too small: n is the size needed, terminating NUL included.
        if (n > 32768 + 1) return path;
        buffer.assign(n, L'\0');
    }
    return path;
}

std::filesystem::path resolvedPath(const std::filesystem::path& path) {
    // Opened without access rights (a folder needs the backup flag), just to ask
    // the system for its final name.
    const HANDLE handle = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return {};
    std::wstring buffer(MAX_PATH, L'\0');
    DWORD n =
        GetFinalPathNameByHandleW(handle, buffer.data(), static_cast<DWORD>(buffer.size()), VOLUME_NAME_DOS);
    if (n >= buffer.size() && n <= 32768 + 1) {
        buffer.assign(n, L'\0');
        n = GetFinalPathNameByHandleW(handle, buffer.data(), static_cast<DWORD>(buffer.size()),
                                      VOLUME_NAME_DOS);
    }
    CloseHandle(handle);
    if (n == 0 || n >= buffer.size()) return {};
    buffer.resize(n);
    return std::filesystem::path(buffer);
}

std::filesystem::path bundledLibraryDataDir() { return programDir() / L"res"; }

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
