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
        // The status names what was lost, the progress line the whole count;
        // each broken row is marked failed with its cause.
        EXPECT_NE(panel.status().find(gbk("商品 ") + std::to_string(lost)), std::string::npos)
            << text::gbkToUtf8(panel.status());
        EXPECT_EQ(panel.progress(), search::progressText(table.rowCount(), table.rowCount()) + "  " +
                                        gbk("失败 ") + std::to_string(lost));
        EXPECT_EQ(table.markedRowCount(), lost);
        for (int row = 0; row < table.rowCount(); ++row) {
            if (!table.cell(row, table::kSeller).empty()) continue;
            EXPECT_EQ(table.rowState(row), table::RowState::Failed) << row;
            EXPECT_EQ(table.rowProblem(row).rfind(gbk("未能读取商品页："), 0), 0u) << row;
            // Nothing an answer did not give: no 0 minutes, no "假", no title of an error page.
            for (const int column : {table::kTitle, table::kMinutesLeft, table::kSales, table::kStock,
                                     table::kIsMall})
                EXPECT_EQ(table.cell(row, column), "") << row << " " << column;
        }
        EXPECT_TRUE(panel.messages().empty());

        // Once the marketplace behaves, the refresh fills what was lost.
        server.clearFaults();
        EXPECT_GE(refresh(), lost);
        expectSellers(0, table.rowCount());
        EXPECT_EQ(table.markedRowCount(), 0);
    }
}

// Half-read items: the item page came but a service answer was a deny page or
// none. What depends on the missing answer is empty (never a stock worked out
// from a missing sales count), the row is marked partial with what failed,
// counted among the failed items, and the refresh takes it again. An item
// whose page names no listing times is counted apart, not as a failure.
TEST_F(WalkFaultsTest, HalfReadItemsArePartialRowsCountedAndRefreshed) {
    const auto items = listed();
    // Items the faults below land on: two marketplace items, a mall item and one more.
    std::vector<int> marketplace;
    int mall = -1;
    for (int row = 0; row < static_cast<int>(items.size()); ++row) {
        const sim::CatalogueItem& item = *items[static_cast<std::size_t>(row)];
        if (!item.hasListingBlock || !item.hasServiceAddresses || !item.hasSellerSpan) continue;
        if (item.isMall() && mall < 0) mall = row;
        if (!item.isMall() && marketplace.size() < 3) marketplace.push_back(row);
    }
    ASSERT_EQ(marketplace.size(), 3u);
    ASSERT_GE(mall, 0);
    const int salesDenied = marketplace[0];  // count service: a deny page with status 200
    const int detailDown = marketplace[1];   // detail service: 503
    const int pageDown = marketplace[2];     // the item page itself: 503
    auto idOf = [&](int row) { return std::to_string(items[static_cast<std::size_t>(row)]->id); };
    sim::Fault deny;
    deny.status = 200;
    deny.errorBody = sim::denyPageBody();
    sim::Fault down;
    down.status = 503;
    server.setFault(std::string(sim::kCountServicePath) + "?id=" + idOf(salesDenied) + "&", deny);
    server.setFault(std::string(sim::kDetailServicePath) + "?itemId=" + idOf(detailDown) + "&", down);
    server.setFault(std::string(sim::kMallServicePath) + "?itemId=" + idOf(mall) + "&", deny);
    server.setFault(std::string(sim::kItemPagePath) + "?id=" + idOf(pageDown), down);
    int timeless = 0;
    for (const sim::CatalogueItem* item : items) timeless += item->hasListingBlock ? 0 : 1;

    runWalk(Walk::Keyword, 0);
    ASSERT_EQ(table.rowCount(), static_cast<int>(items.size()));
    const sim::CatalogueItem& sold = *items[static_cast<std::size_t>(salesDenied)];
    // Sales unknown, so stock unknown too; price and location came.
    EXPECT_EQ(table.cell(salesDenied, table::kSeller), sold.seller);
    EXPECT_EQ(table.cell(salesDenied, table::kSales), "");
    EXPECT_EQ(table.cell(salesDenied, table::kStock), "");
    EXPECT_EQ(table.cell(salesDenied, table::kPrice), sold.expectedPrice());
    EXPECT_EQ(table.cell(salesDenied, table::kLocation), sold.location);
    EXPECT_FALSE(table.cell(salesDenied, table::kStartTime).empty());
    // Price and location unknown; sales and stock came.
    const sim::CatalogueItem& detail = *items[static_cast<std::size_t>(detailDown)];
    EXPECT_EQ(table.cell(detailDown, table::kSales), std::to_string(detail.sales));
    EXPECT_EQ(table.cell(detailDown, table::kStock), detail.expectedStock());
    EXPECT_EQ(table.cell(detailDown, table::kPrice), "");
    EXPECT_EQ(table.cell(detailDown, table::kLocation), "");
    // A mall item's stock is on its page; its sales, price and location are not.
    const sim::CatalogueItem& mallItem = *items[static_cast<std::size_t>(mall)];
    EXPECT_EQ(table.cell(mall, table::kStock), mallItem.expectedStock());
    EXPECT_EQ(table.cell(mall, table::kSales), "");
    EXPECT_EQ(table.cell(mall, table::kPrice), "");
    // A page that never came: only the address.
    for (int column = table::kTitle; column < table::kColumnCount; ++column) {
        if (column == table::kUrl) continue;
        EXPECT_EQ(table.cell(pageDown, column), "") << column;
    }

    struct Mark {
        int row;
        table::RowState state;
        const char* named;  // what the tooltip names (UTF-8)
    };
    const std::vector<Mark> marks = {
        {salesDenied, table::RowState::Partial, "未能读取当前销量、剩余库存：127.0.0.1 返回了登录、验证或拒绝访问页面"},
        {detailDown, table::RowState::Partial, "未能读取商品售价、所在地：127.0.0.1 返回 HTTP 503"},
        {mall, table::RowState::Partial, "未能读取当前销量、商品售价、所在地：127.0.0.1 返回了登录"},
        {pageDown, table::RowState::Failed, "未能读取商品页：127.0.0.1 返回 HTTP 503"},
    };
    for (const Mark& mark : marks) {
        EXPECT_EQ(table.rowState(mark.row), mark.state) << mark.row;
        EXPECT_NE(table.rowProblem(mark.row).find(gbk(mark.named)), std::string::npos)
            << text::gbkToUtf8(table.rowProblem(mark.row));
    }
    EXPECT_EQ(table.markedRowCount(), 4);

    // One count: four items failed, the timeless ones apart.
    EXPECT_EQ(state.itemsLost, 4);
    EXPECT_EQ(state.itemsWithoutTimes, timeless);
    std::string status = search::doneText() + "\r\n" + gbk("未能获取：商品 4");
    if (timeless > 0) status += "\r\n" + gbk("无时间 ") + std::to_string(timeless);
    EXPECT_EQ(panel.status(), status);
    EXPECT_EQ(panel.progress(),
              search::progressText(table.rowCount(), table.rowCount()) + "  " + gbk("失败 4"));
    // The labels' tooltip lists each failure with its address.
    for (const Mark& mark : marks) {
        EXPECT_NE(panel.failureList().find(table.cell(mark.row, table::kUrl)), std::string::npos)
            << text::gbkToUtf8(panel.failureList());
    }

    // The refresh takes the partial rows again, though their seller and start date are filled.
    server.clearFaults();
    refresh();
    EXPECT_EQ(table.markedRowCount(), 0);
    EXPECT_EQ(table.cell(salesDenied, table::kSales), std::to_string(sold.sales));
    EXPECT_EQ(table.cell(salesDenied, table::kStock), sold.expectedStock());
    EXPECT_EQ(table.cell(detailDown, table::kPrice), detail.expectedPrice());
    EXPECT_EQ(table.cell(detailDown, table::kLocation), detail.location);
    EXPECT_EQ(table.cell(mall, table::kSales), std::to_string(mallItem.sales));
    EXPECT_EQ(table.cell(pageDown, table::kSeller), items[static_cast<std::size_t>(pageDown)]->seller);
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
            EXPECT_EQ(panel.status().rfind(search::stoppedText(), 0), 0u) << text::gbkToUtf8(panel.status());
            // The progress shows where the walk stopped, not all rows.
            EXPECT_EQ(panel.progress(), search::progressText(kGood + c.threshold, table.rowCount()) + "  " +
                                            gbk("失败 ") + std::to_string(c.threshold));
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

// The refresh of store rows whose item pages were denied fills what is empty
// and leaves the list service's title and sales as they are, also when the
// item page and its count service now say otherwise.
TEST_F(WalkFaultsTest, TheRefreshKeepsTheListServicesTitleAndSales) {
    panel.setPageCountText("1");
    server.setRefusal({2, 403});  // the home page and the list page come, then error pages
    search::WalkContext ctx = binding.context();
    search::runStoreQuery(ctx, gbk("小美的店"));
    server.setRefusal({});
    const int rows = table.rowCount();
    ASSERT_GT(rows, 0);
    std::vector<table::ItemRecord> listedRows;
    for (int row = 0; row < rows; ++row) {
        listedRows.push_back(table.row(row));
        EXPECT_FALSE(listedRows.back().title.empty());
        EXPECT_FALSE(listedRows.back().sales.empty());
        EXPECT_EQ(table.rowState(row), table::RowState::Failed) << row;
        EXPECT_EQ(table.cell(row, table::kStock), "") << row;
    }
    fetcher.setRewrite([](const std::string& url, std::string& answer) {
        if (url.find(sim::kItemPagePath) != std::string::npos) {
            answer = text::replaceAll(answer, "<title>", "<title>" + gbk("页面上的另一个标题"));
        } else if (url.find(sim::kCountServicePath) != std::string::npos) {
            answer = text::replaceAll(answer, "\"quanity\": ", "\"quanity\": 7");
        }
    });
    refresh();
    fetcher.setRewrite(nullptr);
    for (int row = 0; row < rows; ++row) {
        EXPECT_EQ(table.cell(row, table::kTitle), listedRows[static_cast<std::size_t>(row)].title) << row;
        EXPECT_EQ(table.cell(row, table::kSales), listedRows[static_cast<std::size_t>(row)].sales) << row;
        EXPECT_FALSE(table.cell(row, table::kStock).empty()) << row;
        EXPECT_EQ(table.rowState(row), table::RowState::Unmarked) << row;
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
        // The deny page's title is not the item's: nothing is shown.
        EXPECT_EQ(table.cell(row, table::kTitle), "") << row;
        EXPECT_EQ(table.cell(row, table::kSeller), "") << row;
        EXPECT_EQ(table.rowState(row), table::RowState::Failed) << row;
    }

    // An item page without listing times leaves the start date empty whatever
    // the refresh does: it is tried kRefreshAttempts times, and is no failure.
    int refreshed = 0;
    int expectedAnalyses = 0;
    int stillTimeless = 0;
    for (int row = 0; row < rows; ++row) {
        const bool timeless = !items[static_cast<std::size_t>(row)]->hasListingBlock;
        if (row < kGood && !timeless) continue;
        ++refreshed;
        // A denied row is first analysed for its empty seller, then, still
        // without a start date, tried again as many times as any such row.
        expectedAnalyses += (row >= kGood ? 1 : 0) + (timeless ? search::kRefreshAttempts : 0);
        stillTimeless += timeless ? 1 : 0;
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
    EXPECT_EQ(panel.progress(), search::progressText(refreshed, refreshed));
    EXPECT_EQ(table.markedRowCount(), 0);

    // A row whose analysis had succeeded keeps the cells the refresh does not
    // own, as before: only an empty start date brings it back.
    table.setCell(0, table::kStartTime, "");
    table.setCell(0, table::kTitle, "kept");
    table.setCell(0, table::kPrice, "kept price");
    EXPECT_EQ(refresh(), 1 + stillTimeless * search::kRefreshAttempts);
    EXPECT_EQ(table.cell(0, table::kTitle), "kept");
    EXPECT_EQ(table.cell(0, table::kPrice), "kept price");
    EXPECT_FALSE(table.cell(0, table::kStartTime).empty());
    EXPECT_EQ(panel.progress(), search::progressText(1 + stillTimeless, 1 + stillTimeless));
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
