#include "search/list_page_query.h"

#include "search/detail_fetch.h"
#include "search/keyword_search.h"
#include "search/search_query.h"
#include "text/gbk_text.h"

namespace shelfwatch::search {

void onListPageButtonClicked(search::WalkContext& context) {
    const std::optional<std::string> address = context.panel.askText(listPagePrompt(), "");
    if (!address) return;
    runListPageQuery(context, *address);
}

void runListPageQuery(search::WalkContext& context, const std::string& address) {
    panel::MainPanel& panel = context.panel;
    table::ResultTable& table = context.table;
    FetchState& state = context.fetchState;

    table.clear();
    state.clearLosses();
    const std::uint64_t generation = table.generation();
    state.stopRequested = state.interrupted.load();

    // Requested like the other walks do, though the list addresses do not carry it.
    (void)fetchSpm(context.fetcher, context.market);

    const int pages = text::toInt(panel.pageCountText());
    for (std::int64_t p = 1; p <= pages; ++p) {
        panel.setStatus(listPageStatus(static_cast<int>(p)));
        panel.processEvents();
        if (table.generation() != generation) {
            endWalk(context);
            return;
        }
        // A stop ends the page walk too; the item loop below then reports it
        // before its first request, keeping the rows listed so far.
        if (state.stopRequested == 1 || stopAsked(context)) break;
        const std::string pageAddress = address + "&s=" + std::to_string(pageOffset(p));
        const std::string page = context.fetcher.fetchPage(pageAddress, "");
        state.noteListPage(listPageFailure(pageAddress, hasResultBlock(page)), pageAddress,
                           context.breakerFailures);
        appendPageItems(table, generation, page, nullptr);
        state.notePageRows(table.rowCount());
    }
    if (reportNoListPage(context)) {
        endWalk(context);
        return;
    }

    DetailPass pass;
    pass.pumpEvents = true;
    pass.stoppable = true;
    int k = 0;
    const int n = table.rowCount();
    PassEnd end = visitRows(
        context, generation, pass, [&k] { return ++k; }, n);
    // A stop with no row left to visit is a stop all the same.
    if (end == PassEnd::Done && (state.stopRequested == 1 || stopAsked(context))) end = PassEnd::Stopped;
    if (end == PassEnd::Superseded) {
        endWalk(context);
        return;
    }
    // The breaker may have tripped on the list pages, before any row.
    if (end == PassEnd::Stopped || state.breakerTripped()) {
        showLosses(context, n, true);
        reportBreaker(context);
        endWalk(context);
        return;
    }
    // Every walk ends with its end text (a query of no page did nothing, and
    // leaves the status as it was); what was lost goes beside the count.
    if (pages >= 1) showLosses(context, n, false);
    endWalk(context);
}

}  // namespace shelfwatch::search
