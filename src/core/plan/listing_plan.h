// The weekly listing plan: when each of the seller's items should be listed so
// that its listing ends where few competing listings end.
//
// A listing ends every seven days at the same weekday and hour until it is
// changed, so the competition is a weekly pattern c(d, h) (report::WeekGrid) and
// a plan gives each of the seller's n items a weekly slot (d, h), h within the
// prime hours, such that
//   1. the days are balanced: the item counts of any two weekdays differ by at
//      most 1 (every day gets floor(n / 7) items, n mod 7 days one more);
//   2. among balanced plans it minimises the crowding
//          sum over prime slots (d, h) of (c(d, h) + m(d, h))^2,
//      m(d, h) being the seller's items planned in that slot, so that both the
//      competition and the seller's own items spread out;
//   3. among plans of equal crowding, earlier slots of the coming week (counted
//      from now, China time; a slot that has begun comes last, as its next
//      occurrence is a week away) win: the plan's slots listed in time order are
//      the lexicographically smallest;
//   4. items are then matched to the planned slots keeping as many as possible
//      in their current slot (the fewest changes), the first in table order
//      where several compete for one slot; the rest, in table order, take the
//      remaining slots in time order.
// Each item's next listing time is the next start of its slot after now, at a
// minute spread evenly within the hour when several items share the slot.
//
// Why the greedy below is exact: the crowding separates by day, and within a day
// by slot, each slot's cost (c + m)^2 being convex in m: adding an item to a slot
// holding c + m listings costs 2(c + m) + 1 more, which grows with every item
// added. The cheapest way to put s items on a day is therefore to add them one by
// one, each to the slot with the fewest listings (the marginal costs taken are
// then the s smallest of all the slots' increasing marginal sequences), and the
// day's cost f(s) is convex in s. Balance fixes every day's size up to which
// n mod 7 days take one item more; those days add f(q + 1) - f(q), the marginal
// cost of the next greedy step, so the best choice takes the days whose next step
// is cheapest. Ties, broken by the earlier slot at every step, give the plan of
// rule 3. The tests check all of this against exhaustive search.
//
// Pure functions; thread-safe.
#pragma once

#include "item/listing_time.h"
#include "report/listing_stats.h"

#include "plan/best_hours.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace shelfwatch::plan {

// A weekly slot: day 0 Monday ... 6 Sunday, hour 0..23, China time.
struct WeekSlot {
    int day = 0;
    int hour = 0;
    friend auto operator<=>(const WeekSlot&, const WeekSlot&) = default;
};

// The slot of a date-time: its weekday and hour.
WeekSlot weekSlotOf(item::DateTime dt);
// The first start of `slot` strictly after `now` (at most seven days ahead).
item::DateTime nextStart(WeekSlot slot, item::DateTime now);
// "星期一 9时" (GBK).
std::string slotText(WeekSlot slot);

// The seller's item as the plan reads it.
struct PlanItem {
    std::string url;                  // GBK
    std::string title;                // GBK
    std::optional<WeekSlot> current;  // the weekday and hour its listing ends, when known
};

// Reads the current slot from the table's end-time text (unreadable: none).
PlanItem planItem(std::string url, std::string title, std::string_view endText);

// m(d, h): how many of the seller's items a plan puts in each slot.
using SlotCounts = std::array<std::array<std::int64_t, report::kSlotHours>, report::kWeekDays>;

// The slot counts of the plan (rules 1 to 3) for n items.
SlotCounts planSlots(const report::WeekGrid& competition, const PrimeHours& prime, std::int64_t n,
                     item::DateTime now);

// Sum over prime slots of (c + m)^2.
std::int64_t crowding(const report::WeekGrid& competition, const SlotCounts& mine, const PrimeHours& prime);

// Where the items are now: m of their current slots.
SlotCounts currentSlots(const std::vector<PlanItem>& items);

struct PlanEntry {
    PlanItem item;
    WeekSlot planned;
    item::DateTime next;           // the next listing time, China time, after now
    std::int64_t competitors = 0;  // c of the planned slot
    bool kept = false;             // planned == current
};

struct ListingPlan {
    std::vector<PlanEntry> entries;  // in the items' order
    std::int64_t kept = 0;
    std::int64_t moved = 0;
    std::int64_t crowdingBefore = 0;  // the items in their current slots
    std::int64_t crowdingAfter = 0;   // the items as planned
    PrimeHours prime;
    item::DateTime now;
};

ListingPlan makePlan(std::vector<PlanItem> items, const report::WeekGrid& competition,
                     const PrimeHours& prime, item::DateTime now);

}  // namespace shelfwatch::plan
