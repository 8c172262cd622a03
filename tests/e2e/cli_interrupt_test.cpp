// Ctrl-C and SIGTERM sent to the real binary in the middle of a walk: every walk
// (search, store, category) and a task run stops as the stop button stops it,
// writes what it gathered, records the run as interrupted and ends with 130 or
// 143; a second request ends the process at once and leaves no temporary file.
#include "config/ini_file.h"
#include "history/history_store.h"
#include "task/task_config.h"
#include "task/task_run.h"
#include "text/gbk_text.h"

#include "item_pages.h"
#include "market_sim.h"
#include "support/simulated_market.h"
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace shelfwatch {
namespace {

namespace fs = std::filesystem;
using text::gbk;

struct Stopped {
    int status = 0;
    std::chrono::milliseconds afterRequest{0};  // from the first request to the end
    std::string out;
    std::string err;
};

class CliInterruptTest : public ::testing::Test, protected testing::SimulatedMarket {
  protected:
    void SetUp() override {
        ASSERT_TRUE(start());
        // Slow item pages leave time to interrupt while details are fetched.
        sim::Fault slow;
        slow.latencyMs = 150;
        server.setFault(sim::kItemPagePath, slow);
    }

    std::size_t itemRequests() const {
        std::size_t n = 0;
        for (const sim::LoggedRequest& r : server.requests()) n += r.target.rfind(sim::kItemPagePath, 0) == 0;
        return n;
    }

    // Runs the program with `args`; once the simulator has served `afterItems`
    // item pages, sends each of `signals` (20 ms apart).
    Stopped runAndSignal(const std::vector<std::string>& args, std::size_t afterItems,
                         const std::vector<int>& signals) {
        return runAndSignalWhen(
            args, [&] { return itemRequests() >= afterItems; }, signals, std::chrono::milliseconds(20));
    }

    // Runs the program with `args`; once `ready()` holds (asked every
    // millisecond while the program runs), sends each of `signals`, `gap` apart.
    // With `blockedOutput` standard output is a pipe already full that nobody
    // reads: whatever the program writes there waits until it is ended.
    Stopped runAndSignalWhen(const std::vector<std::string>& args, const std::function<bool()>& ready,
                             const std::vector<int>& signals, std::chrono::milliseconds gap,
                             bool blockedOutput = false) {
        std::vector<std::string> all = {"--data-dir", dataDir.string(), "--now", testing::kCliNow};
        all.insert(all.end(), args.begin(), args.end());
        const fs::path outFile = dataDir / "child.out";
        const fs::path errFile = dataDir / "child.err";
        int full[2] = {-1, -1};
        if (blockedOutput) {
            EXPECT_EQ(pipe(full), 0);
            fcntl(full[1], F_SETFL, O_NONBLOCK);
            const std::string chunk(4096, 'x');
            while (write(full[1], chunk.data(), chunk.size()) > 0) {
            }
            fcntl(full[1], F_SETFL, 0);
        }
        const pid_t child = fork();
        if (child == 0) {
            const int out = blockedOutput ? full[1] : ::open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            const int err = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(out, 1);
            dup2(err, 2);
            std::vector<char*> argv;
            argv.push_back(const_cast<char*>(SHELFWATCH_CLI_PATH));
            for (std::string& arg : all) argv.push_back(arg.data());
            argv.push_back(nullptr);
            execv(SHELFWATCH_CLI_PATH, argv.data());
            _exit(127);
        }
        Stopped result;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        bool ended = false;
        while (!ready() && std::chrono::steady_clock::now() < until) {
            if (waitpid(child, &result.status, WNOHANG) != 0) {
                ended = true;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        if (!ended) {
            const auto sent = std::chrono::steady_clock::now();
            for (const int signal : signals) {
                kill(child, signal);
                std::this_thread::sleep_for(gap);
            }
            waitpid(child, &result.status, 0);
            result.afterRequest =
                std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - sent);
        }
        if (blockedOutput) {
            close(full[0]);
            close(full[1]);
        }
        result.out = testing::readFile(outFile);
        result.err = testing::readFile(errFile);
        fs::remove(outFile);
        fs::remove(errFile);
        return result;
    }

    std::vector<std::string> leftovers(const fs::path& dir) const {
        std::vector<std::string> found;
        for (const auto& entry : fs::directory_iterator(dir)) {
            const std::string name = entry.path().filename().string();
            if (name.find(".part-") != std::string::npos || name.find(".tmp") != std::string::npos)
                found.push_back(name);
        }
        return found;
    }

    static std::size_t lineCount(const std::string& text) {
        return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
    }
};

// Each walk, stopped by each request: the rows gathered are written, the exit
// code names the request, and the history keeps the run as interrupted.
TEST_F(CliInterruptTest, EveryWalkWritesItsRowsAndRecordsTheInterruption) {
    struct Case {
        std::vector<std::string> args;
        int signal;
        int exitCode;
    };
    const Case cases[] = {
        {{"store", "小美的店"}, SIGTERM, 143},
        {{"store", "小美的店"}, SIGINT, 130},
        {{"category", "16", "--pages", "2"}, SIGTERM, 143},
        {{"search", "连衣裙", "--pages", "2"}, SIGTERM, 143},
    };
    int runs = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.front() + " " + std::to_string(c.signal));
        server.clearRequests();
        const fs::path out = dataDir / ("rows" + std::to_string(runs) + ".csv");
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"--out", out.string()});
        const Stopped run = runAndSignal(args, 2, {c.signal});
        ASSERT_TRUE(WIFEXITED(run.status)) << run.err;
        EXPECT_EQ(WEXITSTATUS(run.status), c.exitCode) << run.err;
        EXPECT_NE(run.err.find("线程已停止操作。"), std::string::npos) << run.err;
        // The header and every listed row: those not yet fetched have their address.
        const std::string csv = testing::readFile(out);
        EXPECT_GT(lineCount(csv), 2u) << csv;
        // Not every item was asked for: the walk did stop.
        EXPECT_LT(itemRequests(), lineCount(csv) - 1);
        EXPECT_TRUE(leftovers(dataDir).empty());
        ++runs;
        const testing::CliRun history = cli({"history"});
        ASSERT_EQ(history.exitCode, 0) << history.err;
        EXPECT_NE(history.out.substr(0, history.out.find('\n')).find("interrupted"), std::string::npos)
            << history.out;
    }
}

// A second request does not wait for the stopping walk to finish: the process
// ends of it and no temporary file is left. The rows go to an output that
// never takes them, so the first request alone could not end the run.
TEST_F(CliInterruptTest, ASecondRequestEndsAtOnce) {
#if defined(__SANITIZE_THREAD__)
    // ThreadSanitizer holds a signal back until the thread leaves the call it
    // is in; a write to a full pipe never returns, so the second request the
    // program gets there would never arrive.
    GTEST_SKIP() << "under ThreadSanitizer a signal waits until a blocked write returns";
#endif
    const Stopped run = runAndSignalWhen(
        {"store", "小美的店"}, [&] { return itemRequests() >= 2; }, {SIGTERM, SIGTERM},
        std::chrono::milliseconds(20), true);
    ASSERT_TRUE(WIFSIGNALED(run.status)) << run.err;
    EXPECT_EQ(WTERMSIG(run.status), SIGTERM);
    EXPECT_TRUE(leftovers(dataDir).empty());
}

// A request while the workbook is being written, after the walk: the write
// either ends normally or, on a second request, is given up at once; no
// temporary file is left beside the target either way, and a workbook in place
// is a whole one. The write takes milliseconds, so a run whose write ended
// before the requests came is tried again.
TEST_F(CliInterruptTest, ARequestDuringTheWriteLeavesNoTemporaryFile) {
    server.clearFaults();
    const fs::path out = dataDir / "rows.xlsx";
    const fs::path progress = dataDir / "child.err";
    bool caught = false;
    for (int attempt = 0; attempt < 20 && !caught; ++attempt) {
        SCOPED_TRACE(attempt);
        fs::remove(out);
        const Stopped run = runAndSignalWhen(
            {"search", "连衣裙", "--pages", "2", "--out", out.string()},
            [&] {
                // The output check's probe comes before the walk; a temporary
                // once the walk is done is the workbook's.
                caught = testing::readFile(progress).find("完成操作。") != std::string::npos &&
                         !leftovers(dataDir).empty();
                return caught;
            },
            {SIGTERM, SIGTERM}, std::chrono::milliseconds(1));
        EXPECT_TRUE(WIFEXITED(run.status) || (WIFSIGNALED(run.status) && WTERMSIG(run.status) == SIGTERM))
            << run.err;
        EXPECT_TRUE(leftovers(dataDir).empty());
        if (fs::exists(out)) {
            EXPECT_EQ(cli({"stats", out.string()}).exitCode, 0);
        }
    }
    EXPECT_TRUE(caught) << "no run was still writing when the requests came";
}

// A task run: the current task's report is written, run.log says the run was
// interrupted, and the later tasks do not run.
TEST_F(CliInterruptTest, ATaskRunWritesTheCurrentReportAndStops) {
    const fs::path taskFile = task::taskFilePath(dataDir);
    ASSERT_TRUE(config::iniWrite(taskFile, "1", "option", "store"));
    ASSERT_TRUE(config::iniWrite(taskFile, "1", "name", gbk("小美的店")));
    ASSERT_TRUE(config::iniWrite(taskFile, "2", "option", "keyword"));
    ASSERT_TRUE(config::iniWrite(taskFile, "2", "word", gbk("连衣裙")));
    const Stopped run = runAndSignal({"task"}, 2, {SIGTERM});
    ASSERT_TRUE(WIFEXITED(run.status)) << run.err;
    EXPECT_EQ(WEXITSTATUS(run.status), 143) << run.err;
    const fs::path folder = dataDir / "reports" / task::pathFromGbk(gbk("2014年7月31日8时"));
    EXPECT_TRUE(fs::exists(folder / task::pathFromGbk(gbk("抓取店铺 小美的店.txt"))));
    EXPECT_FALSE(fs::exists(folder / task::pathFromGbk(gbk("抓取关键词 连衣裙.txt"))));
    const std::string log = testing::readFile(folder / "run.log");
    EXPECT_NE(log.find("1 interrupted by SIGTERM"), std::string::npos) << log;
    EXPECT_EQ(log.find("[2]"), std::string::npos) << log;
    EXPECT_TRUE(log.ends_with("\ninterrupted\n")) << "the last line says how the run ended:\n" << log;
    EXPECT_TRUE(leftovers(folder).empty());
}

// Nothing a task run waits on outlives the first request: neither an answer
// that is slow to come (item pages 15 s late, under the 18 s a step may take),
// nor the politeness limit's pause (one request a minute), nor a history
// another program keeps locked (30 s of waiting for it). Each wait would take
// 15 s or more; the bound below only tells a stop from such a wait.
TEST_F(CliInterruptTest, NoWaitOutlivesTheFirstRequest) {
    const fs::path taskFile = task::taskFilePath(dataDir);
    ASSERT_TRUE(config::iniWrite(taskFile, "1", "option", "store"));
    ASSERT_TRUE(config::iniWrite(taskFile, "1", "name", gbk("小美的店")));
    struct Case {
        const char* name;
        int itemLatencyMs;
        std::vector<std::string> args;
        bool lockHistory;
    };
    const Case cases[] = {
        {"a slow answer", 15000, {"task"}, false},
        {"the politeness pause", 0, {"task", "--rate", "0.0001"}, false},
        {"a locked history", 0, {"task"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sqlite3* other = nullptr;
        if (c.lockHistory) {
            ASSERT_EQ(sqlite3_open(history::historyFile(dataDir).string().c_str(), &other), SQLITE_OK);
            ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
        }
        server.clearFaults();
        server.clearRequests();
        sim::Fault slow;
        slow.latencyMs = c.itemLatencyMs;
        server.setFault(sim::kItemPagePath, slow);
        const auto start = std::chrono::steady_clock::now();
        // The list page is read and the first item asked for (or waited on).
        const Stopped run = runAndSignalWhen(
            c.args,
            [&] {
                return itemRequests() >= 1 ||
                       (c.itemLatencyMs == 0 && std::chrono::steady_clock::now() - start > std::chrono::seconds(2));
            },
            {SIGTERM}, std::chrono::milliseconds(0));
        ASSERT_TRUE(WIFEXITED(run.status)) << run.err;
        EXPECT_EQ(WEXITSTATUS(run.status), 143) << run.err;
        EXPECT_LT(run.afterRequest, std::chrono::seconds(5)) << run.err;
        EXPECT_TRUE(leftovers(dataDir).empty());
        if (other != nullptr) sqlite3_close(other);
    }
}

}  // namespace
}  // namespace shelfwatch
