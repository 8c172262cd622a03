// The best hours to list in the coming week: the prime hours beginning in the
// seven days after now with the fewest competing delistings in the weekly
// pattern (a listing ends at the same weekday and hour every week, so every
// listing with a readable end counts, whether its end this week has passed or
// not). An hour that has begun is never offered; today's hours that have begun
// are offered on the same weekday next week (still within the seven days).
// The figure given for an hour is always the weekly pattern's count.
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
    int day = 0;  // 0..7 from the grid's first day (today); 7 lies past the grid's seven days
    int hour = 0;
    std::int64_t count = 0;  // delistings of that weekday and hour in the weekly pattern
    friend bool operator==(const BestHour&, const BestHour&) = default;
};

// The `n` prime hours that begin after `now` and within seven days of it, with
// the fewest delistings of their weekday and hour in `week`, fewest first; ties
// go to the earlier hour. Fewer than `n` only when the week has fewer.
std::vector<BestHour> bestHours(const report::SlotGrid& grid, const report::WeekGrid& week,
                                const PrimeHours& prime, item::DateTime now, int n);

// Hands the best hours to the report page: the list under the chart and the
// marks on the heatmap (the page's function `best`; an hour past the grid's
// seven days is listed, not marked).
void attachBestHours(report::Report& report, const report::SlotGrid& grid, const std::vector<BestHour>& best);

// How many best hours the report page and the analysis window show.
inline constexpr int kShownBestHours = 5;

}  // namespace shelfwatch::plan
