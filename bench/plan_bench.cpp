// The weekly listing plan: 10 000 of the seller's items against 1 000 000
// competing rows already in memory (as the result table holds them), from the
// rows to the finished plan: the weekly pattern counted over every row (the
// seller's own items left out by address), then the plan itself; and the plan
// alone on a counted pattern. Each without a change budget and with one (a
// budget below the full plan's changes solves the flow twice: the budgeted plan
// and the full one it is compared with). The seller's items end anywhere in the
// week, a third of them outside the prime hours, one in fifty with no end.
#include "table/result_table.h"

#include "plan/listing_plan.h"
#include "plan/plan_input.h"
#include <benchmark/benchmark.h>

#include <optional>
#include <random>

namespace {

using namespace shelfwatch;

const item::DateTime kNow = item::fromCivil(2026, 12, 13, 19, 40, 0);

// Ends spread over three weeks around now, addresses as the marketplace writes them.
const table::ResultTable& competition(int rows) {
    static table::ResultTable table;
    if (table.rowCount() != rows) {
        table.clear();
        std::mt19937 random(11);
        std::uniform_int_distribution<std::int64_t> offset(-14 * 86400, 7 * 86400);
        for (int i = 0; i < rows; ++i) {
            table::ItemRecord record;
            record.title = "item " + std::to_string(i);
            record.url =
                "https://item.taobao.com/item.htm?spm=a230r.1.14.1&id=" + std::to_string(600000000 + i);
            record.endTime = item::dateTimeText(item::addSeconds(kNow, offset(random)));
            table.appendRecord(record);
        }
    }
    return table;
}

const std::vector<plan::PlanItem>& mine(int items) {
    static std::vector<plan::PlanItem> list;
    if (static_cast<int>(list.size()) != items) {
        list.clear();
        std::mt19937 random(5);
        std::uniform_int_distribution<std::int64_t> offset(0, 7 * 86400);
        for (int i = 0; i < items; ++i) {
            list.push_back(plan::planItem(
                "https://item.taobao.com/item.htm?id=" + std::to_string(900000000 + i),
                "mine " + std::to_string(i),
                i % 50 == 49 ? std::string() : item::dateTimeText(item::addSeconds(kNow, offset(random)))));
        }
    }
    return list;
}

// -1: no budget.
std::optional<std::int64_t> budgetOf(std::int64_t arg) {
    return arg < 0 ? std::nullopt : std::optional<std::int64_t>(arg);
}

void BM_PlanAgainstLoadedRows(benchmark::State& state) {
    const table::ResultTable& rows = competition(static_cast<int>(state.range(1)));
    const std::vector<plan::PlanItem>& items = mine(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        const plan::CompetitionRead read = plan::competitionOfTable(rows, items);
        const plan::ListingPlan result =
            plan::makePlan(items, read.week, plan::PrimeHours{9, 23}, kNow, budgetOf(state.range(2)));
        benchmark::DoNotOptimize(result.crowdingAfter);
    }
    state.SetItemsProcessed(state.iterations() * state.range(1));
}

void BM_PlanOnCountedPattern(benchmark::State& state) {
    const std::vector<plan::PlanItem>& items = mine(static_cast<int>(state.range(0)));
    const plan::CompetitionRead read = plan::competitionOfTable(competition(1000000), items);
    for (auto _ : state) {
        const plan::ListingPlan result =
            plan::makePlan(items, read.week, plan::PrimeHours{9, 23}, kNow, budgetOf(state.range(1)));
        benchmark::DoNotOptimize(result.crowdingAfter);
        state.counters["changed"] = static_cast<double>(result.changed);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

}  // namespace

BENCHMARK(BM_PlanAgainstLoadedRows)
    ->Args({10000, 1000000, -1})
    ->Args({10000, 1000000, 1000})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlanOnCountedPattern)
    ->Args({10000, -1})
    ->Args({10000, 0})
    ->Args({10000, 100})
    ->Args({10000, 1000})
    ->Args({10000, 5000})
    ->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
