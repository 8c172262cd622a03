// What a walk needs from the running program, passed in rather than reached
// through globals: the result table, the main window port, the fetcher and its
// cookies, the marketplace hosts, the clock, the data directory and the shared
// fetch state. The composition root (app::App) builds one per program; the
// referenced objects outlive every walk that receives it.
#pragma once

#include "config/market_config.h"
#include "item/listing_time.h"
#include "net/cookie_jar.h"
#include "net/page_fetcher.h"
#include "panel/main_panel.h"
#include "search/fetch_state.h"
#include "table/result_table.h"

#include <cstdint>
#include <filesystem>

namespace shelfwatch::search {

// Item analyses in a row that may fail before a stoppable walk stops itself.
inline constexpr int kDefaultBreakerFailures = 10;

struct WalkContext {
    table::ResultTable& table;
    panel::MainPanel& panel;
    net::Fetcher& fetcher;
    net::CookieJar& cookies;
    const config::MarketConfig& market;
    const item::Clock& clock;
    FetchState& fetchState;
    std::filesystem::path dataDir;
    int detailWorkers = 1;  // 1..16; the settings' `detailWorkers` or --workers
    // The breaker's threshold (0: no breaker); the settings' `breakerFailures`.
    int breakerFailures = kDefaultBreakerFailures;
    // The session (FetchState::sessions) of the walk this context runs, 0 when
    // the walk was not started from a window button: then it locks and gives
    // back only its own controls, and reads the stop flag only where it always did.
    std::uint64_t session = 0;
    unsigned sessionStopClicks = 0;  // FetchState::stopClicks when the session began
};

}  // namespace shelfwatch::search
