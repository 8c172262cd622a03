// The keyword search end to end against the in-process simulator: a 1 000-item
// search with 20 ms latency per request at 1, 2, 4 and 8 detail workers, and the
// peak memory of a 100 000-row table filled the same way at latency 0.
//
// Counters: items_per_s over the detail phase (the table already walked) and
// over the whole search; ideal_ratio = items_per_s / (K / (requests per item x
// latency)); cpu_ms_per_item: process CPU (client and simulator, one process)
// per item, and for K = 1 also the client thread alone (the fetch then runs on
// the calling thread); peak_rss_mb and table_mb for the large table.
// The same detail requests replayed by libcurl (one reused handle per thread,
// as many threads as workers) give curl_cpu_ms_per_item_process and cpu_vs_curl
// for bare requests (the addresses only) and the same_headers figures for the
// program's exact requests (its header lines too): what the program's own work
// costs on top of the transfers. The replay through the program's fetcher,
// fetcher_cpu_ms_per_item_process, shows how much of that is the fetch and how
// much the analysis. The rows are measured in slices, each twice in alternating
// order, and the CPU summed over them; the *_round_median ratios show how much
// the rounds agree.
#include "config/market_config.h"
#include "item/listing_time.h"
#include "net/cookie_jar.h"
#include "net/page_fetcher.h"
#include "panel/headless_panel.h"
#include "search/detail_fetch.h"
#include "search/fetch_state.h"
#include "search/keyword_search.h"
#include "search/walk_context.h"
#include "table/result_table.h"

#include "catalogue.h"
#include "item_pages.h"
#include "market_sim.h"
#include "search_pages.h"
#include "support/simulated_market.h"
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <numeric>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using namespace shelfwatch;

constexpr std::uint64_t kThousandSeed = 7001;
constexpr std::uint64_t kHundredThousandSeed = 7002;

double cpuSeconds(int who) {
    rusage usage{};
    getrusage(who, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double peakRssMb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;  // kilobytes on Linux
}

// The generated count whose catalogue lists exactly `listed` items; for large
// catalogues (too slow to probe) the count that lists about that many.
int generatedCountFor(std::uint64_t seed, int listed) {
    if (listed > 10000) return listed * 100 / 94;
    for (int count = listed * 100 / 96 - 40; count < listed * 100 / 90; ++count) {
        const sim::Catalogue probe(sim::CatalogueOptions{seed, sim::defaultReferenceNow(), count});
        if (static_cast<int>(probe.listedMatching("").size()) == listed) return count;
    }
    return listed;
}

// The simulator logs every request it serves; over a 100 000-item walk that log
// alone would outgrow the table being measured, so it is emptied as the walk goes.
class LogTrimmingFetcher final : public net::Fetcher {
  public:
    LogTrimmingFetcher(net::Fetcher& inner, sim::MarketSim& server) : m_inner(inner), m_server(server) {}
    std::string fetchPage(std::string_view url, std::string_view referrer) override {
        if (m_count.fetch_add(1) % 5000 == 4999) m_server.clearRequests();
        return m_inner.fetchPage(url, referrer);
    }

  private:
    net::Fetcher& m_inner;
    sim::MarketSim& m_server;
    std::atomic<long> m_count{0};
};

// A detail request as the simulator logged it: its absolute address and the
// header lines the client chose, in libcurl's form (Host, which libcurl writes
// from the address, left out; an empty value as "Name;").
struct LoggedDetailRequest {
    std::string url;
    std::vector<std::string> headerLines;
};

// Replays `requests` with libcurl on `threads` threads, each with one handle
// reused for all its requests; the bodies are read and dropped. With
// `sameHeaders` each request carries the header lines the program sent (the
// lists are built before the clock starts), else only libcurl's defaults.
// Returns the process CPU seconds it took.
double replayWithCurl(const std::vector<LoggedDetailRequest>& requests, int threads, bool sameHeaders) {
    std::vector<curl_slist*> lists(requests.size(), nullptr);
    if (sameHeaders) {
        for (std::size_t i = 0; i < requests.size(); ++i) {
            for (const std::string& line : requests[i].headerLines)
                lists[i] = curl_slist_append(lists[i], line.c_str());
        }
    }
    std::atomic<std::size_t> next{0};
    const double before = cpuSeconds(RUSAGE_SELF);
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t) {
        pool.emplace_back([&] {
            CURL* handle = curl_easy_init();
            if (handle == nullptr) return;
            auto sink = +[](char*, std::size_t size, std::size_t count, void*) { return size * count; };
            curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, sink);
            curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
            for (std::size_t i = next++; i < requests.size(); i = next++) {
                curl_easy_setopt(handle, CURLOPT_URL, requests[i].url.c_str());
                curl_easy_setopt(handle, CURLOPT_HTTPHEADER, lists[i]);
                curl_easy_perform(handle);
            }
            curl_easy_cleanup(handle);
        });
    }
    for (std::thread& thread : pool) thread.join();
    const double cpu = cpuSeconds(RUSAGE_SELF) - before;
    for (curl_slist* list : lists) curl_slist_free_all(list);
    return cpu;
}

// The same replay through the program's fetcher (headers, cookies, limits, the
// body kept): with the bare replay it splits the program's CPU into fetching
// and analysing.
double replayWithFetcher(net::Fetcher& fetcher, const std::vector<LoggedDetailRequest>& requests,
                         int threads) {
    std::atomic<std::size_t> next{0};
    const double before = cpuSeconds(RUSAGE_SELF);
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t) {
        pool.emplace_back([&] {
            for (std::size_t i = next++; i < requests.size(); i = next++) {
                benchmark::DoNotOptimize(fetcher.fetchPage(requests[i].url, {}));
            }
        });
    }
    for (std::thread& thread : pool) thread.join();
    return cpuSeconds(RUSAGE_SELF) - before;
}

// One simulator and one client, as the command line builds them.
struct Bench : shelfwatch::testing::SimulatedMarket {
    explicit Bench(std::uint64_t seed, int listed, int latencyMs)
        : SimulatedMarket(sim::SimOptions{0, seed, latencyMs}) {
        sim::setCatalogueSize(seed, generatedCountFor(seed, listed));
        catalogue = &sim::catalogueFor(seed);
        start();
        clock = std::make_unique<item::FixedClock>(catalogue->referenceNow());
        fetcher = std::make_unique<net::CurlFetcher>(cookies);
        state = std::make_unique<search::FetchState>();
        panel.setKeyword("");
        pages = (listed + sim::kSearchPageSize - 1) / sim::kSearchPageSize;
        panel.setPageCountText(std::to_string(pages));
    }
    search::WalkContext context(int workers, net::Fetcher* through = nullptr) {
        return search::WalkContext{
            table, panel, through ? *through : *fetcher, cookies, market, *clock, *state, dataDir, workers};
    }
    // The item-family requests the simulator saw.
    std::vector<LoggedDetailRequest> itemRequests() const {
        std::vector<LoggedDetailRequest> logged;
        for (const sim::LoggedRequest& r : server.requests()) {
            if (r.target.rfind("/search?", 0) == 0 || r.target == "/") continue;
            LoggedDetailRequest request{"http://" + r.header("Host") + r.target, {}};
            for (const std::string& line : r.headerLines) {
                const std::size_t colon = line.find(':');
                const std::string name = line.substr(0, colon);
                if (colon == std::string::npos || name == "Host") continue;
                const bool empty = line.find_first_not_of(' ', colon + 1) == std::string::npos;
                request.headerLines.push_back(empty ? name + ";" : line);
            }
            logged.push_back(std::move(request));
        }
        return logged;
    }
    // Item-family requests the simulator saw per row (pages and home excluded).
    double requestsPerItem() const {
        int itemRequests = 0;
        for (const sim::LoggedRequest& r : server.requests()) {
            if (r.target.rfind("/search?", 0) != 0 && r.target != "/") ++itemRequests;
        }
        return table.rowCount() > 0 ? static_cast<double>(itemRequests) / table.rowCount() : 0.0;
    }

    const sim::Catalogue* catalogue = nullptr;
    net::CookieJar cookies;
    std::unique_ptr<item::FixedClock> clock;
    std::unique_ptr<net::CurlFetcher> fetcher;
    table::ResultTable table;
    panel::HeadlessPanel panel;
    std::unique_ptr<search::FetchState> state;
    int pages = 0;
};

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    if (n == 0) return 0.0;
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
}

double sum(const std::vector<double>& values) { return std::accumulate(values.begin(), values.end(), 0.0); }

// The process CPU of one detail pass over `rows`, the table reset to their
// addresses first; the pass's wall time goes to `seconds`, the calling
// thread's own CPU to `threadCpu`.
double detailPassCpu(Bench& bench, search::WalkContext& ctx, const std::vector<table::ItemRecord>& rows,
                     double& seconds, double& threadCpu) {
    bench.table.clear();
    for (const table::ItemRecord& record : rows) {
        table::ItemRecord addressOnly;
        addressOnly.seq = record.seq;
        addressOnly.url = record.url;
        bench.table.appendRecord(addressOnly);
    }
    bench.server.clearRequests();
    const double cpuProcess = cpuSeconds(RUSAGE_SELF);
#ifdef RUSAGE_THREAD
    const double cpuThread = cpuSeconds(RUSAGE_THREAD);
#endif
    const auto start = std::chrono::steady_clock::now();
    search::startDetailWorkers(ctx, bench.table.generation(), true);
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double processCpu = cpuSeconds(RUSAGE_SELF) - cpuProcess;
#ifdef RUSAGE_THREAD
    threadCpu = cpuSeconds(RUSAGE_THREAD) - cpuThread;
#else
    threadCpu = 0.0;
#endif
    return processCpu;
}

// The CPU of one round: the program's detail pass over a slice of the rows
// and the same requests replayed by libcurl (bare and with the program's
// header lines) and by the program's fetcher.
struct Round {
    double program = 0.0;
    double bareCurl = 0.0;
    double sameCurl = 0.0;
    double fetcher = 0.0;
    double seconds = 0.0;
    double threadCpu = 0.0;
    int rows = 0;
};

void BM_SearchThousandItems(benchmark::State& benchState) {
    const int workers = static_cast<int>(benchState.range(0));
    // This VM's CPU figures drift by several per cent within a minute, so the
    // rows are cut into slices and every slice gets two rounds, the program
    // first in one and last in the other; the CPU is summed over the rounds.
    const int slices = static_cast<int>(benchState.range(1));
    constexpr int kLatencyMs = 20;
    Bench bench(kThousandSeed, 1000, kLatencyMs);
    for (auto _ : benchState) {
        // The whole search: page walk, then the detail fetch.
        search::WalkContext ctx = bench.context(workers);
        bench.server.clearRequests();
        const auto start = std::chrono::steady_clock::now();
        search::runKeywordSearch(ctx, true);
        const double whole = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const int rows = bench.table.rowCount();
        const double perItem = bench.requestsPerItem();

        const std::vector<table::ItemRecord> walked = bench.table.snapshot();
        std::vector<std::vector<LoggedDetailRequest>> sliceRequests(static_cast<std::size_t>(slices));
        std::vector<Round> rounds;
        for (int r = 0; r < 2 * slices; ++r) {
            const bool programFirst = r < slices;
            const auto slice = static_cast<std::size_t>(r % slices);
            const std::size_t from = walked.size() * slice / static_cast<std::size_t>(slices);
            const std::size_t to = walked.size() * (slice + 1) / static_cast<std::size_t>(slices);
            const std::vector<table::ItemRecord> part(walked.begin() + static_cast<std::ptrdiff_t>(from),
                                                      walked.begin() + static_cast<std::ptrdiff_t>(to));
            Round round;
            round.rows = static_cast<int>(part.size());
            auto replays = [&] {
                const std::vector<LoggedDetailRequest>& requests = sliceRequests[slice];
                bench.server.clearRequests();
                round.bareCurl = replayWithCurl(requests, workers, false);
                bench.server.clearRequests();
                round.sameCurl = replayWithCurl(requests, workers, true);
                bench.server.clearRequests();
                round.fetcher = replayWithFetcher(*bench.fetcher, requests, workers);
            };
            if (!programFirst) replays();
            round.program = detailPassCpu(bench, ctx, part, round.seconds, round.threadCpu);
            if (programFirst) {
                sliceRequests[slice] = bench.itemRequests();
                replays();
            }
            rounds.push_back(round);
        }

        std::vector<double> program, bareCurl, sameCurl, fetcher, seconds, threadCpu, bareRatios, sameRatios;
        int passRows = 0;
        for (const Round& round : rounds) {
            program.push_back(round.program);
            bareCurl.push_back(round.bareCurl);
            sameCurl.push_back(round.sameCurl);
            fetcher.push_back(round.fetcher);
            seconds.push_back(round.seconds);
            threadCpu.push_back(round.threadCpu);
            bareRatios.push_back(round.bareCurl > 0 ? round.program / round.bareCurl : 0.0);
            sameRatios.push_back(round.sameCurl > 0 ? round.program / round.sameCurl : 0.0);
            passRows += round.rows;
        }
        const double detail = sum(seconds) * rows / passRows;  // as one pass over every row
        const double ideal = workers / (perItem * kLatencyMs / 1000.0);
        auto perItemMs = [&](const std::vector<double>& cpu) { return 1000.0 * sum(cpu) / passRows; };
        benchState.SetIterationTime(detail);
        benchState.counters["rows"] = rows;
        benchState.counters["rounds"] = static_cast<double>(rounds.size());
        benchState.counters["requests_per_item"] = perItem;
        benchState.counters["items_per_s"] = rows / detail;
        benchState.counters["ideal_items_per_s"] = ideal;
        benchState.counters["ideal_ratio"] = (rows / detail) / ideal;
        benchState.counters["whole_search_items_per_s"] = rows / whole;
        benchState.counters["cpu_ms_per_item_process"] = perItemMs(program);
        benchState.counters["curl_cpu_ms_per_item_process"] = perItemMs(bareCurl);
        benchState.counters["curl_same_headers_cpu_ms_per_item_process"] = perItemMs(sameCurl);
        benchState.counters["fetcher_cpu_ms_per_item_process"] = perItemMs(fetcher);
        benchState.counters["cpu_vs_curl"] = sum(program) / sum(bareCurl);
        benchState.counters["cpu_vs_curl_same_headers"] = sum(program) / sum(sameCurl);
        benchState.counters["cpu_vs_curl_round_median"] = median(bareRatios);
        benchState.counters["cpu_vs_curl_same_headers_round_median"] = median(sameRatios);
#ifdef RUSAGE_THREAD
        if (workers == 1) benchState.counters["cpu_ms_per_item_client"] = perItemMs(threadCpu);
#endif
    }
}
// {workers, slices}; each slice is measured twice, so a pass is never short.
BENCHMARK(BM_SearchThousandItems)
    ->Args({1, 1})
    ->Args({2, 1})
    ->Args({4, 2})
    ->Args({8, 5})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void BM_HundredThousandRowTable(benchmark::State& benchState) {
    const int workers = static_cast<int>(benchState.range(0));
    Bench bench(kHundredThousandSeed, 100000, 0);
    for (auto _ : benchState) {
        LogTrimmingFetcher trimming(*bench.fetcher, bench.server.local());
        bench.server.clearRequests();
        const double before = peakRssMb();
        search::WalkContext ctx = bench.context(workers, &trimming);
        const auto start = std::chrono::steady_clock::now();
        search::runKeywordSearch(ctx, true);
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const double after = peakRssMb();
        benchState.SetIterationTime(seconds);
        std::size_t bytes = 0;
        for (const table::ItemRecord& record : bench.table.snapshot()) {
            bytes += sizeof record;
            for (int c = 0; c < table::kColumnCount; ++c) {
                if (record.field(c).capacity() > 15) bytes += record.field(c).capacity() + 1;
            }
        }
        benchState.counters["rows"] = bench.table.rowCount();
        benchState.counters["items_per_s"] = bench.table.rowCount() / seconds;
        benchState.counters["peak_rss_mb_before"] = before;
        benchState.counters["peak_rss_mb"] = after;
        benchState.counters["table_mb"] = static_cast<double>(bytes) / (1024.0 * 1024.0);
    }
}
BENCHMARK(BM_HundredThousandRowTable)->Arg(8)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
