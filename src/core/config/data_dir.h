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

// The files the program opens from its data folder, by name.
inline constexpr const char* kMarketFileName = "market.ini";
inline constexpr const char* kSettingsFileName = "configs.ini";
inline constexpr const char* kTaskFileName = "task_cfg.ini";
inline constexpr const char* kHistoryFileName = "history.sqlite";
// What the database engine opens beside the history ("-wal", "-shm", "-journal").
std::vector<std::filesystem::path> historyCompanions(const std::filesystem::path& historyFile);

// The one test every file of the data folder passes before anything opens it:
// nothing under the name, or a regular file (a link to one counts). A FIFO, a
// device, a socket or a folder in its place is refused: opening a FIFO waits
// for a writer forever and a device never ends. False with `error` (English,
// "<file> is not a regular file (a FIFO)") otherwise.
bool checkDataFile(const std::filesystem::path& file, std::string& error);
// The same test's cause alone ("is not a regular file (a FIFO)"); empty when it passes.
std::string dataFileProblem(const std::filesystem::path& file);

// checkDataFile for every file the program opens from `dataDir`: market.ini,
// configs.ini, task_cfg.ini, the history with its companions, and the cookie
// file market.ini names (read only once market.ini has passed). The first
// failure's error.
bool checkDataFiles(const std::filesystem::path& dataDir, std::string& error);

}  // namespace shelfwatch::config
