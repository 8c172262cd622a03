// What changed between two runs of one query: items only in the later run
// (new), only in the earlier one (gone), whose listing start moved (relisted:
// the listing was renewed), and whose price, sales, stock, title or seller
// changed. An empty cell is an item whose details failed, never a change.
#pragma once

#include "history/history_store.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace shelfwatch::history {

struct FieldChange {
    std::string key;    // item key
    std::string field;  // "price", "sales", "stock", "title", "seller"
    std::string from;   // GBK
    std::string to;     // GBK
};

struct RunDiff {
    RunInfo from;
    RunInfo to;
    // An item counts as new or gone only where the other run read the list
    // page it is on (readPage): the items of a page only one run walked, or
    // that one run lost, are neither new nor gone. Items both runs hold are
    // compared wherever they are.
    bool pagesDiffer = false;
    int comparedPages = 0;  // when pagesDiffer: the smaller page count
    // Some items were neither new nor gone because their run does not say
    // their page (runs recorded before rows kept it) and the other run did not
    // read every page this one walked.
    bool pagesUnknown = false;
    std::vector<std::string> added;     // in the later run's order
    std::vector<std::string> gone;      // in the earlier run's order
    std::vector<std::string> relisted;  // in the later run's order
    std::vector<FieldChange> changed;   // by item in the later run's order, fields in the order above
};

// Compares by item key; an item listed twice in one run counts by its first row.
RunDiff compareRows(const std::vector<RunRow>& earlier, const std::vector<RunRow>& later);

// Compares the rows of run `from` with those of the later run `to` (from and
// to of the result): new and gone only over the pages both read (see RunDiff).
RunDiff compareRunRows(const std::vector<RunRow>& earlier, const RunInfo& from,
                       const std::vector<RunRow>& later, const RunInfo& to);
// The same for two runs that walked `earlierPages` and `laterPages` list pages
// and lost none.
RunDiff compareCovered(const std::vector<RunRow>& earlier, int earlierPages, const std::vector<RunRow>& later,
                       int laterPages);

// Which two runs `diff [A [B]]` compares: B given or the newest complete run;
// A given or the run HistoryStore::previousComparable picks for B. Runs named
// explicitly are compared whatever their outcome and query (the text then says
// how the queries differ).
struct DiffChoice {
    bool ok = false;
    std::string error;  // UTF-8
    RunInfo from;
    RunInfo to;
};
DiffChoice chooseRuns(HistoryStore& store, std::optional<std::int64_t> a, std::optional<std::int64_t> b);

// Loads and compares the two runs.
RunDiff compareRuns(HistoryStore& store, const RunInfo& from, const RunInfo& to);

// {"from": A, "to": B, "new": [...], "gone": [...], "relisted": [...],
//  "changed": [{"id": ..., "field": ..., "from": ..., "to": ...}, ...]} (UTF-8).
std::string diffJson(const RunDiff& diff);

// A readable summary line, then one line per change (GBK, lines end in "\n").
// Items are named by key and, where the runs know it, title.
std::string diffText(const RunDiff& diff, const std::vector<RunRow>& earlier,
                     const std::vector<RunRow>& later);
// The summary line alone ("12 new, 3 gone, 1 relisted, 4 changed").
std::string diffSummary(const RunDiff& diff);

// The table's rows keyed as a recorded run's are, with their pages when the row
// counts after each list page (`pageEnds`) are known.
std::vector<RunRow> tableRows(const table::ResultTable& table, const std::vector<int>& pageEnds = {});

// Lines (GBK: English with the query parts as recorded, each "\n"-ended, as
// diffText writes them) saying what the comparison could not
// judge: that the runs are of different queries and how, that they walked
// different page counts, which list pages a run lost; "" when none applies.
std::string pagesNote(const RunDiff& diff);

// What a walk that just ended changed against the run
// HistoryStore::previousComparable picks, as diffText writes it (GBK). `run` is
// the walk's own record (walkRun when it was not recorded: id 0). One line
// saying so when the history holds no such run or does not exist.
std::string changesSincePrevious(const std::filesystem::path& dataDir, const RunInfo& run,
                                 const table::ResultTable& table, const std::vector<int>& pageEnds = {});

// "2026-12-11 17:53:31" (China time).
std::string runTimeText(item::DateTime time);

}  // namespace shelfwatch::history
