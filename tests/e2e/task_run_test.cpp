// The unattended run against the simulator over real HTTP: the stamped folder,
// the report names and workbook contents, the category list requests, run.log,
// and the inputs that must not break a run nobody watches.
#include "task/task_run.h"

#include "app/app.h"
#include "config/ini_file.h"
#include "history/history_store.h"
#include "item/listing_time.h"
#include "panel/headless_panel.h"
#include "report/workbook_reader.h"
#include "task/task_config.h"
#include "text/gbk_text.h"

#include "catalogue.h"
#include "item_pages.h"
#include "list_service.h"
#include "market_sim.h"
#include "search_pages.h"
#include "support/simulated_market.h"
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace shelfwatch {
namespace {

namespace fs = std::filesystem;
using text::gbk;

class TaskRunTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(market.start());
        // The list service answers every category page with a marker the test
        // hook counts; reading real answers is the list-service reader's job.
        market.server.route("/itemlist/default.htm", [](const sim::Request&) {
            sim::Response response;
            response.contentType = "application/json";
            response.body = "{\"itemList\":[]}";
            return response;
        });
        taskFile = task::taskFilePath(market.dataDir);
        reportsRoot = market.dataDir / "reports";
    }

    void set(const std::string& section, const std::string& key, const std::string& value) {
        ASSERT_TRUE(config::iniWrite(taskFile, section, key, value));
    }

    task::TaskRunResult run(item::DateTime now = item::fromCivil(2014, 7, 31, 8, 0, 0)) {
        app::App program(testing::appOptionsFor(market, now));
        app::PanelBinding binding(program, panel);
        task::TaskRunOptions options = task::defaultRunOptions(market.dataDir);
        options.queries.appendListItems = [this](search::WalkContext&, std::uint64_t, const std::string&,
                                                 const std::string& answer) {
            listAnswers.push_back(answer);
            return std::optional<int>(0);
        };
        if (adjustOptions) adjustOptions(options);
        task::TaskRunResult result = task::runTasks(binding.context(), options);
        tableRows.clear();
        for (int r = 0; r < program.table().rowCount(); ++r) tableRows.push_back(program.table().cell(r, 1));
        return result;
    }

    std::vector<std::string> listRequests() const {
        std::vector<std::string> targets;
        for (const sim::LoggedRequest& request : market.server.requests()) {
            if (request.target.rfind("/itemlist/", 0) == 0) targets.push_back(request.target);
        }
        return targets;
    }

    static std::vector<std::string> sorted(std::vector<std::string> names) {
        std::sort(names.begin(), names.end());
        return names;
    }

    static fs::path gbkPath(const std::string& gbkText) { return task::pathFromGbk(gbkText); }

    std::vector<std::string> filesIn(const fs::path& dir) const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir)) {
            const std::u8string u8 = entry.path().filename().u8string();
            names.push_back(text::utf8ToGbk(std::string(u8.begin(), u8.end())));
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    testing::SimulatedMarket market;
    panel::HeadlessPanel panel;
    fs::path taskFile;
    fs::path reportsRoot;
    std::vector<std::string> listAnswers;
    std::vector<std::string> tableRows;  // column 1 after the run
    std::function<void(task::TaskRunOptions&)> adjustOptions;
};

// Sections of every kind in one run: one stamped folder, one report per task
// that has a kind, named by title and subject, holding that task's rows only.
TEST_F(TaskRunTest, EachKindWritesItsReportIntoOneStampedFolder) {
    set("c", "option", "cat");  // no `cat`: the default label, id 0
    set("c", "ys", "3");
    set("u", "option", "unknown");
    set("n", "ys", "2");  // no option at all
    set("k", "option", "keyword");
    set("k", "word", gbk("连衣裙"));
    set("k", "ys", "1");

    const task::TaskRunResult result = run(item::fromCivil(2014, 7, 31, 8, 5, 0));
    const fs::path folder = reportsRoot / gbkPath(gbk("2014年7月31日8时5分"));
    ASSERT_EQ(result.folder, folder);
    EXPECT_EQ(filesIn(folder), sorted({"changes.txt", "run.log", gbk("抓取关键词 连衣裙.txt"),
                                       gbk("抓取分类 所有分类 .txt")}));

    // Category pages of 44 from offset 0, in order, for category 0.
    const std::vector<std::string> requests = listRequests();
    ASSERT_EQ(requests.size(), 3u);
    const std::string spm = sim::homeSpmValue(market.server.seed());
    for (int p = 0; p < 3; ++p) {
        const std::string address = task::categoryListAddress(market.market.listHost, "0", spm, p + 1);
        EXPECT_EQ(requests[p], address.substr(address.find("/itemlist/")));
        EXPECT_NE(requests[p].find("&data-value=" + std::to_string(p * 44) + "&"), std::string::npos);
    }
    EXPECT_EQ(listAnswers.size(), 3u);

    // The keyword report is the workbook of the keyword's rows (the last task's,
    // still in the table), under its header row.
    ASSERT_FALSE(tableRows.empty());
    const report::WorkbookContent keyword =
        report::readWorkbook(folder / gbkPath(gbk("抓取关键词 连衣裙.txt")));
    ASSERT_TRUE(keyword.ok) << keyword.error;
    ASSERT_EQ(keyword.rows.size(), tableRows.size() + 1);
    for (std::size_t r = 0; r < tableRows.size(); ++r) EXPECT_EQ(keyword.rows[r + 1].title, tableRows[r]);
    // The category report was written over an emptied table: no item rows.
    const report::WorkbookContent category =
        report::readWorkbook(folder / gbkPath(gbk("抓取分类 所有分类 .txt")));
    ASSERT_TRUE(category.ok) << category.error;
    EXPECT_EQ(category.rows.size(), 1u);

    ASSERT_EQ(result.tasks.size(), 4u);
    EXPECT_EQ(result.tasks[3].rows, static_cast<int>(tableRows.size()));
    const std::string log = testing::readFile(folder / "run.log");
    EXPECT_NE(log.find("[c] cat \"所有分类 \": 0 rows -> 抓取分类 所有分类 .txt"), std::string::npos) << log;
    EXPECT_NE(log.find("[u] unknown: skipped"), std::string::npos) << log;
    EXPECT_NE(log.find("[n] (no kind): skipped"), std::string::npos) << log;
    EXPECT_NE(log.find("[k] keyword \"连衣裙\": " + std::to_string(tableRows.size()) +
                       " rows -> 抓取关键词 连衣裙.txt"),
              std::string::npos)
        << log;
}

// Labels and page counts the editor does not check: each still runs and reports.
TEST_F(TaskRunTest, CategoryLabelsAndPageCounts) {
    struct Case {
        const char* why;
        std::string label;
        std::string ys;
        std::string id;  // requested category; unused when no page is asked for
        int pages;
        std::string report;
    };
    const Case cases[] = {
        {"label without bars", "50008165", "1", "50008165", 1, gbk("抓取分类 50008165.txt")},
        {"empty label", "", "2", "0", 2, gbk("抓取分类 0.txt")},
        {"ys 0 asks for no page", gbk("女装 || 16"), "0", "", 0, gbk("抓取分类 女装 .txt")},
        {"non-numeric ys asks for no page", gbk("女装 || 16"), "abc", "", 0, gbk("抓取分类 女装 .txt")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        fs::remove(taskFile);
        fs::remove_all(reportsRoot);
        market.server.clearRequests();
        set("1", "option", "cat");
        set("1", "cat", c.label);
        set("1", "ys", c.ys);
        const task::TaskRunResult result = run();
        const std::vector<std::string> requests = listRequests();
        ASSERT_EQ(requests.size(), static_cast<std::size_t>(c.pages));
        for (const std::string& target : requests)
            EXPECT_NE(target.find("&cat=" + c.id + "&"), std::string::npos);
        EXPECT_TRUE(fs::exists(result.folder / gbkPath(c.report)));
    }
}

TEST_F(TaskRunTest, MissingTaskFileOnlyMakesTheReportsRoot) {
    const task::TaskRunResult result = run();
    EXPECT_TRUE(result.folder.empty());
    EXPECT_TRUE(fs::is_directory(reportsRoot));
    EXPECT_TRUE(fs::is_empty(reportsRoot));
    EXPECT_FALSE(panel.windowVisible());
}

// A subject made of path parts stays a file inside the run's folder, and a
// report that cannot be written is logged while the next one still is.
TEST_F(TaskRunTest, SubjectsStayInsideTheFolderAndFailuresAreLogged) {
    set("1", "option", "keyword");
    set("1", "word", "a/../../x");
    set("1", "ys", "0");
    set("2", "option", "keyword");
    set("2", "word", "blocked");
    set("2", "ys", "0");
    set("3", "option", "keyword");
    set("3", "word", "..");
    set("3", "ys", "0");
    const fs::path folder = reportsRoot / gbkPath(gbk("2014年7月31日"));
    // A folder where the second report would go: the workbook cannot replace it.
    fs::create_directories(folder / gbkPath(gbk("抓取关键词 blocked.txt")) / "inside");

    const task::TaskRunResult result = run(item::fromCivil(2014, 7, 31, 0, 0, 0));
    ASSERT_EQ(result.folder, folder);
    EXPECT_EQ(filesIn(folder), sorted({"changes.txt", "run.log", gbk("抓取关键词 _.txt"),
                                       gbk("抓取关键词 a....x.txt"), gbk("抓取关键词 blocked.txt")}));
    EXPECT_TRUE(fs::is_directory(folder / gbkPath(gbk("抓取关键词 blocked.txt"))));
    EXPECT_EQ(filesIn(reportsRoot).size(), 1u);
    ASSERT_EQ(result.tasks.size(), 3u);
    EXPECT_FALSE(result.tasks[1].error.empty());
    EXPECT_TRUE(result.tasks[1].report.empty());
    const std::string log = testing::readFile(folder / "run.log");
    EXPECT_NE(log.find("[2] keyword \"blocked\": 0 rows; FAILED: "), std::string::npos) << log;
    EXPECT_NE(log.find("[3] keyword \"..\": 0 rows -> 抓取关键词 _.txt"), std::string::npos) << log;
}

// The refusal of a keyword the walk cannot read goes to run.log (and standard
// error) instead of a dialog, and the run still writes the report.
TEST_F(TaskRunTest, MessagesOfAQueryGoToTheLog) {
    set("1", "option", "keyword");
    set("1", "word", sim::kDetailSrpKeyword);
    set("1", "ys", "2");
    const task::TaskRunResult result = run();
    EXPECT_TRUE(panel.messages().empty());
    const std::string log = testing::readFile(result.folder / "run.log");
    EXPECT_NE(log.find("1 message: 暂不支持DetailSrp模式关键词  请使用本软件的列表页查询模式"),
              std::string::npos)
        << log;
    EXPECT_TRUE(fs::exists(result.folder / gbkPath(gbk("抓取关键词 detailsrp.txt"))));
    // A search that refused to walk is no run of its query.
    EXPECT_NE(testing::readFile(result.folder / "changes.txt").find("not compared: the search did not run"),
              std::string::npos);
    EXPECT_FALSE(fs::exists(history::historyFile(market.dataDir)));
}

// Without a store query a store task is logged as failed.
TEST_F(TaskRunTest, StoreTaskWithoutStoreQueryIsLogged) {
    set("1", "option", "store");
    set("1", "name", gbk("某店"));
    adjustOptions = [](task::TaskRunOptions& options) { options.queries.storeQuery = nullptr; };
    const task::TaskRunResult result = run();
    ASSERT_EQ(result.tasks.size(), 1u);
    EXPECT_FALSE(result.tasks[0].error.empty());
    EXPECT_NE(testing::readFile(result.folder / "run.log").find("store \"某店\": 0 rows; FAILED"),
              std::string::npos);
}

// The command-line program: `task` runs the file and exits 0; --now names the folder.
TEST_F(TaskRunTest, CliTaskRunsTheFile) {
    set("1", "option", "keyword");
    set("1", "word", gbk("连衣裙"));
    set("1", "ys", "0");
    const testing::CliRun cli = market.cli({"task"});
    EXPECT_EQ(cli.exitCode, 0) << cli.err;
    const fs::path folder = reportsRoot / gbkPath(gbk("2014年7月31日8时"));
    EXPECT_TRUE(fs::exists(folder / gbkPath(gbk("抓取关键词 连衣裙.txt")))) << cli.out << cli.err;
    EXPECT_TRUE(fs::exists(folder / "run.log"));
    EXPECT_NE(cli.out.find("抓取关键词 连衣裙.txt: 0 rows"), std::string::npos) << cli.out;

    fs::remove(taskFile);
    const testing::CliRun empty = market.cli({"task"});
    EXPECT_EQ(empty.exitCode, 0);
    EXPECT_NE(empty.out.find("no tasks"), std::string::npos) << empty.out;
}

// A task that lost list pages or items is no clean run: the reports are
// written, but the command-line program exits 4, and standard error and
// run.log name per task what was lost and why; a category task whose list
// could not be fetched names the cause instead of "0 rows" alone.
TEST_F(TaskRunTest, CliTaskExitsFourAndNamesWhatEachTaskLost) {
    set("a", "option", "keyword");
    set("a", "word", gbk("连衣裙"));
    set("a", "ys", "2");
    set("b", "option", "cat");
    set("b", "cat", gbk("女装 || 16"));
    sim::Fault login;
    login.status = 200;
    login.errorBody = gbk("<html><head><title>登录</title></head><body>请登录</body></html>");
    login.onlyWhere = "&s=44";
    market.server.setFault(sim::kSearchPath, login);
    sim::Fault down;
    down.status = 503;
    market.server.setFault("/itemlist/", down);
    const testing::CliRun cli = market.cli({"--quiet", "task"});
    EXPECT_EQ(cli.exitCode, 4) << cli.err;
    EXPECT_NE(cli.err.find("task 1 keyword \"连衣裙\": lost 1 of 2 list pages"), std::string::npos) << cli.err;
    EXPECT_NE(cli.err.find("task 2 cat \"女装 \": no list page could be fetched: 127.0.0.1: "), std::string::npos)
        << cli.err;
    const fs::path folder = reportsRoot / gbkPath(gbk("2014年7月31日8时"));
    EXPECT_TRUE(fs::exists(folder / gbkPath(gbk("抓取关键词 连衣裙.txt"))));
    const std::string log = testing::readFile(folder / "run.log");
    EXPECT_NE(log.find("; lost 1 of 2 list pages, "), std::string::npos) << log;
    EXPECT_NE(log.find("1 lost: 列表页 http://"), std::string::npos) << log;
    EXPECT_NE(log.find("\"女装 \": 0 rows"), std::string::npos) << log;
    EXPECT_NE(log.find("; no list page could be fetched (127.0.0.1: "), std::string::npos) << log;
    EXPECT_NE(log.find("done, 2 tasks lost list pages or items"), std::string::npos) << log;
}

// A report that cannot be written is no success: the command-line program says
// which on standard error (also under --quiet) and exits 5, and run.log ends
// with every missing report and why.
TEST_F(TaskRunTest, CliTaskExitsFiveWhenAReportIsMissing) {
    set("1", "option", "keyword");
    set("1", "word", "blocked");
    set("1", "ys", "0");
    set("2", "option", "keyword");
    set("2", "word", "fine");
    set("2", "ys", "0");
    const fs::path folder = reportsRoot / gbkPath(gbk("2014年7月31日8时"));
    fs::create_directories(folder / gbkPath(gbk("抓取关键词 blocked.txt")) / "inside");
    const testing::CliRun cli = market.cli({"--quiet", "task"});
    EXPECT_EQ(cli.exitCode, 5) << cli.err;
    EXPECT_EQ(cli.out, "");
    EXPECT_NE(cli.err.find("导出失败："), std::string::npos) << cli.err;
    EXPECT_NE(cli.err.find("1 of 2 reports could not be written"), std::string::npos) << cli.err;
    EXPECT_TRUE(fs::exists(folder / gbkPath(gbk("抓取关键词 fine.txt"))));
    const std::string log = testing::readFile(folder / "run.log");
    EXPECT_NE(log.find("missing report: 1 [1] keyword \"blocked\": 导出失败："), std::string::npos) << log;
    EXPECT_NE(log.find("done, 1 reports missing"), std::string::npos) << log;

    // No report can be written where the reports folder is a file.
    fs::remove_all(reportsRoot);
    std::ofstream(reportsRoot) << "not a folder";
    const testing::CliRun noFolder = market.cli({"--quiet", "task"});
    EXPECT_EQ(noFolder.exitCode, 5) << noFolder.err;
    EXPECT_NE(noFolder.err.find("2 of 2 reports could not be written"), std::string::npos) << noFolder.err;
}

// Report names are cleaned by characters: a "/" after a lone lead byte and a
// NUL do not survive into the name; a subject too long for a file name is
// shortened and the report keeps its ".txt".
TEST_F(TaskRunTest, ReportNamesAreCleanedByCharactersAndFitTheFileSystem) {
    set("1", "option", "keyword");
    set("1", "word", "a\x81/b");
    set("1", "ys", "0");
    set("2", "option", "keyword");
    set("2", "word", std::string("x\0y", 3));
    set("2", "ys", "0");
    set("3", "option", "keyword");
    set("3", "word", std::string(300, 'w'));
    set("3", "ys", "0");
    const testing::CliRun cli = market.cli({"task"});
    ASSERT_EQ(cli.exitCode, 0) << cli.err;
    const fs::path folder = reportsRoot / gbkPath(gbk("2014年7月31日8时"));
    const std::string longName = text::gbkToUtf8(gbk("抓取关键词 ")) + std::string(300, 'w');
    // Room is left for the export's temporary suffix (".part-xxxxxx").
    const std::string fitted = longName.substr(0, 255 - 16 - 4) + ".txt";
    EXPECT_EQ(filesIn(folder), sorted({"changes.txt", "run.log", gbk("抓取关键词 ab.txt"),
                                       gbk("抓取关键词 xy.txt"), text::utf8ToGbk(fitted)}));
}

// Subjects that clean to one file name write distinct reports within a run
// (" (2)" before the extension), and run.log says which got which; a message
// a query raises is printed under the name of the program that ran it.
TEST_F(TaskRunTest, ReportsOfOneRunNeverReplaceEachOther) {
    const std::vector<std::string> words = {gbk("连衣裙"), gbk("连衣裙?"), "???", ":*:", "*", "down"};
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string section = std::to_string(i + 1);
        set(section, "option", "keyword");
        set(section, "word", words[i]);
        set(section, "ys", words[i] == "down" ? "1" : "0");
    }
    // The last task's one list page is refused: its walk says so in a message.
    sim::Fault down;
    down.status = 503;
    market.server.setFault(sim::kSearchPath, down);
    const testing::CliRun cli = market.cli({"task"});
    // The last task lost its list page: the run says so with 4, its reports still written.
    ASSERT_EQ(cli.exitCode, 4) << cli.err;
    const fs::path folder = reportsRoot / gbkPath(gbk("2014年7月31日8时"));
    EXPECT_EQ(filesIn(folder),
              sorted({"changes.txt", "run.log", gbk("抓取关键词 连衣裙.txt"),
                      gbk("抓取关键词 连衣裙 (2).txt"), gbk("抓取关键词 _.txt"), gbk("抓取关键词 _ (2).txt"),
                      gbk("抓取关键词 _ (3).txt"), gbk("抓取关键词 down.txt")}));
    const std::string log = testing::readFile(folder / "run.log");
    EXPECT_NE(log.find("2 report \"抓取关键词 连衣裙.txt\" is the name of an earlier report of this run; "
                       "written as \"抓取关键词 连衣裙 (2).txt\""),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("-> 抓取关键词 _ (3).txt"), std::string::npos) << log;
    // The lost page's message: named by shelfwatch-cli, not the desktop program.
    EXPECT_NE(cli.err.find("shelfwatch-cli: "), std::string::npos) << cli.err << log;
    EXPECT_EQ(cli.err.find("shelfwatch: "), std::string::npos) << cli.err;
}

// The task file is read once and only within a size bound: one linked to a
// device is refused at once with the reason, and exit code 5.
TEST_F(TaskRunTest, CliTaskRefusesATaskFileBeyondTheBound) {
    fs::create_symlink("/dev/zero", taskFile);
    const testing::CliRun cli = market.cli({"task"});
    EXPECT_EQ(cli.exitCode, 5) << cli.err;
    EXPECT_NE(cli.err.find("task_cfg.ini is not a regular file (a device)"), std::string::npos) << cli.err;

    // No file of the data folder is opened when it is not a regular file: a
    // device in place of the settings is refused with the reason.
    fs::remove(taskFile);
    fs::create_symlink("/dev/zero", market.dataDir / "configs.ini");
    const testing::CliRun settings = market.cli({"task"});
    EXPECT_EQ(settings.exitCode, 5) << settings.err;
    EXPECT_NE(settings.err.find("configs.ini is not a regular file (a device); refusing to open it"),
              std::string::npos)
        << settings.err;
}

// The seller's shop as the list service shows it on one visit: the listed item
// ids, each page served from the catalogue or from a changed copy of the item.
class TaskHistoryTest : public TaskRunTest {
  protected:
    void SetUp() override {
        TaskRunTest::SetUp();
        market.server.route(sim::kListServicePath, [this](const sim::Request&) {
            std::string items;
            for (const std::int64_t id : listed) {
                if (!items.empty()) items += ",";
                items += "{\"tip\":\"item " + std::to_string(id) + "\",\"href\":\"" +
                         sim::itemUrl(market.server.host(), id) + "\",\"nick\":\"shop\",\"tradeNum\":\"3\"}";
            }
            sim::Response response;
            response.contentType = "application/json";
            response.body = "{\"itemList\":[" + items + "]}";
            return response;
        });
        sim::installItemRoutes(market.server.local(), [this](std::int64_t id) -> const sim::CatalogueItem* {
            const auto found = changed.find(id);
            if (found != changed.end()) return &found->second;
            return sim::catalogueFor(market.server.seed(), market.server.referenceNow()).find(id);
        });
    }

    sim::CatalogueItem catalogueItem(std::int64_t id) const {
        return *sim::catalogueFor(market.server.seed(), market.server.referenceNow()).find(id);
    }

    std::vector<history::RunInfo> recordedRuns() const {
        history::HistoryStore store(history::historyFile(market.dataDir));
        std::string error;
        if (!store.openExisting(error)) return {};
        return store.runs();
    }

    std::vector<std::int64_t> listed;
    std::map<std::int64_t, sim::CatalogueItem> changed;  // set between runs only
};

// A keyword task and a store task, run twice: each section is recorded under
// the query an interactive walk of it gets, and changes.txt says what changed
// since the previous run of that query, whoever ran it.
TEST_F(TaskHistoryTest, TwoRunsRecordEverySectionAndWriteWhatChanged) {
    // An interactive search of the same keyword.
    ASSERT_EQ(market.cli({"search", "连衣裙", "--out", (market.dataDir / "a.csv").string()}).exitCode, 0);
    set("k", "option", "keyword");
    set("k", "word", gbk("连衣裙"));
    set("k", "ys", "1");
    set("s", "option", "store");
    set("s", "name", gbk("某店"));
    set("s", "ys", "1");

    listed = {sim::fixture::kWorkedExample, sim::fixture::kOversold, sim::fixture::kSuffixInside};
    const task::TaskRunResult first = run(item::fromCivil(2014, 7, 31, 8, 0, 0));
    ASSERT_EQ(first.tasks.size(), 2u);
    EXPECT_TRUE(first.changesWritten);
    EXPECT_EQ(first.tasks[1].rows, 3);
    const std::string firstChanges = testing::readFile(first.folder / "changes.txt");
    EXPECT_NE(firstChanges.find("1 [k] keyword \"连衣裙\"\nrun 2 ("), std::string::npos) << firstChanges;
    EXPECT_NE(firstChanges.find("against run 1 ("), std::string::npos) << firstChanges;
    EXPECT_NE(firstChanges.find("0 new, 0 gone, 0 relisted, 0 changed"), std::string::npos) << firstChanges;
    EXPECT_NE(firstChanges.find("2 [s] store \"某店\"\nstore 某店: no earlier complete run to compare with"),
              std::string::npos)
        << firstChanges;

    // A week later: one item gone, one new, one relisted a day later, one repriced.
    listed = {sim::fixture::kOversold, sim::fixture::kSuffixInside, sim::fixture::kMallPlain};
    sim::CatalogueItem relisted = catalogueItem(sim::fixture::kOversold);
    relisted.startsMs += 86400000;
    relisted.endsMs += 86400000;
    changed[relisted.id] = relisted;
    sim::CatalogueItem repriced = catalogueItem(sim::fixture::kSuffixInside);
    const std::string oldPrice = repriced.expectedPrice();
    repriced.priceText = repriced.currentPrice = "66.00";
    ASSERT_NE(oldPrice, repriced.expectedPrice());
    changed[repriced.id] = repriced;

    const task::TaskRunResult second = run(item::fromCivil(2014, 8, 7, 8, 0, 0));
    ASSERT_EQ(second.tasks.size(), 2u);
    const std::string changes = testing::readFile(second.folder / "changes.txt");
    EXPECT_NE(changes.find("run 5 ("), std::string::npos) << changes;
    EXPECT_NE(changes.find("store 某店, done) against run 3 ("), std::string::npos) << changes;
    EXPECT_NE(changes.find("1 new, 1 gone, 1 relisted, 1 changed"), std::string::npos) << changes;
    EXPECT_NE(changes.find("\nnew       2002  "), std::string::npos) << changes;
    EXPECT_NE(changes.find("\ngone      1001  "), std::string::npos) << changes;
    EXPECT_NE(changes.find("\nrelisted  1002  "), std::string::npos) << changes;
    EXPECT_NE(changes.find("\nchanged   1005  price " + text::gbkToUtf8(oldPrice) + " -> 66.00\n"),
              std::string::npos)
        << changes;

    // Newest first: the second task run, the first, then the command line's search.
    const std::vector<history::RunInfo> runs = recordedRuns();
    ASSERT_EQ(runs.size(), 5u);
    const std::pair<std::string_view, std::string> expected[] = {{history::kKindStore, gbk("某店")},
                                                                 {history::kKindKeyword, gbk("连衣裙")},
                                                                 {history::kKindStore, gbk("某店")},
                                                                 {history::kKindKeyword, gbk("连衣裙")},
                                                                 {history::kKindKeyword, gbk("连衣裙")}};
    for (std::size_t i = 0; i < runs.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(runs[i].kind, expected[i].first);
        EXPECT_EQ(runs[i].subject, expected[i].second);
        EXPECT_EQ(runs[i].pages, 1);
    }
    EXPECT_EQ(runs[0].rows, 3);
    EXPECT_EQ(second.tasks[1].historyRun, runs[0].id);
    EXPECT_EQ(second.tasks[0].historyRun, runs[1].id);
}

// keep=0 records nothing, and so does a run told not to; both still write
// changes.txt, comparing with what an earlier history holds.
TEST_F(TaskHistoryTest, HistoryOffRecordsNothing) {
    set("1", "option", "cat");
    set("1", "cat", gbk("女装 || 016"));
    set("1", "ys", "1");
    listed = {sim::fixture::kWorkedExample};
    adjustOptions = [](task::TaskRunOptions& options) {
        options.queries = task::defaultRunOptions({}).queries;
    };

    ASSERT_TRUE(config::iniWrite(market.dataDir / "configs.ini", "history", "keep", "0"));
    const task::TaskRunResult off = run();
    EXPECT_EQ(off.tasks.at(0).historyRun, 0);
    EXPECT_FALSE(fs::exists(history::historyFile(market.dataDir)));
    EXPECT_NE(testing::readFile(off.folder / "changes.txt")
                  .find("1 [1] cat \"女装 \"\ncategory 16: no earlier run to compare with (no history)"),
              std::string::npos);

    ASSERT_TRUE(config::iniWrite(market.dataDir / "configs.ini", "history", "keep", "1"));
    const task::TaskRunResult kept = run();
    ASSERT_GT(kept.tasks.at(0).historyRun, 0);

    adjustOptions = [](task::TaskRunOptions& options) {
        options.queries = task::defaultRunOptions({}).queries;
        options.recordHistory = false;
    };
    listed = {};
    const task::TaskRunResult unrecorded = run(item::fromCivil(2014, 7, 31, 9, 0, 0));
    EXPECT_EQ(unrecorded.tasks.at(0).historyRun, 0);
    const std::vector<history::RunInfo> runs = recordedRuns();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].kind, history::kKindCategory);
    EXPECT_EQ(runs[0].subject, "16");
    EXPECT_EQ(runs[0].name, gbk("女装")) << "the label's name, trimmed, beside the id";
    EXPECT_EQ(runs[0].rows, 1);
    const std::string changes = testing::readFile(unrecorded.folder / "changes.txt");
    EXPECT_NE(changes.find("unrecorded run (2014-07-31 09:00:00, category 16, done) against run 1 ("),
              std::string::npos)
        << changes;
    EXPECT_NE(changes.find("0 new, 1 gone, 0 relisted, 0 changed"), std::string::npos) << changes;

    // The command line's --no-history reaches the task run.
    const testing::CliRun cli = market.cli({"--no-history", "task"});
    EXPECT_EQ(cli.exitCode, 0) << cli.err;
    EXPECT_EQ(recordedRuns().size(), 1u);
    EXPECT_EQ(market.cli({"task"}).exitCode, 0);
    EXPECT_EQ(recordedRuns().size(), 2u);
}

// A keyword task that lost its second list page of three: the items of that
// page are missing from the run, not gone, and changes.txt says which page.
TEST_F(TaskRunTest, ItemsOfALostListPageAreNotGoneInChanges) {
    set("1", "option", "keyword");
    set("1", "word", gbk("连衣裙"));
    set("1", "ys", "3");
    ASSERT_EQ(market.cli({"task"}).exitCode, 0);
    sim::Fault lost;
    lost.status = 503;
    lost.onlyWhere = "&s=44";  // page 2
    market.server.setFault(sim::kSearchPath, lost);
    ASSERT_EQ(market.cli({"task"}).exitCode, 4);
    const std::string changes =
        testing::readFile(reportsRoot / gbkPath(gbk("2014年7月31日8时")) / "changes.txt");
    EXPECT_NE(changes.find("pages lost) against run 1 ("), std::string::npos) << changes;
    EXPECT_NE(changes.find(": 0 new, 0 gone, 0 relisted, 0 changed"), std::string::npos) << changes;
    EXPECT_NE(changes.find("note: run 2 could not read list page 2;"), std::string::npos) << changes;
}

// A keyword task whose list pages all failed is neither recorded nor compared;
// the next section, a store, is (the losses of one section are not the next's).
TEST_F(TaskHistoryTest, ASectionWithoutAnyListPageIsNotRecorded) {
    sim::Fault down;
    down.status = 503;
    market.server.setFault(sim::kSearchPath, down);
    set("1", "option", "keyword");
    set("1", "word", gbk("连衣裙"));
    set("2", "option", "store");
    set("2", "name", gbk("某店"));
    listed = {sim::fixture::kWorkedExample};
    const task::TaskRunResult result = run();
    ASSERT_EQ(result.tasks.size(), 2u);
    EXPECT_EQ(result.tasks[0].historyRun, 0);
    EXPECT_GT(result.tasks[1].historyRun, 0);
    EXPECT_NE(testing::readFile(result.folder / "changes.txt")
                  .find("1 [1] keyword \"连衣裙\"\nnot compared: no list page could be fetched"),
              std::string::npos);
    EXPECT_EQ(recordedRuns().size(), 1u);
}

}  // namespace
}  // namespace shelfwatch
