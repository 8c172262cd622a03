// `stats` over a table file: a million rows of the CLI's own CSV (about 160 MB),
// of its JSON (about 320 MB) and of an .xlsx workbook, and the 65 536 rows of an
// .xls sheet (the most it holds), read into the statistics and counted through
// the one table reader, as `shelfwatch-cli stats FILE` does. The goal is at most
// 1.0 s and 100 MB for every format. Counters: the input's size, the rows read,
// user + system CPU seconds per read (the machine may be shared: wall time alone
// says little), the reading thread's own CPU seconds (reader_cpu_s_per_read:
// the workbook's inflating and the statistics' storing run beside it), the
// seconds of the ended rows' purge and the grid's count after the read
// (count_s), the peak memory of the reads alone (read_peak_MB, VmHWM reset
// after the input was written) and of the whole process (peak_rss_MB), and for
// the .xls reader, which runs in a child process, the child's CPU and peak.
// Best run one format per process: --benchmark_filter=Csv (Json, Workbook, Xls),
// with SHELFWATCH_BENCH_DIR set to keep the inputs between runs.
#include "report/listing_stats.h"
#include "report/report_page.h"
#include "report/table_import.h"
#include "report/workbook_writer.h"
#include "table/table_csv.h"
#include "text/gbk_text.h"

#include "support/simulated_market.h"
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <time.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

namespace {

using namespace shelfwatch;
namespace fs = std::filesystem;

const item::FixedClock& clock() {
    static const item::FixedClock kClock(item::fromCivil(2014, 7, 25, 10, 0, 0));
    return kClock;
}

// A row of the table's twelve cells in UTF-8, as a search writes it; ends over
// ten days around "now".
std::string csvRow(int i, std::mt19937& random) {
    static std::uniform_int_distribution<std::int64_t> offset(-2 * 86400, 8 * 86400);
    const item::DateTime base = item::fromCivil(2014, 7, 25);
    const std::string end = text::gbkToUtf8(item::dateTimeText(item::addSeconds(base, offset(random))));
    const std::string start = text::gbkToUtf8(item::dateTimeText(item::addDays(base, -7)));
    return std::to_string(i) +
           ",修身连衣裙,http://item.taobao.com/item.htm?id=" + std::to_string(3000000 + i) + ",小美的店," +
           start + "," + end + ",1440,30,70,假,128,浙江杭州\r\n";
}

// The file, written once per process (a temporary file, removed at exit).
enum class Format { Csv, Json, Workbook, Xls };

const fs::path& bigFile(Format format) {
    const bool json = format == Format::Json;
    // SHELFWATCH_BENCH_DIR keeps the inputs between runs (each format is best
    // measured in a process of its own); otherwise a temporary folder.
    static const char* const kept = std::getenv("SHELFWATCH_BENCH_DIR");
    static fs::path dir = kept != nullptr ? fs::path(kept) : testing::makeTempDir("shelfwatch-import-bench-");
    static struct Cleanup {
        ~Cleanup() {
            std::error_code ignored;
            if (kept == nullptr) fs::remove_all(dir, ignored);
        }
    } cleanup;
    if (format == Format::Xls) {
        static fs::path xls;
        std::error_code missing;
        if (xls.empty() && kept != nullptr && fs::is_regular_file(dir / "rows.xls", missing)) xls = dir / "rows.xls";
        return xls;
    }
    static fs::path csv, jsonFile, workbook;
    fs::path& file = format == Format::Json ? jsonFile : format == Format::Csv ? csv : workbook;
    if (!file.empty()) return file;
    const fs::path named = dir / (format == Format::Workbook ? "rows.xlsx" : json ? "rows.json" : "rows.csv");
    std::error_code ec;
    if (kept != nullptr && fs::is_regular_file(named, ec) && fs::file_size(named, ec) > 0) return file = named;
    if (format == Format::Workbook) {
        // The export's columns: title in B, address C, start E, end F.
        file = dir / "rows.xlsx";
        report::WorkbookWriter writer(file);
        const int sheet = writer.addSheet();
        std::mt19937 random(11);
        std::uniform_int_distribution<std::int64_t> offset(-2 * 86400, 8 * 86400);
        const item::DateTime base = item::fromCivil(2014, 7, 25);
        const std::string start = item::dateTimeText(item::addDays(base, -7));
        for (std::size_t r = 0; r < 1000000; ++r) {
            writer.text(sheet, r, 1, text::gbk("修身连衣裙"));
            writer.text(sheet, r, 2, "http://item.taobao.com/item.htm?id=" + std::to_string(3000000 + r));
            writer.text(sheet, r, 4, start);
            writer.text(sheet, r, 5, item::dateTimeText(item::addSeconds(base, offset(random))));
        }
        if (!writer.finish()) file.clear();
        return file;
    }
    file = dir / (json ? "rows.json" : "rows.csv");
    std::ofstream out(file, std::ios::binary);
    std::mt19937 random(11);
    if (json) {
        out << "[";
        for (int i = 0; i < 1000000; ++i) {
            std::uniform_int_distribution<std::int64_t> offset(-2 * 86400, 8 * 86400);
            const std::string end = text::gbkToUtf8(
                item::dateTimeText(item::addSeconds(item::fromCivil(2014, 7, 25), offset(random))));
            out << (i == 0 ? "\n" : ",\n") << "{\"seq\":" << i
                << ",\"title\":\"修身连衣裙\",\"url\":\"http://item.taobao.com/item.htm?id=" << i
                << "\",\"seller\":\"小美的店\",\"startTime\":null,\"startIso\":null,\"endTime\":\"" << end
                << "\",\"endIso\":null,\"minutesLeft\":1440,\"sales\":30,\"stock\":70,\"isMall\":false,"
                   "\"price\":\"128.00\",\"location\":\"浙江杭州\",\"message\":null}";
        }
        out << "\n]\n";
    } else {
        out << table::kUtf8Bom
            << "序号,标题,地址,店主,开始日期,结束日期,剩余分钟,当前销量,剩余库存,商城,商品售价,所在地\r\n";
        for (int i = 0; i < 1000000; ++i) out << csvRow(i, random);
    }
    return file;
}

// VmHWM of /proc/self/status in MB: the peak since the last reset.
double peakSinceResetMB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) return std::strtod(line.c_str() + 6, nullptr) / 1024.0;
    }
    return 0;
}

void importAndCount(benchmark::State& state, Format format) {
    const fs::path& file = bigFile(format);
    if (file.empty()) {
        state.SkipWithError(format == Format::Xls ? "no rows.xls in SHELFWATCH_BENCH_DIR (bench/make_xls_input.py)"
                                                  : "the input could not be written");
        return;
    }
    // The peak is measured over the reads alone: the high-water mark is reset
    // after the input was written (Linux: /proc/self/clear_refs).
    std::ofstream("/proc/self/clear_refs") << "5";
    rusage before{};
    getrusage(RUSAGE_SELF, &before);
    rusage childrenBefore{};
    getrusage(RUSAGE_CHILDREN, &childrenBefore);
    std::int64_t rows = 0;
    double countSeconds = 0;
    timespec threadBefore{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &threadBefore);
    for (auto _ : state) {
        // As `stats` runs it: the table read into a fresh database, then the
        // week, the grid and the report.
        std::chrono::steady_clock::time_point loaded;
        std::string failure;
        const report::Analysis analysis = report::analyse(
            [&](report::ListingStats& stats, std::string&) {
                std::istringstream none;
                const report::TableImport imported = report::importTable(file.string(), none, stats);
                rows = imported.listings;
                failure = imported.error;
                loaded = std::chrono::steady_clock::now();
                return imported.ok;
            },
            clock());
        countSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - loaded).count();
        if (!analysis.ok) state.SkipWithError(failure.c_str());
        benchmark::DoNotOptimize(analysis.grid.counts[0][0]);
    }
    timespec threadAfter{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &threadAfter);
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    const double cpu = seconds(usage.ru_utime) + seconds(usage.ru_stime) - seconds(before.ru_utime) -
                       seconds(before.ru_stime);
    rusage children{};
    getrusage(RUSAGE_CHILDREN, &children);
    const double childCpu = seconds(children.ru_utime) + seconds(children.ru_stime) -
                            seconds(childrenBefore.ru_utime) - seconds(childrenBefore.ru_stime);
    if (childCpu > 0) {
        // The .xls reader runs in a child process: its time and peak apart.
        state.counters["child_cpu_s_per_read"] = childCpu / static_cast<double>(state.iterations());
        state.counters["child_peak_MB"] = static_cast<double>(children.ru_maxrss) / 1024.0;
    }
    state.counters["rows"] = static_cast<double>(rows);
    state.counters["file_MB"] = static_cast<double>(fs::file_size(file)) / 1e6;
    state.counters["peak_rss_MB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
    state.counters["read_peak_MB"] = peakSinceResetMB();
    // user + sys of the whole process per read (the xls reader's child excluded)
    state.counters["cpu_s_per_read"] = cpu / static_cast<double>(state.iterations());
    const double threadCpu = static_cast<double>(threadAfter.tv_sec - threadBefore.tv_sec) +
                             static_cast<double>(threadAfter.tv_nsec - threadBefore.tv_nsec) / 1e9;
    state.counters["reader_cpu_s_per_read"] = threadCpu / static_cast<double>(state.iterations());
    state.counters["count_s"] = countSeconds / static_cast<double>(state.iterations());
    state.SetItemsProcessed(state.iterations() * 1000000);
}

void BM_StatsCsvMillionRows(benchmark::State& state) { importAndCount(state, Format::Csv); }
void BM_StatsJsonMillionRows(benchmark::State& state) { importAndCount(state, Format::Json); }
void BM_StatsWorkbookMillionRows(benchmark::State& state) { importAndCount(state, Format::Workbook); }
// An .xls sheet holds at most 65 536 rows: the largest such table, made by
// bench/make_xls_input.py into SHELFWATCH_BENCH_DIR (its second sheet is not read).
void BM_StatsXlsLargestSheet(benchmark::State& state) { importAndCount(state, Format::Xls); }

}  // namespace

// The CSV first: the peak memory counter is the process's high-water mark.
BENCHMARK(BM_StatsCsvMillionRows)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_StatsJsonMillionRows)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_StatsWorkbookMillionRows)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_StatsXlsLargestSheet)->Unit(benchmark::kMillisecond)->Iterations(3);

BENCHMARK_MAIN();
