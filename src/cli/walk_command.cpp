#include "cli/walk_command.h"

#include "cli/exit_codes.h"
#include "cli/table_output.h"
#include "config/atomic_file.h"
#include "config/interrupt_watch.h"
#include "history/history_store.h"
#include "search/fetch_state.h"
#include "text/gbk_text.h"

#include "sys/paths.h"

#include <iostream>
#include <optional>

namespace shelfwatch::cli {

int checkOutput(const TableOutput& output) {
    if (output.outFile.empty()) return kExitOk;
    std::string cause;
    if (config::checkWritableTarget(output.outFile, cause)) return kExitOk;
    std::cerr << "shelfwatch-cli: cannot write " << sys::pathToUtf8(output.outFile) << ": " << cause << "\n";
    return kExitFile;
}

std::string describeFailure(const net::FetchFailure& failure) { return search::failureText(failure); }

void recordWalk(CliContext& context, std::string_view kind, std::string subject, int pages, bool interrupted,
                std::string sort, std::string region) {
    if (search::noListPageFetched(context.app.fetchState)) return;
    const bool broken = context.app.fetchState.breakerTrip().has_value();
    history::WalkRecord walk{kind, std::move(subject), pages, broken && !interrupted, interrupted};
    walk.pageEnds = context.app.fetchState.pageEnds();
    walk.listPagesLost = context.app.fetchState.listPagesLost;
    walk.lostPages = context.app.fetchState.lostPages();
    walk.sort = std::move(sort);
    walk.region = std::move(region);
    std::string error;
    const auto run = history::recordWalk(context.app.dataDir, context.app.clock, context.app.table, walk,
                                         error, !context.noHistory);
    if (!run && !error.empty()) std::cerr << "shelfwatch-cli: history not recorded: " << error << "\n";
}

int finishWalk(CliContext& context, const TableOutput& output, bool failed, bool interrupted) {
    const search::FetchState& state = context.app.fetchState;
    const int pagesTried = state.listPagesTried;
    const int pagesLost = state.listPagesLost;
    const int itemsLost = state.itemsLost;
    if (!interrupted && pagesTried > 0 && pagesLost == pagesTried) {
        std::cerr << "shelfwatch-cli: no list page could be fetched: " << describeFailure(state.lastLoss())
                  << "\n";
        return kExitUnreachable;
    }
    if (pagesLost > 0 || itemsLost > 0) {
        std::cerr << "shelfwatch-cli: lost " << pagesLost << " of " << pagesTried << " list pages and "
                  << itemsLost << " item pages (last: " << describeFailure(state.lastLoss()) << ")\n";
    }
    const std::optional<search::BreakerTrip> trip = state.breakerTrip();
    if (trip && !interrupted) {
        std::cerr << "shelfwatch-cli: stopped after " << trip->failures
                  << (trip->listPages ? " list pages" : " item pages") << " in a row failed; last "
                  << text::gbkToUtf8(trip->url) << " (" << describeFailure(trip->cause)
                  << "); the rows are kept\n";
    }
    std::string error;
    if (!writeTable(context.app.table, output, context.app.clock, std::cout, error)) {
        std::cerr << "shelfwatch-cli: " << error << "\n";
        return kExitFile;
    }
    if (interrupted) return config::interruptExitCode() != 0 ? config::interruptExitCode() : kExitInterrupted;
    if (trip) return kExitUnreachable;
    return failed ? kExitFailure : kExitOk;
}

}  // namespace shelfwatch::cli
