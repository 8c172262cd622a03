// The unattended run: every section of task_cfg.ini once, in file order, on the
// calling thread, each query's rows exported as one workbook under
// reports/<run stamp>/ with the name "<title> <subject>.txt" that scripts which
// collect the reports look for. Every run that has sections also writes run.log
// (UTF-8) beside the reports: one line per section with its kind, subject, row
// count and report name or failure, and every message a query raised, so a run
// nobody watched can be checked afterwards. A report that cannot be written is
// logged and the run goes on.
// Every section's walk is also recorded in the run history with the kind and
// subject an interactive walk of the same query gets (history::querySubject,
// history::categorySubject: a keyword task and a keyword search of the same
// word are one query), unless the history is off (configs.ini [history] keep=0,
// or recordHistory false). changes.txt (UTF-8) beside the reports then holds,
// per section, what changed against the run history::HistoryStore::
// previousComparable picks (the text `shelfwatch-cli diff` prints), or a line
// saying there is none. A
// keyword search that refused to run (its message is in run.log), and a walk
// that could fetch none of its list pages, saw nothing of the marketplace:
// they are neither recorded nor compared.
// The task file is read once, and only a regular file within the INI layer's
// size bound (fileError otherwise). Ctrl-C or SIGTERM during a run stops the
// current task's walk as the stop button does: its report is written, run.log
// says so, and no later task runs. A name longer than the file system takes is
// shortened, keeping ".txt"; a name an earlier report of the run has (two
// subjects that clean to one name) gets " (2)", " (3)", ... before ".txt", and
// run.log says so: no report of a run replaces another. run.log ends with every
// report that is missing and why.
#pragma once

#include "item/listing_time.h"
#include "search/walk_context.h"
#include "table/result_table.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace shelfwatch::task {

// "抓取关键词", "抓取店铺", "抓取分类".
const std::string& keywordReportTitle();
const std::string& storeReportTitle();
const std::string& categoryReportTitle();

// Items per list-service page of a category task.
inline constexpr int kCategoryPageSize = 44;

// `utf8Name` when no name of `taken` is the same but for ASCII case, else the
// name with " (2)", " (3)", ... before its extension, shortened to `maxBytes`;
// the name given is added to `taken`. Keeps reports of one run apart.
std::string distinctReportName(const std::string& utf8Name, std::set<std::string>& taken,
                               std::size_t maxBytes);

// The run's folder name: the date-time text of the tables (GBK).
std::string runStamp(item::DateTime now);

// The subject as a file name part: ? / \ * : # < > | and " removed (double-byte
// characters kept whole); a result that is empty, "." or ".." becomes "_", so no
// subject can name a file outside the run's folder.
std::string cleanSubject(std::string_view subject);

// A category label split at its "||": the id to request and the report subject.
struct CategoryLabel {
    std::string id;       // trimmed; "0" for an empty label
    std::string subject;  // the first part, untrimmed
};
CategoryLabel splitCategoryLabel(std::string_view label);

// The list-service address of page `page` (1-based) of category `id`.
std::string categoryListAddress(const std::string& listHost, const std::string& id, const std::string& spm,
                                std::int64_t page);

// A GBK text as a path element (UTF-8 on disk where the system names files so).
std::filesystem::path pathFromGbk(const std::string& gbk);

// What the run needs from queries other modules provide.
struct TaskQueries {
    // The store query for one nickname: lists the store and fills the details
    // before it returns. Unset: store tasks are logged as failed.
    std::function<void(search::WalkContext&, const std::string& nickname)> storeQuery;
    // Takes one list-service page just fetched from `address`: appends its items
    // to the table and counts the page (lost when it is not a list); the number
    // appended, or nothing when lost. Unset: category tasks list nothing and are
    // logged so.
    std::function<std::optional<int>(search::WalkContext&, std::uint64_t generation,
                                     const std::string& address, const std::string& answer)>
        appendListItems;
};

struct TaskRunOptions {
    std::filesystem::path taskFile;     // task_cfg.ini
    std::filesystem::path reportsRoot;  // <data dir>/reports
    TaskQueries queries;
    // Messages a query raises: shown through the panel (a window waits for a
    // click) or, when false, written to standard error. Both go to run.log.
    bool showMessages = false;
    // Records each section in the history (when configs.ini keeps one); false:
    // nothing is recorded, the sections are still compared with earlier runs.
    bool recordHistory = true;
    // The name the program writes before what it says on standard error.
    std::string programName = "shelfwatch";
};

// What became of one section.
struct TaskOutcome {
    std::string option;   // GBK, as read
    std::string subject;  // GBK, as the report name uses it (before cleaning)
    int rows = 0;
    std::filesystem::path report;  // empty when none was written
    std::string error;             // GBK; empty when the report was written or none was due
    std::int64_t historyRun = 0;   // the section's run in the history; 0 when not recorded
    // What the section's walk could not read: list pages asked for and lost,
    // items whose page or a service answer could not be read, and one line
    // (GBK) per named failure with its address and cause. Items read whole but
    // without listing times are counted apart; they are no loss.
    int listPagesTried = 0;
    int listPagesLost = 0;
    int itemsFailed = 0;
    int itemsWithoutTimes = 0;
    std::vector<std::string> losses;
    std::string lastCause;  // ASCII "host: cause" of the latest loss
    bool breakerStopped = false;

    bool lostAny() const { return listPagesLost > 0 || itemsFailed > 0 || breakerStopped; }
};

struct TaskRunResult {
    std::string fileError;         // UTF-8; the task file could not be read (nothing ran)
    std::filesystem::path folder;  // empty when the file had no sections
    std::vector<TaskOutcome> tasks;
    bool logWritten = false;
    bool changesWritten = false;
    // The request (SIGINT 2, SIGTERM 15) that stopped the run after the task it
    // interrupted; 0 when the run went through.
    int interruptedBy = 0;

    // Reports that were due and could not be written.
    std::size_t missingReports() const;
    // Sections whose walk lost list pages or items (or was stopped by the breaker).
    std::size_t sectionsWithLosses() const;
};

// The run, on the calling thread. Never throws for bad input; returns when done.
TaskRunResult runTasks(search::WalkContext& context, const TaskRunOptions& options);

// Options with the data directory's task file and reports root, and the
// program's store query and list-service reader as the queries.
TaskRunOptions defaultRunOptions(const std::filesystem::path& dataDir);

}  // namespace shelfwatch::task
