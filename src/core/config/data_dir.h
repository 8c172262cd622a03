// The folder that holds every file the program keeps beside itself (settings,
// tasks, reports, collected items): the program's own directory when it is
// writable, else the per-user data directory ($XDG_DATA_HOME/shelfwatch, or
// ~/.local/share/shelfwatch; %APPDATA%\Shelfwatch on Windows); `--data-dir DIR`
// overrides both. An installed program (bin/ beside share/shelfwatch/, or on
// Windows one with the installer's uninstall.exe beside it) never keeps its data
// beside itself, even when it may write there. The program directory is where
// the executable lives.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace shelfwatch::config {

std::filesystem::path programDir();
// The folder of the files deployed with the program (res/: the analysis page,
// its chart library, the bundled pages): <program dir>/res in the build tree and
// on Windows, <prefix>/share/shelfwatch/res when installed under <prefix>/bin.
std::filesystem::path resourceDir();
std::filesystem::path resourceDirFor(const std::filesystem::path& programDir);

std::filesystem::path resolveDataDir(const std::optional<std::filesystem::path>& override);

// Takes "--data-dir DIR" / "--data-dir=DIR" out of `args` (the program's own
// options, like Qt takes out its own); returns the last value given.
std::optional<std::filesystem::path> takeDataDirOption(std::vector<std::string>& args);

}  // namespace shelfwatch::config
