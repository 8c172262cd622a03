// The plan command of the real binary: the seller's items planned against what
// a search wrote (CSV, workbook, JSON on standard input, a recorded run give one
// plan), its JSON records, the calendar file read back by Python's icalendar
// where installed, the workbook, and the usage errors.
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
        {"two competitions", {"plan", "--mine", mine, "--against", csv, "--against-run", "1"}, 2},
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
    };
    for (const Case& c : cases) {
        const CliRun run = cli(c.args);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.why << "\n" << run.err;
        EXPECT_FALSE(run.err.empty()) << c.why;
    }
}

}  // namespace
}  // namespace shelfwatch
