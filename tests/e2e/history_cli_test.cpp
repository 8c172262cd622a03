// The history through the real binary: walks are recorded as they finish,
// listed, compared by query and pruned; and the best hours of a table.
#include "text/gbk_text.h"

#include "list_service.h"
#include "search_pages.h"
#include "support/simulated_market.h"
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace shelfwatch {
namespace {

using testing::CliRun;

class HistoryCliTest : public ::testing::Test, protected testing::SimulatedMarket {
  protected:
    void SetUp() override { ASSERT_TRUE(start()); }

    nlohmann::json runs() const {
        const CliRun listed = cli({"history", "--json"});
        EXPECT_EQ(listed.exitCode, 0) << listed.err;
        return nlohmann::json::parse(listed.out);
    }
};

TEST_F(HistoryCliTest, WalksAreRecordedAndComparedWithTheSameQueryOnly) {
    ASSERT_EQ(cli({"search", "连衣裙", "--pages", "2", "--out", (dataDir / "a.csv").string()}).exitCode, 0);
    ASSERT_EQ(cli({"search", "连衣裙", "--pages", "2", "--out", (dataDir / "b.csv").string()}).exitCode, 0);
    // Not recorded.
    ASSERT_EQ(cli({"--no-history", "search", "连衣裙", "--out", (dataDir / "c.csv").string()}).exitCode, 0);

    nlohmann::json listed = runs();
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0]["id"], 2);  // newest first
    EXPECT_EQ(listed[0]["kind"], "keyword");
    EXPECT_EQ(listed[0]["subject"], "连衣裙");
    EXPECT_EQ(listed[0]["pages"], 2);
    EXPECT_EQ(listed[0]["time"], "2014-07-31 08:00:00");
    EXPECT_GT(listed[0]["rows"].get<int>(), 0);
    EXPECT_EQ(listed[0]["rows"], listed[1]["rows"]);

    // The same catalogue twice: nothing changed.
    const CliRun same = cli({"diff", "--json"});
    ASSERT_EQ(same.exitCode, 0) << same.err;
    const nlohmann::json diff = nlohmann::json::parse(same.out);
    EXPECT_EQ(diff["from"], 1);
    EXPECT_EQ(diff["to"], 2);
    for (const char* part : {"new", "gone", "relisted", "changed"}) EXPECT_TRUE(diff[part].empty()) << part;
    const CliRun readable = cli({"diff"});
    ASSERT_EQ(readable.exitCode, 0);
    EXPECT_NE(readable.out.find("0 new, 0 gone, 0 relisted, 0 changed"), std::string::npos) << readable.out;

    // A newer run of another keyword has no earlier run of its own to compare with.
    ASSERT_EQ(cli({"search", "T恤", "--out", (dataDir / "d.csv").string()}).exitCode, 0);
    const CliRun other = cli({"diff"});
    EXPECT_EQ(other.exitCode, 1);
    EXPECT_NE(other.err.find("no earlier complete run"), std::string::npos) << other.err;
    // Named explicitly, it compares with anything: every item of one is gone or new.
    const CliRun asked = cli({"diff", "2", "3", "--json"});
    ASSERT_EQ(asked.exitCode, 0) << asked.err;
    EXPECT_FALSE(nlohmann::json::parse(asked.out)["new"].empty());

    EXPECT_EQ(cli({"diff", "9"}).exitCode, 1);
    EXPECT_EQ(cli({"diff", "x"}).exitCode, 2);
}

// A run of fewer pages than the one before it is compared over the pages both
// walked: the items of the other run's second page are not gone, and the diff
// says that the page counts differ.
TEST_F(HistoryCliTest, RunsOfDifferentPageCountsCompareThePagesBothWalked) {
    ASSERT_EQ(cli({"search", "连衣裙", "--pages", "2", "--out", (dataDir / "a.csv").string()}).exitCode, 0);
    ASSERT_EQ(cli({"search", "连衣裙", "--pages", "1", "--out", (dataDir / "b.csv").string()}).exitCode, 0);
    const CliRun json = cli({"diff", "--json"});
    ASSERT_EQ(json.exitCode, 0) << json.err;
    const nlohmann::json diff = nlohmann::json::parse(json.out);
    EXPECT_EQ(diff["comparedPages"], 1);
    for (const char* part : {"new", "gone", "relisted", "changed"}) EXPECT_TRUE(diff[part].empty()) << part;
    const CliRun readable = cli({"diff"});
    ASSERT_EQ(readable.exitCode, 0) << readable.err;
    EXPECT_NE(readable.out.find("different page counts (2 and 1)"), std::string::npos) << readable.out;
}

// A search's sort order, direction and region are part of its query: runs that
// differ in them are compared only when named, and then with a note.
TEST_F(HistoryCliTest, SearchesOfAnotherSortOrRegionAreAnotherQuery) {
    const std::string out = (dataDir / "a.csv").string();
    ASSERT_EQ(cli({"search", "连衣裙", "--sort", "价格", "--region", "广州", "--out", out}).exitCode, 0);
    ASSERT_EQ(cli({"search", "连衣裙", "--sort", "人气", "--out", out}).exitCode, 0);
    const CliRun automatic = cli({"diff"});
    EXPECT_EQ(automatic.exitCode, 1) << automatic.out;
    EXPECT_NE(
        automatic.err.find("no earlier complete run of the same query (keyword 连衣裙, sort renqi-desc, "
                           "every region) before run 2"),
        std::string::npos)
        << automatic.err;

    const CliRun named = cli({"diff", "1", "2"});
    ASSERT_EQ(named.exitCode, 0) << named.err;
    EXPECT_NE(named.out.find(R"(note: the runs are of different queries: sort "price-desc" -> "renqi-desc"; )"
                             R"(region "广州" -> every region)"),
              std::string::npos)
        << named.out;
    const nlohmann::json listed = runs();
    EXPECT_EQ(listed[1]["sort"], "price-desc");
    EXPECT_EQ(listed[1]["region"], "广州");
    EXPECT_EQ(listed[0]["region"], "");
    const CliRun text = cli({"history"});
    EXPECT_NE(text.out.find("连衣裙  (sort renqi-desc, every region)\n"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("连衣裙  (sort price-desc, region 广州)\n"), std::string::npos) << text.out;

    // The same sort and region again: compared with the first run, not the newer one.
    ASSERT_EQ(cli({"search", "连衣裙", "--sort", "价格", "--region", "广州", "--out", out}).exitCode, 0);
    const CliRun again = cli({"diff", "--json"});
    ASSERT_EQ(again.exitCode, 0) << again.err;
    const nlohmann::json diff = nlohmann::json::parse(again.out);
    EXPECT_EQ(diff["from"], 1);
    EXPECT_EQ(diff["to"], 3);
    EXPECT_TRUE(diff["queryDifferences"].empty());
}

// A list page lost to a failing answer (page 2 of 3): its items are missing
// from the later run, not gone, and the comparison says which page it lost.
TEST_F(HistoryCliTest, ItemsOfALostListPageAreNotGone) {
    const std::string out = (dataDir / "a.csv").string();
    ASSERT_EQ(cli({"search", "连衣裙", "--pages", "3", "--out", out}).exitCode, 0);
    sim::Fault lost;
    lost.status = 503;
    lost.onlyWhere = "&s=44";
    server.setFault(sim::kSearchPath, lost);
    const CliRun partial = cli({"search", "连衣裙", "--pages", "3", "--out", out});
    EXPECT_NE(partial.err.find("lost 1 of 3 list pages"), std::string::npos) << partial.err;
    server.clearFaults();

    const CliRun json = cli({"diff", "1", "2", "--json"});
    ASSERT_EQ(json.exitCode, 0) << json.err;
    const nlohmann::json diff = nlohmann::json::parse(json.out);
    EXPECT_TRUE(diff["gone"].empty()) << diff.dump();
    EXPECT_TRUE(diff["new"].empty()) << diff.dump();
    EXPECT_EQ(diff["toLostPages"], nlohmann::json::array({2}));
    const CliRun text = cli({"diff", "2"});
    ASSERT_EQ(text.exitCode, 0) << text.err;
    EXPECT_NE(text.out.find("0 new, 0 gone"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find(
                  "note: run 2 could not read list page 2; the items there count as neither new nor gone"),
              std::string::npos)
        << text.out;
}

// The help says the one rule every comparison follows.
TEST_F(HistoryCliTest, TheHelpSaysWhichRunIsCompared) {
    const CliRun help = cli({"diff", "--help"});
    ASSERT_EQ(help.exitCode, 0) << help.err;
    std::string flat;
    for (const char c : help.out) {
        if (c == '\n' || c == ' ') {
            if (!flat.empty() && flat.back() != ' ') flat += ' ';
        } else {
            flat += c;
        }
    }
    EXPECT_NE(
        flat.find("of the complete runs (done or with failures) of the same query (kind, subject, sort, "
                  "direction, region) recorded before B, the newest that walked as many list pages, else "
                  "the newest"),
        std::string::npos)
        << help.out;
}

TEST_F(HistoryCliTest, PruneAndItsUsage) {
    ASSERT_EQ(cli({"search", "连衣裙", "--out", (dataDir / "a.csv").string()}).exitCode, 0);
    EXPECT_EQ(cli({"history", "--prune-older-than", "90"}).exitCode, 2);
    EXPECT_EQ(cli({"history", "--prune-older-than", "1d"}).exitCode, 0);
    EXPECT_EQ(runs().size(), 1u);  // recorded at the pinned now, not a day old
    EXPECT_EQ(cli({"history", "--prune-older-than", "0d", "--now", "2014-08-02 10:00:00"}).exitCode, 0);
    EXPECT_TRUE(runs().empty());
}

// A search that could fetch none of its list pages saw nothing of the
// marketplace: no run whose every item the next comparison would call new.
TEST_F(HistoryCliTest, AWalkWithoutAnyListPageIsNotRecorded) {
    struct Case {
        const char* path;  // where the list pages come from
        std::vector<std::string> walk;
    };
    const Case cases[] = {
        {sim::kSearchPath, {"search", "连衣裙", "--pages", "2"}},
        {sim::kListServicePath, {"store", "小美的店", "--pages", "2"}},
        {sim::kListServicePath, {"category", "16", "--pages", "2"}},
    };
    std::size_t recorded = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.walk[0]);
        std::vector<std::string> args = {"--quiet"};
        args.insert(args.end(), c.walk.begin(), c.walk.end());
        args.insert(args.end(), {"--out", (dataDir / "a.csv").string()});
        sim::Fault down;
        down.status = 503;
        server.setFault(c.path, down);
        EXPECT_EQ(cli(args).exitCode, 4);
        EXPECT_EQ(runs().size(), recorded);
        server.clearFaults();
        // Category 16 lists the bare fixture page, which names no seller: a
        // failed item, so exit 4, and the run is recorded all the same.
        ASSERT_EQ(cli(args).exitCode, c.walk[0] == "category" ? 4 : 0);
        EXPECT_EQ(runs().size(), ++recorded);
    }
}

TEST_F(HistoryCliTest, NoHistoryYetIsAnEmptyList) {
    EXPECT_TRUE(runs().empty());
    EXPECT_EQ(cli({"diff"}).exitCode, 1);
}

TEST_F(HistoryCliTest, StatsBestHours) {
    const std::string csv = (dataDir / "r.csv").string();
    ASSERT_EQ(cli({"search", "连衣裙", "--pages", "2", "--out", csv}).exitCode, 0);
    const CliRun best = cli({"stats", csv, "--best", "4"});
    ASSERT_EQ(best.exitCode, 0) << best.err;
    EXPECT_EQ(std::count(best.out.begin(), best.out.end(), '\n'), 4) << best.out;
    // Date, weekday, hour, count: prime hours only (9-23 by default), fewest first.
    std::istringstream lines(best.out);
    std::string date, weekday, hour;
    int count = 0, previous = 0;
    while (lines >> date >> weekday >> hour >> count) {
        EXPECT_EQ(date.rfind("2014-", 0), 0u) << best.out;
        const int h = std::stoi(hour);
        EXPECT_TRUE(h >= 9 && h <= 23) << best.out;
        EXPECT_GE(count, previous) << best.out;
        previous = count;
    }
    EXPECT_EQ(cli({"stats", csv, "--best", "0"}).exitCode, 2);
}

// The list-service walks are recorded under the subjects the window and task
// runs use too; keep=0 records nothing.
TEST_F(HistoryCliTest, StoreAndCategoryWalksAreRecorded) {
    const CliRun store = cli({"--quiet", "store", " 小美的店 ", "--json"});
    ASSERT_EQ(store.exitCode, 0) << store.err;
    const std::size_t storeRows = nlohmann::json::parse(store.out).size();
    ASSERT_GT(storeRows, 0u);
    const CliRun category = cli({"--quiet", "category", "16", "--keyword", " 运动鞋", "--json"});
    ASSERT_EQ(category.exitCode, 0) << category.err;
    const CliRun twoPages = cli({"--quiet", "category", "16", "--pages", "2", "--json"});
    // The bare fixture page it lists names no seller: a failed item.
    ASSERT_EQ(twoPages.exitCode, 4) << twoPages.err;

    const nlohmann::json listed = runs();
    ASSERT_EQ(listed.size(), 3u);
    struct Expected {
        const char* kind;
        const char* subject;
        int pages;
        std::size_t rows;
    };
    const Expected expected[] = {{"category", "16", 2, nlohmann::json::parse(twoPages.out).size()},
                                 {"category", "16 运动鞋", 1, nlohmann::json::parse(category.out).size()},
                                 {"store", "小美的店", 1, storeRows}};
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(listed[i]["kind"], expected[i].kind);
        EXPECT_EQ(listed[i]["subject"], expected[i].subject);
        EXPECT_EQ(listed[i]["pages"], expected[i].pages);
        EXPECT_EQ(listed[i]["rows"].get<std::size_t>(), expected[i].rows);
    }

    std::ofstream(dataDir / "configs.ini") << "[history]\nkeep=0\n";
    ASSERT_EQ(cli({"--quiet", "store", "小美的店", "--out", (dataDir / "s.csv").string()}).exitCode, 0);
    EXPECT_EQ(runs().size(), 3u);
}

// A damaged history is named in one line and exit 5 by every command that reads
// or prunes it, never listed as empty; a walk warns and still writes its table.
TEST_F(HistoryCliTest, ADamagedHistoryIsReportedNotReadAsEmpty) {
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(cli({"--quiet", "search", "连衣裙", "--pages", "2", "--out", (dataDir / "a.csv").string()})
                      .exitCode,
                  0);
    const std::filesystem::path file = dataDir / "history.sqlite";
    for (const char* side : {"-wal", "-shm"}) std::filesystem::remove(file.string() + side);
    const std::string whole = testing::readFile(file);
    ASSERT_GT(whole.size(), 8192u);
    std::string random(whole.size(), '\0');
    for (std::size_t i = 0; i < random.size(); ++i) random[i] = static_cast<char>((i * 2654435761u) >> 11);
    const struct {
        const char* name;
        std::string bytes;
    } damages[] = {{"random bytes", random}, {"truncated", whole.substr(0, 3000)}};
    for (const auto& damage : damages) {
        SCOPED_TRACE(damage.name);
        std::ofstream(file, std::ios::binary | std::ios::trunc) << damage.bytes;
        for (const std::vector<std::string>& args :
             std::vector<std::vector<std::string>>{{"history"},
                                                   {"history", "--json"},
                                                   {"history", "--prune-older-than", "1d"},
                                                   {"diff"},
                                                   {"diff", "1", "2"}}) {
            SCOPED_TRACE(args.size() > 1 ? args[0] + " " + args[1] : args[0]);
            const CliRun run = cli(args);
            EXPECT_EQ(run.exitCode, 5) << run.out << run.err;
            EXPECT_EQ(run.out, "");
            EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
            EXPECT_NE(run.err.find(file.string()), std::string::npos) << run.err;
        }
        std::filesystem::remove(dataDir / "b.csv");
        const CliRun walk = cli({"--quiet", "search", "连衣裙", "--out", (dataDir / "b.csv").string()});
        EXPECT_EQ(walk.exitCode, 0) << walk.err;
        EXPECT_NE(walk.err.find("history not recorded"), std::string::npos) << walk.err;
        EXPECT_GT(testing::readFile(dataDir / "b.csv").size(), 0u);
    }
}

// Readers take no write lock: a writer holding its transaction neither delays
// nor empties `history` and `diff`.
TEST_F(HistoryCliTest, ReadersRunBesideAWriter) {
    for (int i = 0; i < 2; ++i)
        ASSERT_EQ(cli({"--quiet", "search", "连衣裙", "--out", (dataDir / "a.csv").string()}).exitCode, 0);
    sqlite3* writer = nullptr;
    ASSERT_EQ(sqlite3_open((dataDir / "history.sqlite").string().c_str(), &writer), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(writer, "BEGIN IMMEDIATE; DELETE FROM items;", nullptr, nullptr, nullptr),
              SQLITE_OK);
    EXPECT_EQ(runs().size(), 2u);
    const CliRun diff = cli({"diff", "--json"});
    EXPECT_EQ(diff.exitCode, 0) << diff.err;
    sqlite3_exec(writer, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(writer);
}

// A data folder the program may not write to: the history is still read.
TEST_F(HistoryCliTest, AReadOnlyDataFolderIsStillRead) {
    for (int i = 0; i < 2; ++i)
        ASSERT_EQ(cli({"--quiet", "search", "连衣裙", "--out", (dataDir / "a.csv").string()}).exitCode, 0);
    // Root writes anywhere; an unprivileged user namespace makes it nobody.
    std::string prefix;
    if (::geteuid() == 0) {
        if (std::system("unshare -U true >/dev/null 2>&1") != 0) GTEST_SKIP() << "no unprivileged user here";
        prefix = "unshare -U ";
    }
    const std::filesystem::path out = testing::makeTempDir("shelfwatch-ro-out-");
    std::filesystem::permissions(dataDir,
                                 std::filesystem::perms::owner_write | std::filesystem::perms::group_write |
                                     std::filesystem::perms::others_write,
                                 std::filesystem::perm_options::remove);
    std::filesystem::permissions(dataDir,
                                 std::filesystem::perms::others_read | std::filesystem::perms::others_exec,
                                 std::filesystem::perm_options::add);
    std::filesystem::permissions(dataDir / "history.sqlite", std::filesystem::perms::others_read,
                                 std::filesystem::perm_options::add);
    auto run = [&](const std::string& args) {
        const std::string command = prefix + "'" + SHELFWATCH_CLI_PATH + "' --data-dir '" + dataDir.string() +
                                    "' --now '" + testing::kCliNow + "' " + args + " >'" +
                                    (out / "out").string() + "' 2>'" + (out / "err").string() + "'";
        const int status = std::system(command.c_str());
        return CliRun{WIFEXITED(status) ? WEXITSTATUS(status) : -1, testing::readFile(out / "out"),
                      testing::readFile(out / "err")};
    };
    const CliRun listed = run("history --json");
    const CliRun diff = run("diff --json");
    std::filesystem::permissions(dataDir, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add);
    std::filesystem::remove_all(out);
    ASSERT_EQ(listed.exitCode, 0) << listed.err;
    EXPECT_EQ(nlohmann::json::parse(listed.out).size(), 2u);
    EXPECT_EQ(diff.exitCode, 0) << diff.err;
}

// Sizes stored in the file size nothing: the rows actually read do.
TEST_F(HistoryCliTest, StoredRowCountsSizeNothing) {
    for (int i = 0; i < 2; ++i)
        ASSERT_EQ(cli({"--quiet", "search", "连衣裙", "--out", (dataDir / "a.csv").string()}).exitCode, 0);
    const std::filesystem::path taskFile = dataDir / "task_cfg.ini";
    std::ofstream(taskFile) << "[a]\noption=keyword\nword=" << text::gbk("连衣裙") << "\n";
    ASSERT_EQ(cli({"--quiet", "task"}).exitCode, 0);
    for (const char* count : {"100000000", "1000000000", "4000000000000000000"}) {
        SCOPED_TRACE(count);
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open((dataDir / "history.sqlite").string().c_str(), &db), SQLITE_OK);
        const std::string sql = std::string("UPDATE runs SET row_count = ") + count;
        ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
        const CliRun diff = cli({"diff", "1", "2", "--json"});
        EXPECT_EQ(diff.exitCode, 0) << diff.err;
        std::filesystem::remove_all(dataDir / "reports");
        const CliRun task = cli({"--quiet", "task"});
        EXPECT_EQ(task.exitCode, 0) << task.err;
        bool compared = false;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(dataDir / "reports")) {
            if (entry.path().filename() == "changes.txt")
                compared = testing::readFile(entry.path()).find(" new, ") != std::string::npos;
        }
        EXPECT_TRUE(compared);
    }
}

}  // namespace
}  // namespace shelfwatch
