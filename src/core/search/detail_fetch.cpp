#include "search/detail_fetch.h"

#include "config/ini_file.h"
#include "item/item_report.h"
#include "search/fetch_state.h"
#include "item/listing_time.h"
#include "text/gbk_text.h"

#include <algorithm>
#include <thread>
#include <vector>

namespace shelfwatch::search {

namespace {

bool dateCellText(item::DateTime value, std::string& out) {
    if (item::toCivil(value).year <= 2000) return false;
    out = item::dateTimeText(value);
    return true;
}

// The last worker of a fetch restores the search controls; `withStatus` is false
// when a newer query owns the table and with it the labels.
void completeWorker(search::WalkContext& context, bool withStatus) {
    if (context.fetchState.activeWorkers.fetch_sub(1) - 1 > 0) return;
    if (context.session == 0) context.panel.setSearchButtonCaption(searchCaption());
    if (withStatus) {
        // A breaker tripped by the list pages leaves no row to stop at.
        const bool tripped = context.fetchState.breakerTripped();
        showLosses(context, context.fetchState.rowTotal, tripped);
    }
    releaseControls(context, kKeywordWalkControls);
    if (withStatus) reportBreaker(context);
}

}  // namespace

void showLosses(search::WalkContext& context, int total, bool stopped) {
    const FetchState& state = context.fetchState;
    // The status names what was lost (and the items without times) under the
    // end text; the progress line keeps the whole count beside the rows: all
    // of them, or where a stopped walk stopped.
    context.panel.setStatus(endStatusText(state, stopped ? stoppedText() : doneText()));
    const int reached = stopped ? std::min(state.rowsReached.load(), total) : total;
    const std::string lost = lossCountText(state);
    if (stopped || !lost.empty())
        context.panel.setProgress(progressText(reached, total) + (lost.empty() ? std::string() : "  " + lost));
    context.panel.setFailureList(lossListText(state));
}

void enableSearchControls(panel::MainPanel& panel) { setControls(panel, kKeywordWalkControls, true); }

bool detailCellText(const item::ItemDetails& details, int column, std::string& out) {
    static const std::string kTrue = text::gbk("真");
    static const std::string kFalse = text::gbk("假");
    // A value shown is a value an answer gave: an item page that could not be
    // read gives none, and a value whose service answer failed stays empty.
    const item::ItemReading reading = item::itemReading(details, {});
    if (reading == item::ItemReading::Failed) return false;
    const bool partial = reading == item::ItemReading::Partial;
    switch (column) {
        case table::kTitle:
            out = details.title;
            return true;
        case table::kSeller:
            out = details.seller;
            return true;
        case table::kStartTime:
            return dateCellText(details.startTime, out);
        case table::kEndTime:
            return dateCellText(details.endTime, out);
        case table::kMinutesLeft:
            // Without an end time there are no minutes left to count.
            if (item::toCivil(details.endTime).year <= 2000) return false;
            out = std::to_string(details.minutesLeft);
            return true;
        case table::kSales:
            if (partial && details.sales.empty()) return false;
            out = details.sales;
            return true;
        case table::kStock:
            if (partial && details.stock.empty()) return false;
            out = details.stock;
            return true;
        case table::kIsMall:
            out = details.isMall != 0 ? kTrue : kFalse;
            return true;
        case table::kPrice:
            if (partial && details.price.empty()) return false;
            out = details.price;
            return true;
        case table::kLocation:
            if (partial && details.location.empty()) return false;
            out = details.location;
            return true;
        default:
            return false;
    }
}

void writeDetailCells(table::ResultTable& table, std::uint64_t generation, int row,
                      const item::ItemDetails& details, std::initializer_list<int> columns) {
    std::string cellText;
    for (int column : columns) {
        if (!detailCellText(details, column, cellText)) continue;
        if (!table.setCellIf(generation, row, column, std::move(cellText))) return;
    }
}

item::ItemDetails analyzeRow(search::WalkContext& context, int row) {
    std::string url = context.table.cell(row, table::kUrl);
    const item::AnalyzerDeps deps{context.fetcher, context.market, context.clock};
    return item::analyzeItem(url, deps);
}

net::FetchFailure itemFailure(const item::ItemDetails& details, std::string_view url) {
    return item::analysisFailure(details, url);
}

RowOutcome noteRowOutcome(search::WalkContext& context, std::uint64_t generation, int row,
                          const std::string& url, const item::ItemDetails& details) {
    RowOutcome outcome;
    outcome.reading = item::itemReading(details, url);
    table::RowState state = table::RowState::Unmarked;
    std::string problem;
    switch (outcome.reading) {
        case item::ItemReading::Failed:
            outcome.failure = itemFailure(details, url);
            state = table::RowState::Failed;
            break;
        case item::ItemReading::Partial:
            outcome.failure = details.serviceFailure;
            state = table::RowState::Partial;
            break;
        case item::ItemReading::NoTimes:
            ++context.fetchState.itemsWithoutTimes;
            break;
        case item::ItemReading::Whole:
            break;
    }
    if (state != table::RowState::Unmarked) {
        problem = item::readingProblemText(details, url);
        context.fetchState.noteLostItem(outcome.failure, url, problem);
    }
    context.table.setRowStateIf(generation, row, state, std::move(problem));
    return outcome;
}

bool reportNoListPage(search::WalkContext& context) {
    if (!noListPageFetched(context.fetchState)) return false;
    context.panel.setStatus(listsFailedText());
    context.panel.showMessage(noListPageText(context.fetchState));
    return true;
}

bool reportBreaker(search::WalkContext& context) {
    const std::optional<BreakerTrip> trip = context.fetchState.breakerTrip();
    if (!trip) return false;
    if (context.session == 0) context.panel.setSearchButtonCaption(searchCaption());
    if (context.fetchState.takeBreakerReport()) context.panel.showMessage(breakerText(*trip));
    return true;
}

int breakerFailuresSetting(const std::filesystem::path& dataDir) {
    const std::string value = config::iniRead(dataDir / "configs.ini", "net", "breakerFailures", "");
    const bool digits = !value.empty() && value.size() <= 7 &&
                        std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; });
    return digits ? std::min(text::toInt(value), 1000000) : kDefaultBreakerFailures;
}

PassEnd visitRows(search::WalkContext& context, std::uint64_t generation, const DetailPass& pass,
                  const std::function<int()>& nextRow, int total) {
    table::ResultTable& table = context.table;
    panel::MainPanel& panel = context.panel;
    const int doneColumn = pass.doneWhen == DetailPass::Done::SellerSet ? table::kSeller : table::kStartTime;
    for (;;) {
        if (table.generation() != generation) return PassEnd::Superseded;
        const int i = nextRow();
        if (i > total) return PassEnd::Done;
        if (pass.progressFirst) {
            panel.setProgress(progressText(i, total));
            panel.setStatus(fetchingInfoText());
        } else {
            panel.setStatus(fetchingInfoText());
            panel.setProgress(progressText(i, total));
        }
        if (pass.pumpEvents) {
            panel.processEvents();
            // A query started from the events just run has taken the table over.
            if (table.generation() != generation) return PassEnd::Superseded;
        }
        const int r = i - 1;
        if (!table.cell(r, doneColumn).empty()) continue;
        if (pass.stoppable && context.fetchState.stopRequested == 1) return PassEnd::Stopped;
        if (stopAsked(context)) return PassEnd::Stopped;
        // Ctrl-C and SIGTERM end every pass, also those without a stop button.
        if (context.fetchState.interrupted == 1) return PassEnd::Stopped;
        // The breaker ends every walk, also those without a stop of their own.
        if (context.fetchState.breakerTripped()) return PassEnd::Stopped;
        // The address as analysed: analyzeRow cuts it at a double quote.
        std::string url = table.cell(r, table::kUrl);
        const item::ItemDetails details = analyzeRow(context, r);
        // Ctrl-C or SIGTERM cuts the fetch it finds running: that row was not
        // read, as the rows after it are not, and is no failure of the market.
        if (context.fetchState.interrupted == 1) {
            const item::ItemReading reading = item::itemReading(details, url);
            if (reading == item::ItemReading::Failed || reading == item::ItemReading::Partial) return PassEnd::Stopped;
        }
        const RowOutcome outcome = noteRowOutcome(context, generation, r, url, details);
        writeDetailCells(table, generation, r, details, pass.columns);
        context.fetchState.noteRowReached(i);
        context.fetchState.noteAnalysis(outcome.failure.failed(), url, outcome.failure, context.breakerFailures);
    }
}

void fetchAllDetails(search::WalkContext& context, std::uint64_t generation) {
    search::FetchState& state = context.fetchState;
    const int total = context.table.rowCount();
    state.rowTotal = total;
    DetailPass pass;
    pass.stoppable = true;
    switch (visitRows(
        context, generation, pass, [&state] { return state.nextRow.fetch_add(1); }, total)) {
        case PassEnd::Superseded:
            completeWorker(context, false);
            return;
        case PassEnd::Stopped:
            // A stopped worker leaves activeWorkers as it is: the stop click has
            // already given the button back (the breaker gives it back here).
            showLosses(context, total, true);
            releaseControls(context, kKeywordWalkControls);
            reportBreaker(context);
            return;
        case PassEnd::Done:
            completeWorker(context, context.table.generation() == generation);
            return;
    }
}

void fetchAllDetails(search::WalkContext& context) { fetchAllDetails(context, context.table.generation()); }

void fillRemainingDetails(search::WalkContext& context) {
    const std::uint64_t generation = context.table.generation();
    DetailPass pass;
    pass.doneWhen = DetailPass::Done::StartSet;
    pass.columns = kRemainingDetailColumns;
    pass.progressFirst = true;
    pass.pumpEvents = true;
    int k = 0;
    const int total = context.table.rowCount();
    const PassEnd end = visitRows(
        context, generation, pass, [&k] { return ++k; }, total);
    if (end == PassEnd::Superseded) {
        // The newer query owns the labels; a session this fill holds is
        // given back all the same (a newer session is left alone).
        if (context.session != 0) endWalk(context);
        return;
    }
    // Stopped by the breaker (which may also have tripped on the list pages
    // before any row) or by an interruption or the stop button.
    const bool tripped = end == PassEnd::Stopped || context.fetchState.breakerTripped();
    showLosses(context, total, tripped);
    releaseControls(context, kDetailWalkControls);
    if (tripped) reportBreaker(context);
}

void startDetailWorkers(search::WalkContext& context, std::uint64_t generation, bool inThisThread) {
    const int workers = clampDetailWorkers(context.detailWorkers);
    context.fetchState.nextRow = 1;
    context.fetchState.activeWorkers = workers;
    // The workers copy the context: it is a bundle of references to objects that
    // outlive the walk threads, while the bundle itself may not.
    const int onThreads = inThisThread ? workers - 1 : workers;
    if (!inThisThread) {
        for (int w = 0; w < onThreads; ++w) {
            context.fetchState.threads.start(
                [context, generation]() mutable { fetchAllDetails(context, generation); }, false);
        }
        return;
    }
    std::vector<std::thread> helpers;
    helpers.reserve(static_cast<std::size_t>(onThreads));
    for (int w = 0; w < onThreads; ++w) {
        helpers.emplace_back([context, generation]() mutable { fetchAllDetails(context, generation); });
    }
    fetchAllDetails(context, generation);
    for (std::thread& helper : helpers) helper.join();
}

int clampDetailWorkers(int workers) { return std::clamp(workers, 1, kMaxDetailWorkers); }

int detailWorkersSetting(const std::filesystem::path& dataDir) {
    const std::string value = config::iniRead(dataDir / "configs.ini", "search", "detailWorkers", "1");
    return clampDetailWorkers(text::toInt(value));
}

}  // namespace shelfwatch::search
