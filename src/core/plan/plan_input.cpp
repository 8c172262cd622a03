#include "plan/plan_input.h"

#include "report/workbook_reader.h"
#include "text/gbk_text.h"

#include <algorithm>
#include <fstream>
#include <system_error>

namespace shelfwatch::plan {
namespace {

namespace fs = std::filesystem;

bool isWorkbook(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    char magic[4] = {};
    in.read(magic, sizeof magic);
    return (magic[0] == 'P' && magic[1] == 'K') || static_cast<unsigned char>(magic[0]) == 0xD0;
}

TableRead failure(const std::string& source, const std::string& why) {
    TableRead read;
    read.error = source + ": " + why;
    return read;
}

fs::path pathOf(const std::string& utf8) {
    return fs::path(std::u8string(reinterpret_cast<const char8_t*>(utf8.data()), utf8.size()));
}

// history::itemKey without a copy: the `id` parameter, else the whole address.
std::string_view keyOf(std::string_view address) {
    std::string_view query = address.substr(0, address.find('#'));
    const std::size_t mark = query.find('?');
    if (mark == std::string_view::npos) return address;
    query.remove_prefix(mark + 1);
    while (!query.empty()) {
        const std::size_t amp = query.find('&');
        const std::string_view pair = query.substr(0, amp);
        if (pair.size() > 3 && pair.substr(0, 3) == "id=") return pair.substr(3);
        if (amp == std::string_view::npos) break;
        query.remove_prefix(amp + 1);
    }
    return address;
}

// The key as a number when it is 1 to 19 digits.
bool numericKey(std::string_view key, std::uint64_t& value) {
    if (key.empty() || key.size() > 19) return false;
    value = 0;
    for (char c : key) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
    }
    return true;
}

}  // namespace

TableRead readTableFile(const std::string& source, std::istream& standardInput,
                        const report::ListingSink& sink, bool addressAndEndOnly) {
    auto fromStream = [&source, &sink, addressAndEndOnly](std::istream& in) {
        const report::TableImport imported = report::readTableListings(in, sink, {}, addressAndEndOnly);
        TableRead read;
        read.ok = imported.ok;
        read.rows = imported.listings;
        if (!imported.ok) read.error = source + ": " + imported.error;
        return read;
    };
    if (source == "-") return fromStream(standardInput);
    const fs::path path = pathOf(source);
    std::error_code ec;
    if (fs::is_directory(path, ec)) return failure(source, "is a folder, not a file");
    if (!fs::exists(path, ec)) return failure(source, "no such file");
    if (isWorkbook(path)) {
        report::WorkbookContent content = report::readWorkbook(path);
        if (!content.ok) return failure(source, content.error);
        TableRead read;
        read.ok = true;
        for (report::WorkbookRow& row : content.rows) {
            ++read.rows;
            sink(report::ListingTexts{std::move(row.title), std::move(row.start), std::move(row.end),
                                      std::move(row.url)});
        }
        return read;
    }
    std::ifstream file(path, std::ios::binary);
    if (!file) return failure(source, "cannot be opened");
    return fromStream(file);
}

MineRead readMine(const std::string& source, std::istream& standardInput) {
    MineRead mine;
    // Blank rows and a workbook's header row (the export writes each column's
    // title and "a" there) are no items.
    const std::string titleTitle = table::columnTitles()[table::kTitle];
    mine.read = readTableFile(source, standardInput, [&mine, &titleTitle](report::ListingTexts&& row) {
        if (row.title.empty() && row.url.empty()) return;
        if (mine.items.empty() && (row.title == titleTitle || row.title == titleTitle + "a")) return;
        mine.items.push_back(planItem(std::move(row.url), std::move(row.title), row.end));
    });
    return mine;
}

std::vector<PlanItem> mineOfTable(const table::ResultTable& table) {
    std::vector<PlanItem> items;
    const int rows = table.rowCount();
    for (int r = 0; r < rows; ++r) {
        std::string title = table.cell(r, table::kTitle);
        std::string url = table.cell(r, table::kUrl);
        if (title.empty() && url.empty()) continue;
        items.push_back(planItem(std::move(url), std::move(title), table.cell(r, table::kEndTime)));
    }
    return items;
}

CompetitionCounter::CompetitionCounter(const std::vector<PlanItem>& mine) {
    for (const PlanItem& item : mine) {
        if (item.url.empty()) continue;
        const std::string key = history::itemKey(item.url);
        std::uint64_t id = 0;
        if (numericKey(key, id)) {
            m_mineIds.push_back(id);
        } else {
            m_mineKeys.insert(key);
        }
    }
    std::sort(m_mineIds.begin(), m_mineIds.end());
}

bool CompetitionCounter::isMine(std::string_view url) const {
    if (url.empty() || (m_mineIds.empty() && m_mineKeys.empty())) return false;
    const std::string_view key = keyOf(url);
    std::uint64_t id = 0;
    if (numericKey(key, id)) return std::binary_search(m_mineIds.begin(), m_mineIds.end(), id);
    return m_mineKeys.count(std::string(key)) != 0;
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
