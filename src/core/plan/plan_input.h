// What a plan is made from: the seller's items and the competition's weekly
// pattern, read from any table the program reads (a workbook the export wrote,
// the CSV or JSON the command line writes, a file or standard input), from the
// result table, or from a run in the history. Tables stream through: the
// competition keeps only its 7 x 24 counts, however many rows it has. The
// seller's own items are no competition: a competing row with the address of one
// of them is left out of the counts (the same table may well be both). Runs on
// the caller's thread.
#pragma once

#include "history/history_store.h"
#include "report/listing_stats.h"
#include "report/table_import.h"
#include "table/result_table.h"

#include "plan/listing_plan.h"

#include <cstdint>
#include <filesystem>
#include <istream>
#include <string>
#include <string_view>
#include <vector>

namespace shelfwatch::plan {

struct TableRead {
    bool ok = false;
    std::string error;      // UTF-8, names the input and why it is not a table
    std::int64_t rows = 0;  // records read
};

// Every row of `source` (a file path as UTF-8, or "-" for `standardInput`) as
// listing texts: workbook (.xlsx or .xls, by content), else JSON or CSV.
// `addressAndEndOnly`: a CSV row's title and start may stay empty.
TableRead readTableFile(const std::string& source, std::istream& standardInput,
                        const report::ListingSink& sink, bool addressAndEndOnly = false);

// The seller's items of a table: rows with a title or an address, in order.
// An item is one item: a row whose address has the key of an earlier row's
// (history::itemKey) is left out and counted in `duplicates`; the first row wins.
struct MineRead {
    TableRead read;
    std::vector<PlanItem> items;
    std::int64_t duplicates = 0;  // rows left out as another row's item
};
MineRead readMine(const std::string& source, std::istream& standardInput);
std::vector<PlanItem> mineOfTable(const table::ResultTable& table);

// Counts competing rows into the weekly pattern, leaving the seller's own items out.
class CompetitionCounter {
  public:
    explicit CompetitionCounter(const std::vector<PlanItem>& mine);

    void add(std::string_view url, std::string_view endText);
    const report::WeekGrid& week() const { return m_week; }
    std::int64_t counted() const { return m_counted; }
    std::int64_t ownSkipped() const { return m_ownSkipped; }

  private:
    bool isMine(std::string_view url) const;

    // The seller's items by history::itemKey, the one key of an item
    // everywhere; sorted.
    std::vector<std::string> m_mineKeys;
    // One bit per hash of the keys: most competing rows are no item of the
    // seller's, and a clear bit says so without searching the keys.
    std::vector<std::uint64_t> m_keyBits;
    std::uint64_t m_keyMask = 0;
    report::WeekGrid m_week;
    std::int64_t m_counted = 0;
    std::int64_t m_ownSkipped = 0;
};

struct CompetitionRead {
    TableRead read;
    report::WeekGrid week;
    std::int64_t counted = 0;     // rows with a readable end time in the pattern
    std::int64_t ownSkipped = 0;  // rows that were the seller's own items
};
CompetitionRead readCompetition(const std::string& source, std::istream& standardInput,
                                const std::vector<PlanItem>& mine);
CompetitionRead competitionOfTable(const table::ResultTable& table, const std::vector<PlanItem>& mine);
// The rows of run `runId` in the history of `dataDir`; an unknown run or a
// missing history is an error.
CompetitionRead competitionOfRun(const std::filesystem::path& dataDir, std::int64_t runId,
                                 const std::vector<PlanItem>& mine);

}  // namespace shelfwatch::plan
