#include "search/fetch_state.h"

#include "net/failure_text.h"
#include "text/gbk_text.h"

namespace shelfwatch::search {

void FetchState::clearLosses() {
    listPagesTried = 0;
    listPagesLost = 0;
    itemsLost = 0;
    itemsWithoutTimes = 0;
    rowsReached = 0;
    listEnded = 0;
    std::lock_guard lock(m_lossMutex);
    m_lastLoss = {};
    m_pageEnds.clear();
    m_lostPages.clear();
    m_namedLosses.clear();
    m_failuresInRow = 0;
    m_listFailuresInRow = 0;
    m_trip.reset();
    m_tripReported = false;
}

bool FetchState::noteListPage(const net::FetchFailure& failure, const std::string& url, int threshold) {
    const int page = ++listPagesTried;
    if (failure.failed()) {
        ++listPagesLost;
        std::lock_guard lock(m_lossMutex);
        m_lastLoss = failure;
        m_lostPages.push_back(page);
        if (static_cast<int>(m_namedLosses.size()) < kMaxNamedLosses) {
            m_namedLosses.push_back(text::gbk("列表页 ") + url + text::gbk("：") + net::failureCauseText(failure));
        }
    }
    return notePage(failure.failed(), url, failure, threshold, true);
}

void FetchState::notePageRows(int rowsAfter) {
    std::lock_guard lock(m_lossMutex);
    m_pageEnds.push_back(rowsAfter);
}

std::vector<int> FetchState::pageEnds() const {
    std::lock_guard lock(m_lossMutex);
    return m_pageEnds;
}

std::vector<int> FetchState::lostPages() const {
    std::lock_guard lock(m_lossMutex);
    return m_lostPages;
}

void FetchState::noteLostItem(const net::FetchFailure& failure, const std::string& url,
                              const std::string& problem) {
    ++itemsLost;
    std::lock_guard lock(m_lossMutex);
    m_lastLoss = failure;
    if (static_cast<int>(m_namedLosses.size()) < kMaxNamedLosses) {
        const std::string cause = problem.empty() ? net::failureCauseText(failure) : problem;
        m_namedLosses.push_back(text::gbk("商品 ") + url + text::gbk("：") + cause);
    }
}

std::vector<std::string> FetchState::namedLosses() const {
    std::lock_guard lock(m_lossMutex);
    return m_namedLosses;
}

void FetchState::noteRowReached(int row) {
    int seen = rowsReached.load();
    while (row > seen && !rowsReached.compare_exchange_weak(seen, row)) {
    }
}

net::FetchFailure FetchState::lastLoss() const {
    std::lock_guard lock(m_lossMutex);
    return m_lastLoss;
}

bool noListPageFetched(const FetchState& state) {
    const int tried = state.listPagesTried;
    return tried > 0 && state.listPagesLost == tried;
}

bool FetchState::noteAnalysis(bool failed, const std::string& url, const net::FetchFailure& cause,
                              int threshold) {
    return notePage(failed, url, cause, threshold, false);
}

bool FetchState::breakerTripped() const {
    std::lock_guard lock(m_lossMutex);
    return m_trip.has_value();
}

bool FetchState::notePage(bool failed, const std::string& url, const net::FetchFailure& cause, int threshold,
                          bool listPage) {
    {
        std::lock_guard lock(m_lossMutex);
        if (!failed) {
            m_failuresInRow = 0;
            m_listFailuresInRow = 0;
            return false;
        }
        ++m_failuresInRow;
        if (listPage) ++m_listFailuresInRow;
        if (threshold <= 0 || m_failuresInRow < threshold || m_trip) return false;
        m_trip = BreakerTrip{m_failuresInRow, m_listFailuresInRow, m_failuresInRow - m_listFailuresInRow,
                             url, cause, listPage};
    }
    ++stopClicks;
    stopRequested = 1;
    return true;
}

InterruptStopsWalks::InterruptStopsWalks(FetchState& state) : m_scope(&InterruptStopsWalks::stop, &state) {}

void FetchState::stopAsInterrupted() noexcept {
    interrupted.store(1);
    stopClicks.fetch_add(1);
    stopRequested.store(1);
}

void InterruptStopsWalks::stop(void* state) noexcept {
    // Inside the request's handler: lock-free atomics only.
    static_cast<FetchState*>(state)->stopAsInterrupted();
}

std::optional<BreakerTrip> FetchState::breakerTrip() const {
    std::lock_guard lock(m_lossMutex);
    return m_trip;
}

bool FetchState::takeBreakerReport() {
    std::lock_guard lock(m_lossMutex);
    if (!m_trip || m_tripReported) return false;
    m_tripReported = true;
    return true;
}

net::FetchFailure listPageFailure(std::string_view url, bool isList) {
    net::FetchFailure failure = net::lastFetchFailure();
    if (failure.failed() || isList) return failure;
    failure.kind = net::FetchFailureKind::Other;
    failure.host = net::splitUrl(url).host;
    failure.message = "the answer is not a list (a login or verification page?)";
    return failure;
}

std::string failureText(const net::FetchFailure& failure) {
    const std::string cause =
        failure.message.empty() ? std::string(net::fetchFailureKindName(failure.kind)) : failure.message;
    return (failure.host.empty() ? std::string("(no host)") : failure.host) + ": " + cause;
}

std::string breakerText(const BreakerTrip& trip) {
    static const std::string kPrefix = text::gbk("连续");
    static const std::string kItemsStopped = text::gbk(
        "个商品的信息未能获取，已停止获取。已列出的行都保留，可稍后用“刷新失败项目”补全。");
    static const std::string kListStopped = text::gbk("个列表页未能获取，已停止获取。已列出的行都保留。");
    static const std::string kLast = text::gbk("\r\n最后一个：");
    static const std::string kCause = text::gbk("\r\n原因：");
    std::string head;
    if (trip.listFailures > 0 && trip.itemFailures > 0) {
        // Both kinds in one run: each named with its own count.
        head = kPrefix + std::to_string(trip.failures) + text::gbk("个页面未能获取（列表页 ") +
               std::to_string(trip.listFailures) + text::gbk(" 个，商品 ") + std::to_string(trip.itemFailures) +
               text::gbk(" 个），已停止获取。已列出的行都保留，可稍后用“刷新失败项目”补全。");
    } else if (trip.listPages || trip.listFailures > 0) {
        head = kPrefix + std::to_string(trip.failures) + kListStopped;
    } else {
        head = kPrefix + std::to_string(trip.failures) + kItemsStopped;
    }
    return head + kLast + trip.url + kCause + net::failureCauseText(trip.cause);
}

std::string noListPageText(const FetchState& state) {
    static const std::string kText = text::gbk("未能获取任何列表页，没有可列出的商品。\r\n原因：");
    return kText + net::failureCauseText(state.lastLoss());
}

std::string lossCountText(const FetchState& state) {
    const int lost = state.listPagesLost + state.itemsLost;
    if (lost == 0) return {};
    return text::gbk("失败 ") + std::to_string(lost);
}

std::string noTimesText(const FetchState& state) {
    const int none = state.itemsWithoutTimes;
    if (none == 0) return {};
    return text::gbk("无时间 ") + std::to_string(none);
}

std::string endStatusText(const FetchState& state, const std::string& end) {
    std::string out = end;
    for (const std::string& line : {lossText(state), noTimesText(state)}) {
        if (!line.empty()) out += "\r\n" + line;
    }
    return out;
}

std::string lossListText(const FetchState& state) {
    const std::string lost = lossText(state);
    if (lost.empty()) return {};
    std::string out = lost;
    const std::vector<std::string> named = state.namedLosses();
    for (const std::string& line : named) out += "\r\n" + line;
    const int total = state.listPagesLost + state.itemsLost;
    if (total > static_cast<int>(named.size())) {
        out += text::gbk("\r\n……另有 ") + std::to_string(total - static_cast<int>(named.size())) +
               text::gbk(" 个未列出");
    }
    return out;
}

std::string lossText(const FetchState& state) {
    const int pages = state.listPagesLost;
    const int items = state.itemsLost;
    if (pages == 0 && items == 0) return {};
    static const std::string kPrefix = text::gbk("未能获取：");
    static const std::string kPages = text::gbk("列表页 ");
    static const std::string kItems = text::gbk("商品 ");
    static const std::string kSeparator = text::gbk("，");
    std::string out = kPrefix;
    if (pages > 0) out += kPages + std::to_string(pages);
    if (pages > 0 && items > 0) out += kSeparator;
    if (items > 0) out += kItems + std::to_string(items);
    return out;
}

}  // namespace shelfwatch::search
