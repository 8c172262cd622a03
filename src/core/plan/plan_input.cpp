#include "plan/plan_input.h"

#include "text/gbk_text.h"

#include <algorithm>
#include <cstdint>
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

// FNV-1a.
std::uint64_t keyHash(std::string_view key) {
    std::uint64_t h = 14695981039346656037ULL;
    for (const char c : key) {
        h ^= static_cast<unsigned char>(c);
        h *= 1099511628211ULL;
    }
    return h ^ (h >> 29);
}

// An end time in the form every table of the program writes it,
// "2026年12月13日19时40分5秒" with the hour, minute and second each optional,
// in GBK or in UTF-8 as a UTF-8 table file carries it, read without the
// general reader's trimming and trials of other forms: a million competing
// rows pass through here. Any other text, or any field out of range, gives
// false and is read by report::dateTimeFromText, whose reading this agrees
// with wherever it answers, so the pattern never depends on the way a text took.
bool quickEnd(std::string_view text, item::DateTime& end) {
    // The markers' bytes: 年 月 日 时 分 秒 in GBK and in UTF-8.
    static constexpr std::string_view kGbk[6] = {"\xC4\xEA", "\xD4\xC2", "\xC8\xD5",
                                                 "\xCA\xB1", "\xB7\xD6", "\xC3\xEB"};
    static constexpr std::string_view kUtf8[6] = {"\xE5\xB9\xB4", "\xE6\x9C\x88", "\xE6\x97\xA5",
                                                  "\xE6\x97\xB6", "\xE5\x88\x86", "\xE7\xA7\x92"};
    const char* at = text.data();
    const char* const last = at + text.size();
    // 1 to maxDigits digits, not followed by another digit.
    auto number = [&at, last](int maxDigits, int& out) {
        const char* const start = at;
        int value = 0;
        while (at != last && *at >= '0' && *at <= '9') {
            if (at - start == maxDigits) return false;
            value = value * 10 + (*at - '0');
            ++at;
        }
        out = value;
        return at != start;
    };
    auto eat = [&at, last](std::string_view marker) {
        if (static_cast<std::size_t>(last - at) < marker.size()) return false;
        for (std::size_t i = 0; i < marker.size(); ++i) {
            if (at[i] != marker[i]) return false;
        }
        at += marker.size();
        return true;
    };
    int year = 0, month = 0, date = 0;
    if (!number(4, year)) return false;
    const std::string_view* m = kGbk;
    if (!eat(m[0])) {
        m = kUtf8;
        if (!eat(m[0])) return false;
    }
    if (!number(2, month) || !eat(m[1]) || !number(2, date) || !eat(m[2])) return false;
    int fields[3] = {0, 0, 0};
    int next = 0;
    while (at != last) {
        int value = 0;
        if (!number(2, value)) return false;
        bool matched = false;
        for (; next < 3 && !matched; ++next) {
            if (eat(m[3 + next])) {
                fields[next] = value;
                matched = true;
            }
        }
        if (!matched) return false;
    }
    static constexpr int kMonthDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    if (year < 1 || month < 1 || month > 12 || date < 1 ||
        date > kMonthDays[month - 1] + (month == 2 && leap ? 1 : 0) || fields[0] > 23 || fields[1] > 59 ||
        fields[2] > 59)
        return false;
    // The date-time as the general reader makes it, so its slot is that
    // reader's to the last rounding of a far year.
    end = item::fromCivil(item::CivilTime{year, month, date, fields[0], fields[1], fields[2]});
    return true;
}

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
    if (m_mineKeys.empty()) return;
    // About 64 bits per key: one competing row in a hundred or fewer is searched.
    std::size_t bits = 1024;
    while (bits < m_mineKeys.size() * 64 && bits < (std::size_t{1} << 30)) bits *= 2;
    m_keyBits.assign(bits / 64, 0);
    m_keyMask = bits - 1;
    for (const std::string& key : m_mineKeys) {
        const std::uint64_t h = keyHash(key) & m_keyMask;
        m_keyBits[h / 64] |= std::uint64_t{1} << (h % 64);
    }
}

bool CompetitionCounter::isMine(std::string_view url) const {
    if (url.empty() || m_mineKeys.empty()) return false;
    const std::string_view key = history::itemKeyOf(url);
    const std::uint64_t h = keyHash(key) & m_keyMask;
    if ((m_keyBits[h / 64] & (std::uint64_t{1} << (h % 64))) == 0) return false;
    return std::binary_search(m_mineKeys.begin(), m_mineKeys.end(), key,
                              [](std::string_view a, std::string_view b) { return a < b; });
}

void CompetitionCounter::add(std::string_view url, std::string_view endText) {
    if (isMine(url)) {
        ++m_ownSkipped;
        return;
    }
    item::DateTime end;
    if (!quickEnd(endText, end)) end = report::dateTimeFromText(endText);
    if (m_week.add(end)) ++m_counted;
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
