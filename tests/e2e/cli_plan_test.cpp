// The plan command of the real binary: the seller's items planned against what
// a search wrote (CSV, workbook, JSON on standard input, a recorded run give one
// plan), its JSON records, the calendar file read back by Python's icalendar
// where installed, the workbook, and the usage errors.
#include "history/history_store.h"
#include "report/workbook_reader.h"

#include "support/simulated_market.h"
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace shelfwatch {
namespace {

namespace fs = std::filesystem;

using testing::CliRun;
using testing::readFile;

class CliPlanTest : public ::testing::Test, protected testing::SimulatedMarket {
  protected:
    void SetUp() override {
        ASSERT_TRUE(start());
        mine = (dataDir / "mine.csv").string();
        // Four of the seller's items: two ending Monday 10h, one Friday 3h (outside
        // the prime hours), one with no end time; a title with a comma and quotes.
        std::ofstream(mine, std::ios::binary)
            << "\xEF\xBB\xBF序号,标题,地址,结束日期\r\n"
               "1,我的连衣裙 A,https://item.taobao.com/item.htm?id=9001,2014年8月4日10时5分\r\n"
               "2,\"我的连衣裙, \"\"B\"\"\",https://item.taobao.com/item.htm?id=9002,2014年8月4日10时30分\r\n"
               "3,我的连衣裙 C,https://item.taobao.com/item.htm?id=9003,2014年8月1日3时\r\n"
               "4,我的连衣裙 D,https://item.taobao.com/item.htm?id=9004,\r\n";
    }
    std::string mine;
};

// 2014-07-31 08:00 China time, the --now of every run.
constexpr const char* kNowIso = "2014-07-31T08:00:00+08:00";

TEST_F(CliPlanTest, OnePlanFromEveryFormOfTheCompetition) {
    const std::string csv = (dataDir / "r.csv").string();
    const std::string xlsx = (dataDir / "r.xlsx").string();
    ASSERT_EQ(cli({"search", "连衣裙", "--pages", "2", "--out", csv}).exitCode, 0);
    ASSERT_EQ(cli({"--no-history", "search", "连衣裙", "--pages", "2", "--out", xlsx}).exitCode, 0);
    const CliRun json = cli({"--quiet", "--no-history", "search", "连衣裙", "--pages", "2", "--json"});
    ASSERT_EQ(json.exitCode, 0);

    const CliRun fromCsv = cli({"plan", "--mine", mine, "--against", csv, "--json"});
    ASSERT_EQ(fromCsv.exitCode, 0) << fromCsv.err;
    const CliRun fromXlsx = cli({"plan", "--mine", mine, "--against", xlsx, "--json"});
    ASSERT_EQ(fromXlsx.exitCode, 0) << fromXlsx.err;
    const CliRun fromPipe = cli({"plan", "--mine", mine, "--against", "-", "--json"}, json.out);
    ASSERT_EQ(fromPipe.exitCode, 0) << fromPipe.err;
    const CliRun history = cli({"history", "--json"});
    ASSERT_EQ(history.exitCode, 0);
    const nlohmann::json runs = nlohmann::json::parse(history.out);
    ASSERT_EQ(runs.size(), 1u);
    const CliRun fromRun =
        cli({"plan", "--mine", mine, "--against-run", std::to_string(runs[0]["id"].get<int>()), "--json"});
    ASSERT_EQ(fromRun.exitCode, 0) << fromRun.err;
    EXPECT_EQ(fromXlsx.out, fromCsv.out);
    EXPECT_EQ(fromPipe.out, fromCsv.out);
    EXPECT_EQ(fromRun.out, fromCsv.out);
    EXPECT_NE(fromCsv.err.find("items kept: "), std::string::npos) << fromCsv.err;

    const nlohmann::json plan = nlohmann::json::parse(fromCsv.out);
    ASSERT_EQ(plan.size(), 4u);
    std::map<int, int> perDay;
    for (const nlohmann::json& record : plan) {
        for (const char* key : {"url", "title", "current", "planned", "next", "competitors", "kept"})
            EXPECT_TRUE(record.contains(key)) << key;
        const int weekday = record["planned"]["weekday"];
        const int hour = record["planned"]["hour"];
        EXPECT_TRUE(weekday >= 1 && weekday <= 7);
        EXPECT_TRUE(hour >= 9 && hour <= 23);
        ++perDay[weekday];
        const std::string next = record["next"];
        ASSERT_EQ(next.size(), 25u) << next;
        EXPECT_EQ(next.substr(19), "+08:00");
        EXPECT_GT(next, kNowIso);  // same form and zone: text order is time order
        EXPECT_EQ(std::stoi(next.substr(11, 2)), hour);
        EXPECT_EQ(record["kept"].get<bool>(), record["current"] == record["planned"]);
        EXPECT_GE(record["competitors"].get<int>(), 0);
    }
    EXPECT_EQ(perDay.size(), 4u);  // four items, four different days
    EXPECT_EQ(plan[1]["title"], "我的连衣裙, \"B\"");
    EXPECT_EQ(plan[0]["current"], (nlohmann::json{{"weekday", 1}, {"hour", 10}}));
    EXPECT_TRUE(plan[3]["current"].is_null());
}

TEST_F(CliPlanTest, CalendarFileParsesBackWithAnIndependentReader) {
    const std::string csv = (dataDir / "r.csv").string();
    ASSERT_EQ(cli({"search", "连衣裙", "--pages", "2", "--out", csv}).exitCode, 0);
    const std::string ics = (dataDir / "plan.ics").string();
    const CliRun written = cli({"plan", "--mine", mine, "--against", csv, "--prime", "10-22", "--out", ics});
    ASSERT_EQ(written.exitCode, 0) << written.err;
    EXPECT_NE(written.out.find("items to move: "), std::string::npos) << written.out;
    const CliRun records = cli({"plan", "--mine", mine, "--against", csv, "--prime", "10-22", "--json"});
    ASSERT_EQ(records.exitCode, 0);
    std::set<std::string> moved;
    for (const nlohmann::json& record : nlohmann::json::parse(records.out)) {
        if (!record["kept"].get<bool>()) moved.insert(record["title"].get<std::string>());
    }
    ASSERT_FALSE(moved.empty());

    const std::string content = readFile(ics);
    ASSERT_FALSE(content.empty());
    if (std::system("/usr/bin/python3 -c 'import icalendar' >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "python3-icalendar is not installed (scripts/install-deps installs it)";
    }
    const fs::path script = dataDir / "read_ics.py";
    std::ofstream(script)
        << "import sys, icalendar\n"
           "cal = icalendar.Calendar.from_ical(open(sys.argv[1], 'rb').read())\n"
           "for e in cal.walk('VEVENT'):\n"
           "    s = e.decoded('DTSTART')\n"
           "    print('%s|%s|%s|%s' % (e.get('SUMMARY'), s.strftime('%Y-%m-%dT%H:%M:%S%z'),\n"
           "        e.get('RRULE').to_ical().decode(), s.tzinfo))\n";
    const fs::path out = dataDir / "events.txt";
    ASSERT_EQ(std::system(("/usr/bin/python3 " + script.string() + " " + ics + " > " + out.string()).c_str()),
              0);
    std::ifstream events(out);
    std::string line;
    std::set<std::string> titles;
    while (std::getline(events, line)) {
        const std::size_t bar = line.find('|');
        titles.insert(line.substr(0, bar));
        EXPECT_NE(line.find("+0800|FREQ=WEEKLY|"), std::string::npos) << line;
        EXPECT_GT(line.substr(bar + 1, 19), "2014-07-31T08:00:00") << line;
    }
    EXPECT_EQ(titles, moved);
}

TEST_F(CliPlanTest, WorkbookAndCsvFiles) {
    const std::string csv = (dataDir / "r.csv").string();
    ASSERT_EQ(cli({"search", "连衣裙", "--pages", "2", "--out", csv}).exitCode, 0);
    const std::string xlsx = (dataDir / "plan.xlsx").string();
    ASSERT_EQ(cli({"plan", "--mine", mine, "--against", csv, "--out", xlsx}).exitCode, 0);
    const report::WorkbookContent book = report::readWorkbook(xlsx);
    ASSERT_TRUE(book.ok) << book.error;
    EXPECT_EQ(book.usedRows, 5);                                                  // the header and four items
    EXPECT_EQ(book.rows[1].title, "\xCE\xD2\xB5\xC4\xC1\xAC\xD2\xC2\xC8\xB9 A");  // "我的连衣裙 A" in GBK
    const std::string planCsv = (dataDir / "plan.csv").string();
    ASSERT_EQ(cli({"plan", "--mine", mine, "--against", csv, "--out", planCsv}).exitCode, 0);
    const CliRun printed = cli({"plan", "--mine", mine, "--against", csv});
    ASSERT_EQ(printed.exitCode, 0);
    EXPECT_EQ(readFile(planCsv), printed.out);
    EXPECT_EQ(printed.out.find(
                  "\xEF\xBB\xBF宝贝地址,标题,当前时段,计划时段,下次上架时间,同时段竞品数,保留/调整\r\n"),
              0u);
}

TEST_F(CliPlanTest, UsageAndInputErrors) {
    const std::string csv = (dataDir / "r.csv").string();
    ASSERT_EQ(cli({"search", "连衣裙", "--out", csv}).exitCode, 0);
    struct Case {
        const char* why;
        std::vector<std::string> args;
        int exitCode;
    };
    const Case cases[] = {
        {"no competition", {"plan", "--mine", mine}, 2},
        {"two sources of the seller's items",
         {"plan", "--mine", mine, "--mine-run", "1", "--against", csv},
         2},
        {"budget not a number", {"plan", "--mine", mine, "--against", csv, "--max-moves", "x"}, 2},
        {"negative budget", {"plan", "--mine", mine, "--against", csv, "--max-moves", "-1"}, 2},
        {"two tables on standard input", {"plan", "--mine", mine, "--against", "-", "--against", "-"}, 2},
        {"both on standard input", {"plan", "--mine", "-", "--against", "-"}, 2},
        {"prime hours backwards", {"plan", "--mine", mine, "--against", csv, "--prime", "23-9"}, 2},
        {"prime hour 24", {"plan", "--mine", mine, "--against", csv, "--prime", "9-24"}, 2},
        {"unknown output kind", {"plan", "--mine", mine, "--against", csv, "--out", "plan.txt"}, 2},
        {"run id not a number", {"plan", "--mine", mine, "--against-run", "x"}, 2},
        {"missing file", {"plan", "--mine", mine, "--against", (dataDir / "none.csv").string()}, 5},
        {"not a table", {"plan", "--mine", (dataDir / "market.ini").string(), "--against", csv}, 5},
        {"output folder missing",
         {"plan", "--mine", mine, "--against", csv, "--out", "/nonexistent/p.ics"},
         5},
        {"no such run", {"plan", "--mine", mine, "--against-run", "99"}, 1},
        {"no such run of the seller", {"plan", "--mine-run", "99", "--against", csv}, 1},
    };
    for (const Case& c : cases) {
        const CliRun run = cli(c.args);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.why << "\n" << run.err;
        EXPECT_FALSE(run.err.empty()) << c.why;
    }
}

std::vector<nlohmann::json> historyRuns(const CliRun& history) {
    EXPECT_EQ(history.exitCode, 0) << history.err;
    std::vector<nlohmann::json> runs;
    for (const nlohmann::json& run : nlohmann::json::parse(history.out)) runs.push_back(run);
    return runs;
}

// Several competitions: files and runs given several times, an item found in
// several counted once, so a run and the table it wrote plan as the run alone.
TEST_F(CliPlanTest, SeveralCompetitionsCountAnItemOnce) {
    const std::string first = (dataDir / "a.csv").string();
    const std::string second = (dataDir / "b.csv").string();
    ASSERT_EQ(cli({"--quiet", "search", "连衣裙", "--pages", "2", "--out", first}).exitCode, 0);
    ASSERT_EQ(cli({"--quiet", "search", "连衣裙", "--out", second}).exitCode, 0);
    const std::vector<nlohmann::json> runs = historyRuns(cli({"history", "--json"}));
    ASSERT_EQ(runs.size(), 2u);
    const std::string newer = std::to_string(runs[0]["id"].get<int>());
    const std::string older = std::to_string(runs[1]["id"].get<int>());

    const CliRun alone = cli({"plan", "--mine", mine, "--against", first, "--json"});
    ASSERT_EQ(alone.exitCode, 0) << alone.err;
    const CliRun both = cli({"plan", "--mine", mine, "--against", first, "--against", second, "--json"});
    ASSERT_EQ(both.exitCode, 0) << both.err;
    EXPECT_EQ(both.out, alone.out);  // the second table's items are all in the first
    EXPECT_NE(both.err.find("counted once"), std::string::npos) << both.err;
    const CliRun runsAndFile = cli({"plan", "--mine", mine, "--against-run", newer, "--against-run", older,
                                    "--against", second, "--json"});
    ASSERT_EQ(runsAndFile.exitCode, 0) << runsAndFile.err;
    EXPECT_EQ(runsAndFile.out, alone.out);
    // The crowding counts the competition too: counted twice, it would grow.
    auto crowding = [](const std::string& err) {
        const std::size_t at = err.find("crowding before: ");
        return at == std::string::npos ? std::string() : err.substr(at, err.find('\n', at) - at);
    };
    EXPECT_FALSE(crowding(alone.err).empty()) << alone.err;
    EXPECT_EQ(crowding(both.err), crowding(alone.err));
    EXPECT_EQ(crowding(runsAndFile.err), crowding(alone.err));
}

// A run that did not walk to its end is used with a warning naming its outcome
// and rows; a damaged history exits 5 naming the file, as history and diff do.
TEST_F(CliPlanTest, IncompleteRunsWarnAndDamagedHistoryExitsFive) {
    const std::string csv = (dataDir / "r.csv").string();
    ASSERT_EQ(cli({"--quiet", "search", "连衣裙", "--pages", "2", "--out", csv}).exitCode, 0);
    {
        history::HistoryStore store(history::historyFile(dataDir));
        std::string error;
        ASSERT_TRUE(store.open(error)) << error;
        const std::vector<history::RunRow> rows = store.rows(1);
        ASSERT_GT(rows.size(), 31u);
        std::vector<table::ItemRecord> part;
        for (std::size_t i = 0; i < 31; ++i) part.push_back(rows[i].record);
        history::RunInfo stopped;
        stopped.time = item::fromCivil(2014, 7, 31, 8, 0, 0);
        stopped.kind = std::string(history::kKindKeyword);
        stopped.subject = "dress";
        stopped.pages = 2;
        stopped.outcome = history::Outcome::Stopped;
        ASSERT_EQ(store.record(stopped, part, error), 2) << error;
    }
    const CliRun complete = cli({"plan", "--mine", mine, "--against-run", "1"});
    ASSERT_EQ(complete.exitCode, 0) << complete.err;
    EXPECT_EQ(complete.err.find("warning"), std::string::npos) << complete.err;
    const CliRun partial = cli({"plan", "--mine", mine, "--against-run", "2"});
    ASSERT_EQ(partial.exitCode, 0) << partial.err;
    EXPECT_NE(partial.err.find("warning: the competition of run 2 (stopped, 31 rows) is incomplete"),
              std::string::npos)
        << partial.err;
    const CliRun mineFromIt = cli({"plan", "--mine-run", "2", "--against", csv});
    ASSERT_EQ(mineFromIt.exitCode, 0) << mineFromIt.err;
    EXPECT_NE(mineFromIt.err.find("run 2 (stopped, 31 rows)"), std::string::npos) << mineFromIt.err;

    const fs::path file = dataDir / "history.sqlite";
    for (const char* side : {"-wal", "-shm"}) fs::remove(file.string() + side);
    const std::string whole = readFile(file);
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
             std::vector<std::vector<std::string>>{{"plan", "--mine", mine, "--against-run", "1"},
                                                   {"plan", "--mine-run", "1", "--against", csv}}) {
            const CliRun run = cli(args);
            EXPECT_EQ(run.exitCode, 5) << run.out << run.err;
            EXPECT_EQ(run.out, "");
            EXPECT_NE(run.err.find(file.string()), std::string::npos) << run.err;
        }
    }
    fs::remove(file);
    const CliRun none = cli({"plan", "--mine", mine, "--against-run", "1"});
    EXPECT_EQ(none.exitCode, 1) << none.err;
    EXPECT_NE(none.err.find("no history"), std::string::npos) << none.err;
}

// The seller's own store walked by plan itself (recorded like any walk), the
// same items as a recorded store run gives; a budget caps the changes and says
// what it buys.
TEST_F(CliPlanTest, TheSellersStoreAndAChangeBudget) {
    const std::string csv = (dataDir / "r.csv").string();
    ASSERT_EQ(cli({"--quiet", "search", "连衣裙", "--pages", "2", "--out", csv}).exitCode, 0);
    const CliRun store = cli({"--quiet", "plan", "--mine-store", "小美的店", "--against", csv, "--json"});
    ASSERT_EQ(store.exitCode, 0) << store.err;
    const std::vector<nlohmann::json> runs = historyRuns(cli({"history", "--json"}));
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0]["kind"], "store");
    EXPECT_EQ(runs[0]["subject"], "小美的店");
    const nlohmann::json planned = nlohmann::json::parse(store.out);
    ASSERT_EQ(planned.size(), runs[0]["rows"].get<std::size_t>());
    ASSERT_GT(planned.size(), 2u);
    const std::string storeRun = std::to_string(runs[0]["id"].get<int>());
    const CliRun fromRun = cli({"--quiet", "plan", "--mine-run", storeRun, "--against", csv, "--json"});
    ASSERT_EQ(fromRun.exitCode, 0) << fromRun.err;
    EXPECT_EQ(fromRun.out, store.out);

    const CliRun full = cli({"plan", "--mine-run", storeRun, "--against", csv, "--json"});
    ASSERT_EQ(full.exitCode, 0) << full.err;
    int fullChanges = 0;
    for (const nlohmann::json& record : nlohmann::json::parse(full.out))
        fullChanges += !record["current"].is_null() && !record["kept"].get<bool>() ? 1 : 0;
    ASSERT_GT(fullChanges, 1);
    for (int k = 0; k <= fullChanges + 1; ++k) {
        const CliRun budgeted = cli(
            {"plan", "--mine-run", storeRun, "--against", csv, "--json", "--max-moves", std::to_string(k)});
        ASSERT_EQ(budgeted.exitCode, 0) << budgeted.err;
        int changes = 0;
        for (const nlohmann::json& record : nlohmann::json::parse(budgeted.out))
            changes += !record["current"].is_null() && !record["kept"].get<bool>() ? 1 : 0;
        EXPECT_EQ(changes, std::min(k, fullChanges)) << k;
        const std::string line =
            "moving " + std::to_string(changes) + (changes == 1 ? " item" : " items") + ": crowding ";
        EXPECT_NE(budgeted.err.find(line), std::string::npos) << budgeted.err;
        EXPECT_NE(
            budgeted.err.find("; the full plan moves " + std::to_string(fullChanges) + " items and reaches "),
            std::string::npos)
            << budgeted.err;
        if (k >= fullChanges) {
            EXPECT_EQ(budgeted.out, full.out) << k;
        }
    }
}

}  // namespace
}  // namespace shelfwatch
