// The best hours to list in the coming seven days: the prime hours with the
// fewest competing delistings in the weekly pattern (a listing ends at the same
// weekday and hour every week, so every listing with a readable end counts,
// whether its end this week has passed or not). An hour that has begun is never
// offered: today's hours up to the current one recur only after the seven days.
// Pure functions; thread-safe.
#pragma once

#include "report/listing_stats.h"
#include "report/report_page.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace shelfwatch::plan {

// Hours of the day from `first` to `last`, both included (9-23: 09:00 to 23:59).
struct PrimeHours {
    int first = 9;
    int last = 23;
    bool contains(int hour) const { return hour >= first && hour <= last; }
    int count() const { return last - first + 1; }
};

// "9-23" (blanks allowed around the numbers); false for anything else or an
// hour outside 0..23 or first > last.
bool parsePrimeHours(std::string_view text, PrimeHours& out);
// configs.ini [analysis] primeHours, default 9-23 (also when unreadable).
PrimeHours primeHoursSetting(const std::filesystem::path& dataDir);

struct BestHour {
    int day = 0;  // 0..6 from the grid's first day (today)
    int hour = 0;
    std::int64_t count = 0;  // delistings of that weekday and hour in the weekly pattern
    friend bool operator==(const BestHour&, const BestHour&) = default;
};

// The `n` prime slots of the grid's seven days that begin after `now`, with the
// fewest delistings of their weekday and hour in `week`, fewest first; ties go
// to the earlier slot.
std::vector<BestHour> bestHours(const report::SlotGrid& grid, const report::WeekGrid& week,
                                const PrimeHours& prime, item::DateTime now, int n);

// Hands the best hours to the report page: the marks on the heatmap and the
// list under the chart (the page's function `best`).
void attachBestHours(report::Report& report, const report::SlotGrid& grid, const std::vector<BestHour>& best);

// How many best hours the report page and the analysis window show.
inline constexpr int kShownBestHours = 5;

}  // namespace shelfwatch::plan
