// Files and folders as the operating system names them: the program's own
// folder, the per-user data folder, UTF-8 text to and from paths (every path
// built from text goes through here, so a folder named 中文目录 works on Windows,
// where narrow strings would mean the ANSI code page), opening a file by path and
// forcing written bytes to the disk. Free functions; thread-safe.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

namespace shelfwatch::sys {

std::filesystem::path pathFromUtf8(std::string_view utf8);
std::string pathToUtf8(const std::filesystem::path& path);

// The folder of the running executable (the current folder when unknown).
std::filesystem::path programDir();

// `path` made absolute the way the system itself does it (on Windows
// GetFullPathNameW, which keeps \\server\share and \\?\ roots that the C++
// library's absolute() turns into paths on the current drive). Relative paths
// are taken from the current folder; `path` itself when that fails.
std::filesystem::path absolutePath(const std::filesystem::path& path);

// The path of the existing file or folder `path` with every link followed, in
// the system's own form (on Windows GetFinalPathNameByHandleW, which also takes
// \\?\ paths the C++ library cannot resolve); empty when it cannot be found.
std::filesystem::path resolvedPath(const std::filesystem::path& path);

// Where the program keeps the data files of the libraries it carries instead of
// linking them in (on Windows res/ beside the program: the code-page tables);
// empty where the system's own libraries bring their data.
std::filesystem::path bundledLibraryDataDir();

// The per-user data folder: %APPDATA%\Shelfwatch on Windows; $XDG_DATA_HOME/shelfwatch
// or ~/.local/share/shelfwatch elsewhere (a folder under the temp folder at worst).
std::filesystem::path userDataDir();

// Whether the program in `programDir` is an installed copy, whose data belongs in
// the per-user folder even when it could write beside itself: on Windows the
// installer's uninstall.exe lies beside it; elsewhere bin/ sits beside
// share/shelfwatch/res with no res/ beside the program.
bool isInstalledProgram(const std::filesystem::path& programDir);

// Firefox's profiles folder of this user (empty when there is no home).
std::filesystem::path firefoxProfilesDir();

// fopen by path (a wide path on Windows); nullptr on failure with errno set.
std::FILE* openFile(const std::filesystem::path& path, const char* mode);
// Flushes `file` and forces its bytes to the disk.
bool syncFile(std::FILE* file);
// Forces the bytes of the closed file `path` to the disk; `error` says why not.
bool syncPath(const std::filesystem::path& path, std::string& error);

}  // namespace shelfwatch::sys
