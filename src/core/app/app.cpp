#include "app/app.h"

#include "search/detail_fetch.h"

#include <utility>

namespace shelfwatch::app {

namespace {

config::MarketConfig marketFor(const AppOptions& options) {
    return options.market ? *options.market : config::MarketConfig::load(options.dataDir);
}

// Every request of the program waits on one limiter, made here unless given.
net::FetchOptions fetchOptionsFor(AppOptions& options) {
    net::FetchOptions fetch = std::move(options.fetchOptions);
    if (!fetch.rateLimiter) {
        const double rate = options.requestsPerSecond ? *options.requestsPerSecond
                                                      : net::requestsPerSecondSetting(options.dataDir);
        fetch.rateLimiter = std::make_shared<net::RateLimiter>(rate);
    }
    return fetch;
}

}  // namespace

App::App(AppOptions options)
    : m_dataDir(options.dataDir),
      m_market(marketFor(options)),
      m_curl(m_cookies, fetchOptionsFor(options)),
      m_clock(options.clock ? std::move(options.clock) : std::make_unique<item::ChinaSystemClock>()) {}

App::~App() { stopWalks(); }

void App::stopWalks() {
    m_fetchState.stopRequested = 1;
    m_fetchState.threads.joinAll();
}

PanelBinding::PanelBinding(App& app, panel::MainPanel& panel, net::Fetcher* fetcher)
    : m_app(app),
      m_context{app.table(),
                panel,
                fetcher ? *fetcher : app.curl(),
                app.cookies(),
                app.market(),
                app.clock(),
                app.fetchState(),
                app.dataDir(),
                1,
                search::breakerFailuresSetting(app.dataDir())} {}

PanelBinding::~PanelBinding() { m_app.stopWalks(); }

}  // namespace shelfwatch::app
