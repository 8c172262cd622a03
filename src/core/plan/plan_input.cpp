#include "plan/plan_input.h"

#include "text/gbk_text.h"

#include <algorithm>
#include <utility>

namespace shelfwatch::plan {
namespace {

TableRead failure(const std::string& source, const std::string& why) {
    TableRead read;
    read.error = source + ": " + why;
    return read;
}

// The seller's items as they are read: each item once, by its key (the
// history's: the address's `id`, else the whole address), its first row
// winning. A row without an address is an item of its own.
class MineCollector {
  public:
    explicit MineCollector(std::vector<PlanItem>& items) : m_items(items) {}

    void add(std::string url, std::string title, const std::string& endText) {
        m_items.push_back(planItem(std::move(url), std::move(title), endText));
    }
    // Leaves out every item whose key an earlier item has; how many. Sorting
    // the keys once costs far less than a hash set grown row by row.
    std::int64_t removeDuplicates() {
        std::vector<std::pair<std::string, std::size_t>> keys;
        keys.reserve(m_items.size());
        for (std::size_t i = 0; i < m_items.size(); ++i) {
            if (!m_items[i].url.empty()) keys.emplace_back(history::itemKey(m_items[i].url), i);
        }
        std::sort(keys.begin(), keys.end());
        std::vector<bool> later(m_items.size(), false);
        for (std::size_t k = 1; k < keys.size(); ++k) {
            if (keys[k].first == keys[k - 1].first) later[keys[k].second] = true;
        }
        std::size_t kept = 0;
        for (std::size_t i = 0; i < m_items.size(); ++i) {
            if (later[i]) continue;
            if (kept != i) m_items[kept] = std::move(m_items[i]);
            ++kept;
        }
        const auto removed = static_cast<std::int64_t>(m_items.size() - kept);
        m_items.resize(kept);
        return removed;
    }

  private:
    std::vector<PlanItem>& m_items;
};

}  // namespace

TableRead readTableFile(const std::string& source, std::istream& standardInput,
                        const report::ListingSink& sink, bool addressAndEndOnly) {
    const report::TableImport imported = report::readTable(
        source, standardInput, sink,
        addressAndEndOnly ? report::TableColumns::AddressAndEnd : report::TableColumns::Listing);
    if (!imported.ok) return failure(source, imported.error);
    TableRead read;
    read.ok = true;
    read.rows = imported.listings;
    return read;
}

MineRead readMine(const std::string& source, std::istream& standardInput) {
    MineRead mine;
    // Blank rows and a workbook's header row (the export writes each column's
    // title and "a" there) are no items.
    const std::string titleTitle = table::columnTitles()[table::kTitle];
    MineCollector collector(mine.items);
    mine.read =
        readTableFile(source, standardInput, [&mine, &collector, &titleTitle](report::ListingTexts&& row) {
            if (row.title.empty() && row.url.empty()) return;
            if (mine.items.empty() && (row.title == titleTitle || row.title == titleTitle + "a")) return;
            collector.add(std::move(row.url), std::move(row.title), row.end);
        });
    mine.duplicates = collector.removeDuplicates();
    return mine;
}

std::vector<PlanItem> mineOfTable(const table::ResultTable& table) {
    std::vector<PlanItem> items;
    MineCollector collector(items);
    const int rows = table.rowCount();
    for (int r = 0; r < rows; ++r) {
        std::string title = table.cell(r, table::kTitle);
        std::string url = table.cell(r, table::kUrl);
        if (title.empty() && url.empty()) continue;
        collector.add(std::move(url), std::move(title), table.cell(r, table::kEndTime));
    }
    collector.removeDuplicates();
    return items;
}

CompetitionCounter::CompetitionCounter(const std::vector<PlanItem>& mine) {
    for (const PlanItem& item : mine) {
        if (!item.url.empty()) m_mineKeys.push_back(history::itemKey(item.url));
    }
    std::sort(m_mineKeys.begin(), m_mineKeys.end());
}

bool CompetitionCounter::isMine(std::string_view url) const {
    if (url.empty() || m_mineKeys.empty()) return false;
    return std::binary_search(m_mineKeys.begin(), m_mineKeys.end(), history::itemKey(url));
}

void CompetitionCounter::add(std::string_view url, std::string_view endText) {
    if (isMine(url)) {
        ++m_ownSkipped;
        return;
    }
    if (m_week.add(report::dateTimeFromText(endText))) ++m_counted;
}

CompetitionRead readCompetition(const std::string& source, std::istream& standardInput,
                                const std::vector<PlanItem>& mine) {
    CompetitionCounter counter(mine);
    CompetitionRead result;
    result.read = readTableFile(
        source, standardInput, [&counter](report::ListingTexts&& row) { counter.add(row.url, row.end); },
        true);
    result.week = counter.week();
    result.counted = counter.counted();
    result.ownSkipped = counter.ownSkipped();
    return result;
}

CompetitionRead competitionOfTable(const table::ResultTable& table, const std::vector<PlanItem>& mine) {
    CompetitionCounter counter(mine);
    CompetitionRead result;
    constexpr int kChunk = 4096;
    const int rows = table.rowCount();
    for (int first = 0; first < rows; first += kChunk) {
        table.visitRows(first, kChunk,
                        [&counter](int, const table::ItemRecord& row) { counter.add(row.url, row.endTime); });
    }
    result.read.ok = true;
    result.read.rows = rows;
    result.week = counter.week();
    result.counted = counter.counted();
    result.ownSkipped = counter.ownSkipped();
    return result;
}

CompetitionRead competitionOfRun(const std::filesystem::path& dataDir, std::int64_t runId,
                                 const std::vector<PlanItem>& mine) {
    CompetitionRead result;
    const std::string name = "run " + std::to_string(runId);
    history::HistoryStore store(history::historyFile(dataDir));
    std::string error;
    if (!store.openExisting(error)) {
        result.read.error = name + ": no history (" + error + ")";
        return result;
    }
    if (!store.run(runId)) {
        result.read.error = name + ": no such run in the history";
        return result;
    }
    CompetitionCounter counter(mine);
    for (const history::RunRow& row : store.rows(runId)) {
        ++result.read.rows;
        counter.add(row.record.url, row.record.endTime);
    }
    result.read.ok = true;
    result.week = counter.week();
    result.counted = counter.counted();
    result.ownSkipped = counter.ownSkipped();
    return result;
}

}  // namespace shelfwatch::plan
