// The run history: every finished walk (its time, kind, subject, pages, how it
// ended) and the rows its table held, kept in history.sqlite in the data
// directory, so later runs of the same query can be compared with earlier ones.
// The file uses the write-ahead journal (a crash mid-write leaves the last
// committed state), every run is written in one transaction, and a second
// program writing at the same time waits for the lock instead of failing.
// A HistoryStore belongs to one thread; open one per thread or per operation.
#pragma once

#include "item/listing_time.h"
#include "table/result_table.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;

namespace shelfwatch::history {

enum class Outcome {
    Done,
    Stopped,      // the user stopped the walk
    Interrupted,  // the program was told to end (Ctrl-C) or died midway
    Failures,     // walked to the end, but some items' details could not be read
    PagesLost,    // walked to the end, but some list pages could not be read
};

// "done", "stopped", "interrupted", "with failures", "pages lost".
std::string_view outcomeName(Outcome outcome);
// A run whose walk went to its end: the ones compared unless others are asked for.
bool isComplete(Outcome outcome);

// How a walk ended, from what its caller saw and the rows it left: a row marked
// failed or partial is an item whose page or a service answer could not be
// read (a row without listing times is not). A walk that lost list
// pages is not complete: the items of those pages are missing, not gone.
Outcome outcomeOf(const std::vector<table::ItemRecord>& rows, bool stopped, bool interrupted,
                  int listPagesLost = 0);

// The `id` parameter of the item's address; the whole address when it has none.
std::string itemKey(std::string_view address);
// The same key as a part of `address`, for callers that look keys up by the
// million and need no copy.
std::string_view itemKeyOf(std::string_view address);

// Walk kinds as recorded.
inline constexpr std::string_view kKindKeyword = "keyword";
inline constexpr std::string_view kKindListPage = "listpage";
inline constexpr std::string_view kKindStore = "store";
inline constexpr std::string_view kKindCategory = "category";

// Subjects. A run is compared with the earlier runs of the same kind and
// subject, whoever started them (the window, the command line or a task run),
// so every caller names its query through these:
// - keyword, store, list page: the keyword, seller nickname or address with the
//   blanks around it removed (ASCII and full-width spaces; the store query trims
//   its nickname, the marketplace ignores them around a keyword), so "连衣裙 "
//   typed in the window and "连衣裙" saved in a task are one query. Inner text
//   and case are kept; the sort order and region of a keyword search are not
//   part of its subject.
// - category: the category id in decimal ("16", leading zeros and blanks gone;
//   an id that is no number stays as trimmed text), then, for a query limited
//   to a keyword, one space and the trimmed keyword ("16 运动鞋"). The display
//   name is left out: a task names its category by a label the user may edit,
//   the window by the tree's name, and both ask for the same id. The page size
//   (40 in the window, 44 in a task) does not matter either.
std::string querySubject(std::string_view text);
std::string categorySubject(std::string_view id, std::string_view keyword = {});

struct RunInfo {
    std::int64_t id = 0;
    item::DateTime time;  // China time when the walk ended
    std::string kind;
    std::string subject;  // GBK: the keyword, address, store or category
    int pages = 0;
    std::int64_t rows = 0;
    Outcome outcome = Outcome::Done;
    // The rest of a keyword search's query: the sort key sent ("sale-desc",
    // "default"; it holds the direction) and the region (GBK as sent, empty for
    // every region). Empty for the other kinds, whose subject is their query.
    std::string sort;
    std::string region;
    // False for a keyword run recorded before its sort and region were kept:
    // its query is not known whole, so it is compared automatically only with
    // other such runs.
    bool queryKnown = true;
    // The list pages (from 1) the walk could not read: their items are missing
    // from the run, not gone from the marketplace. lostPagesKnown is false for
    // a run that lost pages before the history kept which ones.
    std::vector<int> lostPages{};
    bool lostPagesKnown = true;
    // A category run's category name as the walk knew it (GBK: the tree's name
    // in the category window, the label of a task); empty when not known, for
    // runs recorded before names were kept, and for the other kinds. Shown
    // beside the subject, never compared: the subject alone names the query.
    std::string name{};
};

// Whether two runs are of one query: kind, subject, sort and region (a category
// query's keyword is part of its subject). Runs whose query is not known whole
// are of one query only with each other.
bool sameQuery(const RunInfo& a, const RunInfo& b);

// How the queries of two runs differ, one entry per part that differs, in the
// order kind, subject, sort, region; empty for runs of one query. Texts are GBK;
// an empty `from` or `to` is a part the run does not have ("" region: every
// region), and a run whose query is not known whole has "?" for sort and region.
struct QueryDifference {
    std::string part;  // "kind", "subject", "sort", "region"
    std::string from;
    std::string to;
};
std::vector<QueryDifference> queryDifferences(const RunInfo& from, const RunInfo& to);

// The run's query as the texts name it (GBK): kind and subject, and for a
// keyword search its sort key and region ("keyword 连衣裙, sort price-desc,
// region 广州"; "every region"; "sort and region not recorded").
std::string queryText(const RunInfo& run);

// Whether the run read list page `page` (from 1) whole: one of the pages it
// walked and not lost. Page 0 (not known) counts as read only when the run read
// every page it walked.
bool readPage(const RunInfo& run, int page);

struct RunRow {
    std::string key;  // itemKey of the address
    table::ItemRecord record;
    int page = 0;  // the list page (from 1) that listed the item; 0 when not known
};

// The page of each of `rowCount` rows from the row counts after each list page
// (`pageEnds`, as the walk noted them): 1 for the rows before the first end,
// and so on; 0 for rows past the last end, and for all rows when none is known.
std::vector<int> pagesOfRows(const std::vector<int>& pageEnds, std::size_t rowCount);

// history.sqlite in the data directory.
std::filesystem::path historyFile(const std::filesystem::path& dataDir);
// configs.ini [history] keep: anything but 0 keeps the history (default 1).
bool historyKept(const std::filesystem::path& dataDir);

class HistoryStore {
  public:
    explicit HistoryStore(std::filesystem::path file);
    ~HistoryStore();
    HistoryStore(const HistoryStore&) = delete;
    HistoryStore& operator=(const HistoryStore&) = delete;

    // Opens (creating when needed) the file and its tables for writing; false
    // with a UTF-8 error naming the file.
    bool open(std::string& error);
    // Opens an existing file for reading only: a missing history is no history,
    // not a new file (missing() then says so). Nothing is written and no lock is
    // waited for: the journal lets readers run beside a writer, and a read-only
    // folder is read as it is. False with an error naming the file when the file
    // is missing or is no history (random bytes, another database).
    bool openExisting(std::string& error);
    // An existing file only, for writing (pruning); missing() as for openExisting.
    bool openExistingForWriting(std::string& error);
    // After a failed openExisting: whether it failed because there is no file.
    bool missing() const { return m_missing; }

    // The first failure of a read since the file was opened, naming the file
    // (a damaged file: "database disk image is malformed"); empty while every
    // read has worked. Reads that fail give what they read before the failure.
    const std::string& readError() const { return m_readError; }

    // Writes the run and its rows in one transaction; the new run's id, or 0
    // with `error` (nothing of the run is kept then). `pageEnds`: the row counts
    // after each list page, so each row keeps its page (none known when empty).
    std::int64_t record(const RunInfo& run, const std::vector<table::ItemRecord>& rows, std::string& error,
                        const std::vector<int>& pageEnds = {});

    std::vector<RunInfo> runs();  // newest first
    std::optional<RunInfo> run(std::int64_t id);
    // The run's rows in table order; `comparedOnly` reads just the key, the page
    // and the cells a comparison looks at (title, seller, start, sales, stock, price).
    std::vector<RunRow> rows(std::int64_t runId, bool comparedOnly = false);
    // The newest complete run (done or with failures), of any query.
    std::optional<RunInfo> newestComplete();
    // The one rule for the run a run is compared with, wherever a comparison is
    // made without naming both runs (`diff`, "变化对比", changes.txt): among the
    // complete runs (done or with failures) of the same query (sameQuery)
    // recorded before `run`, the newest that walked as many list pages, else
    // the newest. With id 0 (`run` not recorded) every recorded run is before it.
    std::optional<RunInfo> previousComparable(const RunInfo& run);

    // Removes the runs that ended before `before`, rows and all; how many, or -1.
    int prune(item::DateTime before, std::string& error);

  private:
    bool openWith(int flags, std::string& error);
    // An SQLite result code (primary), SQLITE_OK when the file reads as a history.
    int openForReading(bool immutable, std::string& error);
    // Notes a failed read (the database's message) unless one is noted already.
    void noteReadError();
    std::optional<RunInfo> queryOne(const std::string& where,
                                    const std::vector<std::optional<std::string>>& texts,
                                    const std::vector<std::int64_t>& numbers);

    std::filesystem::path m_file;
    sqlite3* m_db = nullptr;
    bool m_missing = false;
    // What queries read the runs from: the table itself, or, for a file written
    // before runs kept their query's sort and region and their lost pages (opened
    // for reading only), the table with those columns as such a run has them.
    std::string m_runsFrom = "runs";
    // Whether the items table has its page column (a file written before rows
    // kept their page, opened for reading only, has none).
    bool m_hasPageColumn = false;
    std::string m_readError;
};

// What a caller knows about a walk that just ended.
struct WalkRecord {
    std::string_view kind;
    std::string subject;  // GBK; recorded as querySubject of it
    int pages = 0;
    bool stopped = false;
    bool interrupted = false;
    std::vector<int> pageEnds{};   // the table's row count after each list page
    int listPagesLost = 0;         // list pages the walk could not read
    std::vector<int> lostPages{};  // which ones (from 1), when known
    // A keyword search's sort key and region (RunInfo); empty for other kinds.
    std::string sort{};
    std::string region{};
    // A category walk's category name (RunInfo::name); ignored for other kinds.
    std::string name{};
};

// The run a walk that just ended is, before it is recorded (id 0): its query,
// pages, lost pages and outcome as recordWalk would record them.
RunInfo walkRun(const item::Clock& clock, const table::ResultTable& table, const WalkRecord& walk);

// Records the table's rows as the run of `walk` when the history is kept
// (configs.ini, and `enabled`); the run, or nullopt when nothing was recorded
// (`error` says why when it failed).
// The recorded runs, newest first, for a list. `missing` when there is no
// history yet (an empty list, not a failure); `error` (UTF-8, naming the file)
// when the file cannot be read as a history or a read failed: `runs` is then
// empty, never a part of the list passed off as the whole.
struct RunList {
    std::vector<RunInfo> runs;
    bool missing = false;
    std::string error;
};
RunList listRuns(const std::filesystem::path& dataDir);

std::optional<RunInfo> recordWalk(const std::filesystem::path& dataDir, const item::Clock& clock,
                                  const table::ResultTable& table, const WalkRecord& walk, std::string& error,
                                  bool enabled = true);

}  // namespace shelfwatch::history
