// The task editor's save and the task run's load of a long task list: one
// atomic write of the whole list, one parse to read it back.
#include "task/task_config.h"
#include "text/gbk_text.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace shelfwatch;

std::vector<task::TaskRow> taskRows(std::size_t n) {
    std::vector<task::TaskRow> rows(n);
    for (std::size_t i = 0; i < n; ++i) {
        task::TaskRow& row = rows[i];
        switch (i % 3) {
            case 0:
                row.caption = text::gbk("单个关键词");
                row.keyword = text::gbk("连衣裙 夏 ") + std::to_string(i);
                break;
            case 1:
                row.caption = text::gbk("单个店铺");
                row.store = text::gbk("某某旗舰店") + std::to_string(i);
                break;
            default:
                row.caption = text::gbk("单个分类");
                row.category = text::gbk("女装 || ") + std::to_string(16 + i);
                break;
        }
        row.pages = std::to_string(1 + i % 9);
    }
    return rows;
}

struct TempDir {
    fs::path path = fs::temp_directory_path() / ("task-bench-" + std::to_string(std::random_device{}()));
    TempDir() { fs::create_directories(path); }
    ~TempDir() { fs::remove_all(path); }
};

void BM_SaveTaskRows(benchmark::State& state) {
    TempDir dir;
    const fs::path file = task::taskFilePath(dir.path);
    const std::vector<task::TaskRow> rows = taskRows(static_cast<std::size_t>(state.range(0)));
    // The editor saves over a file that already holds a list of the same length.
    if (!task::saveTaskRows(file, rows)) state.SkipWithError("first save failed");
    for (auto _ : state) {
        if (!task::saveTaskRows(file, rows)) state.SkipWithError("save failed");
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SaveTaskRows)->Arg(300)->Arg(3000)->Unit(benchmark::kMillisecond);

void BM_LoadTaskRows(benchmark::State& state) {
    TempDir dir;
    const fs::path file = task::taskFilePath(dir.path);
    if (!task::saveTaskRows(file, taskRows(static_cast<std::size_t>(state.range(0)))))
        state.SkipWithError("save failed");
    for (auto _ : state) benchmark::DoNotOptimize(task::loadTaskRows(file));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_LoadTaskRows)->Arg(3000)->Unit(benchmark::kMillisecond);

}  // namespace
BENCHMARK_MAIN();
