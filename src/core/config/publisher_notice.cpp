#include "config/publisher_notice.h"

#include "config/ini_file.h"

#include <cmath>

namespace shelfwatch::config {
namespace {

const std::string kSettingsSection = "run";
const std::string kFirstRunKey = "first";

PageTarget publisherOrBundled(const MarketConfig& market, const std::string& path,
                              const std::filesystem::path& bundled, const std::string& query) {
    PageTarget target;
    if (market.publisherHost.empty()) {
        target.bundledPage = bundled;
        target.query = query;
    } else {
        target.url = "http://" + market.publisherHost + path + (query.empty() ? "" : "?" + query);
    }
    return target;
}

}  // namespace

std::filesystem::path settingsFilePath(const std::filesystem::path& dataDir) {
    return dataDir / "configs.ini";
}

bool takeFirstRun(const std::filesystem::path& dataDir) {
    const std::filesystem::path file = settingsFilePath(dataDir);
    if (!iniRead(file, kSettingsSection, kFirstRunKey, "").empty()) return false;
    iniWrite(file, kSettingsSection, kFirstRunKey, "1");
    return true;
}

PageTarget noticeTarget(const MarketConfig& market, const std::filesystem::path& resDir,
                        std::string_view mode, std::string_view referrer, std::string_view version) {
    std::string query = "m=";
    query.append(mode).append("&r=").append(referrer).append("&ver=").append(version);
    return publisherOrBundled(market, "/softdir/kestrel/kestrel.htm", resDir / "notice.html", query);
}

PageTarget sponsorTarget(const MarketConfig& market, const std::filesystem::path& resDir) {
    return publisherOrBundled(market, "/softdir/kestrel/zz.htm", resDir / "sponsor.html", "");
}

PageTarget sponsorListingTarget(const MarketConfig& market, const std::filesystem::path& resDir) {
    // Handed to the system's browser: only a web address, never a program or
    // a local file that a hand-edited setting might name.
    const std::string& listing = market.sponsorListing;
    const auto startsWith = [&listing](std::string_view prefix) {
        if (listing.size() <= prefix.size()) return false;
        for (std::size_t i = 0; i < prefix.size(); ++i) {
            const char c = listing[i];
            const char lower = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
            if (lower != prefix[i]) return false;
        }
        return true;
    };
    PageTarget target;
    if (startsWith("http://") || startsWith("https://")) {
        target.url = listing;
    } else {
        target.bundledPage = resDir / "sponsor.html";
    }
    return target;
}

double readyStateNumber(std::string_view state) {
    if (state == "loading") return 1;
    if (state == "loaded") return 2;
    if (state == "interactive") return 3;
    if (state == "complete") return 4;
    return 0;
}

bool isReadyStateComplete(double readyState) { return std::fabs(readyState - 4.0) < 1e-7; }

bool NoticeReloads::afterLoad(double readyState, bool hasMarker) {
    if (!isReadyStateComplete(readyState)) return false;
    if (hasMarker) {
        m_inARow = 0;
        return false;
    }
    if (m_inARow >= kMaxReloadsInARow) return false;
    ++m_inARow;
    return true;
}

}  // namespace shelfwatch::config
