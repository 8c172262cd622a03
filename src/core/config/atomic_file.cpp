#include "config/atomic_file.h"

#include "sys/interrupt_watch.h"
#include "text/gbk_text.h"

#include "sys/paths.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <mutex>
#include <random>
#include <system_error>

namespace shelfwatch::config {
namespace {

namespace fs = std::filesystem;

fs::path folderOf(const fs::path& target) {
    const fs::path parent = target.parent_path();
    return parent.empty() ? fs::path(".") : parent;
}

// The cause of a failed stream operation: errno when the library left one.
std::string causeOf(int savedErrno, const char* fallback) {
    return savedErrno != 0 ? std::string(std::strerror(savedErrno)) : std::string(fallback);
}

// The written bytes reach the disk before the rename makes them the target, so a
// crash right after cannot leave an empty file under the target's name.
bool syncToDisk(const fs::path& file, std::string& error) { return sys::syncPath(file, error); }

bool refuseFolder(const fs::path& target, std::string& error) {
    std::error_code ec;
    if (fs::is_directory(target, ec)) {
        error = "is a folder";
        return true;
    }
    const fs::path folder = folderOf(target);
    if (!fs::exists(folder, ec)) {
        error = "no such folder";
        return true;
    }
    if (!fs::is_directory(folder, ec)) {
        error = "not in a folder";
        return true;
    }
    return false;
}

}  // namespace

fs::path temporaryBeside(const fs::path& target) {
    static std::mutex seedMutex;
    static std::mt19937_64 random{std::random_device{}()};
    std::uint64_t salt = 0;
    {
        std::lock_guard<std::mutex> guard(seedMutex);
        salt = random();
    }
    const std::string suffix = ".part-" + std::to_string(salt % 1000000007u);
    // The target's name may take every byte a name may have: the temporary's
    // is then shortened (between characters) so that the suffix fits, never
    // the target's.
    const std::string name = sys::pathToUtf8(target.filename());
    if (name.size() + suffix.size() <= text::kMaxFileNameBytes) {
        fs::path temporary = target;
        temporary += suffix;
        return temporary;
    }
    const std::string shortened = text::fitFileName(name, false, text::kMaxFileNameBytes - suffix.size());
    return target.parent_path() / sys::pathFromUtf8(shortened + suffix);
}

bool writeFileAtomically(const fs::path& target, const std::function<void(std::ostream&)>& write,
                         std::string& error) {
    if (refuseFolder(target, error)) return false;
    // Removed on every way out but the rename, a request to end at once included.
    sys::TemporaryFile guard(temporaryBeside(target));
    const fs::path& temporary = guard.path();
    std::error_code ec;
    auto fail = [&](std::string cause) {
        error = std::move(cause);
        return false;
    };
    {
        errno = 0;
        std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
        if (!file) return fail(causeOf(errno, "cannot create a file in the folder"));
        write(file);
        errno = 0;
        file.flush();
        if (!file) return fail(causeOf(errno, "write failed"));
        errno = 0;
        file.close();
        if (!file) return fail(causeOf(errno, "write failed"));
    }
    std::string syncError;
    if (!syncToDisk(temporary, syncError)) return fail(syncError);
    const fs::file_status previous = fs::status(target, ec);
    if (!ec && fs::exists(previous)) fs::permissions(temporary, previous.permissions(), ec);
    fs::rename(temporary, target, ec);
    if (ec) return fail(ec.message());
    guard.keep();
    return true;
}

bool checkWritableTarget(const fs::path& target, std::string& error) {
    if (refuseFolder(target, error)) return false;
    const sys::TemporaryFile guard(temporaryBeside(target));
    const fs::path& probe = guard.path();
    errno = 0;
    {
        std::ofstream file(probe, std::ios::binary | std::ios::trunc);
        if (!file) {
            error = causeOf(errno, "cannot create a file in the folder");
            return false;
        }
    }
    return true;
}

}  // namespace shelfwatch::config
