// Answers anyone on the network path can shape, through the real binary: a list
// page that is no list is lost exactly as one that never came (counted, exit 4
// when none could be read, the run recorded with its real outcome, the breaker
// sees it), a count an answer claims sizes nothing, and walks whose item pages
// are all refused are stopped by the breaker whatever the walk.
#include "config/ini_file.h"
#include "text/gbk_text.h"

#include "item_pages.h"
#include "list_service.h"
#include "market_sim.h"
#include "search_pages.h"
#include "support/simulated_market.h"
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <string>
#include <vector>

namespace shelfwatch {
namespace {

using testing::CliRun;

const std::string kLoginPage =
    text::gbk("<html><head><title>登录</title></head><body><form id=\"login\">请登录</form></body></html>");

struct Walk {
    const char* name;
    std::vector<std::string> args;  // without --pages and --out
    const char* listPath;           // where its list pages come from
    const char* secondPage;         // a text only the target of its second list page holds
};

const Walk kStore{"store", {"store", "小美的店"}, sim::kListServicePath, "data-value=44&"};
const Walk kCategory{"category", {"category", "16"}, sim::kListServicePath, "data-value=40&"};
const Walk kKeyword{"search", {"search", "连衣裙"}, sim::kSearchPath, "&s=44"};

class HostileAnswersE2e : public ::testing::Test, protected testing::SimulatedMarket {
  protected:
    void SetUp() override { ASSERT_TRUE(start()); }

    CliRun walk(const Walk& w, int pages, const std::string& outName = "out.csv") {
        std::vector<std::string> args = {"--quiet"};
        args.insert(args.end(), w.args.begin(), w.args.end());
        args.insert(args.end(), {"--pages", std::to_string(pages), "--out", (dataDir / outName).string()});
        return cli(args);
    }
    nlohmann::json runs() const {
        const CliRun listed = cli({"history", "--json"});
        EXPECT_EQ(listed.exitCode, 0) << listed.err;
        return listed.exitCode == 0 ? nlohmann::json::parse(listed.out) : nlohmann::json::array();
    }
    std::size_t requestsTo(const char* path) const {
        std::size_t n = 0;
        for (const sim::LoggedRequest& r : server.requests()) n += r.target.rfind(path, 0) == 0;
        return n;
    }
};

// Every list page of the walk is a page that is not a list: the walk saw nothing
// of the marketplace, exactly as when the marketplace is down.
TEST_F(HostileAnswersE2e, AWalkWhoseListPagesAreNoListsIsUnreachable) {
    struct Case {
        const char* what;
        std::string answer;
        std::vector<Walk> walks;
    };
    const std::vector<Case> cases = {
        {"a login page with status 200", kLoginPage, {kStore, kCategory, kKeyword}},
        {"a small claimed count", R"({"itemList":{"length":5}})", {kStore, kCategory}},
        {"the largest claimed count", R"({"itemList":{"length":2147483647}})", {kStore, kCategory}},
        {"a string where the list goes",
         R"({"itemList":")" + std::string(50, 'x') + "\"}",
         {kStore, kCategory}},
        {"an answer that does not parse",
         R"({"itemList":[{"tip":"a","href":"http://x/1"})",
         {kStore, kCategory}},
        {"an answer beyond the reader's bounds",
         R"({"itemList":[)" + std::string(5u << 20, ' ') + "]}",
         {kStore, kCategory}},
    };
    for (const Case& c : cases) {
        for (const Walk& w : c.walks) {
            SCOPED_TRACE(std::string(w.name) + ": " + c.what);
            server.clearFaults();
            sim::Fault fault;
            fault.status = 200;
            fault.errorBody = c.answer;
            server.setFault(w.listPath, fault);
            std::filesystem::remove(dataDir / "out.csv");
            const std::size_t runsBefore = runs().size();
            const CliRun run = walk(w, 2);
            EXPECT_EQ(run.exitCode, 4) << run.err;
            EXPECT_NE(run.err.find("no list page could be fetched"), std::string::npos) << run.err;
            EXPECT_NE(run.err.find("not a list"), std::string::npos) << run.err;
            EXPECT_FALSE(std::filesystem::exists(dataDir / "out.csv"));
            EXPECT_EQ(runs().size(), runsBefore) << "nothing seen, nothing recorded";
        }
    }
}

// A category level that is no list answer is unknown, not empty: `categories`
// prints nothing and says why, while a real leaf (no subcategories) stays a
// success.
TEST_F(HostileAnswersE2e, ACategoryLevelThatIsNoListIsAFailure) {
    const std::vector<std::string> answers = {kLoginPage, R"({"cat":)", ""};
    for (const std::string& answer : answers) {
        SCOPED_TRACE(answer);
        server.clearFaults();
        sim::Fault fault;
        fault.status = 200;
        fault.errorBody = answer;
        server.setFault(sim::kListServicePath, fault);
        const CliRun run = cli({"categories", "16"});
        EXPECT_EQ(run.exitCode, 4) << run.err;
        EXPECT_TRUE(run.out.empty()) << run.out;
        EXPECT_NE(run.err.find("could not be read"), std::string::npos) << run.err;
    }
    server.clearFaults();
    sim::Fault refused;
    refused.status = 503;
    server.setFault(sim::kListServicePath, refused);
    const CliRun down = cli({"categories"});
    EXPECT_EQ(down.exitCode, 4) << down.err;
    EXPECT_NE(down.err.find("503"), std::string::npos) << down.err;

    server.clearFaults();
    const CliRun leaf = cli({"categories", "50010850"});
    EXPECT_EQ(leaf.exitCode, 0) << leaf.err;
    EXPECT_FALSE(leaf.out.empty()) << "the leaf's item count";
}

// One list page of three is a login page: the rows of the others are kept, the
// loss is said (exit 4, as for any walk that lost pages), and the run is
// recorded as what it is, never as done.
TEST_F(HostileAnswersE2e, OneLostListPageIsCountedAndRecorded) {
    for (const Walk& w : {kStore, kCategory, kKeyword}) {
        SCOPED_TRACE(w.name);
        server.clearFaults();
        sim::Fault fault;
        fault.status = 200;
        fault.errorBody = kLoginPage;
        fault.onlyWhere = w.secondPage;
        server.setFault(w.listPath, fault);
        const CliRun run = walk(w, 3);
        EXPECT_EQ(run.exitCode, 4) << run.err;
        EXPECT_NE(run.err.find("lost 1 of 3 list pages"), std::string::npos) << run.err;
        EXPECT_GT(testing::readFile(dataDir / "out.csv").size(), 0u) << "the rows are written";
        const nlohmann::json listed = runs();
        ASSERT_FALSE(listed.empty());
        EXPECT_EQ(listed[0]["outcome"], "pages lost");
        EXPECT_GT(listed[0]["rows"].get<int>(), 0);
    }
}

// Item pages all refused: every walk, the store and category walks too, is
// stopped by the breaker, keeps its rows and says so with exit 4.
TEST_F(HostileAnswersE2e, TheBreakerStopsEveryWalkWhoseItemPagesAreRefused) {
    ASSERT_TRUE(config::iniWrite(dataDir / "configs.ini", "net", "breakerFailures", "3"));
    for (const int status : {403, 200}) {
        for (const Walk& w : {kStore, kCategory, kKeyword}) {
            SCOPED_TRACE(std::string(w.name) + ", status " + std::to_string(status));
            server.clearFaults();
            server.clearRequests();
            sim::Fault refused;
            refused.status = status;
            refused.errorBody = sim::denyPageBody();
            server.setFault(sim::kItemPagePath, refused);
            const CliRun run = walk(w, 1);
            EXPECT_EQ(run.exitCode, 4) << run.err;
            EXPECT_NE(run.err.find("stopped after 3 item pages in a row failed"), std::string::npos)
                << run.err;
            EXPECT_EQ(requestsTo(sim::kItemPagePath), 3u);
            EXPECT_GT(testing::readFile(dataDir / "out.csv").size(), 0u) << "the rows are kept";
            EXPECT_EQ(runs()[0]["outcome"], "stopped");
        }
    }
}

// Lost list pages count towards the breaker as lost item pages do: a walk over
// many pages of a login wall stops after the threshold instead of asking for all.
TEST_F(HostileAnswersE2e, LostListPagesTripTheBreaker) {
    ASSERT_TRUE(config::iniWrite(dataDir / "configs.ini", "net", "breakerFailures", "3"));
    for (const Walk& w : {kStore, kCategory, kKeyword}) {
        SCOPED_TRACE(w.name);
        server.clearFaults();
        server.clearRequests();
        sim::Fault fault;
        fault.status = 200;
        fault.errorBody = kLoginPage;
        server.setFault(w.listPath, fault);
        const CliRun run = walk(w, 8);
        EXPECT_EQ(run.exitCode, 4) << run.err;
        EXPECT_EQ(requestsTo(w.listPath), 3u);
    }
}

// A task run whose store section gets a claimed count goes on to the next task.
TEST_F(HostileAnswersE2e, ATaskRunOutlivesAHostileStoreSection) {
    const std::filesystem::path taskFile = dataDir / "task_cfg.ini";
    ASSERT_TRUE(config::iniWrite(taskFile, "a", "option", "store"));
    ASSERT_TRUE(config::iniWrite(taskFile, "a", "name", text::gbk("小美的店")));
    ASSERT_TRUE(config::iniWrite(taskFile, "b", "option", "keyword"));
    ASSERT_TRUE(config::iniWrite(taskFile, "b", "word", text::gbk("连衣裙")));
    sim::Fault fault;
    fault.status = 200;
    fault.errorBody = R"({"itemList":{"length":2147483647}})";
    server.setFault(sim::kListServicePath, fault);
    const CliRun run = cli({"--quiet", "task"});
    // The store task lost its list pages: named, and the run's code says so.
    ASSERT_EQ(run.exitCode, 4) << run.err;
    EXPECT_NE(run.err.find("task 1 store \"小美的店\": no list page could be fetched"), std::string::npos)
        << run.err;
    EXPECT_GT(requestsTo(sim::kSearchPath), 0u) << "the keyword task ran";
}

// A list-service answer that is the service's JSON but lists nothing (what a
// service may send past its last page) is an empty page that ends the walk:
// not a lost page, no breaker, a clean run.
TEST_F(HostileAnswersE2e, AnAnswerWithoutAnItemListEndsTheWalk) {
    ASSERT_TRUE(config::iniWrite(dataDir / "configs.ini", "net", "breakerFailures", "1"));
    // (Category 16 lists the bare fixture page, a failed item: the store walk
    // shows the rule alone.)
    for (const Walk& w : {kStore}) {
        SCOPED_TRACE(w.name);
        server.clearFaults();
        server.clearRequests();
        sim::Fault fault;
        fault.status = 200;
        fault.errorBody = R"({"status":"200","page":{"pageSize":44}})";
        fault.onlyWhere = w.secondPage;
        server.setFault(w.listPath, fault);
        const CliRun run = walk(w, 4);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(run.err.find("lost"), std::string::npos) << run.err;
        EXPECT_EQ(requestsTo(w.listPath), 2u) << "no page asked for past the empty one";
        EXPECT_EQ(runs()[0]["outcome"], "done");
    }
}

// List pages and item pages failing in one run: the breaker's message counts
// and names them apart.
TEST_F(HostileAnswersE2e, TheBreakerCountsListAndItemPagesApart) {
    ASSERT_TRUE(config::iniWrite(dataDir / "configs.ini", "net", "breakerFailures", "3"));
    sim::Fault lost;
    lost.status = 200;
    lost.errorBody = kLoginPage;
    lost.onlyWhere = kStore.secondPage;
    server.setFault(kStore.listPath, lost);
    sim::Fault refused;
    refused.status = 403;
    server.setFault(sim::kItemPagePath, refused);
    const CliRun run = walk(kStore, 2);
    EXPECT_EQ(run.exitCode, 4) << run.err;
    EXPECT_NE(run.err.find("stopped after 3 pages in a row failed (1 list pages, 2 item pages)"),
              std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("连续3个页面未能获取（列表页 1 个，商品 2 个）"), std::string::npos) << run.err;
    EXPECT_EQ(requestsTo(sim::kItemPagePath), 2u);
}

// A title with a character that has no GBK form keeps the rest of its text.
TEST_F(HostileAnswersE2e, AnEmojiInATitleBecomesAQuestionMark) {
    sim::Fault fault;
    fault.status = 200;
    fault.errorBody =
        R"({"itemList":[{"tip":"\u65b0\u6b3e\ud83d\ude00\u8fde\u8863\u88d9","href":"http://127.0.0.1:1/item.htm?id=1","nick":"n","tradeNum":"3"}]})";
    server.setFault(sim::kListServicePath, fault);
    const CliRun run = cli({"--quiet", "--no-history", "store", "n", "--json"});
    const nlohmann::json rows = nlohmann::json::parse(run.out);
    ASSERT_EQ(rows.size(), 1u) << run.err;
    EXPECT_EQ(rows[0]["title"], "新款?连衣裙");
}

}  // namespace
}  // namespace shelfwatch
