#include "cli/walk_command.h"

#include "cli/exit_codes.h"
#include "cli/table_output.h"
#include "config/atomic_file.h"
#include "sys/interrupt_watch.h"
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

std::string lossSummary(const search::FetchState& state) {
    return "lost " + std::to_string(state.listPagesLost.load()) + " of " +
           std::to_string(state.listPagesTried.load()) + " list pages; " + std::to_string(state.itemsLost.load()) +
           " items failed (page or service answer not read)";
}

std::string breakerSummary(const search::BreakerTrip& trip) {
    // List pages and item pages counted apart, each named by its own kind.
    std::string what;
    if (trip.listFailures > 0 && trip.itemFailures > 0) {
        what = std::to_string(trip.failures) + " pages in a row failed (" + std::to_string(trip.listFailures) +
               " list pages, " + std::to_string(trip.itemFailures) + " item pages)";
    } else {
        what = std::to_string(trip.failures) + (trip.listFailures > 0 ? " list pages" : " item pages") +
               " in a row failed";
    }
    return "stopped after " + what + "; last " + text::gbkToUtf8(trip.url) + " (" + describeFailure(trip.cause) +
           "); the rows are kept";
}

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
        std::cerr << "shelfwatch-cli: " << lossSummary(state) << " (last: " << describeFailure(state.lastLoss())
                  << ")\n";
        for (const std::string& line : state.namedLosses()) std::cerr << "  " << text::gbkToUtf8(line) << "\n";
    }
    if (const int none = state.itemsWithoutTimes; none > 0 && !context.quiet) {
        std::cerr << "shelfwatch-cli: " << none << " items name no listing times on their pages\n";
    }
    const std::optional<search::BreakerTrip> trip = state.breakerTrip();
    if (trip && !interrupted) std::cerr << "shelfwatch-cli: " << breakerSummary(*trip) << "\n";
    std::string error;
    if (!writeTable(context.app.table, output, context.app.clock, std::cout, error)) {
        std::cerr << "shelfwatch-cli: " << error << "\n";
        return kExitFile;
    }
    if (interrupted) return sys::interruptExitCode() != 0 ? sys::interruptExitCode() : kExitInterrupted;
    if (failed) return kExitFailure;
    // A walk that lost list pages or items, or that the breaker stopped, is not
    // a clean run: its rows are written, and the code says so.
    if (trip || pagesLost > 0 || itemsLost > 0) return kExitUnreachable;
    return kExitOk;
}

}  // namespace shelfwatch::cli
