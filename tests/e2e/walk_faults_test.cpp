// A marketplace that misbehaves under a walk: item pages that break in every
// way the network allows, a marketplace that starts refusing the client part
// way (the breaker), and the request limit on the real fetcher. The walks run
// in this thread against the simulator, with short fetch time limits.
#include "app/app.h"
#include "panel/headless_panel.h"
#include "search/detail_fetch.h"
#include "search/fetch_state.h"
#include "search/keyword_search.h"
#include "search/list_page_query.h"
#include "search/refresh_failed.h"
#include "search/search_query.h"
#include "search/store_query.h"
#include "search/walk_controls.h"
#include "search/walk_texts.h"
#include "table/result_table.h"
#include "text/gbk_text.h"

#include "catalogue.h"
#include "item_pages.h"
#include "list_service.h"
#include "market_sim.h"
#include "search_pages.h"
#include "support/recorded_timing.h"
#include "support/simulated_market.h"
#include "support/watched_fetcher.h"
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <set>
#include <string>
#include <vector>

namespace shelfwatch {
namespace {

using text::gbk;

enum class Walk { Keyword, ListPage };

const char* walkName(Walk walk) { return walk == Walk::Keyword ? "keyword search" : "list page"; }

// Each fetch step gets this long; the "slow" fault answers well after it.
constexpr long kStepMs = 400;

app::AppOptions shortTimeouts(const testing::SimulatedMarket& market, item::DateTime now) {
    app::AppOptions options = testing::appOptionsFor(market, now);
    options.fetchOptions.timeoutMs = kStepMs;
    options.fetchOptions.totalTimeoutMs = 4 * kStepMs;
    return options;
}

class WalkFaultsTest : public ::testing::Test, protected testing::SimulatedMarket {
  protected:
    void SetUp() override { ASSERT_TRUE(started); }
    void TearDown() override {
        state.stopRequested = 1;
        state.threads.joinAll();
    }

    // One result page of the walk, its details fetched in this thread.
    void runWalk(Walk walk, int breakerFailures = search::kDefaultBreakerFailures) {
        search::WalkContext ctx = binding.context();
        ctx.breakerFailures = breakerFailures;
        panel.setPageCountText("1");
        if (walk == Walk::Keyword) {
            panel.setKeyword(keyword);
            search::runKeywordSearch(ctx, true);
            state.threads.joinAll();
        } else {
            search::runListPageQuery(ctx, "http://" + market.searchHost + sim::kListPagePrefix +
                                              "x.htm?q=" + search::percentEncode(keyword));
        }
    }
    int refresh() {
        search::WalkContext ctx = binding.context();
        return search::refreshFailedItems(ctx);
    }

    // The items the first result page lists, in table order.
    std::vector<const sim::CatalogueItem*> listed() const {
        sim::SearchPageRequest request;
        request.keyword = keyword;
        request.sort = "default";
        std::vector<const sim::CatalogueItem*> items = sim::searchResults(catalogue, request);
        if (items.size() > static_cast<std::size_t>(sim::kSearchPageSize)) items.resize(sim::kSearchPageSize);
        return items;
    }
    std::string pageTarget(const sim::CatalogueItem& item) const {
        return std::string(sim::kItemPagePath) + "?id=" + std::to_string(item.id);
    }
    void expectSellers(int from, int to) const {
        const auto items = listed();
        for (int row = from; row < to; ++row)
            EXPECT_EQ(table.cell(row, table::kSeller), items[static_cast<std::size_t>(row)]->seller) << row;
    }

    const std::string keyword = gbk("连衣裙");
    bool started = start();
    const sim::Catalogue& catalogue = sim::catalogueFor(server.seed());
    app::App program{shortTimeouts(*this, catalogue.referenceNow())};
    table::ResultTable& table = program.table();
    search::FetchState& state = program.fetchState();
    testing::WatchedFetcher fetcher{program.curl()};
    panel::HeadlessPanel panel;
    app::PanelBinding binding{program, panel, &fetcher};
};

// Every way an item page can break, one after another on every third row.
std::vector<sim::Fault> brokenPages() {
    std::vector<sim::Fault> faults(5);
    faults[0].dropAfterBytes = 64;  // the connection drops mid-body
    faults[1].status = 503;         // a server error
    // Slower than the whole fetch may take: libcurl ends it on its own clock. (The
    // per-step limit is looked at only when libcurl reports progress, about once
    // a second on an idle connection, so a page just past it can still arrive on
    // a slow machine; the fetcher tests cover that limit.)
    faults[2].latencyMs = 10 * kStepMs;
    faults[3].status = 200;  // garbage with a good status
    faults[3].errorBody = std::string("\x01\xff<ti\0tle>\x80\x80", 12) + std::string(3000, '\x9c');
    faults[4].redirectTo = "(self)";  // a redirect loop (filled in per item)
    return faults;
}

TEST_F(WalkFaultsTest, BrokenItemPagesLeaveRowsToRefreshAndAreCounted) {
    const auto items = listed();
    ASSERT_GE(items.size(), 20u);
    const std::vector<sim::Fault> kinds = brokenPages();
    for (Walk walk : {Walk::Keyword, Walk::ListPage}) {
        SCOPED_TRACE(walkName(walk));
        server.clearFaults();
        std::set<std::string> broken;  // page targets with a fault
        for (std::size_t i = 1; i < items.size(); i += 3) {
            sim::Fault fault = kinds[(i / 3) % kinds.size()];
            const std::string target = pageTarget(*items[i]);
            if (!fault.redirectTo.empty()) fault.redirectTo = target;
            server.setFault(target, fault);
            broken.insert(target);
        }
        runWalk(walk);

        // Every listed row is there; exactly the broken ones lack their details.
        ASSERT_EQ(table.rowCount(), static_cast<int>(items.size()));
        int lost = 0;
        for (int row = 0; row < table.rowCount(); ++row) {
            const std::string& url = table.cell(row, table::kUrl);
            const bool isBroken = std::any_of(broken.begin(), broken.end(), [&](const std::string& target) {
                return url.size() >= target.size() &&
                       url.compare(url.size() - target.size(), target.size(), target) == 0;
            });
            EXPECT_EQ(url, sim::itemUrl(market.itemHost, items[static_cast<std::size_t>(row)]->id));
            EXPECT_EQ(table.cell(row, table::kSeller).empty(), isBroken) << row;
            lost += isBroken ? 1 : 0;
        }
        EXPECT_EQ(lost, static_cast<int>(broken.size()));
        // Counted and shown beside the progress, but far apart: no breaker.
        EXPECT_EQ(state.itemsLost, lost);
        EXPECT_EQ(state.listPagesLost, 0);
        EXPECT_FALSE(state.breakerTrip());
        EXPECT_NE(panel.progress().find(gbk("商品 ") + std::to_string(lost)), std::string::npos)
            << text::gbkToUtf8(panel.progress());
        EXPECT_TRUE(panel.messages().empty());

        // Once the marketplace behaves, the refresh fills what was lost.
        server.clearFaults();
        EXPECT_GE(refresh(), lost);
        expectSellers(0, table.rowCount());
    }
}

TEST_F(WalkFaultsTest, TheBreakerStopsAWalkTheMarketplaceRefuses) {
    const auto items = listed();
    ASSERT_GE(items.size(), 10u);
    constexpr int kGood = 3;       // item pages answered before the refusal
    constexpr int kThreshold = 3;  // failures in a row that stop the walk
    struct Case {
        Walk walk;
        int status;         // of the deny page
        int threshold;      // 0: no breaker
        const char* cause;  // in the message (UTF-8)
    };
    const std::vector<Case> cases = {
        {Walk::Keyword, 503, kThreshold, "返回 HTTP 503"},
        {Walk::Keyword, 200, kThreshold, "返回了登录、验证或拒绝访问页面"},
        {Walk::ListPage, 403, kThreshold, "返回 HTTP 403"},
        {Walk::ListPage, 200, kThreshold, "返回了登录、验证或拒绝访问页面"},
        {Walk::ListPage, 503, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(walkName(c.walk)) + ", status " + std::to_string(c.status) + ", threshold " +
                     std::to_string(c.threshold));
        server.setRefusal({});
        const std::size_t messagesBefore = panel.messages().size();
        fetcher.clear();
        // The marketplace refuses from the fourth item page on.
        std::atomic<int> pagesAsked{0};
        fetcher.setHook([&](const std::string& url) {
            if (url.find(sim::kItemPagePath) != std::string::npos && ++pagesAsked == kGood + 1)
                server.setRefusal({0, c.status});
        });
        runWalk(c.walk, c.threshold);
        fetcher.setHook(nullptr);

        // Every listed row is kept.
        ASSERT_EQ(table.rowCount(), static_cast<int>(items.size()));
        expectSellers(0, kGood);
        if (c.threshold == 0) {
            EXPECT_EQ(fetcher.count(sim::kItemPagePath), table.rowCount());
            EXPECT_FALSE(state.breakerTrip());
            EXPECT_EQ(panel.messages().size(), messagesBefore);
            EXPECT_EQ(state.itemsLost, table.rowCount() - kGood);
        } else {
            // Stopped right after the threshold's failure, as the stop button does.
            EXPECT_EQ(fetcher.count(sim::kItemPagePath), kGood + c.threshold);
            for (int row = kGood; row < table.rowCount(); ++row)
                EXPECT_EQ(table.cell(row, table::kSeller), "") << row;
            EXPECT_EQ(table.cell(kGood + c.threshold, table::kTitle), "");
            const auto trip = state.breakerTrip();
            ASSERT_TRUE(trip);
            const std::string lastUrl = table.cell(kGood + c.threshold - 1, table::kUrl);
            EXPECT_EQ(trip->url, lastUrl);
            EXPECT_EQ(trip->failures, c.threshold);
            ASSERT_EQ(panel.messages().size(), messagesBefore + 1);
            const std::string message = panel.messages().back();
            EXPECT_EQ(message, search::breakerText(*trip));
            EXPECT_NE(message.find(lastUrl), std::string::npos);
            // The user reads the cause in Chinese, host first.
            EXPECT_NE(message.find(gbk("原因：") + net::splitUrl(lastUrl).host + " " + gbk(c.cause)),
                      std::string::npos)
                << text::gbkToUtf8(message);
            EXPECT_NE(message.find(gbk("连续") + std::to_string(c.threshold)), std::string::npos);
            EXPECT_EQ(panel.status(), search::stoppedText());
            EXPECT_EQ(panel.searchButtonCaption(), search::searchCaption());
            EXPECT_EQ(state.itemsLost, c.threshold);
        }

        // Lifted, the refresh fills every row the refusal left.
        server.setRefusal({});
        refresh();
        expectSellers(0, table.rowCount());
    }
}

// A marketplace that refuses everything: no list page comes, so the walk says
// so with the host and the cause instead of reporting an empty table as done.
TEST_F(WalkFaultsTest, AWalkThatReadsNoListPageSaysWhy) {
    enum class Kind { Keyword, ListPage, Store };
    struct Case {
        Kind kind;
        int status;
        std::string host;  // the host whose answer is named
    };
    const std::vector<Case> cases = {
        {Kind::Keyword, 403, market.searchHost},
        {Kind::ListPage, 503, market.searchHost},
        {Kind::Store, 403, market.listHost},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.kind));
        server.setRefusal({0, c.status});
        fetcher.clear();
        const std::size_t messagesBefore = panel.messages().size();
        panel.setPageCountText("2");
        search::WalkContext ctx = binding.context();
        if (c.kind == Kind::Store) {
            search::runStoreQuery(ctx, gbk("小美的店"));
        } else {
            runWalk(c.kind == Kind::Keyword ? Walk::Keyword : Walk::ListPage);
        }
        server.setRefusal({});

        EXPECT_EQ(state.listPagesLost.load(), state.listPagesTried.load());
        EXPECT_EQ(fetcher.count(sim::kItemPagePath), 0);
        ASSERT_EQ(panel.messages().size(), messagesBefore + 1);
        const std::string message = panel.messages().back();
        EXPECT_EQ(message, search::noListPageText(state));
        const std::string host = net::splitUrl("http://" + c.host + "/").host;
        EXPECT_NE(message.find(gbk("原因：") + host + gbk(" 返回 HTTP ") + std::to_string(c.status)),
                  std::string::npos)
            << text::gbkToUtf8(message);
        EXPECT_EQ(panel.status(), search::listsFailedText());
        EXPECT_EQ(panel.searchButtonCaption(), search::searchCaption());
        for (panel::Control control : search::kDetailWalkControls) EXPECT_TRUE(panel.isEnabled(control));
        EXPECT_TRUE(panel.isEnabled(panel::Control::KeywordEdit));
    }
}

// Rows whose analysis met a deny page hold what the deny page gave (its title,
// no seller, no price); once the marketplace answers again, the refresh writes
// every cell of them, and ends saying so with the count.
// A store row takes its title and sales from the list service. Its item page
// denied, the refresh later writes what the new analysis gives, but keeps the
// list service's title where the item page has none.
TEST_F(WalkFaultsTest, TheRefreshKeepsTheListServicesTitleWhereThePageHasNone) {
    sim::ListServiceRequest request;
    request.byNick = true;
    request.nick = gbk("小美的店");
    const auto items = sim::listServiceMatches(catalogue, request);
    ASSERT_GE(items.size(), 2u);
    panel.setPageCountText("1");
    server.setRefusal({2, 200});  // the home page and the list page come, then deny pages
    search::WalkContext ctx = binding.context();
    search::runStoreQuery(ctx, request.nick);
    server.setRefusal({});
    const int rows = table.rowCount();
    ASSERT_EQ(rows, static_cast<int>(std::min<std::size_t>(items.size(), 44)));
    for (int row = 0; row < rows; ++row) {
        EXPECT_EQ(table.cell(row, table::kStartTime), "") << row;
        EXPECT_EQ(table.cell(row, table::kPrice), "") << row;
    }

    fetcher.setRewrite([](const std::string& url, std::string& answer) {
        if (url.find(sim::kItemPagePath) == std::string::npos) return;
        const std::size_t from = answer.find("<title>");
        const std::size_t to = answer.find("</title>");
        if (from != std::string::npos && to != std::string::npos) answer.erase(from, to + 8 - from);
    });
    refresh();
    fetcher.setRewrite(nullptr);
    for (int row = 0; row < rows; ++row) {
        const sim::CatalogueItem& item = *items[static_cast<std::size_t>(row)];
        EXPECT_EQ(table.cell(row, table::kTitle), item.title) << row;
        EXPECT_EQ(table.cell(row, table::kSeller), item.seller) << row;
        EXPECT_EQ(table.cell(row, table::kPrice), item.expectedPrice()) << row;
    }
}

TEST_F(WalkFaultsTest, TheRefreshFillsRowsADenyPageSpoiltCompletely) {
    const auto items = listed();
    constexpr int kGood = 3;
    ASSERT_GE(items.size(), static_cast<std::size_t>(kGood + 3));
    std::atomic<int> pagesAsked{0};
    fetcher.setHook([&](const std::string& url) {
        if (url.find(sim::kItemPagePath) != std::string::npos && ++pagesAsked == kGood + 1)
            server.setRefusal({0, 200});
    });
    runWalk(Walk::ListPage, 0);
    fetcher.setHook(nullptr);
    server.setRefusal({});
    const int rows = table.rowCount();
    ASSERT_EQ(rows, static_cast<int>(items.size()));
    for (int row = kGood; row < rows; ++row) {
        EXPECT_EQ(table.cell(row, table::kTitle), gbk("访问受限")) << row;
        EXPECT_EQ(table.cell(row, table::kSeller), "") << row;
    }

    // An item page without listing times leaves the start date empty whatever
    // the refresh does: it is tried kRefreshAttempts times and stays lost.
    int refreshed = 0;
    int expectedAnalyses = 0;
    int stillLost = 0;
    for (int row = 0; row < rows; ++row) {
        const bool timeless = !items[static_cast<std::size_t>(row)]->hasListingBlock;
        if (row < kGood && !timeless) continue;
        ++refreshed;
        // A denied row is first analysed for its empty seller, then, still
        // without a start date, tried again as many times as any such row.
        expectedAnalyses += (row >= kGood ? 1 : 0) + (timeless ? search::kRefreshAttempts : 0);
        stillLost += timeless ? 1 : 0;
    }
    const int analyses = refresh();
    EXPECT_EQ(analyses, expectedAnalyses);
    for (int row = 0; row < rows; ++row) {
        const sim::CatalogueItem& item = *items[static_cast<std::size_t>(row)];
        EXPECT_EQ(table.cell(row, table::kTitle), item.title) << row;
        EXPECT_EQ(table.cell(row, table::kSeller), item.seller) << row;
        EXPECT_EQ(table.cell(row, table::kSales), std::to_string(item.sales)) << row;
        EXPECT_EQ(table.cell(row, table::kLocation), item.location) << row;
        EXPECT_FALSE(table.cell(row, table::kPrice).empty()) << row;
        EXPECT_EQ(table.cell(row, table::kStartTime).empty(), !item.hasListingBlock) << row;
    }
    EXPECT_EQ(panel.status(), search::doneText());
    EXPECT_EQ(panel.progress(), search::progressText(refreshed, refreshed) +
                                    (stillLost == 0 ? std::string() : "  " + search::lossText(state)));

    // A row whose analysis had succeeded keeps the cells the refresh does not
    // own, as before: only an empty start date brings it back.
    table.setCell(0, table::kStartTime, "");
    table.setCell(0, table::kTitle, "kept");
    table.setCell(0, table::kPrice, "kept price");
    EXPECT_EQ(refresh(), 1 + stillLost * search::kRefreshAttempts);
    EXPECT_EQ(table.cell(0, table::kTitle), "kept");
    EXPECT_EQ(table.cell(0, table::kPrice), "kept price");
    EXPECT_FALSE(table.cell(0, table::kStartTime).empty());
    EXPECT_EQ(panel.progress(), search::progressText(1 + stillLost, 1 + stillLost) +
                                    (stillLost == 0 ? std::string() : "  " + search::lossText(state)));
}

TEST_F(WalkFaultsTest, EveryRequestWaitsForItsHostsSlot) {
    auto timing = std::make_shared<testing::RecordedTiming>();
    app::AppOptions options = testing::appOptionsFor(*this, catalogue.referenceNow());
    options.fetchOptions.rateLimiter = std::make_shared<net::RateLimiter>(4, timing);
    app::App limited(std::move(options));
    const std::string page = "http://" + server.host() + "/";
    EXPECT_FALSE(limited.curl().fetchPage(page, "").empty());
    EXPECT_FALSE(limited.curl().fetchPage(page, "").empty());
    EXPECT_TRUE(limited.curl().download(page).succeeded());
    // Another host name has slots of its own.
    (void)limited.curl().fetchPage("http://localhost:" + std::to_string(server.port()) + "/", "");
    EXPECT_EQ(timing->waits(), (std::vector<long long>{250, 500}));
    EXPECT_GE(server.requests().size(), 3u);

    // Without a limit given, the setting decides; here there is none.
    EXPECT_EQ(program.curl().rateLimiter()->rate(), 0);
}

}  // namespace
}  // namespace shelfwatch
