// The weekly listing plan: the weekly pattern, the plan's balance, optimality
// and tie-breaking against exhaustive search, the kept-slot matching, next
// listing times around midnight and week ends in any machine zone, the best
// hours of the report page, and the plan's file forms (the calendar parsed back
// by a reader written here from the format's rules, apart from the writer).
#include "plan/listing_plan.h"

#include "report/report_page.h"
#include "table/result_table.h"
#include "text/gbk_text.h"

#include "plan/best_hours.h"
#include "plan/plan_input.h"
#include "plan/plan_output.h"
#include "plan/plan_summary.h"
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <sstream>

namespace shelfwatch::plan {
namespace {

namespace fs = std::filesystem;
using item::DateTime;
using item::fromCivil;
using report::WeekGrid;

std::string g(const char* utf8) { return text::gbk(utf8); }

// 2026-12-13 is a Sunday; 2026-12-14 a Monday.
const DateTime kSundayEvening = fromCivil(2026, 12, 13, 19, 40, 0);

std::int64_t seconds(DateTime dt) { return item::dateTimeToSeconds(dt); }

// The next start of `slot` after `now`, found by walking whole hours: a way of
// its own, to check nextStart against.
DateTime walkedNextStart(WeekSlot slot, DateTime now) {
    const item::CivilTime c = item::toCivil(now);
    DateTime hour = fromCivil(c.year, c.month, c.day, c.hour);
    for (int i = 0; i < 24 * 8; ++i) {
        hour = item::addSeconds(hour, 3600);
        const item::CivilTime h = item::toCivil(hour);
        const int monday0 = (item::weekday(hour) + 6) % 7;
        if (monday0 == slot.day && h.hour == slot.hour) return hour;
    }
    ADD_FAILURE() << "no start found";
    return hour;
}

TEST(WeekPattern, CountsEndsPassedAndComingAlike) {
    const std::vector<report::ListingTexts> rows = {
        {"passed this week", "", g("2026年12月10日15时20分"), "u1"},  // Thursday, before now
        {"coming", "", g("2026年12月17日15时59分59秒"), "u2"},        // Thursday, after now
        {"long past", "", "2025-01-02 15:00:00", "u3"},               // also a Thursday
        {"unreadable", "", g("结束日期a"), "u4"},
        {"empty", "", "", "u5"},
        {"sunday midnight", "", g("2026年12月13日"), "u6"},
        {"sunday late", "", g("2026年12月13日23时59分"), "u7"},
    };
    WeekGrid streamed;
    CompetitionCounter counter({});
    for (const auto& row : rows) counter.add(row.url, row.end);
    EXPECT_EQ(counter.counted(), 5);
    EXPECT_EQ(counter.week().counts[3][15], 3);
    EXPECT_EQ(counter.week().counts[6][0], 1);
    EXPECT_EQ(counter.week().counts[6][23], 1);
    EXPECT_EQ(counter.week().total(), 5);

    // The statistics database counts the same pattern, its purge of ended rows
    // notwithstanding.
    const report::Analysis analysis = report::analyse(
        [&rows](report::ListingStats& stats, std::string&) {
            stats.addListings(rows);
            return true;
        },
        item::FixedClock(kSundayEvening));
    ASSERT_TRUE(analysis.ok);
    for (int d = 0; d < report::kWeekDays; ++d)
        for (int h = 0; h < report::kSlotHours; ++h)
            EXPECT_EQ(analysis.week.counts[d][h], counter.week().counts[d][h]) << d << " " << h;
}

// The counter reads the tables' own end-time form straight to its slot; every
// text must land where the general date reader puts it, or nowhere when that
// reader cannot read it.
TEST(WeekPattern, CountsEveryEndTextWhereTheDateReaderPutsIt) {
    std::vector<std::string> texts = {
        g("2026年12月13日19时40分5秒"),
        "2026年12月13日19时40分5秒",  // GBK and UTF-8
        g("2026年12月13日"),
        g("2026年12月13日7时"),
        g("2026年12月13日7时5秒"),  // minute skipped
        g("2024年2月29日23时59分59秒"),
        g("2023年2月29日1时"),  // leap day, and none
        g("1000年1月1日0时"),
        g("9999年12月31日23时"),
        g("1970年1月1日7时"),
        g("1969年12月31日23时"),
        g("1900年3月1日12时"),
        g("2000年2月29日12时"),
        g("100年1月1日"),
        g("0100年1月1日"),
        g("02026年1月5日"),
        g("2026年01月05日09时"),
        g("2026年1月5日 9时"),
        g(" 2026年1月5日9时 "),
        g("2026年1月5日9时") + "\xA1\xA1",
        g("2026年1月5日24时"),
        g("2026年1月5日9时60分"),
        g("2026年1月5日9时5分60秒"),
        g("2026年13月5日"),
        g("2026年1月32日"),
        g("2026年0月5日"),
        g("2026年1月5日9分5时"),
        g("2026年1月5日9"),
        g("2026年1月5日123时"),
        g("2026年1月5"),
        g("2026年1月5日9时5分5秒5"),
        "2026-01-05 09:00:00",
        "46027.5",
        "",
        g("结束日期"),
        "2026年1月5日9时",
    };
    std::mt19937 random(3);
    std::uniform_int_distribution<int> year(999, 10000), month(0, 13), date(0, 32), hour(0, 24),
        minute(0, 60), form(0, 3);
    for (int i = 0; i < 4000; ++i) {
        std::string text = std::to_string(year(random)) + "年" + std::to_string(month(random)) + "月" +
                           std::to_string(date(random)) + "日";
        const int parts = form(random);
        if (parts >= 1) text += std::to_string(hour(random)) + "时";
        if (parts >= 2) text += std::to_string(minute(random)) + "分";
        if (parts >= 3) text += std::to_string(minute(random)) + "秒";
        texts.push_back(i % 2 == 0 ? g(text.c_str()) : text);
    }
    for (const std::string& text : texts) {
        WeekGrid expected;
        const bool readable = expected.add(report::dateTimeFromText(text));
        CompetitionCounter counter({});
        counter.add("", text);
        ASSERT_EQ(counter.counted(), readable ? 1 : 0) << text;
        for (int d = 0; d < report::kWeekDays; ++d)
            for (int h = 0; h < report::kSlotHours; ++h)
                ASSERT_EQ(counter.week().counts[d][h], expected.counts[d][h]) << text << " " << d << " " << h;
    }
}

TEST(WeekPattern, LeavesTheSellersOwnItemsOut) {
    const std::vector<PlanItem> mine = {planItem("https://item.taobao.com/item.htm?id=7", "", "")};
    CompetitionCounter counter(mine);
    counter.add("https://item.taobao.com/item.htm?spm=x&id=7",
                "2026-12-17 10:00:00");  // same item, other address
    counter.add("https://item.taobao.com/item.htm?id=8", "2026-12-17 10:00:00");
    EXPECT_EQ(counter.ownSkipped(), 1);
    EXPECT_EQ(counter.week().counts[3][10], 1);
}

TEST(WeekSlots, NextStartIsTheFirstStartAfterNow) {
    const DateTime nows[] = {
        kSundayEvening,
        fromCivil(2026, 12, 13, 23, 59, 59),  // Sunday, a second before the week turns
        fromCivil(2026, 12, 14, 0, 0, 0),     // Monday midnight exactly
        fromCivil(2026, 12, 31, 23, 30, 0),   // the year turns too
        fromCivil(2028, 2, 28, 22, 0, 0),     // a leap day ahead
        fromCivil(2026, 12, 16, 9, 0, 0),     // exactly at the start of a slot: it has begun
    };
    for (const DateTime now : nows) {
        for (int d = 0; d < 7; ++d) {
            for (int h = 0; h < 24; ++h) {
                const DateTime next = nextStart({d, h}, now);
                EXPECT_EQ(seconds(next), seconds(walkedNextStart({d, h}, now)))
                    << item::dateTimeText(now) << " " << d << " " << h;
                EXPECT_GT(seconds(next), seconds(now));
                EXPECT_LE(seconds(next) - seconds(now), 7 * 86400);
                EXPECT_EQ(weekSlotOf(next), (WeekSlot{d, h}));
            }
        }
    }
}

// A random weekly pattern with many ties (small counts).
WeekGrid randomWeek(std::mt19937& random, int most) {
    WeekGrid week;
    std::uniform_int_distribution<int> count(0, most);
    for (auto& day : week.counts)
        for (auto& n : day) n = count(random);
    return week;
}

std::int64_t dayItems(const SlotCounts& m, int d) {
    std::int64_t sum = 0;
    for (std::int64_t n : m[static_cast<std::size_t>(d)]) sum += n;
    return sum;
}

// Seconds from now to each slot's next start.
using Ahead = std::array<std::array<std::int64_t, 24>, 7>;
Ahead aheadOf(DateTime now) {
    Ahead ahead{};
    for (int d = 0; d < 7; ++d)
        for (int h = 0; h < 24; ++h) ahead[d][h] = seconds(walkedNextStart({d, h}, now)) - seconds(now);
    return ahead;
}

// Every slot a plan uses, listed in the coming week's time order with its
// repeats: rule 3 prefers the lexicographically smallest such list.
std::vector<std::int64_t> timeOrderedSlots(const SlotCounts& m, const Ahead& ahead) {
    std::vector<std::pair<std::int64_t, std::int64_t>> used;  // (seconds ahead, count)
    for (int d = 0; d < 7; ++d)
        for (int h = 0; h < 24; ++h)
            if (m[d][h] > 0) used.push_back({ahead[d][h], m[d][h]});
    std::sort(used.begin(), used.end());
    std::vector<std::int64_t> list;
    for (const auto& [when, count] : used) list.insert(list.end(), static_cast<std::size_t>(count), when);
    return list;
}

// The best balanced plan by trying every one: each day's size (n / 7, or one
// more on n mod 7 of the days) and every way of spreading it over the prime hours.
struct Exhaustive {
    std::int64_t cost = -1;
    SlotCounts best{};
};

Exhaustive exhaustivePlan(const WeekGrid& c, const PrimeHours& prime, int n, DateTime now) {
    Exhaustive result;
    const Ahead ahead = aheadOf(now);
    const int perDay = n / 7;
    const int extra = n % 7;
    SlotCounts m{};
    std::function<void(int, int, int, int)> place = [&](int day, int hour, int left, int extrasLeft) {
        if (day == 7) {
            if (extrasLeft != 0) return;
            const std::int64_t cost = crowding(c, m, prime);
            if (result.cost < 0 || cost < result.cost ||
                (cost == result.cost && timeOrderedSlots(m, ahead) < timeOrderedSlots(result.best, ahead))) {
                result.cost = cost;
                result.best = m;
            }
            return;
        }
        if (hour == prime.last) {  // the last hour takes what is left of the day
            m[day][hour] = left;
            const bool bigDay = dayItems(m, day) == perDay + 1;
            if (day + 1 < 7) {
                // Next day: with or without an extra item.
                place(day + 1, prime.first, perDay, extrasLeft - (bigDay ? 1 : 0));
                if (extrasLeft - (bigDay ? 1 : 0) > 0)
                    place(day + 1, prime.first, perDay + 1, extrasLeft - (bigDay ? 1 : 0));
            } else {
                place(7, 0, 0, extrasLeft - (bigDay ? 1 : 0));
            }
            m[day][hour] = 0;
            return;
        }
        for (int k = 0; k <= left; ++k) {
            m[day][hour] = k;
            place(day, hour + 1, left - k, extrasLeft);
        }
        m[day][hour] = 0;
    };
    place(0, prime.first, perDay, extra);
    if (extra > 0) place(0, prime.first, perDay + 1, extra);
    return result;
}

TEST(PlanSlots, BalancedOptimalAndEarliestAgainstExhaustiveSearch) {
    std::mt19937 random(20261213);
    const PrimeHours primes[] = {{9, 10}, {21, 23}, {0, 0}, {19, 21}};
    const DateTime nows[] = {kSundayEvening, fromCivil(2026, 12, 16, 9, 30, 0),
                             fromCivil(2026, 12, 14, 0, 0, 0), fromCivil(2026, 12, 19, 21, 59, 59)};
    int cases = 0;
    for (const PrimeHours& prime : primes) {
        for (const DateTime now : nows) {
            for (int n = 0; n <= 10; ++n) {
                if (prime.count() >= 3 && n > 9) continue;  // keeps the search quick
                for (int most : {0, 1, 3, 50}) {
                    const WeekGrid c = randomWeek(random, most);
                    const SlotCounts planned = planSlots(c, prime, n, now);
                    const Exhaustive best = exhaustivePlan(c, prime, n, now);
                    std::int64_t total = 0;
                    std::int64_t fewest = n, most_ = 0;
                    for (int d = 0; d < 7; ++d) {
                        total += dayItems(planned, d);
                        fewest = std::min(fewest, dayItems(planned, d));
                        most_ = std::max(most_, dayItems(planned, d));
                        for (int h = 0; h < 24; ++h) {
                            if (!prime.contains(h)) {
                                EXPECT_EQ(planned[d][h], 0);
                            }
                        }
                    }
                    const std::string why = "n=" + std::to_string(n) + " prime " +
                                            std::to_string(prime.first) + "-" + std::to_string(prime.last) +
                                            " at " + text::gbkToUtf8(item::dateTimeText(now));
                    EXPECT_EQ(total, n) << why;
                    EXPECT_LE(most_ - fewest, 1) << why;
                    EXPECT_EQ(crowding(c, planned, prime), best.cost) << why;
                    EXPECT_EQ(planned, best.best) << why << ": not the earliest of the best plans";
                    ++cases;
                }
            }
        }
    }
    EXPECT_GT(cases, 100);
}

TEST(PlanSlots, LargePlansStayBalancedAndLevel) {
    std::mt19937 random(7);
    const WeekGrid c = randomWeek(random, 1000);
    const PrimeHours prime{9, 23};
    const SlotCounts planned = planSlots(c, prime, 10003, kSundayEvening);
    for (int d = 0; d < 7; ++d) {
        EXPECT_GE(dayItems(planned, d), 10003 / 7);
        EXPECT_LE(dayItems(planned, d), 10003 / 7 + 1);
        // Water-filling: within a day no planned slot ends up more than one
        // listing above an unused-capacity slot (else moving one item would help).
        std::int64_t highestUsed = -1, lowest = -1;
        for (int h = prime.first; h <= prime.last; ++h) {
            const std::int64_t load = c.counts[d][h] + planned[d][h];
            if (planned[d][h] > 0) highestUsed = std::max(highestUsed, load);
            lowest = lowest < 0 ? load : std::min(lowest, load);
        }
        EXPECT_LE(highestUsed, lowest + 1) << d;
    }
}

TEST(MakePlan, KeepsAsManyItemsAsPossibleThenFillsInTimeOrder) {
    // No competition in two prime hours: every slot costs the same, so the best
    // crowding puts the 9 items in 9 different slots, two days taking two. The
    // items keep the most slots they can: a (one of a and b), d, f, g, h, and i
    // (Wednesday takes two: a and i). The three that move fill Thursday and
    // Saturday, which have none, and the earliest slot of the coming week
    // (after Sunday 19:40): Monday 9, in table order: b, c, e.
    WeekGrid c;
    const PrimeHours prime{9, 10};
    std::vector<PlanItem> items;
    auto add = [&items](const char* url, std::optional<WeekSlot> current) {
        items.push_back(PlanItem{url, std::string("t-") + url, current});
    };
    add("a", WeekSlot{2, 9});   // Wednesday 9: kept
    add("b", WeekSlot{2, 9});   // Wednesday 9 again: a slot of two would crowd it, moves
    add("c", std::nullopt);     // no current slot: moves
    add("d", WeekSlot{0, 10});  // Monday 10: kept
    add("e", WeekSlot{6, 3});   // outside the prime hours: moves
    add("f", WeekSlot{6, 9});   // Sunday 9: kept
    add("g", WeekSlot{1, 10});  // Tuesday 10: kept
    add("h", WeekSlot{4, 9});   // Friday 9: kept
    add("i", WeekSlot{2, 10});  // Wednesday 10: kept (the old rule order moved it)
    const ListingPlan plan = makePlan(items, c, prime, kSundayEvening);
    ASSERT_EQ(plan.entries.size(), 9u);
    const std::map<std::string, std::pair<WeekSlot, bool>> expected = {
        {"a", {{2, 9}, true}},  {"b", {{0, 9}, false}}, {"c", {{3, 9}, false}},
        {"d", {{0, 10}, true}}, {"e", {{5, 9}, false}}, {"f", {{6, 9}, true}},
        {"g", {{1, 10}, true}}, {"h", {{4, 9}, true}},  {"i", {{2, 10}, true}},
    };
    for (const PlanEntry& entry : plan.entries) {
        const auto& [slot, kept] = expected.at(entry.item.url);
        EXPECT_EQ(entry.planned, slot) << entry.item.url;
        EXPECT_EQ(entry.kept, kept) << entry.item.url;
        EXPECT_EQ(entry.item.title, "t-" + entry.item.url);
        EXPECT_EQ(weekSlotOf(entry.next), entry.planned) << entry.item.url;
    }
    EXPECT_EQ(plan.kept, 6);
    EXPECT_EQ(plan.moved, 3);
    EXPECT_EQ(plan.changed, 2);        // c had no slot: planned, but no change
    EXPECT_EQ(plan.crowdingAfter, 9);  // nine slots holding one item each
    // Before: Wednesday 9 held two (4), Monday 10, Sunday 9, Tuesday 10, Friday 9
    // and Wednesday 10 one each; Sunday 3h lies outside the prime hours.
    EXPECT_EQ(plan.crowdingBefore, 4 + 5);
    // The same seven items after: a, b, d, f, g, h, i in seven slots.
    EXPECT_EQ(plan.crowdingSameAfter, 7);
    EXPECT_EQ(plan.outsideNow, 1);
    EXPECT_EQ(plan.noEndTime, 1);
    EXPECT_EQ(plan.dayImbalance, 1);
}

// Every plan, by trying every slot for every item: the lexicographic objective
// of a budget (items outside the prime hours, day spread, crowding, changes,
// the sorted next starts) and the best such plan for every budget.
struct Objective {
    std::int64_t outside = 0;
    std::int64_t spread = 0;
    std::int64_t crowd = 0;
    std::int64_t changes = 0;
    std::vector<std::int64_t> starts;  // seconds ahead, sorted
    friend auto operator<=>(const Objective&, const Objective&) = default;
};

Objective objectiveOf(const std::vector<PlanItem>& items, const std::vector<WeekSlot>& planned,
                      const WeekGrid& c, const PrimeHours& prime, const Ahead& ahead) {
    Objective o;
    SlotCounts m{};
    std::array<std::int64_t, 7> perDay{};
    for (std::size_t i = 0; i < items.size(); ++i) {
        const WeekSlot s = planned[i];
        ++m[s.day][s.hour];
        ++perDay[s.day];
        if (!prime.contains(s.hour)) ++o.outside;
        if (items[i].current && !(*items[i].current == s)) ++o.changes;
        o.starts.push_back(ahead[s.day][s.hour]);
    }
    o.spread =
        *std::max_element(perDay.begin(), perDay.end()) - *std::min_element(perDay.begin(), perDay.end());
    o.crowd = crowding(c, m, prime);
    std::sort(o.starts.begin(), o.starts.end());
    return o;
}

// best[k]: the best objective among plans changing at most k items.
std::vector<Objective> exhaustiveBudgets(const std::vector<PlanItem>& items, const WeekGrid& c,
                                         const PrimeHours& prime, DateTime now) {
    const Ahead ahead = aheadOf(now);
    std::int64_t withSlot = 0;
    for (const PlanItem& item : items) withSlot += item.current ? 1 : 0;
    std::vector<std::optional<Objective>> best(static_cast<std::size_t>(withSlot + 1));
    std::vector<std::vector<WeekSlot>> choices;
    for (const PlanItem& item : items) {
        std::vector<WeekSlot> options;
        if (item.current) options.push_back(*item.current);
        for (int d = 0; d < 7; ++d)
            for (int h = prime.first; h <= prime.last; ++h)
                if (!item.current || !(*item.current == WeekSlot{d, h})) options.push_back({d, h});
        choices.push_back(options);
    }
    std::vector<WeekSlot> planned(items.size());
    std::function<void(std::size_t)> walk = [&](std::size_t i) {
        if (i == items.size()) {
            const Objective o = objectiveOf(items, planned, c, prime, ahead);
            for (std::int64_t k = o.changes; k <= withSlot; ++k) {
                auto& slot = best[static_cast<std::size_t>(k)];
                if (!slot || o < *slot) slot = o;
            }
            return;
        }
        for (const WeekSlot s : choices[i]) {
            planned[i] = s;
            walk(i + 1);
        }
    };
    walk(0);
    std::vector<Objective> out;
    for (const auto& o : best) out.push_back(o.value_or(Objective{}));
    return out;
}

std::vector<WeekSlot> plannedSlots(const ListingPlan& plan) {
    std::vector<WeekSlot> out;
    for (const PlanEntry& entry : plan.entries) out.push_back(entry.planned);
    return out;
}

TEST(MakePlan, EveryBudgetAndNoBudgetAgainstExhaustiveSearch) {
    std::mt19937 random(20261230);
    struct Setting {
        PrimeHours prime;
        int most;  // items
    };
    const Setting settings[] = {{{9, 9}, 5}, {{20, 21}, 3}, {{0, 0}, 4}, {{23, 23}, 5}};
    const DateTime nows[] = {kSundayEvening, fromCivil(2026, 12, 16, 9, 30, 0),
                             fromCivil(2026, 12, 14, 0, 0, 0), fromCivil(2026, 12, 19, 23, 59, 59)};
    int cases = 0;
    for (int round = 0; round < 60; ++round) {
        for (const Setting& setting : settings) {
            const PrimeHours prime = setting.prime;
            const DateTime now = nows[static_cast<std::size_t>(round) % 4];
            std::uniform_int_distribution<int> size(0, setting.most), day(0, 6), kind(0, 5);
            std::uniform_int_distribution<int> hour(prime.first, prime.last);
            const int n = size(random);
            const WeekGrid c = randomWeek(random, round % 3 == 0 ? 0 : round % 3 == 1 ? 1 : 4);
            std::vector<PlanItem> items;
            for (int i = 0; i < n; ++i) {
                PlanItem item{std::to_string(i), "t", std::nullopt};
                const int k = kind(random);
                if (k == 0) {
                    // no end time
                } else if (k == 1) {
                    // Outside the prime hours (none of these settings spans them).
                    item.current = WeekSlot{day(random), (prime.last + 1 + i % 3) % 24};
                } else {
                    item.current = WeekSlot{day(random), hour(random)};
                }
                items.push_back(item);
            }
            const std::vector<Objective> best = exhaustiveBudgets(items, c, prime, now);
            const Ahead ahead = aheadOf(now);
            const ListingPlan full = makePlan(items, c, prime, now);
            const std::string why = "round " + std::to_string(round) + " n=" + std::to_string(n) + " prime " +
                                    std::to_string(prime.first) + "-" + std::to_string(prime.last);
            const Objective fullObjective = objectiveOf(items, plannedSlots(full), c, prime, ahead);
            EXPECT_EQ(fullObjective, best.back()) << why << ": the unbudgeted plan";
            EXPECT_LE(fullObjective.spread, 1) << why;
            EXPECT_EQ(fullObjective.outside, 0) << why;
            EXPECT_EQ(full.fullChanged, fullObjective.changes) << why;
            EXPECT_EQ(full.changed, fullObjective.changes) << why;
            for (std::size_t k = 0; k < best.size(); ++k) {
                const ListingPlan budgeted = makePlan(items, c, prime, now, static_cast<std::int64_t>(k));
                const Objective got = objectiveOf(items, plannedSlots(budgeted), c, prime, ahead);
                EXPECT_EQ(got, best[k]) << why << " budget " << k;
                EXPECT_LE(budgeted.changed, static_cast<std::int64_t>(k)) << why;
                EXPECT_EQ(budgeted.fullChanged, full.changed) << why;
                EXPECT_EQ(budgeted.fullCrowdingAfter, full.crowdingAfter) << why;
                if (static_cast<std::int64_t>(k) >= full.changed) {
                    EXPECT_EQ(plannedSlots(budgeted), plannedSlots(full)) << why << " budget " << k;
                }
                // Kept items are the first of their slot in table order; the
                // items that move take their slots in time order, in table order.
                std::map<std::pair<int, int>, bool> movedFrom;
                std::int64_t lastStart = -1;
                for (const PlanEntry& entry : budgeted.entries) {
                    if (entry.item.current) {
                        const std::pair<int, int> key{entry.item.current->day, entry.item.current->hour};
                        if (entry.kept) {
                            EXPECT_FALSE(movedFrom[key]) << why << ": a later item kept its slot";
                        } else {
                            movedFrom[key] = true;
                        }
                    }
                    if (!entry.kept) {
                        const std::int64_t start = ahead[entry.planned.day][entry.planned.hour];
                        EXPECT_GE(start, lastStart) << why << ": movers out of time order";
                        lastStart = start;
                    }
                }
                ++cases;
            }
        }
    }
    EXPECT_GT(cases, 600);
}

TEST(MakePlan, KeepsAnItemWhenMovingGainsNothing) {
    // Wednesday 10h, no competition, prime hours 9-11: the earliest slot of the
    // week (Monday 9h) is no better, so the item stays; so do several items
    // already balanced over the days.
    struct Case {
        const char* what;
        std::vector<WeekSlot> current;
    };
    const Case cases[] = {
        {"one item", {{2, 10}}},
        {"one a day", {{0, 11}, {1, 9}, {2, 10}, {3, 11}, {4, 9}, {5, 10}, {6, 11}}},
        {"two on two days", {{2, 10}, {4, 11}}},
    };
    for (const Case& test : cases) {
        std::vector<PlanItem> items;
        for (const WeekSlot slot : test.current) items.push_back(PlanItem{"u", "t", slot});
        const ListingPlan plan = makePlan(items, WeekGrid{}, PrimeHours{9, 11}, kSundayEvening);
        EXPECT_EQ(plan.moved, 0) << test.what;
        EXPECT_EQ(plan.crowdingBefore, plan.crowdingAfter) << test.what;
    }
}

TEST(MakePlan, KeptCountIsTheMostAnyPlanAsGoodCouldKeep) {
    std::mt19937 random(99);
    const PrimeHours prime{10, 12};
    for (int round = 0; round < 200; ++round) {
        const WeekGrid c = randomWeek(random, 4);
        std::uniform_int_distribution<int> day(0, 6), hour(8, 13), size(0, 30);
        std::vector<PlanItem> items(static_cast<std::size_t>(size(random)));
        for (std::size_t i = 0; i < items.size(); ++i) {
            items[i].url = std::to_string(i);
            if (i % 5 != 4) items[i].current = WeekSlot{day(random), hour(random)};
        }
        const ListingPlan plan = makePlan(items, c, prime, kSundayEvening);
        const SlotCounts planned =
            planSlots(c, prime, static_cast<std::int64_t>(items.size()), kSundayEvening);
        const SlotCounts current = currentSlots(items);
        // The plan's crowding is the least; it keeps at least what the earliest
        // such plan would have kept.
        EXPECT_EQ(plan.crowdingAfter, crowding(c, planned, prime));
        std::int64_t keptByEarliest = 0;
        for (int d = 0; d < 7; ++d)
            for (int h = 0; h < 24; ++h) keptByEarliest += std::min(planned[d][h], current[d][h]);
        EXPECT_GE(plan.kept, keptByEarliest);
        EXPECT_EQ(plan.kept + plan.moved, static_cast<std::int64_t>(items.size()));
        // Determinism: the same input gives the same plan.
        const ListingPlan again = makePlan(items, c, prime, kSundayEvening);
        ASSERT_EQ(again.entries.size(), plan.entries.size());
        for (std::size_t i = 0; i < plan.entries.size(); ++i) {
            EXPECT_EQ(again.entries[i].planned, plan.entries[i].planned);
            EXPECT_EQ(seconds(again.entries[i].next), seconds(plan.entries[i].next));
        }
    }
}

// The summary compares crowding over the same items and words the change by its
// direction, both ways and unchanged; items outside the prime hours or without
// an end time are counted apart; a budget says what it buys.
TEST(PlanSummary, SameItemsAndTheDirectionOfTheChange) {
    struct Case {
        const char* what;
        WeekGrid competition;
        std::vector<PlanItem> items;
        std::optional<std::int64_t> budget;
        std::vector<const char*> chinese;  // in the window's summary
        std::vector<const char*> english;  // in the command line's
    };
    WeekGrid crowdedMonday;
    crowdedMonday.counts[0][10] = 5;
    WeekGrid busyElsewhere;
    for (int d = 0; d < 7; ++d) busyElsewhere.counts[d][9] = busyElsewhere.counts[d][11] = 3;
    busyElsewhere.counts[0][10] = 0;
    for (int d = 0; d < 7; ++d) busyElsewhere.counts[d][10] = d == 0 ? 0 : 3;
    const std::vector<Case> cases = {
        {"a fall",
         crowdedMonday,
         {PlanItem{"a", "t", WeekSlot{0, 10}}},
         std::nullopt,
         {"\xe7\x94\xb1 36 \xe9\x99\x8d\xe4\xb8\xba 26"},  // 由 36 降为 26
         {"crowding before: 36 (1 item in the prime hours now)",
          "crowding after: 26 (the same items; down from 36)"}},
        {"no change",
         WeekGrid{},
         {PlanItem{"a", "t", WeekSlot{2, 10}}},
         std::nullopt,
         {"\xe4\xb8\x8d\xe5\x8f\x98\xef\xbc\x88"
          "1\xef\xbc\x89"},  // 不变（1）
         {"crowding after: 1 (the same items; unchanged)"}},
        // Two items in Monday 10h, free of competition, and five without an end
        // time: one item a day, so one of the two leaves for a slot of three
        // listings: the crowding over the same two items rises (4 to 1 + 7).
        {"a rise",
         busyElsewhere,
         {PlanItem{"a", "t", WeekSlot{0, 10}}, PlanItem{"b", "t", WeekSlot{0, 10}},
          PlanItem{"c", "t", std::nullopt}, PlanItem{"d", "t", std::nullopt},
          PlanItem{"e", "t", std::nullopt}, PlanItem{"f", "t", std::nullopt},
          PlanItem{"g", "t", std::nullopt}},
         std::nullopt,
         {"\xe5\x8d\x87\xe4\xb8\xba"},  // 升为
         {"(the same items; up from "}},
        {"outside and without an end time",
         WeekGrid{},
         {PlanItem{"a", "t", WeekSlot{0, 10}}, PlanItem{"b", "t", WeekSlot{1, 3}},
          PlanItem{"c", "t", std::nullopt}},
         std::nullopt,
         {"\xe5\x8f\xa6\xe6\x9c\x89 1 \xe4\xbb\xb6"},  // 另有 1 件
         {"not in the prime hours now: 1 outside them, 1 without an end time; with them planned the crowding "
          "is 3"}},
        {"a budget",
         crowdedMonday,
         {PlanItem{"a", "t", WeekSlot{0, 10}}, PlanItem{"b", "t", WeekSlot{0, 10}},
          PlanItem{"c", "t", WeekSlot{0, 10}}},
         1,
         {"\xe6\x9c\x80\xe5\xa4\x9a\xe8\xb0\x83\xe6\x95\xb4 1 \xe4\xbb\xb6"},  // 最多调整 1 件
         {"moving 1 item: crowding 64 \xe2\x86\x92 50; the full plan moves 3 items and reaches 28"}},
    };
    for (const Case& c : cases) {
        const ListingPlan plan =
            makePlan(c.items, c.competition, PrimeHours{9, 11}, kSundayEvening, c.budget);
        const std::string chinese = text::gbkToUtf8(planSummaryText(plan));
        const std::string english = planSummary(plan);
        for (const char* part : c.chinese)
            EXPECT_NE(chinese.find(part), std::string::npos) << c.what << ": " << chinese;
        for (const char* part : c.english)
            EXPECT_NE(english.find(part), std::string::npos) << c.what << ": " << english;
        // A rise is never called a fall.
        if (plan.crowdingSameAfter >= plan.crowdingBefore) {
            EXPECT_EQ(chinese.find("\xe9\x99\x8d\xe4\xb8\xba"), std::string::npos)
                << c.what << ": " << chinese;
        }
    }
}

#ifndef _WIN32
// Sets the machine's zone for the test's duration (POSIX zone names).
class ZoneScope {
  public:
    explicit ZoneScope(const char* zone) {
        if (const char* old = std::getenv("TZ")) m_old = old;
        setenv("TZ", zone, 1);
        tzset();
    }
    ~ZoneScope() {
        if (m_old) {
            setenv("TZ", m_old->c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
    }

  private:
    std::optional<std::string> m_old;
};

TEST(MakePlan, NextListingTimesNeverInThePastInAnyZone) {
    std::mt19937 random(5);
    const WeekGrid c = randomWeek(random, 3);
    std::vector<PlanItem> items;
    for (int i = 0; i < 40; ++i)
        items.push_back(PlanItem{std::to_string(i), "t", WeekSlot{i % 7, 8 + i % 16}});
    const DateTime nows[] = {
        fromCivil(2026, 12, 13, 23, 59, 59), fromCivil(2026, 12, 14, 0, 0, 0),
        fromCivil(2026, 12, 13, 23, 0, 0),   fromCivil(2026, 12, 13, 23, 30, 0),
        fromCivil(2026, 12, 31, 23, 59, 0),  kSundayEvening,
    };
    const char* zones[] = {"UTC",          "Asia/Shanghai", "America/Los_Angeles", "Pacific/Chatham",
                           "Asia/Kolkata", "Europe/London"};
    std::vector<std::int64_t> reference;
    for (const char* zone : zones) {
        const ZoneScope scope(zone);
        std::vector<std::int64_t> nexts;
        for (const DateTime now : nows) {
            const ListingPlan plan = makePlan(items, c, PrimeHours{0, 23}, now);
            std::map<std::pair<int, int>, std::vector<int>> minutes;
            for (const PlanEntry& entry : plan.entries) {
                EXPECT_GT(seconds(entry.next), seconds(now)) << zone;
                EXPECT_LT(seconds(entry.next) - seconds(now), 7 * 86400 + 3600) << zone;
                EXPECT_EQ(weekSlotOf(entry.next), entry.planned) << zone;
                minutes[{entry.planned.day, entry.planned.hour}].push_back(item::toCivil(entry.next).minute);
                nexts.push_back(seconds(entry.next));
            }
            for (const auto& [slot, list] : minutes) {
                // Several items in one slot: different minutes, spread from :00.
                std::set<int> distinct(list.begin(), list.end());
                EXPECT_EQ(distinct.size(), list.size());
                EXPECT_EQ(*distinct.begin(), 0);
            }
        }
        if (reference.empty()) {
            reference = nexts;
        } else {
            EXPECT_EQ(nexts, reference) << "the plan depends on the machine's zone " << zone;
        }
        // "Now" itself is China time in every zone.
        const std::int64_t china = seconds(item::ChinaSystemClock().now());
        const std::int64_t expected = static_cast<std::int64_t>(std::time(nullptr));  // Unix seconds
        EXPECT_LE(std::llabs(china - expected), 2) << zone;
    }
}
#endif  // the zone is switched through POSIX calls

TEST(BestHours, WeeklyCountsAndNeverAnHourThatHasBegun) {
    report::SlotGrid grid;
    grid.today = fromCivil(2026, 12, 13);  // Sunday
    WeekGrid week;
    for (auto& day : week.counts)
        for (auto& n : day) n = 9;
    week.counts[6][10] = 0;  // Sunday 10h: today's has passed; next Sunday's is in the week
    week.counts[6][19] = 0;  // Sunday 19h: began at 19:00, it is 19:40; next Sunday's too
    week.counts[6][20] = 1;  // Sunday 20h: ahead, listed
    week.counts[2][15] = 1;  // Wednesday 15h (grid day 3)
    week.counts[0][3] = 0;   // outside the prime hours
    week.counts[0][23] = 2;  // Monday 23h
    const std::vector<BestHour> best = bestHours(grid, week, PrimeHours{9, 23}, kSundayEvening, 4);
    EXPECT_EQ(best, (std::vector<BestHour>{{7, 10, 0}, {7, 19, 0}, {0, 20, 1}, {3, 15, 1}}));
    // Every hour offered lies ahead, within the week; each once.
    const std::vector<BestHour> all = bestHours(grid, week, PrimeHours{0, 23}, kSundayEvening, 1000);
    EXPECT_EQ(all.size(), 7u * 24u);
    std::set<std::int64_t> starts;
    for (const BestHour& hour : all) {
        const std::int64_t start = seconds(report::slotStart(grid.today, hour.day, hour.hour));
        EXPECT_GT(start, seconds(kSundayEvening));
        EXPECT_LE(start, seconds(kSundayEvening) + 7 * 86400);
        starts.insert(start);
    }
    EXPECT_EQ(starts.size(), all.size());
    report::Report page;
    attachBestHours(page, grid, bestHours(grid, week, PrimeHours{9, 23}, kSundayEvening, 1));
    EXPECT_EQ(text::gbkToUtf8(page.bestText),
              R"([{"day":7,"hour":10,"count":0,"date":"2026-12-20","weekday":"星期日"}])");
}

// N hours whenever the coming week has N prime hours that have not begun, at
// any time of day and for any prime hours.
TEST(BestHours, AsManyAsAskedWhileTheWeekHasThem) {
    const PrimeHours primes[] = {{20, 22}, {9, 23}, {0, 0}, {23, 23}};
    const DateTime nows[] = {fromCivil(2026, 12, 13, 22, 30, 0), fromCivil(2026, 12, 13, 0, 0, 0),
                             fromCivil(2026, 12, 13, 23, 59, 59), kSundayEvening};
    WeekGrid week;
    for (const PrimeHours& prime : primes) {
        for (const DateTime now : nows) {
            report::SlotGrid grid;
            grid.today = item::dateOnly(now);
            const int inWeek = prime.count() * 7;
            for (const int n : {1, 19, inWeek, inWeek + 5}) {
                const std::size_t got = bestHours(grid, week, prime, now, n).size();
                EXPECT_EQ(got, static_cast<std::size_t>(std::min(n, inWeek)))
                    << prime.first << "-" << prime.last << " n=" << n;
            }
        }
    }
}

TEST(BestHours, PrimeHoursSetting) {
    struct Case {
        const char* text;
        bool ok;
        int first;
        int last;
    };
    const Case cases[] = {
        {"9-23", true, 9, 23}, {" 8 - 22 ", true, 8, 22}, {"0-0", true, 0, 0},   {"23-9", false, 0, 0},
        {"9-24", false, 0, 0}, {"9", false, 0, 0},        {"-1-5", false, 0, 0}, {"a-b", false, 0, 0},
    };
    for (const Case& c : cases) {
        PrimeHours prime;
        EXPECT_EQ(parsePrimeHours(c.text, prime), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(prime.first, c.first) << c.text;
            EXPECT_EQ(prime.last, c.last) << c.text;
        }
    }
    const fs::path dir = fs::temp_directory_path() / ("shelfwatch-prime-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    EXPECT_EQ(primeHoursSetting(dir).first, 9);
    std::ofstream(dir / "configs.ini", std::ios::binary) << "[analysis]\r\nprimeHours=10-20\r\n";
    EXPECT_EQ(primeHoursSetting(dir).last, 20);
    fs::remove_all(dir);
}

// A calendar file read by the format's rules alone: lines end in CR LF, none
// longer than 75 octets, a line starting with a space or tab continues the one
// before; a content line is NAME *(;PARAM) : VALUE; components nest by BEGIN
// and END.
struct IcsProperty {
    std::string name;
    std::map<std::string, std::string> params;
    std::string value;
};
struct IcsComponent {
    std::string name;
    std::vector<IcsProperty> properties;
    std::vector<IcsComponent> children;
    const IcsProperty* find(const std::string& n) const {
        for (const IcsProperty& p : properties)
            if (p.name == n) return &p;
        return nullptr;
    }
};

bool parseIcs(const std::string& file, IcsComponent& root, std::string& why) {
    std::vector<std::string> physical;
    std::size_t at = 0;
    while (at < file.size()) {
        const std::size_t end = file.find("\r\n", at);
        if (end == std::string::npos) {
            why = "a line without CR LF";
            return false;
        }
        physical.push_back(file.substr(at, end - at));
        at = end + 2;
    }
    std::vector<std::string> logical;
    for (const std::string& line : physical) {
        if (line.size() > 75) {
            why = "a line of " + std::to_string(line.size()) + " octets";
            return false;
        }
        if (line.find('\n') != std::string::npos || line.find('\r') != std::string::npos) {
            why = "a bare line break";
            return false;
        }
        if (!line.empty() && (line[0] == ' ' || line[0] == '\t')) {
            if (logical.empty()) {
                why = "a continuation first";
                return false;
            }
            logical.back() += line.substr(1);
        } else {
            logical.push_back(line);
        }
    }
    std::vector<IcsComponent> stack;
    bool done = false;
    for (const std::string& line : logical) {
        if (done) {
            why = "content after the calendar";
            return false;
        }
        // The name and parameters end at the first colon outside quotes.
        std::size_t colon = std::string::npos;
        bool quoted = false;
        for (std::size_t i = 0; i < line.size(); ++i) {
            if (line[i] == '"') quoted = !quoted;
            if (line[i] == ':' && !quoted) {
                colon = i;
                break;
            }
        }
        if (colon == std::string::npos) {
            why = "no colon in " + line;
            return false;
        }
        IcsProperty p;
        std::string head = line.substr(0, colon);
        p.value = line.substr(colon + 1);
        std::size_t semi = head.find(';');
        p.name = head.substr(0, semi);
        while (semi != std::string::npos) {
            const std::size_t nextSemi = head.find(';', semi + 1);
            const std::string param = head.substr(semi + 1, nextSemi - semi - 1);
            const std::size_t eq = param.find('=');
            if (eq == std::string::npos) {
                why = "a parameter without a value";
                return false;
            }
            p.params[param.substr(0, eq)] = param.substr(eq + 1);
            semi = nextSemi;
        }
        if (p.name == "BEGIN") {
            stack.push_back(IcsComponent{p.value, {}, {}});
        } else if (p.name == "END") {
            if (stack.empty() || stack.back().name != p.value) {
                why = "END:" + p.value + " does not close its component";
                return false;
            }
            IcsComponent closed = std::move(stack.back());
            stack.pop_back();
            if (stack.empty()) {
                root = std::move(closed);
                done = true;
            } else {
                stack.back().children.push_back(std::move(closed));
            }
        } else {
            if (stack.empty()) {
                why = "a property outside any component";
                return false;
            }
            stack.back().properties.push_back(std::move(p));
        }
    }
    if (!done) why = "the calendar is not closed";
    return done;
}

std::string unescapeText(const std::string& value) {
    std::string out;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '\\' && i + 1 < value.size()) {
            const char n = value[++i];
            out += (n == 'n' || n == 'N') ? '\n' : n;
        } else {
            out += value[i];
        }
    }
    return out;
}

TEST(PlanIcs, ParsesBackToOneWeeklyEventPerItemThatMoves) {
    const std::string longTitle =
        "2026新款 连衣裙, 夏季; 显瘦\\长款 \"法式\" 碎花裙子女装 "
        "超长的标题一直写下去直到超过七十五个字节很多很多";
    std::vector<PlanItem> items = {
        PlanItem{"https://item.taobao.com/item.htm?id=1", g(longTitle.c_str()), WeekSlot{0, 9}},
        PlanItem{"https://item.taobao.com/item.htm?id=2", g("第二件"), std::nullopt},
        PlanItem{"https://item.taobao.com/item.htm?id=3", g("第三件\r\n换行"), WeekSlot{6, 3}},
    };
    // One prime hour and Monday's crowded: the three items go to Tuesday,
    // Wednesday and Thursday 9h, so every one of them moves.
    WeekGrid c;
    c.counts[0][9] = 100;
    const ListingPlan plan = makePlan(items, c, PrimeHours{9, 9}, kSundayEvening);
    ASSERT_EQ(plan.entries.size(), 3u);
    EXPECT_EQ(plan.moved, 3);
    const std::string ics = planIcs(plan);
    IcsComponent calendar;
    std::string why;
    ASSERT_TRUE(parseIcs(ics, calendar, why)) << why << "\n" << ics;
    EXPECT_EQ(calendar.name, "VCALENDAR");
    ASSERT_NE(calendar.find("VERSION"), nullptr);
    EXPECT_EQ(calendar.find("VERSION")->value, "2.0");
    ASSERT_NE(calendar.find("PRODID"), nullptr);
    std::vector<const IcsComponent*> events;
    bool zone = false;
    for (const IcsComponent& child : calendar.children) {
        if (child.name == "VEVENT") events.push_back(&child);
        if (child.name == "VTIMEZONE")
            zone = child.find("TZID") && child.find("TZID")->value == "Asia/Shanghai";
    }
    EXPECT_TRUE(zone);
    std::vector<const PlanEntry*> moved;
    for (const PlanEntry& entry : plan.entries)
        if (!entry.kept) moved.push_back(&entry);
    ASSERT_EQ(events.size(), moved.size());
    ASSERT_FALSE(moved.empty());
    std::set<std::string> uids;
    for (std::size_t i = 0; i < events.size(); ++i) {
        const IcsComponent& event = *events[i];
        const PlanEntry& entry = *moved[i];
        ASSERT_NE(event.find("SUMMARY"), nullptr);
        std::string title = text::gbkToUtf8(entry.item.title);
        std::string::size_type crlf;
        while ((crlf = title.find("\r\n")) != std::string::npos) title.replace(crlf, 2, "\n");
        EXPECT_EQ(unescapeText(event.find("SUMMARY")->value), title);
        ASSERT_NE(event.find("RRULE"), nullptr);
        EXPECT_EQ(event.find("RRULE")->value, "FREQ=WEEKLY");
        const IcsProperty* start = event.find("DTSTART");
        ASSERT_NE(start, nullptr);
        EXPECT_EQ(start->params.at("TZID"), "Asia/Shanghai");
        const item::CivilTime next = item::toCivil(entry.next);
        char expected[32];
        std::snprintf(expected, sizeof expected, "%04d%02d%02dT%02d%02d%02d", next.year, next.month, next.day,
                      next.hour, next.minute, next.second);
        EXPECT_EQ(start->value, expected);
        ASSERT_NE(event.find("DTSTAMP"), nullptr);
        EXPECT_EQ(event.find("DTSTAMP")->value, "20261213T114000Z");  // 19:40 China time in UTC
        ASSERT_NE(event.find("UID"), nullptr);
        uids.insert(event.find("UID")->value);
    }
    EXPECT_EQ(uids.size(), events.size());
}

TEST(PlanIcs, FoldsAtSeventyFiveOctetsWithoutSplittingCharacters) {
    const std::string line =
        "SUMMARY:" + std::string(100, 'a') + "连衣裙连衣裙连衣裙连衣裙连衣裙连衣裙连衣裙连衣裙";
    const std::string folded = foldIcsLine(line);
    std::string unfolded;
    bool first = true;
    std::size_t at = 0;
    while (at < folded.size()) {
        const std::size_t end = folded.find("\r\n", at);
        ASSERT_NE(end, std::string::npos);
        std::string physical = folded.substr(at, end - at);
        EXPECT_LE(physical.size(), 75u);
        if (!first) {
            ASSERT_EQ(physical[0], ' ');
            physical.erase(0, 1);
            // A continuation never starts inside a character.
            EXPECT_NE(static_cast<unsigned char>(physical[0]) & 0xC0, 0x80);
        }
        unfolded += physical;
        first = false;
        at = end + 2;
    }
    EXPECT_EQ(unfolded, line);
    EXPECT_EQ(escapeIcsText("a,b;c\\d\ne\x01"), "a\\,b\\;c\\\\d\\ne");
}

TEST(PlanOutput, CsvAndJsonCarryEveryEntry) {
    std::vector<PlanItem> items = {PlanItem{"u1", g("标题一"), WeekSlot{0, 9}},
                                   PlanItem{"u2", g("=1+2"), {}}};
    const ListingPlan plan = makePlan(items, WeekGrid{}, PrimeHours{9, 23}, kSundayEvening);
    std::ostringstream csv;
    writePlanCsv(plan, csv);
    EXPECT_EQ(csv.str().substr(0, 3), "\xEF\xBB\xBF");
    EXPECT_NE(csv.str().find("宝贝地址,标题,当前时段,计划时段,下次上架时间,同时段竞品数,保留/调整\r\n"),
              std::string::npos);
    EXPECT_NE(csv.str().find("u1,标题一,星期一 9时,星期一 9时,2026年12月14日9时,0,保留\r\n"),
              std::string::npos)
        << csv.str();
    EXPECT_NE(csv.str().find("'=1+2"), std::string::npos);  // the formula guard
    std::ostringstream json;
    writePlanJson(plan, json);
    EXPECT_NE(json.str().find(R"({"url":"u1","title":"标题一","current":{"weekday":1,"hour":9},)"
                              R"("planned":{"weekday":1,"hour":9},"next":"2026-12-14T09:00:00+08:00",)"
                              R"("competitors":0,"kept":true})"),
              std::string::npos)
        << json.str();
    EXPECT_NE(json.str().find(R"("current":null)"), std::string::npos);
}

TEST(PlanInput, ReadsTheSellersItemsFromATableStream) {
    std::istringstream csv(
        "\xEF\xBB\xBF序号,标题,地址,店主,开始日期,结束日期\r\n"
        "1,一,https://item.taobao.com/item.htm?id=1,s,2026年12月7日9时,2026年12月14日9时30分\r\n"
        "2,二,https://item.taobao.com/item.htm?id=2,s,,\r\n");
    const MineRead mine = readMine("-", csv);
    ASSERT_TRUE(mine.read.ok) << mine.read.error;
    ASSERT_EQ(mine.items.size(), 2u);
    EXPECT_EQ(mine.items[0].title, g("一"));
    EXPECT_EQ(mine.items[0].url, "https://item.taobao.com/item.htm?id=1");
    EXPECT_EQ(mine.items[0].current, (WeekSlot{0, 9}));
    EXPECT_FALSE(mine.items[1].current.has_value());
    std::istringstream junk("not, a table\r\n1,2\r\n");
    const MineRead bad = readMine("-", junk);
    EXPECT_FALSE(bad.read.ok);
    EXPECT_FALSE(bad.read.error.empty());
}

}  // namespace
}  // namespace shelfwatch::plan
