// The weekly listing plan: when each of the seller's items should be listed so
// that its listing ends where few competing listings end, with as few changes
// as its gains need.
//
// A listing ends every seven days at the same weekday and hour until it is
// changed, so the competition is a weekly pattern c(d, h) (report::WeekGrid) and
// a plan gives each of the seller's n items a weekly slot (d, h), h within the
// prime hours, by these rules in this order:
//   1. the days are balanced: the item counts of any two weekdays differ by at
//      most 1 (every day gets floor(n / 7) items, n mod 7 days one more);
//   2. least crowding: the plan minimises
//          sum over prime slots (d, h) of (c(d, h) + m(d, h))^2,
//      m(d, h) being the seller's items planned in that slot, so that both the
//      competition and the seller's own items spread out;
//   3. the most items keep their current slot (each change is a listing the
//      seller edits by hand);
//   4. earlier slots of the coming week (counted from now, China time; a slot
//      that has begun comes last, its next occurrence being a week away) win:
//      the sorted list of all items' next slot starts is the lexicographically
//      smallest. Items keep their slot first in table order; the items that move
//      take the remaining slots in time order, in table order.
// With a change budget K (an item changes when its planned slot differs from
// its current one; items without a current slot are always planned and do not
// count), the plan is the best of the plans changing at most K items by: the
// fewest items left outside the prime hours, then the best-balanced days (the
// smallest difference between the weekday with the most items and the one with
// the fewest, items kept outside the prime hours counted on their day), then
// rules 2, 3 and 4. Items not changed keep their slot. With K at least the
// unbudgeted plan's changes the result is the unbudgeted plan.
// Each item's next listing time is the next start of its slot after now, at a
// minute spread evenly within the hour when several items share the slot.
//
// How it is solved, exactly (listing_plan.cpp has the details): for given day
// bounds [lo, hi] the rest is a min-cost flow (LEMON's network simplex) from the
// items, grouped by current slot, either straight to their own slot (kept) or
// through a mover node whose capacity is the budget to any prime slot; each prime
// slot flows to its day over unit arcs whose costs are the convex marginal
// crowding 2(c + k) - 1 of its k-th item, and each day to the sink within
// [lo, hi]. Crowding and changes are one cost, crowding weighted above any
// number of changes. The day bounds come first: the smallest feasible hi - lo is
// found directly from the items per day, and among the bounds achieving it the
// flow's cost is convex in lo. Rule 4 is then settled inside the set of optimal
// flows (those tight under the flow's optimal potentials) by pushing, slot by
// slot in time order, as many items as that set allows into each slot.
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

// The slot counts of the plan for n items without a current slot.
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
    std::int64_t kept = 0;           // items whose planned slot is their current one
    std::int64_t moved = 0;          // the changes: every other item
    std::int64_t changed = 0;        // of the moved, those with a current slot (what a budget counts)
    // Crowding over the same items: those in a prime slot now, in their current
    // slots and as planned.
    std::int64_t crowdingBefore = 0;
    std::int64_t crowdingSameAfter = 0;
    std::int64_t crowdingAfter = 0;        // every item as planned
    std::int64_t outsideNow = 0;           // items whose current slot lies outside the prime hours
    std::int64_t noEndTime = 0;            // items without a current slot
    std::int64_t outsideKept = 0;          // items the plan leaves outside the prime hours (a budget)
    std::int64_t dayImbalance = 0;         // most minus fewest items of a weekday, as planned
    std::optional<std::int64_t> maxMoves;  // the budget, when one was given
    // With a budget: what the plan without one changes and reaches.
    std::int64_t fullChanged = 0;
    std::int64_t fullCrowdingAfter = 0;
    PrimeHours prime;
    item::DateTime now;
};

// `maxMoves`: the change budget K (none: unbudgeted; negative counts as 0).
ListingPlan makePlan(std::vector<PlanItem> items, const report::WeekGrid& competition,
                     const PrimeHours& prime, item::DateTime now,
                     std::optional<std::int64_t> maxMoves = std::nullopt);

}  // namespace shelfwatch::plan
