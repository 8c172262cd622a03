#include "plan/plan_input.h"

#include "report/workbook_reader.h"
#include "text/gbk_text.h"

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

}  // namespace

TableRead readTableFile(const std::string& source, std::istream& standardInput,
                        const report::ListingSink& sink) {
    auto fromStream = [&source, &sink](std::istream& in) {
        const report::TableImport imported = report::readTableListings(in, sink);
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
        if (!item.url.empty()) m_mine.insert(history::itemKey(item.url));
    }
}

void CompetitionCounter::add(std::string_view url, std::string_view endText) {
    if (!m_mine.empty() && !url.empty() && m_mine.count(history::itemKey(url)) != 0) {
        ++m_ownSkipped;
        return;
    }
    if (m_week.add(report::dateTimeFromText(endText))) ++m_counted;
}

CompetitionRead readCompetition(const std::string& source, std::istream& standardInput,
                                const std::vector<PlanItem>& mine) {
    CompetitionCounter counter(mine);
    CompetitionRead result;
    result.read = readTableFile(source, standardInput,
                                [&counter](report::ListingTexts&& row) { counter.add(row.url, row.end); });
    result.week = counter.week();
    result.counted = counter.counted();
    result.ownSkipped = counter.ownSkipped();
    return result;
}

CompetitionRead competitionOfTable(const table::ResultTable& table, const std::vector<PlanItem>& mine) {
    CompetitionCounter counter(mine);
    CompetitionRead result;
    const int rows = table.rowCount();
    for (int r = 0; r < rows; ++r) counter.add(table.cell(r, table::kUrl), table.cell(r, table::kEndTime));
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
