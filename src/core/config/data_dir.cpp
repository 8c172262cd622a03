#include "config/data_dir.h"

#include "config/ini_file.h"
#include "config/market_config.h"

#include "sys/paths.h"

#include <cstdlib>
#include <fstream>
#include <random>
#include <system_error>

namespace shelfwatch::config {

namespace {

// Writable means a file can really be created there, which a permission test
// on the folder alone does not tell (read-only mounts, ACLs).
bool writableDir(const std::filesystem::path& dir) {
    std::error_code ec;
    if (!std::filesystem::is_directory(dir, ec)) return false;
    std::filesystem::path probe = dir / (".shelfwatch-probe-" + std::to_string(std::random_device{}()));
    {
        std::ofstream out(probe, std::ios::binary);
        if (!out) return false;
        out << "x";
        if (!out) return false;
    }
    std::filesystem::remove(probe, ec);
    return true;
}

}  // namespace

std::filesystem::path programDir() { return sys::programDir(); }

namespace {

std::filesystem::path installedResourceDir(const std::filesystem::path& programDir) {
    return programDir.parent_path() / "share" / "shelfwatch" / "res";
}

bool isDirectory(const std::filesystem::path& dir) {
    std::error_code ec;
    return std::filesystem::is_directory(dir, ec);
}

}  // namespace

std::filesystem::path resourceDirFor(const std::filesystem::path& programDir) {
    const std::filesystem::path beside = programDir / "res";
    if (isDirectory(beside)) return beside;
    const std::filesystem::path installed = installedResourceDir(programDir);
    if (isDirectory(installed)) return installed;
    return beside;  // where a missing file is reported
}

std::filesystem::path resourceDir() { return resourceDirFor(programDir()); }

std::filesystem::path resolveDataDir(const std::optional<std::filesystem::path>& override) {
    std::error_code ec;
    if (override && !override->empty()) {
        const std::filesystem::path dir = sys::absolutePath(*override);
        std::filesystem::create_directories(dir, ec);
        return dir;
    }
    const std::filesystem::path own = programDir();
    // Run as root, an installed program could write into /usr/bin; its data
    // belongs to the user instead.
    const bool installed = sys::isInstalledProgram(own);
    if (!installed && writableDir(own)) return own;
    const std::filesystem::path user = sys::userDataDir();
    std::filesystem::create_directories(user, ec);
    return user;
}

std::optional<std::filesystem::path> takeDataDirOption(std::vector<std::string>& args) {
    static const std::string kOption = "--data-dir";
    std::optional<std::filesystem::path> value;
    for (auto it = args.begin(); it != args.end();) {
        if (*it == kOption) {
            // Without its value the option stays, so the command line reads as bad.
            if (it + 1 == args.end()) break;
            value = sys::pathFromUtf8(*(it + 1));
            it = args.erase(it, it + 2);
        } else if (it->rfind(kOption + "=", 0) == 0) {
            value = sys::pathFromUtf8(it->substr(kOption.size() + 1));
            it = args.erase(it);
        } else {
            ++it;
        }
    }
    return value;
}

std::vector<std::filesystem::path> historyCompanions(const std::filesystem::path& historyFile) {
    std::vector<std::filesystem::path> files;
    for (const char* suffix : {"-wal", "-shm", "-journal"}) {
        std::filesystem::path companion = historyFile;
        companion += suffix;
        files.push_back(std::move(companion));
    }
    return files;
}

namespace {

// What stands under the name when it is not a regular file.
const char* kindOf(std::filesystem::file_type type) {
    switch (type) {
        case std::filesystem::file_type::directory:
            return "a folder";
        case std::filesystem::file_type::fifo:
            return "a FIFO";
        case std::filesystem::file_type::socket:
            return "a socket";
        case std::filesystem::file_type::block:
        case std::filesystem::file_type::character:
            return "a device";
        default:
            return "neither a file nor a folder";
    }
}

}  // namespace

std::string dataFileProblem(const std::filesystem::path& file) {
    std::error_code ec;
    // Through links: a link to a FIFO opens the FIFO. A dangling link or a
    // missing file is nothing to open.
    const std::filesystem::file_status status = std::filesystem::status(file, ec);
    if (ec || !std::filesystem::exists(status) || std::filesystem::is_regular_file(status)) return {};
    return std::string("is not a regular file (") + kindOf(status.type()) + ")";
}

bool checkDataFile(const std::filesystem::path& file, std::string& error) {
    const std::string problem = dataFileProblem(file);
    if (problem.empty()) return true;
    error = sys::pathToUtf8(file) + " " + problem;
    return false;
}

bool checkDataFiles(const std::filesystem::path& dataDir, std::string& error) {
    std::vector<std::filesystem::path> files = {dataDir / kMarketFileName, dataDir / kSettingsFileName,
                                                dataDir / kTaskFileName, dataDir / kHistoryFileName};
    for (std::filesystem::path& companion : historyCompanions(dataDir / kHistoryFileName))
        files.push_back(std::move(companion));
    for (const std::filesystem::path& file : files) {
        if (!checkDataFile(file, error)) return false;
    }
    // The cookie file's name is in market.ini, which has passed by now.
    const std::filesystem::path cookies = MarketConfig::load(dataDir).cookieFile;
    return cookies.empty() || checkDataFile(cookies, error);
}

}  // namespace shelfwatch::config
