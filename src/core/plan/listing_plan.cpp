#include "plan/listing_plan.h"

#include "text/gbk_text.h"

#include <lemon/network_simplex.h>
#include <lemon/smart_graph.h>

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <map>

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

bool validSlot(const std::optional<WeekSlot>& slot) {
    return slot && slot->day >= 0 && slot->day < kWeekDays && slot->hour >= 0 && slot->hour < kSlotHours;
}

bool validPrime(const PrimeHours& prime) {
    return prime.first >= 0 && prime.last < kSlotHours && prime.first <= prime.last;
}

// The solver.
//
// The items reduce to counts: a[s] items sit in week slot s now (s = day * 24 +
// hour, inside or outside the prime hours), F items have no slot. For a budget K
// (at most the items with a slot; unbudgeted is K = all of them) let B be the
// items outside the prime hours now and R = min(K, B): the fewest items left
// outside is B - R, so exactly R of them move.
//
// Day bounds. Every day d ends with x[d] items; the plan needs lo <= x[d] <= hi.
// Whether some plan meets [lo, hi] within the budget is a count: a day holding
// r[d] > hi items now must shed r[d] - hi of them; after that the days together
// may hold at most n items counting every day below lo as lo, so further items
// must be shed from days above lo; the items shed are taken outside the prime
// hours first, and the R that have to move are topped up with more. The plan
// fits when the items shed are at most K (windowFeasible). A wider window fits
// whenever a narrower one does, so the smallest feasible hi - lo is found by
// bisection; for it, the feasible lo form an interval (the day counts of the
// feasible plans are the integer points of a flow polytope, a convex set).
//
// The flow, for one window [lo, hi]:
//   group(s) --keep, cost 0--> slot(s)      (s prime)    | supply a[s]
//   group(s) --keep, cost 0--> day(s)       (s not prime)|
//   group(s) --move, cost 1--> prime movers (cap K - R)  or outside movers (exactly R)
//   movers --> hub --> slot(p) for every prime slot p     hub also has supply F
//   slot(p) --unit arcs k = 1, 2, ..: cost W (2 (c[p] + k) - 1)--> day(p)
//   day(d) --[lo, hi]--> sink                              sink: supply -n
// The unit arcs' costs grow with k, so a min-cost flow fills them in order and
// pays W times the crowding sum (c + m)^2 less its constant part; W exceeds any
// number of changes, so the flow minimises crowding first, then changes. The
// costs stay within 64 bits while n * W * 2 (c + n) does: 300 000 items against
// ten million listings in one slot, far beyond any seller's store.
// A slot p never needs more unit arcs than max(a[p], level + 1 - c[p]), where
// level = (sum of c over the day's prime slots + hi) / prime hours: if a slot
// that received a moved item stood two listings above another slot of its day,
// moving that item there would lower the crowding at no cost to anything else.
// The flow's cost is the optimum of a linear programme whose bounds move with lo,
// so it is convex in lo: the cheapest window is found by bisection too. Windows
// as cheap (possible only when a small budget pins most items) are compared by
// rule 4, the first kMaxTiedWindows of them, so that no input runs the flow
// thousands of times.
//
// Rule 4 (earlier slots). Under the optimal flow's potentials an arc whose
// reduced cost is not zero carries the same flow in every optimal flow; only the
// tight arcs may change, and a slot's unit arcs, whose costs differ, leave at
// most one of them tight. Walking the week's slots in time order, each slot is
// given as many items as any optimal flow still allows (pushing flow around a
// cycle of tight arcs through it) and then fixed: the lexicographically largest
// item counts in time order, which is the smallest sorted list of start times.

constexpr int kWeekSlots = kWeekDays * kSlotHours;

struct Problem {
    PrimeHours prime;
    std::array<std::int64_t, kWeekSlots> current{};  // a[s]
    std::array<std::int64_t, kWeekSlots> c{};        // competition of each slot
    std::array<int, kWeekSlots> order{};             // slots in the coming week's time order
    std::array<std::int64_t, kWeekDays> onDay{};     // items with a slot on each day
    std::array<std::int64_t, kWeekDays> outsideOnDay{};
    std::int64_t slotless = 0;
    std::int64_t withSlot = 0;
    std::int64_t outside = 0;
    std::int64_t n = 0;

    bool isPrime(int s) const { return prime.contains(s % kSlotHours); }
};

struct Solution {
    bool ok = false;
    std::int64_t cost = 0;                         // W * crowding (less its constant) + changes
    std::array<std::int64_t, kWeekSlots> count{};  // items planned in each slot
    std::array<std::int64_t, kWeekSlots> keep{};   // of them, items kept there
};

// a better than b: cheaper, or as cheap with more items in earlier slots.
bool better(const Solution& a, const Solution& b, const Problem& p) {
    if (!b.ok) return a.ok;
    if (!a.ok) return false;
    if (a.cost != b.cost) return a.cost < b.cost;
    for (int s : p.order) {
        if (a.count[static_cast<std::size_t>(s)] != b.count[static_cast<std::size_t>(s)])
            return a.count[static_cast<std::size_t>(s)] > b.count[static_cast<std::size_t>(s)];
    }
    return false;
}

bool windowFeasible(const Problem& p, std::int64_t lo, std::int64_t hi, std::int64_t budget,
                    std::int64_t forced) {
    if (lo < 0 || lo > hi || lo * kWeekDays > p.n || hi * kWeekDays < p.n) return false;
    std::int64_t shed = 0, outsideShed = 0, total = 0, spareOutside = 0;
    for (int d = 0; d < kWeekDays; ++d) {
        const std::int64_t must = std::max<std::int64_t>(0, p.onDay[d] - hi);
        const std::int64_t mustOutside = std::min(must, p.outsideOnDay[d]);
        const std::int64_t left = p.onDay[d] - must;
        shed += must;
        outsideShed += mustOutside;
        total += std::max(lo, left);
        spareOutside += std::min(std::max<std::int64_t>(0, left - lo), p.outsideOnDay[d] - mustOutside);
    }
    const std::int64_t excess = std::max<std::int64_t>(0, total - p.n);
    shed += excess;
    outsideShed += std::min(excess, spareOutside);
    shed += std::max<std::int64_t>(0, forced - outsideShed);
    return shed <= budget;
}

struct FlowArc {
    int from = 0;
    int to = 0;
    std::int64_t lower = 0;
    std::int64_t upper = 0;
    std::int64_t cost = 0;
};

Solution solveWindow(const Problem& p, std::int64_t lo, std::int64_t hi, std::int64_t budget,
                     std::int64_t forced) {
    Solution result;
    const int hours = p.prime.count();
    const std::int64_t weight = p.withSlot + 1;
    std::vector<FlowArc> arcs;
    std::vector<std::int64_t> supply;
    auto node = [&supply](std::int64_t s) {
        supply.push_back(s);
        return static_cast<int>(supply.size() - 1);
    };
    const int outsideMovers = node(0);
    const int primeMovers = node(0);
    const int hub = node(p.slotless);
    std::array<int, kWeekDays> day{};
    for (int d = 0; d < kWeekDays; ++d) day[d] = node(0);
    const int sink = node(-p.n);
    std::array<int, kWeekSlots> slotNode{};
    slotNode.fill(-1);
    // The arcs whose flow is each slot's count, and each slot's keep arc.
    std::array<std::vector<int>, kWeekSlots> countArcs;
    std::array<int, kWeekSlots> keepArc{};
    keepArc.fill(-1);
    auto arc = [&arcs](int from, int to, std::int64_t lower, std::int64_t upper, std::int64_t cost) {
        arcs.push_back({from, to, lower, upper, cost});
        return static_cast<int>(arcs.size() - 1);
    };
    arc(outsideMovers, hub, forced, forced, 0);
    arc(primeMovers, hub, 0, budget - forced, 0);
    for (int d = 0; d < kWeekDays; ++d) {
        std::int64_t dayCompetition = 0;
        for (int h = p.prime.first; h <= p.prime.last; ++h) dayCompetition += p.c[d * kSlotHours + h];
        const std::int64_t level = (dayCompetition + hi) / hours;
        for (int h = p.prime.first; h <= p.prime.last; ++h) {
            const int s = d * kSlotHours + h;
            slotNode[s] = node(0);
            arc(hub, slotNode[s], 0, p.n, 0);
            const std::int64_t units =
                std::min(hi, std::max(p.current[s], std::max<std::int64_t>(0, level + 1 - p.c[s])));
            for (std::int64_t k = 1; k <= units; ++k)
                countArcs[s].push_back(arc(slotNode[s], day[d], 0, 1, weight * (2 * (p.c[s] + k) - 1)));
        }
        arc(day[d], sink, lo, hi, 0);
    }
    for (int s = 0; s < kWeekSlots; ++s) {
        if (p.current[s] == 0) continue;
        const int group = node(p.current[s]);
        if (p.isPrime(s)) {
            keepArc[s] = arc(group, slotNode[s], 0, p.current[s], 0);
            arc(group, primeMovers, 0, p.current[s], 1);
        } else {
            keepArc[s] = arc(group, day[s / kSlotHours], 0, p.current[s], 0);
            countArcs[s].push_back(keepArc[s]);
            arc(group, outsideMovers, 0, p.current[s], 1);
        }
    }

    using Graph = lemon::SmartDigraph;
    Graph graph;
    graph.reserveNode(static_cast<int>(supply.size()));
    graph.reserveArc(static_cast<int>(arcs.size()));
    for (std::size_t i = 0; i < supply.size(); ++i) graph.addNode();
    for (const FlowArc& a : arcs) graph.addArc(graph.nodeFromId(a.from), graph.nodeFromId(a.to));
    Graph::ArcMap<std::int64_t> lower(graph), upper(graph), cost(graph);
    Graph::NodeMap<std::int64_t> supplies(graph);
    for (std::size_t i = 0; i < arcs.size(); ++i) {
        const Graph::Arc a = graph.arcFromId(static_cast<int>(i));
        lower[a] = arcs[i].lower;
        upper[a] = arcs[i].upper;
        cost[a] = arcs[i].cost;
    }
    for (std::size_t i = 0; i < supply.size(); ++i)
        supplies[graph.nodeFromId(static_cast<int>(i))] = supply[i];
    lemon::NetworkSimplex<Graph, std::int64_t, std::int64_t> simplex(graph);
    simplex.lowerMap(lower).upperMap(upper).costMap(cost).supplyMap(supplies);
    if (simplex.run() != decltype(simplex)::OPTIMAL) return result;

    std::vector<std::int64_t> flow(arcs.size());
    std::vector<char> fixed(arcs.size());
    for (std::size_t i = 0; i < arcs.size(); ++i) {
        const Graph::Arc a = graph.arcFromId(static_cast<int>(i));
        flow[i] = simplex.flow(a);
        const std::int64_t reduced = arcs[i].cost + simplex.potential(graph.nodeFromId(arcs[i].from)) -
                                     simplex.potential(graph.nodeFromId(arcs[i].to));
        fixed[i] = reduced != 0;
    }

    // Rule 4: cycles of tight arcs through each slot's count arcs, in time order.
    std::vector<std::vector<int>> outArcs(supply.size()), inArcs(supply.size());
    for (std::size_t i = 0; i < arcs.size(); ++i) {
        outArcs[static_cast<std::size_t>(arcs[i].from)].push_back(static_cast<int>(i));
        inArcs[static_cast<std::size_t>(arcs[i].to)].push_back(static_cast<int>(i));
    }
    std::vector<int> via(supply.size());  // arc reaching the node, +1; negative: walked backwards
    std::vector<int> queue;
    // A path from `from` to `to` over free arcs; augments it and the closing arc by
    // as much as they allow. Returns the amount.
    auto pushAround = [&](int closing) -> std::int64_t {
        const int start = arcs[static_cast<std::size_t>(closing)].to;
        const int goal = arcs[static_cast<std::size_t>(closing)].from;
        std::fill(via.begin(), via.end(), 0);
        queue.assign(1, start);
        via[static_cast<std::size_t>(start)] = std::numeric_limits<int>::max();
        for (std::size_t head = 0; head < queue.size() && via[static_cast<std::size_t>(goal)] == 0; ++head) {
            const int u = queue[head];
            for (int a : outArcs[static_cast<std::size_t>(u)]) {
                const auto i = static_cast<std::size_t>(a);
                const auto v = static_cast<std::size_t>(arcs[i].to);
                if (fixed[i] || flow[i] >= arcs[i].upper || via[v] != 0) continue;
                via[v] = a + 1;
                queue.push_back(static_cast<int>(v));
            }
            for (int a : inArcs[static_cast<std::size_t>(u)]) {
                const auto i = static_cast<std::size_t>(a);
                const auto v = static_cast<std::size_t>(arcs[i].from);
                if (fixed[i] || flow[i] <= arcs[i].lower || via[v] != 0) continue;
                via[v] = -(a + 1);
                queue.push_back(static_cast<int>(v));
            }
        }
        if (via[static_cast<std::size_t>(goal)] == 0) return 0;
        const auto c = static_cast<std::size_t>(closing);
        std::int64_t amount = arcs[c].upper - flow[c];
        for (int v = goal; v != start;) {
            const int step = via[static_cast<std::size_t>(v)];
            const auto i = static_cast<std::size_t>(std::abs(step) - 1);
            amount = std::min(amount, step > 0 ? arcs[i].upper - flow[i] : flow[i] - arcs[i].lower);
            v = step > 0 ? arcs[i].from : arcs[i].to;
        }
        for (int v = goal; v != start;) {
            const int step = via[static_cast<std::size_t>(v)];
            const auto i = static_cast<std::size_t>(std::abs(step) - 1);
            flow[i] += step > 0 ? amount : -amount;
            v = step > 0 ? arcs[i].from : arcs[i].to;
        }
        flow[c] += amount;
        return amount;
    };
    for (int s : p.order) {
        for (int a : countArcs[static_cast<std::size_t>(s)]) {
            const auto i = static_cast<std::size_t>(a);
            if (fixed[i]) continue;
            fixed[i] = 1;  // the closing arc is not part of its own cycle
            while (flow[i] < arcs[i].upper && pushAround(a) > 0) {
            }
        }
    }

    result.ok = true;
    for (std::size_t i = 0; i < arcs.size(); ++i) result.cost += flow[i] * arcs[i].cost;
    for (int s = 0; s < kWeekSlots; ++s) {
        for (int a : countArcs[static_cast<std::size_t>(s)])
            result.count[s] += flow[static_cast<std::size_t>(a)];
        if (keepArc[s] >= 0) result.keep[s] = flow[static_cast<std::size_t>(keepArc[s])];
    }
    return result;
}

// The best plan changing at most `budget` items (see above).
Solution solve(const Problem& p, std::int64_t budget) {
    budget = std::clamp<std::int64_t>(budget, 0, p.withSlot);
    const std::int64_t forced = std::min(budget, p.outside);
    const std::int64_t floorShare = p.n / kWeekDays;
    const std::int64_t ceilShare = (p.n + kWeekDays - 1) / kWeekDays;
    auto windows = [&](std::int64_t spread, std::int64_t& first, std::int64_t& last) {
        first = -1;
        last = -1;
        for (std::int64_t lo = std::max<std::int64_t>(0, ceilShare - spread); lo <= floorShare; ++lo) {
            if (!windowFeasible(p, lo, lo + spread, budget, forced)) continue;
            if (first < 0) first = lo;
            last = lo;
        }
        return first >= 0;
    };
    // The smallest spread (hi - lo) any plan within the budget reaches: lo = 0,
    // hi = n always fits.
    std::int64_t low = ceilShare - floorShare, high = std::max(p.n, low);
    std::int64_t first = 0, last = 0;
    while (low < high) {
        const std::int64_t mid = low + (high - low) / 2;
        if (windows(mid, first, last)) {
            high = mid;
        } else {
            low = mid + 1;
        }
    }
    const std::int64_t spread = low;
    if (!windows(spread, first, last)) return {};

    std::map<std::int64_t, Solution> solved;
    auto at = [&](std::int64_t lo) -> const Solution& {
        auto found = solved.find(lo);
        if (found == solved.end())
            found = solved.emplace(lo, solveWindow(p, lo, lo + spread, budget, forced)).first;
        return found->second;
    };
    auto costAt = [&](std::int64_t lo) {
        const Solution& s = at(lo);
        return s.ok ? s.cost : std::numeric_limits<std::int64_t>::max();
    };
    // The leftmost cheapest lo (the cost is convex in lo).
    std::int64_t a = first, b = last;
    while (a < b) {
        const std::int64_t mid = a + (b - a) / 2;
        if (costAt(mid) > costAt(mid + 1)) {
            a = mid + 1;
        } else {
            b = mid;
        }
    }
    // Windows as cheap break the tie by rule 4. Such a run of windows comes
    // from items pinned by a small budget; the first kMaxTiedWindows are compared.
    constexpr std::int64_t kMaxTiedWindows = 64;
    Solution best = at(a);
    for (std::int64_t lo = a + 1; lo <= last && lo < a + kMaxTiedWindows; ++lo) {
        if (costAt(lo) != best.cost) break;
        if (better(at(lo), best, p)) best = at(lo);
    }
    return best;
}

Problem problemOf(const std::vector<PlanItem>& items, const report::WeekGrid& competition,
                  const PrimeHours& prime, item::DateTime now) {
    Problem p;
    p.prime = prime;
    for (int d = 0; d < kWeekDays; ++d)
        for (int h = 0; h < kSlotHours; ++h)
            p.c[d * kSlotHours + h] = std::max<std::int64_t>(0, competition.counts[d][h]);
    for (const PlanItem& item : items) {
        ++p.n;
        if (!item.current) {
            ++p.slotless;
            continue;
        }
        const int s = item.current->day * kSlotHours + item.current->hour;
        ++p.current[s];
        ++p.withSlot;
        ++p.onDay[item.current->day];
        if (!prime.contains(item.current->hour)) {
            ++p.outside;
            ++p.outsideOnDay[item.current->day];
        }
    }
    const SlotTimes times = slotTimes(now);
    for (int s = 0; s < kWeekSlots; ++s) p.order[s] = s;
    std::sort(p.order.begin(), p.order.end(), [&times](int a, int b) {
        return times[a / kSlotHours][a % kSlotHours] < times[b / kSlotHours][b % kSlotHours];
    });
    return p;
}

SlotCounts slotCountsOf(const Solution& solution) {
    SlotCounts m{};
    for (int s = 0; s < kWeekSlots; ++s) m[s / kSlotHours][s % kSlotHours] = solution.count[s];
    return m;
}

std::int64_t changesOf(const Problem& p, const Solution& solution) {
    std::int64_t kept = 0;
    for (std::int64_t k : solution.keep) kept += k;
    return p.withSlot - kept;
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
    if (n <= 0 || !validPrime(prime)) return SlotCounts{};
    Problem p = problemOf({}, competition, prime, now);
    p.n = n;
    p.slotless = n;
    return slotCountsOf(solve(p, 0));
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
                     const PrimeHours& prime, item::DateTime now, std::optional<std::int64_t> maxMoves) {
    ListingPlan plan;
    // A slot outside the week is no current slot (planItem never makes one).
    for (PlanItem& item : items) {
        if (!validSlot(item.current)) item.current.reset();
    }
    plan.prime = prime;
    plan.now = now;
    plan.maxMoves = maxMoves;
    plan.crowdingBefore = crowding(competition, currentSlots(items), prime);
    for (const PlanItem& item : items) {
        if (!item.current) {
            ++plan.noEndTime;
        } else if (!prime.contains(item.current->hour)) {
            ++plan.outsideNow;
        }
    }
    if (items.empty() || !validPrime(prime)) {
        plan.crowdingAfter = plan.crowdingBefore;
        plan.crowdingSameAfter = plan.crowdingBefore;
        plan.fullCrowdingAfter = plan.crowdingBefore;
        return plan;
    }
    const Problem problem = problemOf(items, competition, prime, now);
    const Solution full = solve(problem, problem.withSlot);
    plan.fullChanged = changesOf(problem, full);
    // A budget at least the full plan's changes gives the full plan (it is also
    // the best of every plan within the budget).
    const Solution solution = maxMoves && *maxMoves < plan.fullChanged ? solve(problem, *maxMoves) : full;
    const SlotCounts planned = slotCountsOf(solution);
    plan.fullCrowdingAfter = crowding(competition, slotCountsOf(full), prime);
    plan.crowdingAfter = crowding(competition, planned, prime);

    // Items keep their slot first in table order; the rest, in table order, take
    // the remaining slots in time order.
    std::array<std::int64_t, kWeekSlots> keepLeft = solution.keep;
    std::array<std::int64_t, kWeekSlots> open{};
    for (int s = 0; s < kWeekSlots; ++s) open[s] = solution.count[s] - solution.keep[s];
    std::vector<std::optional<WeekSlot>> slotOf(items.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
        const std::optional<WeekSlot>& current = items[i].current;
        if (!current) continue;
        std::int64_t& left = keepLeft[current->day * kSlotHours + current->hour];
        if (left > 0) {
            --left;
            slotOf[i] = current;
        }
    }
    auto nextOpen = problem.order.begin();
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (slotOf[i]) continue;
        while (nextOpen != problem.order.end() && open[*nextOpen] <= 0) ++nextOpen;
        if (nextOpen == problem.order.end()) break;  // cannot happen: the plan has a slot per item
        --open[*nextOpen];
        slotOf[i] = WeekSlot{*nextOpen / kSlotHours, *nextOpen % kSlotHours};
    }

    // Minutes within the hour, spread over the items sharing a slot in table order.
    SlotCounts seen{};
    SlotCounts sameItems{};
    std::array<std::int64_t, kWeekDays> perDay{};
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
        if (items[i].current && prime.contains(items[i].current->hour)) ++sameItems[slot.day][slot.hour];
        ++perDay[slot.day];
        entry.item = std::move(items[i]);
        if (entry.kept) {
            ++plan.kept;
            if (!prime.contains(slot.hour)) ++plan.outsideKept;
        } else {
            ++plan.moved;
            if (entry.item.current) ++plan.changed;
        }
        plan.entries.push_back(std::move(entry));
    }
    plan.crowdingSameAfter = crowding(competition, sameItems, prime);
    const auto [fewest, most] = std::minmax_element(perDay.begin(), perDay.end());
    plan.dayImbalance = *most - *fewest;
    return plan;
}

}  // namespace shelfwatch::plan
