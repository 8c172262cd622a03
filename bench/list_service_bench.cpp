// The store and category queries' row step: one list-service answer of 44 items
// (GBK JSON, as the simulator writes it, with \u escapes in some answers)
// parsed and appended to the table as rows. The table is emptied between
// iterations outside the timing.
#include "json/script_json.h"
#include "search/store_query.h"
#include "table/result_table.h"

#include "catalogue.h"
#include "list_service.h"
#include <benchmark/benchmark.h>

#include <string>

namespace {

using namespace shelfwatch;

// An answer of `pageSize` items of everything the catalogue lists.
std::string answerOf(int pageSize, std::int64_t offset) {
    const sim::Catalogue& catalogue = sim::catalogueFor(1);
    sim::ListServiceRequest request;
    request.cat = "0";
    request.pageSize = pageSize;
    request.offset = offset;
    return sim::buildListServiceAnswer(catalogue, request, "127.0.0.1:8080");
}

void BM_AppendListServiceItems(benchmark::State& state) {
    const std::string answer = answerOf(44, state.range(0));
    table::ResultTable table;
    int rows = 0;
    for (auto _ : state) {
        rows = search::appendListServiceItems(table, answer).value_or(0);
        benchmark::DoNotOptimize(rows);
        state.PauseTiming();
        table.clear();
        state.ResumeTiming();
    }
    state.counters["rows"] = rows;
    state.counters["answerKB"] = static_cast<double>(answer.size()) / 1024.0;
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(answer.size()));
}
// Two pages: the answers differ in which texts are escaped.
BENCHMARK(BM_AppendListServiceItems)->Arg(0)->Arg(44)->Unit(benchmark::kMicrosecond);

// The part of it that reads the answer: conversion to Unicode and the parse.
void BM_LoadAnswer(benchmark::State& state) {
    const std::string answer = answerOf(44, 0);
    for (auto _ : state) {
        json::ScriptJson json;
        json.load("data", answer);
        benchmark::DoNotOptimize(json);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(answer.size()));
}
BENCHMARK(BM_LoadAnswer)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
