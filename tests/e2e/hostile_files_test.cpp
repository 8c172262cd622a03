// Hostile files, names and pipes against the real binary: a FIFO or a device in
// place of a file of the data folder is refused at once (never waited on), an
// empty history is a history without runs, tables come through pipes and FIFOs
// in every format, titles with characters that have no GBK form keep their rows,
// long output names work, and each failed write is named.
#include "config/ini_file.h"
#include "report/workbook_reader.h"
#include "text/gbk_text.h"

#include "support/simulated_market.h"
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace shelfwatch {
namespace {

namespace fs = std::filesystem;

using testing::CliRun;
using testing::readFile;

// Single quotes keep every character but the quote itself away from the shell.
std::string quoted(const std::string& text) {
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

class HostileFilesTest : public ::testing::Test, protected testing::SimulatedMarket {
  protected:
    void SetUp() override { ASSERT_TRUE(start()); }

    // The program's command line on this market's data folder, for a shell.
    std::string program(const std::vector<std::string>& args) const {
        std::string line = quoted(SHELFWATCH_CLI_PATH) + " --data-dir " + quoted(dataDir.string()) +
                           " --now " + quoted(testing::kCliNow);
        for (const std::string& arg : args) line += " " + quoted(arg);
        return line;
    }

    // A shell line, its standard output and error kept; `timeout` ends one that
    // hangs (exit 124 or 137 then), so a hang fails the test instead of stopping it.
    CliRun shell(const std::string& line) const {
        const fs::path out = dataDir / "shell.out";
        const fs::path err = dataDir / "shell.err";
        const std::string command = "timeout -k 5 20 bash -c " + quoted(line) + " >" + quoted(out.string()) +
                                    " 2>" + quoted(err.string()) + " </dev/null";
        const int status = std::system(command.c_str());
        CliRun run;
        run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        run.out = readFile(out);
        run.err = readFile(err);
        return run;
    }

    std::string searchJson() const {
        const CliRun json = cli({"--quiet", "--no-history", "search", "连衣裙", "--pages", "2", "--json"});
        EXPECT_EQ(json.exitCode, 0) << json.err;
        return json.out;
    }
};

// A FIFO in place of any file of the data folder would block open() for good
// (and a task run ignored SIGTERM while it waited): each is refused before
// anything opens it, with the reason and exit 5, for every command.
TEST_F(HostileFilesTest, AFifoInPlaceOfADataFileIsRefusedAtOnce) {
    ASSERT_EQ(cli({"search", "连衣裙", "--out", (dataDir / "r.csv").string()}).exitCode, 0);
    std::ofstream(dataDir / "task_cfg.ini") << "[1]\noption=keyword\nword=x\nys=0\n";
    std::ofstream(dataDir / "cookies.txt") << "# Netscape HTTP Cookie File\n";
    ASSERT_TRUE(config::iniWrite(dataDir / "market.ini", "net", "cookieFile", "cookies.txt"));
    const std::vector<std::vector<std::string>> commands = {
        {"history"},
        {"diff", "1", "2"},
        {"plan", "--mine", (dataDir / "r.csv").string(), "--against-run", "1"},
        {"task"},
    };
    for (const char* name : {"history.sqlite", "history.sqlite-wal", "configs.ini", "market.ini",
                             "task_cfg.ini", "cookies.txt"}) {
        const fs::path file = dataDir / name;
        const fs::path aside = dataDir / (std::string(name) + ".aside");
        std::error_code ignored;
        fs::rename(file, aside, ignored);
        ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0) << name;
        for (const std::vector<std::string>& args : commands) {
            SCOPED_TRACE(std::string(name) + ": " + args.front());
            const CliRun run = shell(program(args));
            EXPECT_EQ(run.exitCode, 5) << run.err;
            EXPECT_NE(run.err.find(std::string(name) + " is not a regular file (a FIFO)"), std::string::npos)
                << run.err;
        }
        fs::remove(file);
        fs::rename(aside, file, ignored);
    }
}

// run.log is opened only when nothing or a regular file stands under its name:
// a FIFO left there (a run of the same minute) is not waited on.
TEST_F(HostileFilesTest, ATaskRunNeverWaitsOnAFifoInItsReportsFolder) {
    std::ofstream(dataDir / "task_cfg.ini") << "[1]\noption=keyword\nword=x\nys=0\n";
    const fs::path folder = dataDir / "reports" / text::gbkToUtf8(text::gbk("2014年7月31日8时"));
    fs::create_directories(folder);
    ASSERT_EQ(::mkfifo((folder / "run.log").c_str(), 0600), 0);
    const CliRun run = shell(program({"task"}));
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.err.find("run.log could not be written"), std::string::npos) << run.err << run.out;
    EXPECT_TRUE(fs::is_regular_file(folder / text::gbkToUtf8(text::gbk("抓取关键词 x.txt"))));
}

// A 0-byte history is a valid empty database: no runs, not "no such table".
TEST_F(HostileFilesTest, AnEmptyHistoryFileHasNoRuns) {
    std::ofstream(dataDir / "history.sqlite").close();
    const CliRun listed = cli({"history", "--json"});
    EXPECT_EQ(listed.exitCode, 0) << listed.err;
    EXPECT_EQ(listed.out, "[]\n");
    const CliRun plain = cli({"history"});
    EXPECT_EQ(plain.exitCode, 0) << plain.err;
    EXPECT_EQ(plain.out, "");
    // The next walk writes into it as before.
    ASSERT_EQ(cli({"search", "连衣裙", "--out", (dataDir / "r.csv").string()}).exitCode, 0);
    EXPECT_EQ(nlohmann::json::parse(cli({"history", "--json"}).out).size(), 1u);
}

TEST_F(HostileFilesTest, ADataFolderThatCannotBeMadeIsNamedNotClaimed) {
    std::ofstream(dataDir / "a-file") << "x";
    const std::string folder = (dataDir / "a-file" / "data").string();
    const CliRun run = testing::runCli({"--data-dir", folder, "history"});
    EXPECT_EQ(run.exitCode, 5) << run.err;
    EXPECT_EQ(run.err.find("it is made now"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("cannot be made"), std::string::npos) << run.err;
}

TEST_F(HostileFilesTest, EmptyOptionValuesAreUsageErrors) {
    ASSERT_EQ(cli({"search", "连衣裙", "--out", (dataDir / "r.csv").string()}).exitCode, 0);
    const std::string csv = (dataDir / "r.csv").string();
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"plan", "--mine", csv, "--against", csv, "--prime", ""},
             {"history", "--prune-older-than", ""},
         }) {
        SCOPED_TRACE(args[args.size() - 2]);
        const CliRun run = cli(args);
        EXPECT_EQ(run.exitCode, 2) << run.err << run.out;
        EXPECT_FALSE(run.err.empty());
    }
    // Nothing was pruned.
    EXPECT_EQ(nlohmann::json::parse(cli({"history", "--json"}).out).size(), 1u);
}

TEST_F(HostileFilesTest, AFailedWriteOfStandardOutputIsNamed) {
    ASSERT_EQ(cli({"search", "连衣裙", "--out", (dataDir / "a.csv").string()}).exitCode, 0);
    ASSERT_EQ(cli({"search", "连衣裙", "--out", (dataDir / "b.csv").string()}).exitCode, 0);
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{"history"}, {"history", "--json"}, {"diff", "1", "2"}}) {
        SCOPED_TRACE(args.front());
        const CliRun run = shell(program(args) + " >/dev/full");
        EXPECT_EQ(run.exitCode, 5) << run.err;
        EXPECT_NE(run.err.find("cannot write to standard output"), std::string::npos) << run.err;
    }
}

// The format is told from bytes that are kept: a pipe, a FIFO and standard
// input give the grid of the file, workbooks included.
TEST_F(HostileFilesTest, TablesComeThroughPipesAndFifosInEveryFormat) {
    const fs::path csv = dataDir / "r.csv";
    const fs::path xlsx = dataDir / "r.xlsx";
    const fs::path json = dataDir / "r.json";
    ASSERT_EQ(cli({"--no-history", "search", "连衣裙", "--pages", "2", "--out", csv.string()}).exitCode, 0);
    ASSERT_EQ(cli({"--no-history", "search", "连衣裙", "--pages", "2", "--out", xlsx.string()}).exitCode, 0);
    std::ofstream(json, std::ios::binary) << searchJson();
    const CliRun expected = cli({"stats", csv.string()});
    ASSERT_EQ(expected.exitCode, 0) << expected.err;
    const fs::path fifo = dataDir / "table.fifo";
    for (const fs::path& file : {csv, xlsx, json}) {
        SCOPED_TRACE(file.filename().string());
        const std::vector<std::string> lines = {
            "cat " + quoted(file.string()) + " | " + program({"stats", "-"}),
            program({"stats", "-"}) + " < " + quoted(file.string()),
            program({"stats", "/dev/stdin"}) + " < <(cat " + quoted(file.string()) + ")",
            "rm -f " + quoted(fifo.string()) + "; mkfifo " + quoted(fifo.string()) + "; (cat " +
                quoted(file.string()) + " > " + quoted(fifo.string()) + " &); " +
                program({"stats", fifo.string()}),
        };
        for (const std::string& line : lines) {
            const CliRun run = shell(line);
            EXPECT_EQ(run.exitCode, 0) << line << "\n" << run.err;
            EXPECT_EQ(run.out, expected.out) << line;
        }
        // The plan reads its tables the same way.
        const CliRun plan = shell("cat " + quoted(file.string()) + " | " +
                                  program({"plan", "--mine", csv.string(), "--against", "-", "--json"}));
        EXPECT_EQ(plan.exitCode, 0) << plan.err;
        EXPECT_EQ(plan.out, cli({"plan", "--mine", csv.string(), "--against", csv.string(), "--json"}).out);
    }
}

// A GBK CSV may start with byte D0 (the first byte of "序"): one format test for
// every reader tells it from an old workbook, whose signature has eight bytes.
TEST_F(HostileFilesTest, AGbkCsvStartingWithD0IsReadByStatsAndPlan) {
    const fs::path csv = dataDir / "gbk.csv";
    std::ofstream(csv, std::ios::binary) << text::gbk(
        "序号,标题,地址,开始日期,结束日期\r\n"
        "1,一,https://item.taobao.com/item.htm?id=1,2014年7月28日9时,2014年8月4日9时\r\n"
        "2,二,https://item.taobao.com/item.htm?id=2,2014年7月28日9时,2014年8月4日10时\r\n");
    ASSERT_EQ(static_cast<unsigned char>(readFile(csv)[0]), 0xD0);
    const CliRun stats = cli({"stats", csv.string()});
    EXPECT_EQ(stats.exitCode, 0) << stats.err;
    const CliRun plan = cli({"plan", "--mine", csv.string(), "--against", csv.string(), "--json"});
    EXPECT_EQ(plan.exitCode, 0) << plan.err;
    EXPECT_EQ(nlohmann::json::parse(plan.out).size(), 2u);
}

// Characters without a GBK form (an emoji, Hangul, Thai) become "?" in every
// reader; no cell is cut at them and no row is lost.
TEST_F(HostileFilesTest, CharactersWithoutAGbkFormKeepTheirRows) {
    const fs::path json = dataDir / "r.json";
    const fs::path emojiJson = dataDir / "emoji.json";
    const fs::path emojiCsv = dataDir / "emoji.csv";
    const std::string rows = searchJson();
    std::ofstream(json, std::ios::binary) << rows;
    // The same rows, each title after an emoji, Hangul and Thai.
    nlohmann::json records = nlohmann::json::parse(rows);
    ASSERT_FALSE(records.empty());
    for (auto& record : records) record["title"] = "😀한ไ" + record["title"].get<std::string>();
    std::ofstream(emojiJson, std::ios::binary) << records.dump();
    const CliRun plain = cli({"stats", json.string()});
    ASSERT_EQ(plain.exitCode, 0) << plain.err;
    const CliRun emoji = cli({"stats", emojiJson.string()});
    EXPECT_EQ(emoji.exitCode, 0) << emoji.err;
    EXPECT_EQ(emoji.out, plain.out);

    // A workbook of such rows (the export of a CSV that holds them) too.
    std::ofstream(emojiCsv, std::ios::binary)
        << "\xEF\xBB\xBF序号,标题,地址,开始日期,结束日期\r\n"
           "1,😀一,https://item.taobao.com/item.htm?id=2😀x,2014年7月28日9时,2014年8月4日9时\r\n"
           "2,😀,https://item.taobao.com/item.htm?id=3,2014年7月28日9时,2014年8月4日10时\r\n";
    const CliRun planned =
        cli({"plan", "--mine", emojiJson.string(), "--against", emojiCsv.string(), "--json"});
    ASSERT_EQ(planned.exitCode, 0) << planned.err;
    const nlohmann::json plan = nlohmann::json::parse(planned.out);
    const CliRun plainPlan = cli({"plan", "--mine", json.string(), "--against", emojiCsv.string(), "--json"});
    ASSERT_EQ(plainPlan.exitCode, 0) << plainPlan.err;
    ASSERT_FALSE(plan.empty());
    ASSERT_EQ(plan.size(), nlohmann::json::parse(plainPlan.out).size());
    for (const auto& entry : plan) EXPECT_EQ(entry["title"].get<std::string>().rfind("???", 0), 0u) << entry;
    const CliRun mine = cli({"plan", "--mine", emojiCsv.string(), "--against", json.string(), "--json"});
    ASSERT_EQ(mine.exitCode, 0) << mine.err;
    const nlohmann::json minePlan = nlohmann::json::parse(mine.out);
    ASSERT_EQ(minePlan.size(), 2u);
    EXPECT_EQ(minePlan[0]["url"], "https://item.taobao.com/item.htm?id=2?x");
    EXPECT_EQ(minePlan[1]["title"], "?");

    const fs::path planXlsx = dataDir / "emoji-plan.xlsx";
    ASSERT_EQ(
        cli({"plan", "--mine", emojiJson.string(), "--against", json.string(), "--out", planXlsx.string()})
            .exitCode,
        0);
    const report::WorkbookContent book = report::readWorkbook(planXlsx);
    ASSERT_TRUE(book.ok) << book.error;
    ASSERT_EQ(book.rows.size(), plan.size() + 1);
    for (std::size_t r = 1; r < book.rows.size(); ++r) EXPECT_EQ(book.rows[r].title.substr(0, 3), "???");
}

// A title longer than a cell holds is shortened as the export shortens it,
// never left out.
TEST_F(HostileFilesTest, APlanWorkbookShortensTitlesLongerThanACellHolds) {
    const fs::path mine = dataDir / "mine.csv";
    std::ofstream(mine, std::ios::binary)
        << "\xEF\xBB\xBF序号,标题,地址,结束日期\r\n1," << std::string(40000, 'T')
        << ",https://item.taobao.com/item.htm?id=1,2014年8月4日9时\r\n";
    const fs::path xlsx = dataDir / "plan.xlsx";
    const CliRun run =
        cli({"plan", "--mine", mine.string(), "--against", mine.string(), "--out", xlsx.string()});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const report::WorkbookContent book = report::readWorkbook(xlsx);
    ASSERT_TRUE(book.ok) << book.error;
    ASSERT_EQ(book.rows.size(), 2u);
    EXPECT_EQ(book.rows[1].title, std::string(32767, 'T'));
}

// Names of 240 to 255 bytes (about 80 Chinese characters) are legal: the
// temporary beside them is shortened instead.
TEST_F(HostileFilesTest, OutputNamesUpToTheLongestLegalNameWork) {
    const fs::path csv = dataDir / "r.csv";
    ASSERT_EQ(cli({"--no-history", "search", "连衣裙", "--out", csv.string()}).exitCode, 0);
    for (const char* extension : {".csv", ".xlsx", ".ics", ".json"}) {
        for (std::size_t bytes : {240u, 255u}) {
            std::string name;
            while (name.size() + 3 + std::string(extension).size() <= bytes) name += "划";
            name += std::string(bytes - name.size() - std::string(extension).size(), 'x') + extension;
            ASSERT_EQ(name.size(), bytes);
            const fs::path out = dataDir / name;
            SCOPED_TRACE(name);
            const CliRun planned =
                cli({"plan", "--mine", csv.string(), "--against", csv.string(), "--out", out.string()});
            EXPECT_EQ(planned.exitCode, 0) << planned.err;
            EXPECT_TRUE(fs::is_regular_file(out));
            if (std::string(extension) != ".ics" && std::string(extension) != ".json") {
                const CliRun searched = cli({"--no-history", "search", "连衣裙", "--out", out.string()});
                EXPECT_EQ(searched.exitCode, 0) << searched.err;
            }
        }
    }
    // No temporary is left beside them.
    for (const auto& entry : fs::directory_iterator(dataDir)) {
        EXPECT_EQ(entry.path().filename().string().find(".part-"), std::string::npos) << entry.path();
    }
}

// An item listed twice is planned once, the first row winning, and said so;
// every event of the calendar has its own UID (two rows without an address
// are two items of one title). Keys are the history's: id=7 and id=0007 are
// two items there, so they are two here.
TEST_F(HostileFilesTest, AnItemListedTwiceIsPlannedOnce) {
    const fs::path mine = dataDir / "mine.csv";
    std::ofstream(mine, std::ios::binary)
        << "\xEF\xBB\xBF序号,标题,地址,结束日期\r\n"
           "1,第一,https://item.taobao.com/item.htm?id=77,2014年8月4日9时\r\n"
           "2,第一,https://item.taobao.com/item.htm?id=77,2014年8月4日9时\r\n"
           "3,第三,https://item.taobao.com/item.htm?id=77&x=1,2014年8月4日9时\r\n"
           "4,七,https://item.taobao.com/item.htm?id=7,2014年8月4日9时\r\n"
           "5,无地址,,\r\n"
           "6,无地址,,\r\n";
    const fs::path against = dataDir / "against.csv";
    std::ofstream(against, std::ios::binary)
        << "\xEF\xBB\xBF序号,标题,地址,结束日期\r\n"
           "1,别人,https://item.taobao.com/item.htm?id=0007,2014年8月4日9时\r\n";
    const CliRun run = cli({"plan", "--mine", mine.string(), "--against", against.string(), "--json"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const nlohmann::json plan = nlohmann::json::parse(run.out);
    std::multiset<std::string> titles;
    for (const auto& entry : plan) titles.insert(entry["title"].get<std::string>());
    EXPECT_EQ(titles, (std::multiset<std::string>{"第一", "七", "无地址", "无地址"}));
    EXPECT_NE(run.err.find("2 rows of --mine name an item listed before them"), std::string::npos) << run.err;
    // id=0007 is another item than id=7: it competes.
    EXPECT_EQ(run.err.find("seller's own"), std::string::npos) << run.err;

    const fs::path ics = dataDir / "plan.ics";
    ASSERT_EQ(
        cli({"plan", "--mine", mine.string(), "--against", against.string(), "--out", ics.string()}).exitCode,
        0);
    const std::string calendar = readFile(ics);
    std::set<std::string> uids;
    std::size_t events = 0;
    for (std::size_t at = calendar.find("\r\nUID:"); at != std::string::npos;
         at = calendar.find("\r\nUID:", at + 1)) {
        ++events;
        uids.insert(calendar.substr(at, calendar.find("\r\n", at + 2) - at));
    }
    EXPECT_GE(events, 2u);
    EXPECT_EQ(uids.size(), events);
}

}  // namespace
}  // namespace shelfwatch
