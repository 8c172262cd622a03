// What the search and list-page commands share: writing the finished table and
// the page-count option both take.
#pragma once

#include "cli/command.h"
#include "cli/options.h"
#include "search/fetch_state.h"

#include <limits>
#include <string>
#include <string_view>

namespace shelfwatch::cli {

// The largest page count the options take.
inline constexpr int kMaxPages = std::numeric_limits<int>::max();

// Records the walk that just ended in the history (unless --no-history or the
// settings say not to, or no list page could be fetched); a failure to record
// is reported, not fatal. A walk the breaker stopped is recorded as stopped,
// one that lost list pages as such (never as done), with the pages it lost.
// `sort` and `region`: a keyword search's sort key and region (history::RunInfo).
void recordWalk(CliContext& context, std::string_view kind, std::string subject, int pages, bool interrupted,
                std::string sort = {}, std::string region = {});

// Before any request: whether the --out file can be written (its folder exists
// and takes a new file), so a walk's rows are never collected only to be lost.
// kExitOk, or kExitFile with the cause on standard error.
int checkOutput(const TableOutput& output);

// Ends a walk: when no list page could be fetched, says from which host and why
// and gives kExitUnreachable without touching the output (a previous --out file
// stays); otherwise writes the table as asked, says on standard error how many
// list pages and items were lost, and gives the exit code (`interrupted` gives
// kExitInterrupted; `failed` kExitFailure; a walk the breaker stopped, or one
// that lost list pages or items, kExitUnreachable, its rows written all the
// same). An interrupted walk gives the code of the request that stopped it:
// 130 for Ctrl-C, 143 for SIGTERM.
int finishWalk(CliContext& context, const TableOutput& output, bool failed, bool interrupted);

// "host: cause" of a failed fetch, for messages.
std::string describeFailure(const net::FetchFailure& failure);

// "lost 1 of 3 list pages; 2 items failed (...)": what a walk lost.
std::string lossSummary(const search::FetchState& state);
// "stopped after 3 pages in a row failed (1 list pages and 2 item pages); last ...".
std::string breakerSummary(const search::BreakerTrip& trip);

}  // namespace shelfwatch::cli
