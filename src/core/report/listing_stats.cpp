#include "report/listing_stats.h"

#include "table/result_table.h"
#include "text/gbk_text.h"

#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>

namespace shelfwatch::report {
namespace {

constexpr std::int64_t kSlotSeconds = 3600;
constexpr std::int64_t kGridSeconds = kSlotSeconds * kSlotDays * kSlotHours;

std::int64_t ts(item::DateTime dt) { return item::dateTimeToSeconds(dt); }

// A tiny cursor over the text; every reader below either consumes a whole form
// or reports failure.
struct Cursor {
    std::string_view s;
    size_t pos = 0;

    static bool digit(char c) { return c >= '0' && c <= '9'; }

    bool atEnd() const { return pos >= s.size(); }
    // Byte by byte: the markers are a few bytes, and this runs for every date
    // of a million-row table.
    bool eat(std::string_view what) {
        if (pos > s.size() || s.size() - pos < what.size()) return false;
        for (std::size_t k = 0; k < what.size(); ++k) {
            if (s[pos + k] != what[k]) return false;
        }
        pos += what.size();
        return true;
    }
    bool eatChar(char c) {
        if (atEnd() || s[pos] != c) return false;
        ++pos;
        return true;
    }
    // 1 to maxDigits decimal digits.
    bool number(int& out, int maxDigits = 5) {
        const size_t start = pos;
        const size_t stop = std::min(s.size(), pos + static_cast<size_t>(maxDigits));
        int value = 0;
        while (pos < stop && digit(s[pos])) {
            value = value * 10 + (s[pos] - '0');
            ++pos;
        }
        if (pos == start) return false;
        if (!atEnd() && digit(s[pos])) return false;
        out = value;
        return true;
    }
    void skipBlanks() {
        while (!atEnd() && (s[pos] == ' ' || s[pos] == '\t')) ++pos;
    }
};

bool isLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

bool validCivil(const item::CivilTime& c) {
    static constexpr int kMonthDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (c.year < 1 || c.year > 9999 || c.month < 1 || c.month > 12 || c.day < 1) return false;
    int days = kMonthDays[c.month - 1] + (c.month == 2 && isLeap(c.year) ? 1 : 0);
    return c.day <= days && c.hour >= 0 && c.hour <= 23 && c.minute >= 0 && c.minute <= 59 && c.second >= 0 &&
           c.second <= 59;
}

// "2014年7月25日" then optional "15时", "30分", "20秒" in that order, in GBK
// or, as a UTF-8 table file carries it, in UTF-8 (the two forms' bytes differ).
bool readChineseForm(std::string_view text, item::CivilTime& c, bool utf8) {
    // 年月日时分秒: two bytes each in GBK, three in UTF-8.
    static const std::string kGbk = text::gbk("年月日时分秒");
    static constexpr std::string_view kUtf8 = "年月日时分秒";
    const std::string_view all = utf8 ? kUtf8 : std::string_view(kGbk);
    const std::size_t width = utf8 ? 3 : 2;
    const std::string_view kYear = all.substr(0, width);
    const std::string_view kMonth = all.substr(width, width);
    const std::string_view kDay = all.substr(2 * width, width);
    const std::string_view kHour = all.substr(3 * width, width);
    const std::string_view kMinute = all.substr(4 * width, width);
    const std::string_view kSecond = all.substr(5 * width, width);
    Cursor cur{text};
    if (!cur.number(c.year) || !cur.eat(kYear) || !cur.number(c.month) || !cur.eat(kMonth) ||
        !cur.number(c.day) || !cur.eat(kDay))
        return false;
    cur.skipBlanks();
    const std::string_view* markers[] = {&kHour, &kMinute, &kSecond};
    int* fields[] = {&c.hour, &c.minute, &c.second};
    int next = 0;
    while (!cur.atEnd()) {
        int value = 0;
        if (!cur.number(value)) return false;
        bool matched = false;
        for (; next < 3 && !matched; ++next) {
            if (cur.eat(*markers[next])) {
                *fields[next] = value;
                matched = true;
            }
        }
        if (!matched) return false;
    }
    return true;
}

// "2014-07-25", "2014/7/25" or "2014.7.25", then optionally " " or "T" and
// "15:30" or "15:30:20" (a fraction of a second is dropped).
bool readNumericForm(std::string_view text, item::CivilTime& c) {
    Cursor cur{text};
    if (!cur.number(c.year)) return false;
    if (cur.atEnd()) return false;
    char sep = cur.s[cur.pos];
    if (sep != '-' && sep != '/' && sep != '.') return false;
    ++cur.pos;
    if (!cur.number(c.month) || !cur.eatChar(sep) || !cur.number(c.day)) return false;
    if (cur.atEnd()) return true;
    if (!cur.eatChar('T')) {
        if (cur.s[cur.pos] != ' ' && cur.s[cur.pos] != '\t') return false;
        cur.skipBlanks();
    }
    if (!cur.number(c.hour, 2) || !cur.eatChar(':') || !cur.number(c.minute, 2)) return false;
    if (cur.eatChar(':')) {
        if (!cur.number(c.second, 2)) return false;
        if (cur.eatChar('.')) {
            while (!cur.atEnd() && Cursor::digit(cur.s[cur.pos])) ++cur.pos;
        }
    }
    cur.skipBlanks();
    return cur.atEnd();
}

// A spreadsheet serial: days since 1899-12-30 with the time as the fraction.
bool readSerial(std::string_view text, item::DateTime& out) {
    if (text.empty() || text.size() > 40) return false;
    for (char ch : text) {
        if (!std::isdigit(static_cast<unsigned char>(ch)) && ch != '.' && ch != 'e' && ch != 'E' &&
            ch != '+' && ch != '-')
            return false;
    }
    std::string copy(text);
    char* end = nullptr;
    double value = std::strtod(copy.c_str(), &end);
    if (end != copy.c_str() + copy.size() || !std::isfinite(value)) return false;
    // 1 is 1899-12-31, 2958465 is 9999-12-31.
    if (value < 1.0 || value >= 2958466.0) return false;
    // Spreadsheets keep the time as a binary fraction; the nearest second is meant.
    out = item::DateTime{std::round(value * item::kSecondsPerDay) / item::kSecondsPerDay};
    return true;
}

std::string_view trimmed(std::string_view text) {
    // ASCII blanks and the full-width space (GBK A1 A1), from both ends.
    auto wide = [](std::string_view two) { return two[0] == '\xA1' && two[1] == '\xA1'; };
    for (;;) {
        if (!text.empty() &&
            (text.front() == ' ' || text.front() == '\t' || text.front() == '\r' || text.front() == '\n')) {
            text.remove_prefix(1);
        } else if (text.size() >= 2 && wide(text.substr(0, 2))) {
            text.remove_prefix(2);
        } else {
            break;
        }
    }
    for (;;) {
        if (!text.empty() &&
            (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n')) {
            text.remove_suffix(1);
        } else if (text.size() >= 2 && wide(text.substr(text.size() - 2))) {
            text.remove_suffix(2);
        } else {
            break;
        }
    }
    return text;
}

void exec(sqlite3* db, const std::string& sql) {
    if (db) sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
}

// Weekday (Monday 0) and hour of a timestamp. Timestamps count from 1970-01-01
// 08:00 China wall-clock time, a Thursday (index 3).
void weekPosition(std::int64_t seconds, int& day, int& hour) {
    const std::int64_t wall = seconds + 8 * 3600;
    std::int64_t days = wall / 86400;
    std::int64_t inDay = wall % 86400;
    if (inDay < 0) {
        inDay += 86400;
        --days;
    }
    day = static_cast<int>(((days + 3) % 7 + 7) % 7);
    hour = static_cast<int>(inDay / 3600);
}

}  // namespace

item::DateTime unreadableDateTime() {
    static const item::DateTime kValue = item::fromCivil(100, 1, 1);
    return kValue;
}

item::DateTime dateTimeFromText(std::string_view text) {
    text = trimmed(text);
    if (text.empty()) return unreadableDateTime();
    item::CivilTime civil{0, 0, 0, 0, 0, 0};
    // The byte after the year tells the two Chinese forms apart: "年" is C4 EA
    // in GBK and E5 B9 B4 in UTF-8 (so at most one of them can read).
    std::size_t digits = 0;
    while (digits < text.size() && Cursor::digit(text[digits])) ++digits;
    const bool utf8 = digits < text.size() && text[digits] == '\xE5';
    if (readChineseForm(text, civil, utf8) ||
        (civil = {0, 0, 0, 0, 0, 0}, readNumericForm(text, civil))) {
        return validCivil(civil) ? item::fromCivil(civil) : unreadableDateTime();
    }
    item::DateTime serial;
    if (readSerial(text, serial)) return serial;
    return unreadableDateTime();
}

std::string weekdayName(item::DateTime date) {
    static const std::string kNames[7] = {
        text::gbk("星期日"), text::gbk("星期一"), text::gbk("星期二"), text::gbk("星期三"),
        text::gbk("星期四"), text::gbk("星期五"), text::gbk("星期六"),
    };
    int day = item::weekday(date);
    return (day >= 0 && day < 7) ? kNames[day] : std::string();
}

ListingStats::ListingStats() = default;

ListingStats::~ListingStats() { close(); }

const std::string& ListingStats::createTableSql() {
    static const std::string kSql =
        "CREATE TABLE \"sp\" (\r\n"
        "\"id\"  INTEGER PRIMARY KEY AUTOINCREMENT,\r\n"
        "\"title\"  TEXT,\r\n"
        "\"stime\"  INTEGER,\r\n"
        "\"etime\"  INTEGER\r\n"
        ");";
    return kSql;
}

std::string ListingStats::insertSql(std::string_view title, std::string_view startText,
                                    std::string_view endText) {
    return "INSERT INTO `sp` (`title`, `stime`, `etime`) VALUES ('" + text::byteHexForm(title) + "', '" +
           text::fromInt(ts(dateTimeFromText(startText))) + "', '" +
           text::fromInt(ts(dateTimeFromText(endText))) + "');";
}

std::string ListingStats::purgeSql(item::DateTime now) {
    return "delete from `sp` where etime <= " + text::fromInt(ts(item::addSeconds(now, -kSlotSeconds))) + ";";
}

std::string ListingStats::countSlotSql(item::DateTime slotStartTime) {
    std::int64_t s = ts(slotStartTime);
    return "select id from `sp` where `etime` between " + text::fromInt(s) + " and " +
           text::fromDouble(static_cast<double>(s) + kSlotSeconds - 1) + ";";
}

bool ListingStats::open() {
    close();
    // One thread uses the database (see the header): no locking needed.
    if (sqlite3_open_v2(":memory:", &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK) {
        if (m_db) sqlite3_close(m_db);
        m_db = nullptr;
        return false;
    }
    // Nothing of this database outlives the run, so there is nothing to roll back to.
    exec(m_db, "PRAGMA journal_mode = OFF;");
    exec(m_db, createTableSql());
    return true;
}

void ListingStats::close() {
    if (m_db) {
        sqlite3_close(m_db);
        m_db = nullptr;
    }
}

void ListingStats::addListing(std::string_view title, std::string_view startText, std::string_view endText) {
    exec(m_db, insertSql(title, startText, endText));
}

void ListingStats::addListings(const std::vector<ListingTexts>& listings) {
    if (!m_db) return;
    // Rows go in kRowsPerInsert at a time: with AUTOINCREMENT every statement
    // also reads and writes the sequence table, which one row per statement
    // paid a million times (the larger half of a million-row load).
    constexpr std::size_t kRowsPerInsert = 128;
    auto prepare = [this](std::size_t rows) {
        std::string sql = "INSERT INTO `sp` (`title`, `stime`, `etime`) VALUES (?, ?, ?)";
        for (std::size_t r = 1; r < rows; ++r) sql += ", (?, ?, ?)";
        sql += ";";
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(m_db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
            sqlite3_finalize(stmt);
            return static_cast<sqlite3_stmt*>(nullptr);
        }
        return stmt;
    };
    sqlite3_stmt* many = listings.size() >= kRowsPerInsert ? prepare(kRowsPerInsert) : nullptr;
    sqlite3_stmt* one = prepare(1);
    if (one == nullptr) {
        sqlite3_finalize(many);
        for (const ListingTexts& l : listings) addListing(l.title, l.start, l.end);
        return;
    }
    exec(m_db, "BEGIN;");
    std::vector<std::string> hex(kRowsPerInsert);
    std::size_t i = 0;
    auto bindRows = [&](sqlite3_stmt* stmt, std::size_t rows) {
        for (std::size_t r = 0; r < rows; ++r) {
            const ListingTexts& l = listings[i + r];
            hex[r] = text::byteHexForm(l.title);
            const int at = static_cast<int>(r) * 3;
            sqlite3_bind_text(stmt, at + 1, hex[r].data(), static_cast<int>(hex[r].size()), SQLITE_STATIC);
            sqlite3_bind_int64(stmt, at + 2, ts(dateTimeFromText(l.start)));
            sqlite3_bind_int64(stmt, at + 3, ts(dateTimeFromText(l.end)));
        }
        sqlite3_step(stmt);
        sqlite3_reset(stmt);
        i += rows;
    };
    if (many != nullptr) {
        while (listings.size() - i >= kRowsPerInsert) bindRows(many, kRowsPerInsert);
    }
    while (i < listings.size()) bindRows(one, 1);
    exec(m_db, "COMMIT;");
    sqlite3_finalize(many);
    sqlite3_finalize(one);
}

void ListingStats::loadFromResultTable(const table::ResultTable& table) {
    // Read in chunks so a million-row table is never copied whole.
    constexpr int kChunk = 4096;
    std::vector<ListingTexts> chunk;
    chunk.reserve(kChunk);
    for (int r = 0; r < table.rowCount(); ++r) {
        chunk.push_back(
            {table.cell(r, table::kTitle), table.cell(r, table::kStartTime), table.cell(r, table::kEndTime)});
        if (static_cast<int>(chunk.size()) == kChunk) {
            addListings(chunk);
            chunk.clear();
        }
    }
    addListings(chunk);
}

void ListingStats::purgeEnded(item::DateTime now) { exec(m_db, purgeSql(now)); }

int ListingStats::countSlot(item::DateTime slotStartTime) {
    if (!m_db) return 0;
    std::string sql = countSlotSql(slotStartTime);
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(m_db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) return 0;
    int rows = 0;
    while (sqlite3_step(stmt) == SQLITE_ROW) ++rows;
    sqlite3_finalize(stmt);
    return rows;
}

std::int64_t ListingStats::rowCount() {
    if (!m_db) return 0;
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(m_db, "select count(*) from `sp`;", -1, &stmt, nullptr) != SQLITE_OK) return 0;
    std::int64_t n = sqlite3_step(stmt) == SQLITE_ROW ? sqlite3_column_int64(stmt, 0) : 0;
    sqlite3_finalize(stmt);
    return n;
}

namespace {

// Whether the slot starts of the seven days from `today` lie kSlotSeconds
// apart from the first, so that a slot is (end - first) / kSlotSeconds.
bool evenSlots(item::DateTime today, std::int64_t first) {
    for (int d = 0; d < kSlotDays; ++d)
        for (int h = 0; h < kSlotHours; ++h)
            if (ts(slotStart(today, d, h)) != first + (d * kSlotHours + h) * kSlotSeconds) return false;
    return true;
}

// Calls each(end) for every row of `sp` whose end time was readable.
template <class Each>
void eachReadableEnd(sqlite3* db, const Each& each) {
    const std::int64_t unreadable = ts(unreadableDateTime());
    const std::string sql = "select `etime` from `sp` where `etime` <> " + text::fromInt(unreadable) + ";";
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) return;
    while (sqlite3_step(stmt) == SQLITE_ROW) each(sqlite3_column_int64(stmt, 0));
    sqlite3_finalize(stmt);
}

// Counts `end` in the weekly pattern.
void countInWeek(WeekGrid& week, std::int64_t end) {
    int day = 0;
    int hour = 0;
    weekPosition(end, day, hour);
    ++week.counts[day][hour];
}

}  // namespace

void ListingStats::countGrid(item::DateTime today, int (&counts)[kSlotDays][kSlotHours]) {
    for (auto& day : counts)
        for (int& n : day) n = 0;
    if (!m_db) return;
    const std::int64_t first = ts(slotStart(today, 0, 0));
    if (!evenSlots(today, first)) {
        for (int d = 0; d < kSlotDays; ++d)
            for (int h = 0; h < kSlotHours; ++h) counts[d][h] = countSlot(slotStart(today, d, h));
        return;
    }
    // Bucketing the matching end times here is cheaper than letting SQLite sort
    // them for a GROUP BY; it is still one pass over the table.
    const std::string sql = "select `etime` from `sp` where `etime` between " + text::fromInt(first) +
                            " and " + text::fromInt(first + kGridSeconds - 1) + ";";
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(m_db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) return;
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        const std::int64_t slot = (sqlite3_column_int64(stmt, 0) - first) / kSlotSeconds;
        if (slot >= 0 && slot < kSlotDays * kSlotHours) ++counts[slot / kSlotHours][slot % kSlotHours];
    }
    sqlite3_finalize(stmt);
}

bool ListingStats::countWeekAndGrid(item::DateTime now, WeekGrid& week, int (&counts)[kSlotDays][kSlotHours]) {
    week = WeekGrid{};
    for (auto& day : counts)
        for (int& n : day) n = 0;
    if (!m_db) return true;
    const item::DateTime today = item::dateOnly(now);
    const std::int64_t first = ts(slotStart(today, 0, 0));
    if (!evenSlots(today, first)) return false;
    // What the purge keeps: rows that ended after an hour before now.
    const std::int64_t kept = ts(item::addSeconds(now, -kSlotSeconds));
    eachReadableEnd(m_db, [&](std::int64_t end) {
        countInWeek(week, end);
        if (end <= kept || end < first || end > first + kGridSeconds - 1) return;
        const std::int64_t slot = (end - first) / kSlotSeconds;
        ++counts[slot / kSlotHours][slot % kSlotHours];
    });
    return true;
}

int weekIndex(item::DateTime dt) { return (item::weekday(dt) + 6) % 7; }

bool WeekGrid::add(item::DateTime end) {
    if (end == unreadableDateTime()) return false;
    countInWeek(*this, ts(end));
    return true;
}

std::int64_t WeekGrid::total() const {
    std::int64_t sum = 0;
    for (const auto& day : counts)
        for (std::int64_t n : day) sum += n;
    return sum;
}

void ListingStats::countWeek(WeekGrid& week) {
    week = WeekGrid{};
    if (!m_db) return;
    eachReadableEnd(m_db, [&week](std::int64_t end) { countInWeek(week, end); });
}

int SlotGrid::dayTotal(int day) const {
    int total = 0;
    if (day < 0 || day >= kSlotDays) return 0;
    for (int n : counts[day]) total += n;
    return total;
}

item::DateTime slotStart(item::DateTime today, int day, int hour) {
    return item::addSeconds(today,
                            static_cast<std::int64_t>(day) * 86400 + static_cast<std::int64_t>(hour) * 3600);
}

SlotGrid computeSlotGrid(ListingStats& stats, const item::Clock& clock, SlotCounting counting) {
    const item::DateTime now = clock.now();
    stats.purgeEnded(now);
    SlotGrid grid;
    grid.today = item::dateOnly(now);
    if (counting == SlotCounting::Grouped) {
        stats.countGrid(grid.today, grid.counts);
    } else {
        for (int d = 0; d < kSlotDays; ++d)
            for (int h = 0; h < kSlotHours; ++h)
                grid.counts[d][h] = stats.countSlot(slotStart(grid.today, d, h));
    }
    return grid;
}

}  // namespace shelfwatch::report
