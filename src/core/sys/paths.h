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
