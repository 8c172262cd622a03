// Failures that show: a marketplace that cannot be reached, pages lost on the
// way and interrupts, as the real binary reports them against the simulator.
#include "item_pages.h"
#include "market_sim.h"
#include "search_pages.h"
#include "support/simulated_market.h"
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#endif

namespace shelfwatch {
namespace {

namespace fs = std::filesystem;

using testing::CliRun;
using testing::readFile;

class CliFailuresTest : public ::testing::Test, protected testing::SimulatedMarket {
  protected:
    void SetUp() override { ASSERT_TRUE(start()); }

    std::string listAddress() const {
        return "http://" + market.searchHost + sim::kListPagePrefix + "x.htm?q=%C1%AC%D2%C2%C8%B9";  // 连衣裙
    }
};

TEST_F(CliFailuresTest, AMarketplaceThatCannotBeReachedExitsFourAndKeepsTheOutput) {
    const fs::path out = dataDir / "rows.csv";
    std::ofstream(out) << "rows of an earlier run";
    const std::string host = server.host();
    server.stop();
    struct Case {
        std::vector<std::string> args;
        const char* reason;
    };
    const std::vector<Case> cases = {
        {{"search", "连衣裙", "--out", out.string()}, "every search page refused"},
        {{"search", "连衣裙", "--pages", "3", "--json"}, "every search page refused, JSON"},
        {{"listpage", listAddress(), "--out", out.string()}, "every list page refused"},
        {{"item", sim::itemUrl(host, sim::fixture::kWorkedExample)}, "the item page refused"},
        {{"fetch", "http://" + host + "/"}, "the page refused"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        const CliRun run = cli(c.args);
        EXPECT_EQ(run.exitCode, 4) << run.err;
        // The host and the cause, not just a failure.
        EXPECT_NE(run.err.find("127.0.0.1: "), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("refused"), std::string::npos) << run.err;
    }
    EXPECT_EQ(readFile(out), "rows of an earlier run");
}

TEST_F(CliFailuresTest, LostItemPagesAreCountedAndTheRowsKept) {
    // With the breaker off every item is tried (the next test has it on).
    std::ofstream(dataDir / "configs.ini") << "[net]\nbreakerFailures=0\n";
    sim::Fault down;
    down.status = 503;
    server.setFault(sim::kItemPagePath, down);
    const CliRun run = cli({"search", "连衣裙", "--json"});
    // The rows are written, the losses counted and named, and the code says
    // the walk was not clean.
    ASSERT_EQ(run.exitCode, 4) << run.err;
    const nlohmann::json rows = nlohmann::json::parse(run.out);
    ASSERT_FALSE(rows.empty());
    EXPECT_NE(run.err.find("lost 0 of 1 list pages; " + std::to_string(rows.size()) + " items failed"),
              std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("完成操作。"), std::string::npos);
    // No value stands for one the page would have given: null, and a message why.
    for (const nlohmann::json& row : rows) {
        EXPECT_NE(row["url"].get<std::string>(), "");
        for (const char* field : {"title", "seller", "minutesLeft", "sales", "stock", "isMall", "price"})
            EXPECT_TRUE(row[field].is_null()) << field << " " << row.dump();
        EXPECT_NE(row["message"].get<std::string>().find("未能读取商品页：127.0.0.1 返回 HTTP 503"),
                  std::string::npos)
            << row.dump();
    }
}

// A service answer that is a deny page: its values are empty in every form
// (null in JSON, empty CSV cells), the rows say why, the walk exits 4 and the
// history records it with failures. An item that simply names no listing
// times is no failure anywhere: the window, the command line and the history
// agree.
TEST_F(CliFailuresTest, HalfReadItemsAndItemsWithoutTimesAreCountedByOneRule) {
    // Every item is tried (a deny page on every count answer would trip the breaker).
    std::ofstream(dataDir / "configs.ini") << "[net]\nbreakerFailures=0\n";
    sim::Fault deny;
    deny.status = 200;
    deny.errorBody = sim::denyPageBody();
    server.setFault(sim::kCountServicePath, deny);
    const CliRun json = cli({"search", "连衣裙", "--json"});
    ASSERT_EQ(json.exitCode, 4) << json.err;
    const nlohmann::json rows = nlohmann::json::parse(json.out);
    ASSERT_FALSE(rows.empty());
    int partial = 0;
    for (const nlohmann::json& row : rows) {
        if (row["message"].is_null()) continue;  // mall items ask no count service
        ++partial;
        EXPECT_TRUE(row["sales"].is_null()) << row.dump();
        EXPECT_TRUE(row["stock"].is_null()) << row.dump();
        EXPECT_FALSE(row["seller"].is_null()) << row.dump();
        EXPECT_NE(row["message"].get<std::string>().find("未能读取当前销量、剩余库存"), std::string::npos);
    }
    EXPECT_GT(partial, 0);
    EXPECT_NE(json.err.find(std::to_string(partial) + " items failed"), std::string::npos) << json.err;
    const CliRun history = cli({"history", "--json"});
    ASSERT_EQ(history.exitCode, 0) << history.err;
    EXPECT_EQ(nlohmann::json::parse(history.out)[0]["outcome"], "with failures");

    // The CSV form leaves the cells empty: no 0 sold, no stock worked out from it.
    const CliRun csv = cli({"--no-history", "--quiet", "search", "连衣裙"});
    ASSERT_EQ(csv.exitCode, 4) << csv.err;
    for (const nlohmann::json& row : rows) {
        if (row["message"].is_null()) continue;
        const std::string url = row["url"].get<std::string>();
        const std::size_t at = csv.out.find(url);
        ASSERT_NE(at, std::string::npos);
        const std::string line = csv.out.substr(at, csv.out.find('\n', at) - at);
        // From the address on: 地址,店主,开始日期,结束日期,剩余分钟,当前销量,剩余库存.
        std::vector<std::string> cells;
        std::size_t from = 0;
        for (std::size_t comma; (comma = line.find(',', from)) != std::string::npos; from = comma + 1)
            cells.push_back(line.substr(from, comma - from));
        ASSERT_GE(cells.size(), 7u) << line;
        EXPECT_EQ(cells[5], "") << line;
        EXPECT_EQ(cells[6], "") << line;
        break;
    }

    // The only odd item of this search names no listing times: a clean run everywhere.
    server.clearFaults();
    const CliRun clean = cli({"search", "无上架信息", "--json"});
    EXPECT_EQ(clean.exitCode, 0) << clean.err;
    const nlohmann::json one = nlohmann::json::parse(clean.out);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_TRUE(one[0]["startTime"].is_null());
    EXPECT_TRUE(one[0]["minutesLeft"].is_null()) << "no end time, no minutes to count";
    EXPECT_TRUE(one[0]["message"].is_null());
    EXPECT_NE(clean.err.find("1 items name no listing times"), std::string::npos) << clean.err;
    EXPECT_EQ(clean.err.find("lost"), std::string::npos) << clean.err;
    const CliRun after = cli({"history", "--json"});
    EXPECT_EQ(nlohmann::json::parse(after.out)[0]["outcome"], "done");
}

TEST_F(CliFailuresTest, AMarketplaceThatStartsRefusingStopsTheWalkWithItsRowsKept) {
    std::ofstream(dataDir / "configs.ini") << "[net]\nbreakerFailures=3\n";
    struct Case {
        std::vector<std::string> args;
        int status;         // of the deny page
        const char* cause;  // named on standard error
    };
    const std::vector<Case> cases = {
        {{"search", "连衣裙", "--json"}, 503, "HTTP status 503"},
        {{"listpage", listAddress(), "--json"}, 200, "the page names no seller"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.front());
        // The home page and the one list page come through, then nothing does.
        server.setRefusal({2, c.status});
        server.clearRequests();
        const CliRun run = cli(c.args);
        EXPECT_EQ(run.exitCode, 4) << run.err;
        const nlohmann::json rows = nlohmann::json::parse(run.out);
        ASSERT_GT(rows.size(), 3u);
        for (const nlohmann::json& row : rows) EXPECT_NE(row["url"].get<std::string>(), "");
        const auto log = server.requests();
        EXPECT_EQ(std::count_if(
                      log.begin(), log.end(),
                      [](const sim::LoggedRequest& r) { return r.target.rfind(sim::kItemPagePath, 0) == 0; }),
                  3);
        const std::string lastUrl = rows[2]["url"].get<std::string>();
        EXPECT_NE(run.err.find("stopped after 3 item pages in a row failed; last " + lastUrl +
                               " (127.0.0.1: " + c.cause),
                  std::string::npos)
            << run.err;
        // The panel's message, with the same address.
        EXPECT_NE(run.err.find("连续3个商品的信息未能获取"), std::string::npos) << run.err;
    }
}

TEST_F(CliFailuresTest, ADataFolderWithoutMarketIniIsNamed) {
    const fs::path bare = dataDir / "bare";
    fs::create_directories(bare);
    struct Case {
        fs::path folder;
        const char* warning;  // nullptr: none
    };
    const std::vector<Case> cases = {
        {dataDir / "mistyped", "does not exist"},
        {bare, "has no market.ini"},
        {dataDir, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder.string());
        const CliRun run =
            testing::runCli({"--data-dir", c.folder.string(), "stats", (dataDir / "none.csv").string()});
        EXPECT_EQ(run.exitCode, 5);
        EXPECT_EQ(run.err.find("warning") != std::string::npos, c.warning != nullptr) << run.err;
        if (c.warning != nullptr) {
            EXPECT_NE(run.err.find(c.warning), std::string::npos) << run.err;
        }
    }
}

#ifndef _WIN32
// The binary with its standard output and error read until it ends; `onError`
// sees standard error as it grows and may send signals.
struct Interrupted {
    std::string out;
    std::string err;
    int status = 0;
};

template <typename OnError>
Interrupted runAndInterrupt(const std::vector<std::string>& args, OnError onError) {
    int errPipe[2];
    int outPipe[2];
    if (pipe(errPipe) != 0 || pipe(outPipe) != 0) return {};
    const pid_t child = fork();
    if (child == 0) {
        dup2(errPipe[1], 2);
        dup2(outPipe[1], 1);
        close(errPipe[0]);
        close(outPipe[0]);
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(SHELFWATCH_CLI_PATH));
        for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        execv(SHELFWATCH_CLI_PATH, argv.data());
        _exit(127);
    }
    close(errPipe[1]);
    close(outPipe[1]);
    Interrupted result;
    char buffer[4096];
    ssize_t n = 0;
    bool done = false;
    while (!done && (n = read(errPipe[0], buffer, sizeof buffer)) > 0) {
        result.err.append(buffer, static_cast<std::size_t>(n));
        done = onError(child, result.err);
    }
    while ((n = read(outPipe[0], buffer, sizeof buffer)) > 0)
        result.out.append(buffer, static_cast<std::size_t>(n));
    while ((n = read(errPipe[0], buffer, sizeof buffer)) > 0)
        result.err.append(buffer, static_cast<std::size_t>(n));
    close(outPipe[0]);
    close(errPipe[0]);
    waitpid(child, &result.status, 0);
    return result;
}

TEST_F(CliFailuresTest, CtrlCStopsTheListPageWalkAndWritesItsRows) {
    // Without a stop the walk would ask for a million slow list pages.
    sim::Fault slow;
    slow.latencyMs = 100;
    server.setFault(sim::kListPagePrefix, slow);
    std::vector<std::string> args = {"--data-dir", dataDir.string(), "--now",   testing::kCliNow,
                                     "listpage",   listAddress(),    "--pages", "1000000"};
    bool sent = false;
    const Interrupted run = runAndInterrupt(args, [&sent](pid_t child, const std::string& err) {
        if (err.find("当前第3页") == std::string::npos) return false;
        kill(child, SIGINT);
        sent = true;
        return true;
    });
    ASSERT_TRUE(sent) << run.err;
    ASSERT_TRUE(WIFEXITED(run.status)) << run.err;
    EXPECT_EQ(WEXITSTATUS(run.status), 130);
    EXPECT_NE(run.err.find("线程已停止操作。"), std::string::npos) << run.err;
    // The first pages' rows, header first.
    EXPECT_EQ(run.out.rfind("\xEF\xBB\xBF", 0), 0u);
    EXPECT_GT(std::count(run.out.begin(), run.out.end(), '\n'), 1);
}

#endif

}  // namespace
}  // namespace shelfwatch
