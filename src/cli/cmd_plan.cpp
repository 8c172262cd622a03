// shelfwatch-cli plan: a weekly listing plan for the seller's items (a table, a
// recorded run, or their store walked now) against the competition of other
// tables and recorded runs: which weekday and hour each item should be listed
// in, when next, and which items keep their slot; optionally within a budget of
// changes.
#include "cli/command.h"
#include "cli/exit_codes.h"
#include "cli/options.h"
#include "cli/walk_command.h"
#include "cli/walk_progress.h"
#include "config/atomic_file.h"
#include "sys/interrupt_watch.h"
#include "history/history_store.h"
#include "panel/headless_panel.h"
#include "search/store_query.h"
#include "text/gbk_text.h"

#include "plan/best_hours.h"
#include "plan/listing_plan.h"
#include "plan/plan_input.h"
#include "plan/plan_output.h"
#include "plan/plan_sources.h"
#include "plan/plan_summary.h"
#include "sys/paths.h"

#include <iostream>
#include <limits>
#include <memory>

namespace shelfwatch::cli {
namespace {

namespace fs = std::filesystem;

struct PlanOptions {
    std::string mine;
    std::string mineStore;  // UTF-8 as given
    std::string mineRun;
    int storePages = 1;
    std::vector<std::string> against;
    std::vector<std::string> againstRun;
    std::string prime;
    std::string maxMoves;
    std::string out;
    bool json = false;
};

int historyFailureExit(plan::SourceFailure failure) {
    return failure == plan::SourceFailure::DamagedHistory ? kExitFile : kExitFailure;
}

// The seller's items of a recorded run.
int mineOfRun(CliContext& context, int runId, std::vector<plan::PlanItem>& items) {
    history::HistoryStore store(history::historyFile(context.app.dataDir));
    std::string error;
    const std::string name = "run " + std::to_string(runId);
    if (!store.openExisting(error)) {
        std::cerr << "shelfwatch-cli: " << (store.missing() ? name + ": no history (" + error + ")" : error)
                  << "\n";
        return store.missing() ? kExitFailure : kExitFile;
    }
    const std::optional<history::RunInfo> run = store.run(runId);
    if (!run) {
        if (!store.readError().empty()) {
            std::cerr << "shelfwatch-cli: " << store.readError() << "\n";
            return kExitFile;
        }
        std::cerr << "shelfwatch-cli: " << name << ": no such run in the history\n";
        return kExitFailure;
    }
    for (history::RunRow& row : store.rows(runId)) {
        if (row.record.title.empty() && row.record.url.empty()) continue;
        items.push_back(
            plan::planItem(std::move(row.record.url), std::move(row.record.title), row.record.endTime));
    }
    if (!store.readError().empty()) {
        std::cerr << "shelfwatch-cli: " << store.readError() << "\n";
        return kExitFile;
    }
    if (!history::isComplete(run->outcome) && !context.quiet) {
        std::cerr << "shelfwatch-cli: warning: the seller's items come from " << plan::runWarning(*run)
                  << ", which did not walk to its end; items it did not read are not planned\n";
    }
    return kExitOk;
}

// The seller's store walked now (recorded in the history like any walk).
int mineOfStore(CliContext& context, const CLI::App& command, const PlanOptions& options,
                std::vector<plan::PlanItem>& items) {
    auto* panel = dynamic_cast<panel::HeadlessPanel*>(&context.app.panel);
    if (panel == nullptr) return usageError(command, "--mine-store needs the headless panel");
    std::string nick;
    if (!toGbk(options.mineStore, nick)) return usageError(command, "--mine-store takes GBK characters");
    if (text::trim(nick).empty()) return usageError(command, "--mine-store must not be blank");
    panel->setPageCountText(std::to_string(options.storePages));
    search::InterruptStopsWalks interrupt(context.app.fetchState);
    {
        WalkProgress progress(*panel, context.quiet);
        search::runStoreQuery(context.app, nick);
    }
    const bool interrupted = context.app.fetchState.interrupted == 1;
    recordWalk(context, history::kKindStore, nick, options.storePages, interrupted);
    const search::FetchState& state = context.app.fetchState;
    if (interrupted) {
        return sys::interruptExitCode() != 0 ? sys::interruptExitCode() : kExitInterrupted;
    }
    if (state.listPagesTried > 0 && state.listPagesLost == state.listPagesTried) {
        std::cerr << "shelfwatch-cli: no list page of the store could be fetched: "
                  << describeFailure(state.lastLoss()) << "\n";
        return kExitUnreachable;
    }
    if (!context.quiet && (state.listPagesLost > 0 || state.breakerTrip())) {
        std::cerr << "shelfwatch-cli: warning: the store walk lost " << state.listPagesLost << " of "
                  << state.listPagesTried << " list pages"
                  << (state.breakerTrip() ? " and was stopped after failures in a row" : "")
                  << "; items it did not read are not planned\n";
    }
    if (!context.quiet && state.itemsLost > 0) {
        std::cerr << "shelfwatch-cli: warning: " << state.itemsLost
                  << " item pages of the store could not be read: those items' current slots are unknown, so "
                     "they are planned as items without an end time\n";
    }
    items = plan::mineOfTable(context.app.table);
    return kExitOk;
}

int runPlan(CliContext& context, const CLI::App& command, const PlanOptions& options) {
    const int mineSources = (options.mine.empty() ? 0 : 1) + (options.mineStore.empty() ? 0 : 1) +
                            (options.mineRun.empty() ? 0 : 1);
    if (mineSources != 1) {
        return usageError(command,
                          "name the seller's items with one of --mine FILE, --mine-store NICKNAME "
                          "or --mine-run ID");
    }
    if (options.against.empty() && options.againstRun.empty()) {
        return usageError(command, "name the competition with --against FILE or --against-run ID");
    }
    int stdinReaders = options.mine == "-" ? 1 : 0;
    for (const std::string& file : options.against) stdinReaders += file == "-" ? 1 : 0;
    if (stdinReaders > 1)
        return usageError(command, "only one of the tables can be read from standard input");
    plan::PrimeHours prime = plan::primeHoursSetting(context.app.dataDir);
    // Given, even empty, it names the hours: an empty value names none.
    if (command.count("--prime") > 0 && !plan::parsePrimeHours(options.prime, prime)) {
        return usageError(command,
                          "--prime takes two hours from 0 to 23, the first not after the last, "
                          "such as 9-23, not \"" +
                              options.prime + "\"");
    }
    std::vector<plan::CompetitionSource> sources;
    for (const std::string& file : options.against)
        sources.push_back({plan::CompetitionSource::Kind::File, file, 0});
    for (const std::string& text : options.againstRun) {
        int runId = 0;
        if (!parseWholeNumber(text, 1, std::numeric_limits<int>::max(), runId)) {
            return usageError(command, "a run is named by its number in 'history', not \"" + text + "\"");
        }
        sources.push_back({plan::CompetitionSource::Kind::Run, {}, runId});
    }
    int mineRunId = 0;
    if (!options.mineRun.empty() &&
        !parseWholeNumber(options.mineRun, 1, std::numeric_limits<int>::max(), mineRunId)) {
        return usageError(command,
                          "a run is named by its number in 'history', not \"" + options.mineRun + "\"");
    }
    std::optional<std::int64_t> maxMoves;
    if (!options.maxMoves.empty()) {
        int k = 0;
        if (!parseWholeNumber(options.maxMoves, 0, std::numeric_limits<int>::max(), k)) {
            return usageError(command, "--max-moves takes a whole number of items, 0 or more, not \"" +
                                           options.maxMoves + "\"");
        }
        maxMoves = k;
    }
    plan::PlanFormat format = plan::PlanFormat::Csv;
    const fs::path out = sys::pathFromUtf8(options.out);
    if (!options.out.empty()) {
        if (!plan::planFormatOf(out, format)) {
            return usageError(command, "--out takes a .csv, .json, .xlsx or .ics file");
        }
        std::string cause;
        if (!config::checkWritableTarget(out, cause)) {
            std::cerr << "shelfwatch-cli: cannot write " << options.out << ": " << cause << "\n";
            return kExitFile;
        }
    }

    std::vector<plan::PlanItem> mine;
    std::int64_t duplicates = 0;
    if (!options.mine.empty()) {
        plan::MineRead read = plan::readMine(options.mine, std::cin);
        if (!read.read.ok) {
            std::cerr << "shelfwatch-cli: " << read.read.error << "\n";
            return kExitFile;
        }
        mine = std::move(read.items);
        duplicates = read.duplicates;
    } else if (!options.mineRun.empty()) {
        if (const int code = mineOfRun(context, mineRunId, mine); code != kExitOk) return code;
    } else {
        if (const int code = mineOfStore(context, command, options, mine); code != kExitOk) return code;
    }

    const plan::MergedCompetition competition =
        plan::readCompetitions(sources, context.app.dataDir, std::cin, mine);
    if (!competition.ok) {
        std::cerr << "shelfwatch-cli: " << competition.error << "\n";
        return competition.failure == plan::SourceFailure::File ? kExitFile
                                                                : historyFailureExit(competition.failure);
    }
    if (!context.quiet && duplicates > 0) {
        std::cerr << "shelfwatch-cli: note: " << duplicates
                  << " rows of --mine name an item listed before them and were left out\n";
    }
    if (!context.quiet) {
        for (const history::RunInfo& run : plan::incompleteRuns(competition.runs)) {
            std::cerr << "shelfwatch-cli: warning: the competition of " << plan::runWarning(run)
                      << " is incomplete: the run did not walk to its end\n";
        }
        if (competition.ownSkipped > 0) {
            std::cerr << "shelfwatch-cli: note: " << competition.ownSkipped
                      << " competing rows are the seller's own items and were left out\n";
        }
        if (competition.repeated > 0) {
            std::cerr << "shelfwatch-cli: note: " << competition.repeated
                      << " competing rows name an item an earlier source had and were counted once\n";
        }
    }

    const plan::ListingPlan plan =
        plan::makePlan(std::move(mine), competition.week, prime, context.app.clock.now(), maxMoves);
    if (!options.out.empty()) {
        std::string error;
        if (!plan::writePlanFile(plan, out, format, error)) {
            std::cerr << "shelfwatch-cli: " << error << "\n";
            return kExitFile;
        }
        std::cout << plan::planSummary(plan);
    } else {
        if (options.json) {
            plan::writePlanJson(plan, std::cout);
        } else {
            plan::writePlanCsv(plan, std::cout);
        }
        // Standard output holds the plan itself; the summary goes beside it.
        if (!context.quiet) std::cerr << plan::planSummary(plan);
    }
    std::cout.flush();
    if (!std::cout) {
        std::cerr << "shelfwatch-cli: cannot write to standard output\n";
        return kExitFile;
    }
    return kExitOk;
}

}  // namespace

void registerPlanCommand(Commands& commands) {
    auto options = std::make_shared<PlanOptions>();
    CLI::App& command = commands.add(
        "plan",
        "plan when to list the seller's items: balanced over the week, where the fewest competing listings "
        "end, with the fewest changes",
        "shelfwatch-cli plan --mine mine.xlsx --against dresses.xlsx --out plan.ics\n"
        "shelfwatch-cli plan --mine mine.csv --against-run 12 --against-run 14 --prime 10-22 --json\n"
        "shelfwatch-cli plan --mine-store 小美的店 --against dresses.csv --max-moves 5\n"
        "shelfwatch-cli search 连衣裙 --json | shelfwatch-cli plan --mine mine.csv --against -",
        [options](CliContext& context, const CLI::App& self) { return runPlan(context, self, *options); });
    command
        .add_option(
            "--mine", options->mine,
            "the seller's items: a workbook the export wrote, a CSV or JSON table this program wrote, "
            "or - for standard input")
        ->type_name("FILE");
    command
        .add_option("--mine-store", options->mineStore,
                    "the seller's items: walk their store now, by nickname (recorded in the history like "
                    "'store')")
        ->type_name("NICKNAME");
    command.add_option("--mine-run", options->mineRun, "the seller's items: a recorded run of 'history'")
        ->type_name("ID");
    addWholeNumberOption(command, "--pages", options->storePages, 0, std::numeric_limits<int>::max(),
                         "with --mine-store: how many list pages of 44 items to walk");
    command
        .add_option(
            "--against", options->against,
            "the competition, a table as for --mine; every row with a readable end time counts in the "
            "weekday and hour it ends; may be given several times (an item in several counts once)")
        ->type_name("FILE")
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    command
        .add_option("--against-run", options->againstRun,
                    "the competition from a run of 'history'; may be given several times; a run that did not "
                    "walk to its end is used with a warning")
        ->type_name("ID")
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    command
        .add_option(
            "--prime", options->prime,
            "the hours to list in, both included (default: configs.ini [analysis] primeHours, else 9-23)")
        ->type_name("FIRST-LAST");
    command
        .add_option("--max-moves", options->maxMoves,
                    "change at most K items that have an end time (the best plan within that budget: fewest "
                    "items outside the prime hours, then balanced days, least crowding, fewest changes)")
        ->type_name("K");
    command
        .add_option(
            "--out", options->out,
            "write the plan to a file instead (.csv, .json, .xlsx, or .ics: a weekly calendar reminder "
            "for every item that has to change) and print the summary")
        ->type_name("FILE");
    command.add_flag("--json", options->json, "print the plan as JSON records instead of CSV");
}

}  // namespace shelfwatch::cli
