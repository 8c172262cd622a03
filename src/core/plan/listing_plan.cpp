#include "plan/listing_plan.h"

#include "text/gbk_text.h"

#include <algorithm>

namespace shelfwatch::plan {
namespace {

using report::kSlotHours;
using report::kWeekDays;

constexpr std::int64_t kWeekSeconds = 7 * 86400;

// Seconds from now to each slot's next start: the coming week's time order.
using SlotTimes = std::array<std::array<std::int64_t, kSlotHours>, kWeekDays>;

SlotTimes slotTimes(item::DateTime now) {
    SlotTimes times{};
    const std::int64_t nowSeconds = item::dateTimeToSeconds(now);
    for (int d = 0; d < kWeekDays; ++d)
        for (int h = 0; h < kSlotHours; ++h)
            times[d][h] = item::dateTimeToSeconds(nextStart(WeekSlot{d, h}, now)) - nowSeconds;
    return times;
}

// The greedy step on one day: the prime hour whose next item costs least, the
// earlier in time on a tie. Returns the hour and its listings c + m.
struct Step {
    int hour = -1;
    std::int64_t load = 0;
};

Step cheapestHour(const report::WeekGrid& competition, const SlotCounts& mine, const SlotTimes& times,
                  const PrimeHours& prime, int day) {
    Step best;
    for (int h = prime.first; h <= prime.last; ++h) {
        const std::int64_t load = competition.counts[day][h] + mine[day][h];
        if (best.hour < 0 || load < best.load ||
            (load == best.load && times[day][h] < times[day][best.hour])) {
            best = {h, load};
        }
    }
    return best;
}

bool validSlot(const std::optional<WeekSlot>& slot) {
    return slot && slot->day >= 0 && slot->day < kWeekDays && slot->hour >= 0 && slot->hour < kSlotHours;
}

bool validPrime(const PrimeHours& prime) {
    return prime.first >= 0 && prime.last < kSlotHours && prime.first <= prime.last;
}

}  // namespace

WeekSlot weekSlotOf(item::DateTime dt) { return WeekSlot{report::weekIndex(dt), item::toCivil(dt).hour}; }

item::DateTime nextStart(WeekSlot slot, item::DateTime now) {
    // In whole seconds from the epoch (1970-01-01 08:00 China time, a Thursday),
    // so no fraction of a day can tip a start across midnight.
    const std::int64_t nowSeconds = item::dateTimeToSeconds(now);
    const std::int64_t wall = nowSeconds + 8 * 3600;  // from 1970-01-01 00:00
    const std::int64_t day = wall >= 0 ? wall / 86400 : -((-wall + 86399) / 86400);
    const std::int64_t todayIndex = ((day + 3) % 7 + 7) % 7;
    const std::int64_t ahead = ((slot.day - todayIndex) % 7 + 7) % 7;
    std::int64_t start = (day + ahead) * 86400 + static_cast<std::int64_t>(slot.hour) * 3600 - 8 * 3600;
    if (start <= nowSeconds) start += kWeekSeconds;
    return item::msToDateTime(start * 1000);
}

std::string slotText(WeekSlot slot) {
    static const std::string kNames[kWeekDays] = {
        text::gbk("星期一"), text::gbk("星期二"), text::gbk("星期三"), text::gbk("星期四"),
        text::gbk("星期五"), text::gbk("星期六"), text::gbk("星期日"),
    };
    static const std::string kHour = text::gbk("时");
    if (slot.day < 0 || slot.day >= kWeekDays) return {};
    return kNames[slot.day] + " " + std::to_string(slot.hour) + kHour;
}

PlanItem planItem(std::string url, std::string title, std::string_view endText) {
    PlanItem item{std::move(url), std::move(title), std::nullopt};
    const item::DateTime end = report::dateTimeFromText(endText);
    if (!(end == report::unreadableDateTime())) item.current = weekSlotOf(end);
    return item;
}

SlotCounts planSlots(const report::WeekGrid& competition, const PrimeHours& prime, std::int64_t n,
                     item::DateTime now) {
    SlotCounts mine{};
    if (n <= 0 || !validPrime(prime)) return mine;
    const SlotTimes times = slotTimes(now);
    const std::int64_t perDay = n / kWeekDays;
    const std::int64_t extra = n % kWeekDays;
    for (int d = 0; d < kWeekDays; ++d) {
        for (std::int64_t i = 0; i < perDay; ++i)
            ++mine[d][cheapestHour(competition, mine, times, prime, d).hour];
    }
    // The n mod 7 days that take one item more: those whose next step costs
    // least (2 * load + 1, so the smallest load), the earlier slot on a tie.
    struct Candidate {
        int day;
        Step step;
    };
    std::vector<Candidate> candidates;
    for (int d = 0; d < kWeekDays; ++d)
        candidates.push_back({d, cheapestHour(competition, mine, times, prime, d)});
    std::sort(candidates.begin(), candidates.end(), [&times](const Candidate& a, const Candidate& b) {
        if (a.step.load != b.step.load) return a.step.load < b.step.load;
        return times[a.day][a.step.hour] < times[b.day][b.step.hour];
    });
    for (std::int64_t k = 0; k < extra; ++k) ++mine[candidates[k].day][candidates[k].step.hour];
    return mine;
}

std::int64_t crowding(const report::WeekGrid& competition, const SlotCounts& mine, const PrimeHours& prime) {
    std::int64_t sum = 0;
    if (!validPrime(prime)) return 0;
    for (int d = 0; d < kWeekDays; ++d) {
        for (int h = prime.first; h <= prime.last; ++h) {
            const std::int64_t load = competition.counts[d][h] + mine[d][h];
            sum += load * load;
        }
    }
    return sum;
}

SlotCounts currentSlots(const std::vector<PlanItem>& items) {
    SlotCounts counts{};
    for (const PlanItem& item : items) {
        if (validSlot(item.current)) ++counts[item.current->day][item.current->hour];
    }
    return counts;
}

ListingPlan makePlan(std::vector<PlanItem> items, const report::WeekGrid& competition,
                     const PrimeHours& prime, item::DateTime now) {
    ListingPlan plan;
    // A slot outside the week is no current slot (planItem never makes one).
    for (PlanItem& item : items) {
        if (!validSlot(item.current)) item.current.reset();
    }
    plan.prime = prime;
    plan.now = now;
    plan.crowdingBefore = crowding(competition, currentSlots(items), prime);
    if (items.empty() || !validPrime(prime)) {
        plan.crowdingAfter = plan.crowdingBefore;
        return plan;
    }
    const SlotCounts planned = planSlots(competition, prime, static_cast<std::int64_t>(items.size()), now);
    plan.crowdingAfter = crowding(competition, planned, prime);

    // Rule 4: first every item that can stay, in table order; then the rest.
    SlotCounts open = planned;
    std::vector<std::optional<WeekSlot>> slotOf(items.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
        const std::optional<WeekSlot>& current = items[i].current;
        if (current && open[current->day][current->hour] > 0) {
            --open[current->day][current->hour];
            slotOf[i] = current;
        }
    }
    const SlotTimes times = slotTimes(now);
    std::vector<WeekSlot> order;
    for (int d = 0; d < kWeekDays; ++d)
        for (int h = prime.first; h <= prime.last; ++h) order.push_back({d, h});
    std::sort(order.begin(), order.end(),
              [&times](WeekSlot a, WeekSlot b) { return times[a.day][a.hour] < times[b.day][b.hour]; });
    auto nextOpen = order.begin();
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (slotOf[i]) continue;
        while (nextOpen != order.end() && open[nextOpen->day][nextOpen->hour] == 0) ++nextOpen;
        if (nextOpen == order.end()) break;  // cannot happen: the plan has a slot per item
        --open[nextOpen->day][nextOpen->hour];
        slotOf[i] = *nextOpen;
    }

    // Minutes within the hour, spread over the items sharing a slot in table order.
    SlotCounts seen{};
    plan.entries.reserve(items.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
        const WeekSlot slot = slotOf[i].value_or(WeekSlot{});
        const std::int64_t sharing = planned[slot.day][slot.hour];
        const std::int64_t index = seen[slot.day][slot.hour]++;
        const std::int64_t minute = sharing > 0 ? index * 60 / sharing : 0;
        PlanEntry entry;
        entry.planned = slot;
        entry.next = item::addSeconds(nextStart(slot, now), minute * 60);
        entry.competitors = competition.counts[slot.day][slot.hour];
        entry.kept = items[i].current && *items[i].current == slot;
        entry.item = std::move(items[i]);
        if (entry.kept) {
            ++plan.kept;
        } else {
            ++plan.moved;
        }
        plan.entries.push_back(std::move(entry));
    }
    return plan;
}

}  // namespace shelfwatch::plan
