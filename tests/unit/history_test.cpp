// The run history: recording, choosing what to compare, the comparison itself,
// and several writers at once.
#include "history/history_store.h"
#include "history/run_diff.h"
#include "text/gbk_text.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace shelfwatch::history {
namespace {

namespace fs = std::filesystem;

table::ItemRecord item(const std::string& id, const std::string& start, const std::string& price,
                       const std::string& title = "t") {
    table::ItemRecord r;
    r.url = "https://item.taobao.com/item.htm?spm=a1&id=" + id;
    r.title = title;
    r.seller = "s";
    r.startTime = start;
    r.endTime = "2014年8月1日";
    r.sales = "10";
    r.stock = "5";
    r.price = price;
    return r;
}

RunInfo runOf(const std::string& kind, const std::string& subject, item::DateTime time,
              Outcome outcome = Outcome::Done) {
    RunInfo run;
    run.kind = kind;
    run.subject = text::gbk(subject);
    run.time = time;
    run.pages = 1;
    run.outcome = outcome;
    return run;
}

class HistoryTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir = fs::temp_directory_path() /
              ("shelfwatch_history_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
               "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    std::int64_t record(HistoryStore& store, const RunInfo& run, const std::vector<table::ItemRecord>& rows) {
        std::string error;
        const std::int64_t id = store.record(run, rows, error);
        EXPECT_GT(id, 0) << error;
        return id;
    }

    fs::path dir;
    const item::DateTime monday = item::fromCivil(2014, 7, 28, 10, 0, 0);
};

TEST_F(HistoryTest, TwoRunsOfOneQueryGiveNewGoneRelistedAndChanged) {
    HistoryStore store(historyFile(dir));
    std::string error;
    ASSERT_TRUE(store.open(error)) << error;
    const std::string kDress = "连衣裙";
    record(store, runOf("keyword", kDress, monday),
           {item("1", "2014年7月1日", "10.00"), item("2", "2014年7月2日", "20.00"),
            item("3", "2014年7月3日", "30.00"), item("4", "2014年7月4日", "40.00")});
    record(store, runOf("keyword", kDress, item::addDays(monday, 7)),
           {item("1", "2014年7月1日", "10.00"),    // unchanged
            item("3", "2014年7月30日", "30.00"),   // relisted
            item("4", "2014年7月4日", "35.00"),    // price moved
            item("5", "2014年8月1日", "50.00")});  // new; 2 is gone

    const DiffChoice choice = chooseRuns(store, std::nullopt, std::nullopt);
    ASSERT_TRUE(choice.ok) << choice.error;
    EXPECT_EQ(choice.from.id, 1);
    EXPECT_EQ(choice.to.id, 2);
    const RunDiff diff = compareRuns(store, choice.from, choice.to);
    EXPECT_EQ(diff.added, std::vector<std::string>{"5"});
    EXPECT_EQ(diff.gone, std::vector<std::string>{"2"});
    EXPECT_EQ(diff.relisted, std::vector<std::string>{"3"});
    ASSERT_EQ(diff.changed.size(), 1u);
    EXPECT_EQ(diff.changed[0].key, "4");
    EXPECT_EQ(diff.changed[0].field, "price");
    EXPECT_EQ(diff.changed[0].from, "40.00");
    EXPECT_EQ(diff.changed[0].to, "35.00");
    EXPECT_EQ(diffJson(diff),
              R"({"changed":[{"field":"price","from":"40.00","id":"4","to":"35.00"}],"comparedPages":1,)"
              R"("from":1,"fromLostPages":[],"fromPages":1,"gone":["2"],"new":["5"],"queryDifferences":[],)"
              R"("relisted":["3"],"to":2,"toLostPages":[],"toPages":1})");
    EXPECT_EQ(diffSummary(diff), "1 new, 1 gone, 1 relisted, 1 changed");
}

TEST_F(HistoryTest, ComparesEveryFieldButTakesEmptyCellsForFailedFetches) {
    std::vector<RunRow> before(2), after(2);
    before[0].key = after[0].key = "1";
    before[0].record = item("1", "2014年7月1日", "10", "old title");
    after[0].record = item("1", "2014年7月1日", "12", "new title");
    after[0].record.sales = "11";
    after[0].record.stock = "4";
    after[0].record.seller = "other";
    // Item 2's second fetch failed: empty cells are not news about the item.
    before[1].key = after[1].key = "2";
    before[1].record = item("2", "2014年7月2日", "20");
    after[1].record = table::ItemRecord{};
    after[1].record.url = before[1].record.url;
    const RunDiff diff = compareRows(before, after);
    EXPECT_TRUE(diff.relisted.empty());
    std::vector<std::string> fields;
    for (const FieldChange& change : diff.changed) {
        EXPECT_EQ(change.key, "1");
        fields.push_back(change.field);
    }
    EXPECT_EQ(fields, (std::vector<std::string>{"price", "sales", "stock", "title", "seller"}));
}

TEST_F(HistoryTest, RunsOfDifferentSubjectsOrKindsAreNeverComparedByDefault) {
    HistoryStore store(historyFile(dir));
    std::string error;
    ASSERT_TRUE(store.open(error)) << error;
    const std::int64_t dresses = record(store, runOf("keyword", "连衣裙", monday), {item("1", "a", "1")});
    record(store, runOf("keyword", "T恤", item::addDays(monday, 1)), {item("2", "a", "1")});
    record(store, runOf("listpage", "连衣裙", item::addDays(monday, 2)), {item("3", "a", "1")});
    const std::int64_t dressesAgain =
        record(store, runOf("keyword", "连衣裙", item::addDays(monday, 3)), {item("1", "a", "1")});

    DiffChoice choice = chooseRuns(store, std::nullopt, std::nullopt);
    ASSERT_TRUE(choice.ok) << choice.error;
    EXPECT_EQ(choice.from.id, dresses);
    EXPECT_EQ(choice.to.id, dressesAgain);
    // The T-shirt run and the list-page run have nothing of their own query before them.
    EXPECT_FALSE(chooseRuns(store, std::nullopt, 2).ok);
    EXPECT_FALSE(chooseRuns(store, std::nullopt, 3).ok);
    // Asked for explicitly, any two runs compare.
    choice = chooseRuns(store, 2, 3);
    ASSERT_TRUE(choice.ok);
    EXPECT_EQ(compareRuns(store, choice.from, choice.to).added, std::vector<std::string>{"3"});
}

TEST_F(HistoryTest, AnInterruptedRunIsRecordedAsSuchAndComparedOnlyWhenAsked) {
    table::ResultTable table;
    table.appendRecord(item("1", "2014年7月1日", "10"));
    table.appendRecord(item("2", "2014年7月2日", "20"));
    item::FixedClock clock(monday);
    std::string error;
    ASSERT_TRUE(recordWalk(dir, clock, table, {kKindKeyword, text::gbk("连衣裙"), 2, false, false}, error))
        << error;

    // Midway through the next walk, only the first row is there when it is interrupted.
    table.clear();
    table.appendRecord(item("1", "2014年7月1日", "10"));
    clock.set(item::addDays(monday, 1));
    const auto interrupted =
        recordWalk(dir, clock, table, {kKindKeyword, text::gbk("连衣裙"), 2, false, true}, error);
    ASSERT_TRUE(interrupted) << error;
    EXPECT_EQ(interrupted->outcome, Outcome::Interrupted);
    EXPECT_EQ(interrupted->rows, 1);

    HistoryStore store(historyFile(dir));
    ASSERT_TRUE(store.openExisting(error)) << error;
    const std::vector<RunInfo> runs = store.runs();
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].outcome, Outcome::Interrupted);  // newest first
    EXPECT_EQ(runs[0].time, item::addDays(monday, 1));
    EXPECT_EQ(runs[1].outcome, Outcome::Done);
    EXPECT_EQ(store.rows(runs[1].id).size(), 2u);

    // By default the half-walked run neither is compared nor makes item 2 look gone.
    EXPECT_FALSE(chooseRuns(store, std::nullopt, std::nullopt).ok);
    const DiffChoice asked = chooseRuns(store, std::nullopt, interrupted->id);
    ASSERT_TRUE(asked.ok) << asked.error;
    EXPECT_EQ(compareRuns(store, asked.from, asked.to).gone, std::vector<std::string>{"2"});
}

// Runs that walked different page counts: only the pages both walked are
// compared, the previous run with the same count is preferred, and the note
// says so. Rows keep their page through the store; rows of a history written
// before pages were kept have none.
TEST_F(HistoryTest, RunsOfDifferentPageCountsCompareThePagesBothWalked) {
    HistoryStore store(historyFile(dir));
    std::string error;
    ASSERT_TRUE(store.open(error)) << error;
    const std::string kDress = "连衣裙";
    auto runWith = [&](int pages, int day) {
        RunInfo run = runOf("keyword", kDress, item::addDays(monday, day));
        run.pages = pages;
        return run;
    };
    // Three pages of two items, then one page of the same first two items and
    // one new one: items 3 to 6 were only beyond the smaller run's page.
    const std::vector<table::ItemRecord> three = {
        item("1", "2014年7月1日", "10"), item("2", "2014年7月2日", "20"), item("3", "2014年7月3日", "30"),
        item("4", "2014年7月4日", "40"), item("5", "2014年7月5日", "50"), item("6", "2014年7月6日", "60")};
    const std::vector<table::ItemRecord> one = {item("1", "2014年7月1日", "11"),
                                                item("7", "2014年7月7日", "70")};
    const std::int64_t threePages = store.record(runWith(3, 0), three, error, {2, 4, 6});
    const std::int64_t onePage = store.record(runWith(1, 1), one, error, {2});
    ASSERT_GT(threePages, 0) << error;
    ASSERT_GT(onePage, 0) << error;

    const std::vector<RunRow> stored = store.rows(threePages, true);
    ASSERT_EQ(stored.size(), 6u);
    EXPECT_EQ(stored[0].page, 1);
    EXPECT_EQ(stored[3].page, 2);
    EXPECT_EQ(stored[5].page, 3);
    EXPECT_EQ(pagesOfRows({2, 2, 3}, 4), (std::vector<int>{1, 1, 3, 0}));

    struct Case {
        const char* name;
        std::vector<table::ItemRecord> earlier, later;
        int earlierPages, laterPages;
        std::vector<int> earlierEnds, laterEnds;
        std::vector<std::string> added, gone;
        bool differ, unknown;
    };
    const std::vector<Case> cases = {
        {"more pages before", three, one, 3, 1, {2, 4, 6}, {2}, {"7"}, {"2"}, true, false},
        {"more pages now", one, three, 1, 3, {2}, {2, 4, 6}, {"2"}, {"7"}, true, false},
        {"same pages", three, three, 3, 3, {2, 4, 6}, {2, 4, 6}, {}, {}, false, false},
        // Without the larger run's pages nothing can count as gone.
        {"pages not known", three, one, 3, 1, {}, {2}, {"7"}, {}, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<RunRow> earlier, later;
        const std::vector<int> earlierPages = pagesOfRows(c.earlierEnds, c.earlier.size());
        const std::vector<int> laterPages = pagesOfRows(c.laterEnds, c.later.size());
        for (std::size_t i = 0; i < c.earlier.size(); ++i)
            earlier.push_back({itemKey(c.earlier[i].url), c.earlier[i], earlierPages[i]});
        for (std::size_t i = 0; i < c.later.size(); ++i)
            later.push_back({itemKey(c.later[i].url), c.later[i], laterPages[i]});
        const RunDiff diff = compareCovered(earlier, c.earlierPages, later, c.laterPages);
        EXPECT_EQ(diff.added, c.added);
        EXPECT_EQ(diff.gone, c.gone);
        EXPECT_EQ(diff.pagesDiffer, c.differ);
        EXPECT_EQ(diff.pagesUnknown, c.unknown);
        if (c.differ) {
            EXPECT_EQ(diff.comparedPages, 1);
        }
    }

    // A later one-page run is compared with the one-page run, not the newer
    // three-page one; with no run of its count, with the newest of any.
    const std::int64_t threeAgain = store.record(runWith(3, 2), three, error, {2, 4, 6});
    ASSERT_GT(threeAgain, 0) << error;
    RunInfo next = runWith(1, 3);
    next.id = threeAgain + 1;
    ASSERT_TRUE(store.previousComparable(next));
    EXPECT_EQ(store.previousComparable(next)->id, onePage);
    next.pages = 5;
    EXPECT_EQ(store.previousComparable(next)->id, threeAgain);
    next.id = 0;  // not recorded: the newest of the query
    next.pages = 3;
    EXPECT_EQ(store.previousComparable(next)->id, threeAgain);

    // diff [A [B]] chooses and compares the same way, and says why items are missing.
    const DiffChoice choice = chooseRuns(store, std::nullopt, onePage);
    ASSERT_TRUE(choice.ok) << choice.error;
    EXPECT_EQ(choice.from.id, threePages);
    const RunDiff stored3to1 = compareRuns(store, choice.from, choice.to);
    EXPECT_EQ(stored3to1.gone, std::vector<std::string>{"2"});
    EXPECT_EQ(stored3to1.added, std::vector<std::string>{"7"});
    const std::string text = diffText(stored3to1, store.rows(threePages, true), store.rows(onePage, true));
    EXPECT_NE(text.find("different page counts (3 and 1)"), std::string::npos) << text;
    EXPECT_NE(diffJson(stored3to1).find("\"comparedPages\":1"), std::string::npos);
}

TEST_F(HistoryTest, OutcomesAndTheKeepSetting) {
    std::vector<table::ItemRecord> rows = {item("1", "2014年7月1日", "1"), item("2", "", "")};
    // One rule with the window and the command line: a row without listing
    // times is no failure; a row marked failed or partial is.
    EXPECT_EQ(outcomeOf(rows, false, false), Outcome::Done);
    for (const table::RowState state : {table::RowState::Failed, table::RowState::Partial}) {
        std::vector<table::ItemRecord> marked = rows;
        marked[1].state = state;
        EXPECT_EQ(outcomeOf(marked, false, false), Outcome::Failures);
    }
    EXPECT_EQ(outcomeOf({item("1", "x", "1")}, false, false), Outcome::Done);
    EXPECT_EQ(outcomeOf(rows, true, false), Outcome::Stopped);
    EXPECT_EQ(outcomeOf(rows, true, true), Outcome::Interrupted);

    table::ResultTable table;
    table.appendRecord(rows[0]);
    item::FixedClock clock(monday);
    std::string error;
    // --no-history
    EXPECT_FALSE(recordWalk(dir, clock, table, {kKindKeyword, "k", 1, false, false}, error, false));
    std::ofstream(dir / "configs.ini", std::ios::binary) << "[history]\r\nkeep=0\r\n";
    EXPECT_FALSE(recordWalk(dir, clock, table, {kKindKeyword, "k", 1, false, false}, error));
    EXPECT_TRUE(error.empty());
    EXPECT_FALSE(fs::exists(historyFile(dir)));
    std::ofstream(dir / "configs.ini", std::ios::binary) << "[history]\r\nkeep=1\r\n";
    EXPECT_TRUE(recordWalk(dir, clock, table, {kKindKeyword, "k", 1, false, false}, error)) << error;
}

TEST_F(HistoryTest, ItemKeys) {
    struct Case {
        const char* address;
        const char* key;
        const char* why;
    };
    const Case cases[] = {
        {"https://item.taobao.com/item.htm?id=123", "123", "the only parameter"},
        {"https://detail.tmall.com/item.htm?spm=a.b&id=456&skuId=9", "456", "among others"},
        {"https://item.taobao.com/item.htm?uid=7&id=8", "8", "a name ending in id is not id"},
        {"https://item.taobao.com/item.htm?x=1#id=9", "https://item.taobao.com/item.htm?x=1#id=9",
         "a fragment is not the query"},
        {"https://item.taobao.com/item.htm?id=", "https://item.taobao.com/item.htm?id=", "an empty id"},
        {"https://item.taobao.com/item/77.htm", "https://item.taobao.com/item/77.htm", "no query at all"},
    };
    for (const Case& c : cases) EXPECT_EQ(itemKey(c.address), c.key) << c.why;
}

// The window, the command line and task runs name one query alike.
TEST_F(HistoryTest, Subjects) {
    const std::string fullWidthSpace = "\xA1\xA1";
    EXPECT_EQ(querySubject("  " + text::gbk("连衣裙") + fullWidthSpace), text::gbk("连衣裙"));
    EXPECT_EQ(querySubject(text::gbk("纯棉 T恤")), text::gbk("纯棉 T恤"));  // inner blank kept
    struct Case {
        std::string id;
        std::string keyword;
        std::string subject;
        const char* why;
    };
    const Case cases[] = {
        {"16", "", "16", "an id alone"},
        {" 016 ", "", "16", "a task label's id, padded"},
        {"16", text::gbk(" 运动鞋 "), text::gbk("16 运动鞋"), "with a keyword"},
        {"16", "  ", "16", "a blank keyword is none"},
        {"abc", "", "abc", "not a number: kept as text"},
        {"", "", "", "empty"},
        {"99999999999999999999", "", "99999999999999999999", "too long for a number: kept"},
    };
    for (const Case& c : cases) EXPECT_EQ(categorySubject(c.id, c.keyword), c.subject) << c.why;
}

TEST_F(HistoryTest, PruneRemovesOldRunsWithTheirRows) {
    HistoryStore store(historyFile(dir));
    std::string error;
    ASSERT_TRUE(store.open(error)) << error;
    record(store, runOf("keyword", "a", item::addDays(monday, -100)), {item("1", "a", "1")});
    const std::int64_t recent =
        record(store, runOf("keyword", "a", item::addDays(monday, -10)), {item("1", "a", "1")});
    EXPECT_EQ(store.prune(item::addDays(monday, -90), error), 1) << error;
    const std::vector<RunInfo> runs = store.runs();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].id, recent);
    EXPECT_TRUE(store.rows(1).empty());
}

TEST_F(HistoryTest, ConcurrentWritersAllLand) {
    constexpr int kWriters = 4;
    constexpr int kRunsEach = 15;
    std::vector<table::ItemRecord> rows;
    for (int i = 0; i < 2000; ++i) rows.push_back(item(std::to_string(i), "2014年7月1日", "1"));
    std::mutex failureLock;
    std::vector<std::string> failures;
    std::vector<std::thread> writers;
    for (int w = 0; w < kWriters; ++w) {
        writers.emplace_back([&, w] {
            auto fail = [&](const std::string& why) {
                const std::lock_guard<std::mutex> lock(failureLock);
                failures.push_back(why);
            };
            // Each writer its own connection, as a second program instance would have.
            HistoryStore store(historyFile(dir));
            std::string error;
            if (!store.open(error)) {
                fail("open: " + error);
                return;
            }
            for (int r = 0; r < kRunsEach; ++r) {
                if (store.record(runOf("keyword", "w" + std::to_string(w), monday), rows, error) == 0)
                    fail("record: " + error);
            }
        });
    }
    for (std::thread& t : writers) t.join();
    EXPECT_TRUE(failures.empty()) << failures.size() << " failures, the first: " << failures.front();
    HistoryStore store(historyFile(dir));
    std::string error;
    ASSERT_TRUE(store.openExisting(error)) << error;
    const std::vector<RunInfo> runs = store.runs();
    ASSERT_EQ(runs.size(), static_cast<std::size_t>(kWriters * kRunsEach));
    for (const RunInfo& run : runs) EXPECT_EQ(store.rows(run.id).size(), rows.size()) << run.id;
}

// The file is input: a stored row count sizes nothing, the rows read do.
TEST_F(HistoryTest, StoredRowCountsAreNotTrusted) {
    std::string error;
    {
        HistoryStore store(historyFile(dir));
        ASSERT_TRUE(store.open(error)) << error;
        record(store, runOf("keyword", "a", monday), {item("1", "a", "1"), item("2", "a", "1")});
        record(store, runOf("keyword", "a", monday), {item("1", "a", "2")});
    }
    for (const char* count : {"100000000", "1000000000", "4000000000000000000", "-5"}) {
        SCOPED_TRACE(count);
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(historyFile(dir).string().c_str(), &db), SQLITE_OK);
        const std::string sql = std::string("UPDATE runs SET row_count = ") + count;
        EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);

        HistoryStore store(historyFile(dir));
        ASSERT_TRUE(store.openExisting(error)) << error;
        EXPECT_EQ(store.rows(1).size(), 2u);
        EXPECT_EQ(store.rows(2, true).size(), 1u);
        const RunDiff diff = compareRuns(store, *store.run(1), *store.run(2));
        EXPECT_EQ(diff.gone.size(), 1u);
        EXPECT_EQ(diff.changed.size(), 1u);
        table::ResultTable table;
        table.appendRecord(item("1", "a", "3"));
        RunInfo now = runOf("keyword", "a", monday);
        EXPECT_NE(changesSincePrevious(dir, now, table).find("0 gone, 0 relisted, 1 changed"),
                  std::string::npos);
        EXPECT_TRUE(store.readError().empty()) << store.readError();
    }
}

// Readers open the file read-only: a writer holding its transaction makes them
// neither wait nor fail, and they never change the file.
TEST_F(HistoryTest, ReadersRunBesideAWriter) {
    std::string error;
    {
        HistoryStore store(historyFile(dir));
        ASSERT_TRUE(store.open(error)) << error;
        record(store, runOf("keyword", "a", monday), {item("1", "a", "1")});
        record(store, runOf("keyword", "a", monday), {item("1", "a", "2")});
    }
    sqlite3* writer = nullptr;
    ASSERT_EQ(sqlite3_open(historyFile(dir).string().c_str(), &writer), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(writer, "BEGIN IMMEDIATE; DELETE FROM items;", nullptr, nullptr, nullptr),
              SQLITE_OK);
    {
        HistoryStore store(historyFile(dir));
        ASSERT_TRUE(store.openExisting(error)) << error;
        EXPECT_EQ(store.runs().size(), 2u);
        EXPECT_EQ(store.rows(2).size(), 1u) << "the last committed state";
        EXPECT_TRUE(store.readError().empty()) << store.readError();
    }
    sqlite3_exec(writer, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(writer);
}

// A damaged file is reported naming it, never read as an empty history.
TEST_F(HistoryTest, DamagedFilesAreNamedNotReadAsEmpty) {
    std::string error;
    std::string whole;
    {
        HistoryStore store(historyFile(dir));
        ASSERT_TRUE(store.open(error)) << error;
        std::vector<table::ItemRecord> rows;
        for (int i = 0; i < 3000; ++i) rows.push_back(item(std::to_string(i), "2014年7月1日", "1"));
        for (int r = 0; r < 3; ++r) record(store, runOf("keyword", "a", monday), rows);
    }
    {
        std::ifstream in(historyFile(dir), std::ios::binary);
        whole.assign(std::istreambuf_iterator<char>(in), {});
    }
    ASSERT_GT(whole.size(), 100000u);
    // A database of other tables than a history's.
    std::string otherDatabase;
    {
        const fs::path other = dir / "other.sqlite";
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(other.string().c_str(), &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE t (x)", nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
        std::ifstream in(other, std::ios::binary);
        otherDatabase.assign(std::istreambuf_iterator<char>(in), {});
    }
    std::string random(whole.size(), '\0');
    for (std::size_t i = 0; i < random.size(); ++i) random[i] = static_cast<char>((i * 2654435761u) >> 13);
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"random bytes", random},
        {"truncated to a third", whole.substr(0, whole.size() / 3)},
        {"truncated header", whole.substr(0, 60)},
        {"another database", otherDatabase},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::ofstream(historyFile(dir), std::ios::binary | std::ios::trunc) << c.bytes;
        HistoryStore store(historyFile(dir));
        std::string problem;
        if (store.openExisting(problem)) {
            const std::vector<RunInfo> runs = store.runs();
            for (const RunInfo& run : runs) store.rows(run.id);
            problem = store.readError();
        }
        EXPECT_FALSE(store.missing());
        EXPECT_NE(problem.find(historyFile(dir).string()), std::string::npos) << problem;
        // The list every window and command reads names the file too, with no runs.
        const RunList list = listRuns(dir);
        EXPECT_FALSE(list.missing);
        EXPECT_TRUE(list.runs.empty());
        EXPECT_NE(list.error.find(historyFile(dir).string()), std::string::npos) << list.error;
    }
    EXPECT_TRUE(listRuns(dir / "nothing-here").missing);
    EXPECT_TRUE(listRuns(dir / "nothing-here").error.empty());
}

// An empty file is a valid SQLite database without a table: a history no walk
// has written into yet, read as one without runs (not refused), and unchanged.
TEST_F(HistoryTest, AnEmptyFileIsAHistoryWithoutRuns) {
    std::ofstream(historyFile(dir), std::ios::binary).close();
    HistoryStore store(historyFile(dir));
    std::string problem;
    ASSERT_TRUE(store.openExisting(problem)) << problem;
    EXPECT_TRUE(store.runs().empty());
    EXPECT_FALSE(store.run(1).has_value());
    EXPECT_FALSE(store.newestComplete().has_value());
    EXPECT_EQ(store.readError(), "");
    EXPECT_EQ(fs::file_size(historyFile(dir)), 0u);
}

TEST_F(HistoryTest, LostListPagesAreNoCompleteRun) {
    const std::vector<table::ItemRecord> rows = {item("1", "a", "1")};
    EXPECT_EQ(outcomeOf(rows, false, false, 0), Outcome::Done);
    EXPECT_EQ(outcomeOf(rows, false, false, 1), Outcome::PagesLost);
    EXPECT_EQ(outcomeOf(rows, true, false, 1), Outcome::Stopped);
    EXPECT_EQ(outcomeOf(rows, true, true, 1), Outcome::Interrupted);
    EXPECT_FALSE(isComplete(Outcome::PagesLost));
    HistoryStore store(historyFile(dir));
    std::string error;
    ASSERT_TRUE(store.open(error)) << error;
    record(store, runOf("keyword", "a", monday), rows);
    record(store, runOf("keyword", "a", monday, Outcome::PagesLost), rows);
    EXPECT_EQ(store.run(2)->outcome, Outcome::PagesLost);
    EXPECT_EQ(outcomeName(Outcome::PagesLost), "pages lost");
    EXPECT_EQ(store.newestComplete()->id, 1) << "a run with lost pages is not compared by default";
}

// A keyword search's sort order (with its direction) and region shape its
// result set: runs that differ in them are no runs of one query. Named
// explicitly they compare, with a note saying how the queries differ.
TEST_F(HistoryTest, OnlyRunsOfTheSameQueryCompareByDefault) {
    HistoryStore store(historyFile(dir));
    std::string error;
    ASSERT_TRUE(store.open(error)) << error;
    auto search = [&](const char* sort, const char* region, int day) {
        RunInfo run = runOf("keyword", "连衣裙", item::addDays(monday, day));
        run.sort = sort;
        run.region = text::gbk(region);
        return run;
    };
    const std::int64_t byPrice = record(store, search("price-asc", "广州", 0), {item("1", "a", "1")});
    const std::int64_t byPopularity =
        record(store, search("renqi-desc", "", 1), {item("1", "a", "1"), item("2", "a", "1")});
    const std::int64_t byPriceAgain = record(store, search("price-asc", "广州", 2), {item("1", "a", "1")});
    const std::int64_t elsewhere = record(store, search("price-asc", "杭州", 3), {item("1", "a", "1")});

    const std::optional<RunInfo> stored = store.run(byPrice);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->sort, "price-asc");
    EXPECT_EQ(stored->region, text::gbk("广州"));
    EXPECT_TRUE(stored->queryKnown);

    EXPECT_EQ(store.previousComparable(*store.run(byPriceAgain))->id, byPrice);
    EXPECT_FALSE(store.previousComparable(*store.run(byPopularity)));
    EXPECT_FALSE(store.previousComparable(*store.run(elsewhere)));
    EXPECT_FALSE(chooseRuns(store, std::nullopt, byPopularity).ok);

    const DiffChoice asked = chooseRuns(store, byPrice, byPopularity);
    ASSERT_TRUE(asked.ok) << asked.error;
    const RunDiff diff = compareRuns(store, asked.from, asked.to);
    EXPECT_EQ(diff.added, std::vector<std::string>{"2"});
    const std::string text = text::gbkToUtf8(diffText(diff, store.rows(byPrice), store.rows(byPopularity)));
    EXPECT_NE(text.find(R"(note: the runs are of different queries: sort "price-asc" -> "renqi-desc"; )"
                        R"(region "广州" -> every region)"),
              std::string::npos)
        << text;
    EXPECT_NE(
        diffJson(diff).find(R"("queryDifferences":[{"from":"price-asc","part":"sort","to":"renqi-desc"})"),
        std::string::npos)
        << diffJson(diff);
    // Runs of one query have nothing to say about it.
    EXPECT_EQ(text::gbkToUtf8(pagesNote(compareRuns(store, *store.run(byPrice), *store.run(byPriceAgain)))),
              "");
}

// A history written before runs kept their sort, region and lost pages is
// brought up to date when it is next written, and read as it is when only
// read: its keyword runs compare only with each other (their sort and region
// are not known), its other runs with new runs of their query.
TEST_F(HistoryTest, AHistoryOfAnEarlierVersionIsMigrated) {
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(historyFile(dir).string().c_str(), &db), SQLITE_OK);
        const char* kOld =
            "CREATE TABLE runs (id INTEGER PRIMARY KEY AUTOINCREMENT, at INTEGER NOT NULL, days REAL NOT "
            "NULL,"
            " kind TEXT NOT NULL, subject BLOB NOT NULL, pages INTEGER NOT NULL, row_count INTEGER NOT NULL,"
            " outcome INTEGER NOT NULL);"
            "CREATE TABLE items (run INTEGER NOT NULL, pos INTEGER NOT NULL, item BLOB NOT NULL,"
            " title BLOB, url BLOB, seller BLOB, stime BLOB, etime BLOB, minutes BLOB, sales BLOB, stock "
            "BLOB,"
            " mall BLOB, price BLOB, location BLOB, page INTEGER, PRIMARY KEY (run, pos)) WITHOUT ROWID;"
            // Kinds were written as blobs, as the store binds every text.
            "INSERT INTO runs VALUES (1, 0, 41848, CAST('keyword' AS BLOB), CAST('a' AS BLOB), 1, 1, 0);"
            "INSERT INTO runs VALUES (2, 0, 41849, CAST('keyword' AS BLOB), CAST('a' AS BLOB), 1, 1, 0);"
            "INSERT INTO runs VALUES (3, 0, 41850, CAST('store' AS BLOB), CAST('s' AS BLOB), 1, 1, 0);"
            "INSERT INTO runs VALUES (4, 0, 41851, CAST('keyword' AS BLOB), CAST('a' AS BLOB), 2, 1, 4);"
            "INSERT INTO items (run, pos, item, page) VALUES (1, 0, CAST('1' AS BLOB), 1),"
            " (2, 0, CAST('1' AS BLOB), 1), (3, 0, CAST('1' AS BLOB), 1), (4, 0, CAST('1' AS BLOB), 1);";
        ASSERT_EQ(sqlite3_exec(db, kOld, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
        sqlite3_close(db);
    }
    RunInfo newSearch = runOf("keyword", "a", item::addDays(monday, 9));
    newSearch.sort = "default";
    RunInfo newStore = runOf("store", "s", item::addDays(monday, 9));
    auto check = [&](HistoryStore& store, const char* how) {
        SCOPED_TRACE(how);
        const std::optional<RunInfo> old = store.run(2);
        ASSERT_TRUE(old);
        EXPECT_FALSE(old->queryKnown);
        EXPECT_TRUE(store.run(3)->queryKnown);
        EXPECT_EQ(store.previousComparable(*old)->id, 1);
        EXPECT_FALSE(store.previousComparable(newSearch)) << "an old keyword run is of no known query";
        EXPECT_EQ(store.previousComparable(newStore)->id, 3);
        // Run 4 lost pages before the history kept which: none of its items is new or gone.
        const std::optional<RunInfo> lost = store.run(4);
        ASSERT_TRUE(lost);
        EXPECT_FALSE(lost->lostPagesKnown);
        EXPECT_TRUE(store.run(1)->lostPagesKnown);
        EXPECT_FALSE(readPage(*lost, 1));
        EXPECT_TRUE(readPage(*store.run(1), 1));
        const std::vector<RunRow> none;
        EXPECT_TRUE(compareRunRows(store.rows(1), *store.run(1), none, *lost).gone.empty());
        EXPECT_NE(pagesNote(compareRunRows(store.rows(1), *store.run(1), none, *lost))
                      .find("without the history keeping which"),
                  std::string::npos);
        EXPECT_TRUE(store.readError().empty()) << store.readError();
    };
    {
        HistoryStore reader(historyFile(dir));
        std::string error;
        ASSERT_TRUE(reader.openExisting(error)) << error;
        check(reader, "read as it is");
    }
    {
        HistoryStore writer(historyFile(dir));
        std::string error;
        newSearch.id = writer.record(newSearch, {item("1", "a", "1")}, error);
        ASSERT_GT(newSearch.id, 0) << error;
        check(writer, "migrated");
        EXPECT_TRUE(writer.run(newSearch.id)->queryKnown);
        EXPECT_EQ(writer.run(newSearch.id)->sort, "default");
    }
}

// A category run keeps the name its walk knew, beside the subject that names
// its query. A history written before names were kept opens as it is (its runs
// have no name) and gets the column when it is next written.
TEST_F(HistoryTest, ACategoryRunKeepsItsNameAndEarlierHistoriesStillOpen) {
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(historyFile(dir).string().c_str(), &db), SQLITE_OK);
        const char* kUnnamed =
            "CREATE TABLE runs (id INTEGER PRIMARY KEY AUTOINCREMENT, at INTEGER NOT NULL, days REAL NOT "
            "NULL,"
            " kind TEXT NOT NULL, subject BLOB NOT NULL, pages INTEGER NOT NULL, row_count INTEGER NOT NULL,"
            " outcome INTEGER NOT NULL, sort BLOB, region BLOB, lost TEXT);"
            "CREATE TABLE items (run INTEGER NOT NULL, pos INTEGER NOT NULL, item BLOB NOT NULL,"
            " title BLOB, url BLOB, seller BLOB, stime BLOB, etime BLOB, minutes BLOB, sales BLOB, stock "
            "BLOB,"
            " mall BLOB, price BLOB, location BLOB, page INTEGER, PRIMARY KEY (run, pos)) WITHOUT ROWID;"
            "INSERT INTO runs VALUES (1, 0, 41848, CAST('category' AS BLOB), CAST('16' AS BLOB), 1, 1, 0,"
            " X'', X'', '');"
            "INSERT INTO items (run, pos, item, page) VALUES (1, 0, CAST('1' AS BLOB), 1);";
        ASSERT_EQ(sqlite3_exec(db, kUnnamed, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
        sqlite3_close(db);
    }
    {
        HistoryStore reader(historyFile(dir));
        std::string error;
        ASSERT_TRUE(reader.openExisting(error)) << error;
        const std::vector<RunInfo> runs = reader.runs();
        ASSERT_EQ(runs.size(), 1u);
        EXPECT_EQ(runs[0].name, "");
        EXPECT_TRUE(reader.readError().empty()) << reader.readError();
    }
    table::ResultTable table;
    table.appendRecord(item("1", "2014年7月1日", "10"));
    item::FixedClock clock(monday);
    std::string error;
    const struct {
        std::string_view kind;
        const char* subject;
        std::string name;
        std::string recorded;
        const char* why;
    } cases[] = {
        {kKindCategory, "16", text::gbk(" 女装 "), text::gbk("女装"), "the name, trimmed"},
        {kKindCategory, "16", "", "", "a walk that does not know the name"},
        {kKindKeyword, "a", text::gbk("女装"), "", "only a category run has a name"},
    };
    for (const auto& c : cases) {
        WalkRecord walk{c.kind, c.subject, 1};
        walk.name = c.name;
        const std::optional<RunInfo> run = recordWalk(dir, clock, table, walk, error);
        ASSERT_TRUE(run) << error;
        HistoryStore reader(historyFile(dir));
        ASSERT_TRUE(reader.openExisting(error)) << error;
        EXPECT_EQ(reader.run(run->id)->name, c.recorded) << c.why;
        EXPECT_EQ(reader.run(1)->name, "") << c.why;
        // The name is no part of the query: the run before, named or not, is comparable.
        if (c.kind == kKindCategory) {
            EXPECT_EQ(reader.previousComparable(*run)->id, run->id - 1) << c.why;
        }
    }
}

// Items of a list page the later run could not read are missing from it, not
// gone; the pages a run lost are kept with it and named in the comparison.
TEST_F(HistoryTest, ItemsOfALostListPageAreNotGone) {
    table::ResultTable table;
    auto fill = [&table](const std::vector<const char*>& ids) {
        table.clear();
        for (const char* id : ids) table.appendRecord(item(id, "2014年7月1日", "10"));
    };
    item::FixedClock clock(monday);
    std::string error;
    fill({"1", "2", "3", "4", "5", "6"});
    WalkRecord walk{kKindKeyword, "a", 3, false, false, {2, 4, 6}};
    walk.sort = "default";
    const auto whole = recordWalk(dir, clock, table, walk, error);
    ASSERT_TRUE(whole) << error;

    // Page 2 (items 3 and 4) lost; item 1 gone from page 1, item 7 new on page 3.
    fill({"2", "5", "7"});
    clock.set(item::addDays(monday, 1));
    walk.pageEnds = {1, 1, 3};
    walk.listPagesLost = 1;
    walk.lostPages = {2};
    const auto partial = recordWalk(dir, clock, table, walk, error);
    ASSERT_TRUE(partial) << error;
    EXPECT_EQ(partial->outcome, Outcome::PagesLost);
    EXPECT_EQ(partial->lostPages, std::vector<int>{2});

    HistoryStore store(historyFile(dir));
    ASSERT_TRUE(store.openExisting(error)) << error;
    EXPECT_EQ(store.run(partial->id)->lostPages, std::vector<int>{2});
    const DiffChoice choice = chooseRuns(store, std::nullopt, partial->id);
    ASSERT_TRUE(choice.ok) << choice.error;
    EXPECT_EQ(choice.from.id, whole->id);
    const RunDiff diff = compareRuns(store, choice.from, choice.to);
    EXPECT_EQ(diff.gone, (std::vector<std::string>{"1", "6"}));
    EXPECT_EQ(diff.added, std::vector<std::string>{"7"});
    EXPECT_NE(pagesNote(diff).find("run 2 could not read list page 2;"), std::string::npos)
        << pagesNote(diff);
    EXPECT_NE(diffJson(diff).find(R"("toLostPages":[2])"), std::string::npos) << diffJson(diff);

    // The other way round: the earlier run lost page 2, so nothing found there later is new.
    const RunDiff back = compareRunRows(store.rows(partial->id), *store.run(partial->id),
                                        store.rows(whole->id), *store.run(whole->id));
    EXPECT_EQ(back.added, (std::vector<std::string>{"1", "6"}));
    EXPECT_EQ(back.gone, std::vector<std::string>{"7"});

    // A walk that counted a lost page without naming it: which is not known.
    walk.lostPages.clear();
    EXPECT_FALSE(walkRun(clock, table, walk).lostPagesKnown);
}

}  // namespace
}  // namespace shelfwatch::history
