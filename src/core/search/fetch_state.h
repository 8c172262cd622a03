// The state a batch detail fetch shares across threads: the stop flag set by the
// stop click and the row counters that several workers share over one table.
// Atomics, because the window thread and the workers touch them at once. It also
// keeps the walk threads, so it must outlive nothing they use: declare it after
// the table, the panel and the fetcher, and it asks them to stop and joins them
// when it goes.
#pragma once

#include "sys/interrupt_watch.h"
#include "net/page_fetcher.h"
#include "search/walk_sessions.h"
#include "search/walk_threads.h"

#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace shelfwatch::search {

// Why a walk's breaker stopped it: how many pages in a row failed, of them how
// many list pages and how many item pages (an item whose page or a service
// answer could not be read), the last one's address (GBK, as in the table) and
// its cause; `listPages` when the last one was a list page.
struct BreakerTrip {
    int failures = 0;
    int listFailures = 0;
    int itemFailures = 0;
    std::string url;
    net::FetchFailure cause;
    bool listPages = false;
};

// At most this many failures are kept by name for the list of what failed.
inline constexpr int kMaxNamedLosses = 30;

struct FetchState {
    std::atomic<int> stopRequested{0};
    std::atomic<int> nextRow{1};  // 1-based number of the next row a worker takes
    std::atomic<int> rowTotal{0};
    std::atomic<int> activeWorkers{0};
    // Counts stop clicks, so a walk that waited for an older one to end can tell
    // whether it was itself stopped meanwhile before it clears the flag.
    std::atomic<unsigned> stopClicks{0};
    // Set when Ctrl-C or SIGTERM stopped the walks (InterruptStopsWalks) and
    // never cleared: every walk, stoppable by the button or not, ends before its
    // next request, and none that starts later resets the stop flag.
    std::atomic<int> interrupted{0};
    WalkThreads threads;
    // The walk that holds the main window's walk controls.
    WalkSessions sessions;

    // What the latest walk could not fetch, for the count shown at its end and
    // the command line's exit code: list pages asked for and lost, item pages
    // lost, and the cause of the latest loss.
    std::atomic<int> listPagesTried{0};
    std::atomic<int> listPagesLost{0};
    // Items whose page or a service answer could not be read (failed and
    // partial rows alike).
    std::atomic<int> itemsLost{0};
    // Items whose page was read whole but names no listing times: no failure,
    // counted apart.
    std::atomic<int> itemsWithoutTimes{0};
    // The highest row number (1-based) a detail pass has analysed: where a
    // stopped walk stopped.
    std::atomic<int> rowsReached{0};
    // Set when the list service answered that there is no further page (its
    // JSON without an item list): the walk asks for no more.
    std::atomic<int> listEnded{0};

    // Stops every walk for good, as Ctrl-C or SIGTERM does (interrupted set, the
    // stop asked as by the stop button). Lock-free: safe inside a signal handler.
    void stopAsInterrupted() noexcept;

    // Also resets the breaker and the page ends.
    void clearLosses();
    // The table's row count once a list page's rows are in, one call per page in
    // order: which page each row came from, for comparing runs page by page.
    void notePageRows(int rowsAfter);
    std::vector<int> pageEnds() const;
    // The list pages (from 1, in the order asked for) that were lost: their
    // items are missing from the table, not gone from the marketplace.
    std::vector<int> lostPages() const;
    // Counts one list page; `failure` is why it was lost (kind None: it was
    // read). A lost list page also counts towards the breaker, as a failed item
    // analysis does, and a list page read starts the count anew: every walk
    // loses pages by one rule. `url` names the page in the breaker's message;
    // `threshold` as for noteAnalysis. True when this page tripped the breaker.
    bool noteListPage(const net::FetchFailure& failure, const std::string& url = {}, int threshold = 0);
    // Counts one item that failed; `url` (GBK) and `problem` (GBK, what could
    // not be read) name it in the list of what failed.
    void noteLostItem(const net::FetchFailure& failure, const std::string& url = {},
                      const std::string& problem = {});
    net::FetchFailure lastLoss() const;
    // One line (GBK) per failure named so far: the address and the cause, the
    // list pages first, at most kMaxNamedLosses of them.
    std::vector<std::string> namedLosses() const;
    // Notes that row `row` (1-based) has been analysed.
    void noteRowReached(int row);

    // The breaker of the stoppable walks: counts one item analysis, `failed` or
    // not. When `threshold` (> 0) analyses in a row have failed, it trips once:
    // the walk is stopped as by the stop button (stopClicks counted, the stop
    // flag set) and the call returns true. A success starts the count anew.
    bool noteAnalysis(bool failed, const std::string& url, const net::FetchFailure& cause, int threshold);
    bool breakerTripped() const;
    std::optional<BreakerTrip> breakerTrip() const;
    // True for the first caller after a trip: the one that reports it.
    bool takeBreakerReport();

    FetchState() = default;
    ~FetchState() { stopRequested = 1; }
    FetchState(const FetchState&) = delete;
    FetchState& operator=(const FetchState&) = delete;

  private:
    bool notePage(bool failed, const std::string& url, const net::FetchFailure& cause, int threshold,
                  bool listPage);

    mutable std::mutex m_lossMutex;
    net::FetchFailure m_lastLoss;
    std::vector<int> m_pageEnds;
    std::vector<int> m_lostPages;
    int m_failuresInRow = 0;
    int m_listFailuresInRow = 0;
    std::optional<BreakerTrip> m_trip;
    bool m_tripReported = false;
    std::vector<std::string> m_namedLosses;
};

// While one lives, Ctrl-C or SIGTERM stops the walks on `state` as the stop
// button does (stopClicks counted, the stop flag set) and sets `interrupted`;
// the gathered rows stay for the caller to write. sys::interruptSignal()
// then says which request it was.
class InterruptStopsWalks {
  public:
    explicit InterruptStopsWalks(FetchState& state);
    InterruptStopsWalks(const InterruptStopsWalks&) = delete;
    InterruptStopsWalks& operator=(const InterruptStopsWalks&) = delete;

  private:
    static void stop(void* state) noexcept;
    sys::InterruptStop m_scope;
};

// Whether the latest walk asked for list pages and got none of them: it saw
// nothing of the marketplace, so it is no run of its query to keep or compare.
bool noListPageFetched(const FetchState& state);

// The GBK text of what the latest walk lost: "未能获取：列表页 1，商品 3" ("" when
// it lost none).
std::string lossText(const FetchState& state);
// The whole count the progress line carries beside its row count: "失败 4"
// (list pages lost and items failed together; "" when none).
std::string lossCountText(const FetchState& state);
// "无时间 2": items read whole whose pages name no listing times ("" when none).
std::string noTimesText(const FetchState& state);
// The status a walk ends with: `end` ("完成操作。" or "线程已停止操作。"), then a
// line with lossText and one with noTimesText where they are not empty.
std::string endStatusText(const FetchState& state, const std::string& end);
// What failed, one line each (GBK, CR LF between): the counts, then the named
// failures. "" when nothing failed.
std::string lossListText(const FetchState& state);

// Why the list page at `url` (GBK or ASCII), just fetched in this thread, is
// lost: its fetch failed (net::lastFetchFailure()), or it came but is not a list
// (`isList` false: a login or verification page with status 200, an answer cut
// at the reader's bounds, one that does not parse). Kind None when it is a list.
net::FetchFailure listPageFailure(std::string_view url, bool isList);

// "host: cause" of a failure, ASCII.
std::string failureText(const net::FetchFailure& failure);

// The GBK message a tripped breaker shows: the count, the last address and its
// cause (in Chinese, net::failureCauseText).
std::string breakerText(const BreakerTrip& trip);

// The GBK message of a walk that could read none of its list pages: the host
// and cause of the last loss, in Chinese.
std::string noListPageText(const FetchState& state);

}  // namespace shelfwatch::search
