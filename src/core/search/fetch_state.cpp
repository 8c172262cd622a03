#include "search/fetch_state.h"

#include "net/failure_text.h"
#include "text/gbk_text.h"

namespace shelfwatch::search {

void FetchState::clearLosses() {
    listPagesTried = 0;
    listPagesLost = 0;
    itemsLost = 0;
    std::lock_guard lock(m_lossMutex);
    m_lastLoss = {};
    m_pageEnds.clear();
    m_lostPages.clear();
    m_failuresInRow = 0;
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

void FetchState::noteLostItem(const net::FetchFailure& failure) {
    ++itemsLost;
    std::lock_guard lock(m_lossMutex);
    m_lastLoss = failure;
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
            return false;
        }
        ++m_failuresInRow;
        if (threshold <= 0 || m_failuresInRow < threshold || m_trip) return false;
        m_trip = BreakerTrip{m_failuresInRow, url, cause, listPage};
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
    static const std::string kStopped = text::gbk(
        "个商品的信息未能获取，已停止获取。已列出的行都保留，可稍后用“刷新失败项目”补全。\r\n最后一个：");
    static const std::string kListStopped =
        text::gbk("个列表页未能获取，已停止获取。已列出的行都保留。\r\n最后一个：");
    static const std::string kCause = text::gbk("\r\n原因：");
    return kPrefix + std::to_string(trip.failures) + (trip.listPages ? kListStopped : kStopped) + trip.url +
           kCause + net::failureCauseText(trip.cause);
}

std::string noListPageText(const FetchState& state) {
    static const std::string kText = text::gbk("未能获取任何列表页，没有可列出的商品。\r\n原因：");
    return kText + net::failureCauseText(state.lastLoss());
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
