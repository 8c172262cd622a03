// The program's small publisher side, without any window: the first-run flag in
// configs.ini, the addresses of the publisher's notice and sponsor pages (or the
// pages bundled in res/ when no publisher host is configured), and the rule that
// decides whether a finished load of the notice page asks for it again.
// Functions are pure apart from the settings file (see ini_file.h for its
// locking); a NoticeReloads object belongs to one notice browser and its thread.
#pragma once

#include "config/market_config.h"

#include <filesystem>
#include <string>
#include <string_view>

namespace shelfwatch::config {

// Mode words the notice address carries.
inline constexpr std::string_view kNoticeModeStart = "start";      // interactive start
inline constexpr std::string_view kNoticeModeTask = "task";        // start in task mode
inline constexpr std::string_view kNoticeModeHourly = "Refresh";   // the hourly timer
inline constexpr std::string_view kNoticeModeReload = "Refresh1";  // a load lacked the page marker
// The element a complete notice page holds; a page without it is loaded again.
inline constexpr std::string_view kNoticePageMarker = "client_mask";
// The version the publisher's server is told.
inline constexpr std::string_view kNoticeVersion = SHELFWATCH_VERSION;

// <data dir>/configs.ini.
std::filesystem::path settingsFilePath(const std::filesystem::path& dataDir);

// The first-run check: true when `run`/`first` of the settings file is missing
// or empty, and then writes "1" there (creating the file) before returning, so
// the welcome shows once per data directory. An unreadable file reads as a first
// run; one that cannot be written stays a first run at the next start too.
bool takeFirstRun(const std::filesystem::path& dataDir);

// What a browser is pointed at: the publisher's address, or a bundled page with
// the query the address would carry (so the page can show mode and version).
struct PageTarget {
    std::string url;                    // "http://..."; empty for a bundled page
    std::filesystem::path bundledPage;  // <res dir>/<page>; empty for the publisher's page
    std::string query;                  // without "?"; bundled pages only
};

// "http://" + host + "/softdir/kestrel/kestrel.htm?m=" + mode + "&r=" + referrer +
// "&ver=" + version, the three values as they stand; res/notice.html with the
// same query when the publisher host is empty.
PageTarget noticeTarget(const MarketConfig& market, const std::filesystem::path& resDir,
                        std::string_view mode, std::string_view referrer, std::string_view version);
// "http://" + host + "/softdir/kestrel/zz.htm", or res/sponsor.html.
PageTarget sponsorTarget(const MarketConfig& market, const std::filesystem::path& resDir);
// What "点此赞助" opens in the user's browser: the sponsorship listing's address
// (market.ini [hosts] sponsorListing, beside the publisher host) when it is an
// http or https address; otherwise the bundled res/sponsor.html.
PageTarget sponsorListingTarget(const MarketConfig& market, const std::filesystem::path& resDir);

// The browser's ready state as the classic numeric scale (0 uninitialised,
// 1 loading, 2 loaded, 3 interactive, 4 complete) from a document's
// readyState word; anything else is 0.
double readyStateNumber(std::string_view documentReadyState);
bool isReadyStateComplete(double readyState);

// After each finished load of the notice page: load it again when the load is
// complete and the page lacks the marker, but at most kMaxReloadsInARow times in
// a row. An unreachable server's error page lacks the marker too, and reloading
// it after every failure would request the address without pause; after the
// last reload the hourly timer (or a start) tries again.
class NoticeReloads {
  public:
    static constexpr int kMaxReloadsInARow = 3;

    // A load was asked for by the start or the timer: the count starts afresh.
    void scheduledLoad() { m_inARow = 0; }
    // True when the caller is to load the notice address again (mode "Refresh1").
    bool afterLoad(double readyState, bool hasMarker);
    int reloadsInARow() const { return m_inARow; }

  private:
    int m_inARow = 0;
};

}  // namespace shelfwatch::config
