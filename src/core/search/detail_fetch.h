// The batch detail fetch: visiting the rows of the result table, analysing every
// item page not done yet and writing the record into the row's cells, with the
// progress and end texts on the main window. Two operations over the counters of
// FetchState: fetchAllDetails (address-only rows; any number of workers share the
// counters; stoppable) and fillRemainingDetails (rows that already carry the list
// service's title, seller and sales). Every write carries the table generation of
// the query that owns the rows, so a late write never reaches a newer query.
#pragma once

#include "item/item_analyzer.h"
#include "item/item_report.h"
#include "search/walk_context.h"
#include "search/walk_controls.h"
#include "search/walk_texts.h"
#include "table/result_table.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <string_view>

namespace shelfwatch::search {

// The cell columns each form writes, in the order it writes them.
inline constexpr std::initializer_list<int> kAllDetailColumns = {
    table::kTitle, table::kSeller, table::kStartTime, table::kEndTime, table::kMinutesLeft,
    table::kSales, table::kStock,  table::kIsMall,    table::kPrice,   table::kLocation};
// The list service has already written title, seller and sales.
inline constexpr std::initializer_list<int> kRemainingDetailColumns = {
    table::kStartTime, table::kEndTime, table::kMinutesLeft, table::kStock,
    table::kIsMall,    table::kPrice,   table::kLocation};
inline constexpr std::initializer_list<int> kRefreshColumns = {
    table::kStartTime, table::kEndTime, table::kMinutesLeft, table::kSeller, table::kStock, table::kIsMall};

inline constexpr int kMaxDetailWorkers = 16;

// The text of `column` for the record; false when the cell must be left as it is
// (a date-time whose year is 2000 or earlier, or a column the record has no value for).
bool detailCellText(const item::ItemDetails& details, int column, std::string& out);

// Writes `columns` of `row` from the record, each only while `generation` is current.
void writeDetailCells(table::ResultTable& table, std::uint64_t generation, int row,
                      const item::ItemDetails& details, std::initializer_list<int> columns);

// Why the analysis of the item at `url` gave no details: the item page's fetch
// failure, or (kind Other) a page that came but named no seller, such as a
// login, verification or deny page. Kind None when it worked, and for a removed
// item or a guide page, which are answers rather than failures.
net::FetchFailure itemFailure(const item::ItemDetails& details, std::string_view url);

// What one analysis of a row came to: how much was read and, for a failed or
// partial item, why.
struct RowOutcome {
    item::ItemReading reading = item::ItemReading::Whole;
    net::FetchFailure failure;
};
// Counts the analysis of `row` (the address `url`, as analysed) in the fetch
// state (failed and partial items among the lost, items without times apart)
// and marks the row with what could not be read, or takes an earlier mark away.
RowOutcome noteRowOutcome(search::WalkContext& context, std::uint64_t generation, int row,
                          const std::string& url, const item::ItemDetails& details);

// One analysis of the address in column 2 of `row`.
item::ItemDetails analyzeRow(search::WalkContext& context, int row);

// One worker of the fetch. The walk sets nextRow and activeWorkers first. Ends at
// once and silently (as far as the labels go) when the table is cleared under it.
void fetchAllDetails(search::WalkContext& context, std::uint64_t generation);
void fetchAllDetails(search::WalkContext& context);

void fillRemainingDetails(search::WalkContext& context);

// The one pass over the rows that the three forms of the detail fetch share: it
// takes row numbers (1-based) from `nextRow` until one passes `total`, shows the
// labels, passes over the rows already done, and analyses and writes the others.
struct DetailPass {
    enum class Done { SellerSet, StartSet };  // which cell marks a row as done
    Done doneWhen = Done::SellerSet;
    std::initializer_list<int> columns = kAllDetailColumns;
    bool progressFirst = false;  // progress label before the status label
    bool pumpEvents = false;     // let window events run once per row
    bool stoppable = false;      // end at the stop flag, before the next analysis
};
enum class PassEnd {
    Done,        // every row visited
    Stopped,     // the stop flag was set
    Superseded,  // a newer query cleared the table: it owns the table and the labels
};
// Every pass feeds the breaker (context.breakerFailures): once it has tripped
// (here or on the walk's list pages) the pass ends as Stopped, and
// breakerTrip() in the fetch state says why.
PassEnd visitRows(search::WalkContext& context, std::uint64_t generation, const DetailPass& pass,
                  const std::function<int()>& nextRow, int total);

// Sets the counters for `workers` workers, starts them on walk threads (or runs
// one in this thread and waits for the rest when `inThisThread`).
void startDetailWorkers(search::WalkContext& context, std::uint64_t generation, bool inThisThread);

// Ends a walk that could read none of its list pages (when it could not): the
// status says so and a message box names the host and the cause. False when
// some list page came, or none was asked for.
bool reportNoListPage(search::WalkContext& context);

// Ends a walk the breaker stopped (when it did): the search button's caption
// back, and the first caller shows the breaker's message. False when the
// breaker did not trip.
bool reportBreaker(search::WalkContext& context);

// configs.ini, section `net`, key `breakerFailures`: 0 (off) to 1000000,
// default 10; a value that is not a whole number is the default.
int breakerFailuresSetting(const std::filesystem::path& dataDir);

// configs.ini, section `search`, key `detailWorkers`: 1..16, default 1.
int detailWorkersSetting(const std::filesystem::path& dataDir);
int clampDetailWorkers(int workers);

// The end of a walk over `total` rows: the status (done, or stopped) with what
// was lost and the items without times, the progress line with the rows
// reached and the whole count of what failed, and the list of what failed as
// the labels' tooltip.
void showLosses(search::WalkContext& context, int total, bool stopped);

// Re-enables the keyword box, page-count box, "导 出" and "查询店铺" (the classic
// set; walks under a session give back through releaseControls).
void enableSearchControls(panel::MainPanel& panel);

}  // namespace shelfwatch::search
