// shelfwatch-cli plan: a weekly listing plan for the seller's items against the
// competition of another table (or a recorded run): which weekday and hour each
// item should be listed in, when next, and which items keep their slot.
#include "cli/command.h"
#include "cli/exit_codes.h"
#include "cli/options.h"
#include "config/atomic_file.h"

#include "plan/best_hours.h"
#include "plan/listing_plan.h"
#include "plan/plan_input.h"
#include "plan/plan_output.h"
#include "sys/paths.h"

#include <iostream>
#include <limits>
#include <memory>

namespace shelfwatch::cli {
namespace {

namespace fs = std::filesystem;

struct PlanOptions {
    std::string mine;
    std::string against;
    std::string againstRun;
    std::string prime;
    std::string out;
    bool json = false;
};

int runPlan(CliContext& context, const CLI::App& command, const PlanOptions& options) {
    if (options.against.empty() == options.againstRun.empty()) {
        return usageError(command, "name the competition with either --against FILE or --against-run ID");
    }
    if (options.mine == "-" && options.against == "-") {
        return usageError(command, "only one of --mine and --against can read standard input");
    }
    plan::PrimeHours prime = plan::primeHoursSetting(context.app.dataDir);
    // Given, even empty, it names the hours: an empty value names none.
    if (command.count("--prime") > 0 && !plan::parsePrimeHours(options.prime, prime)) {
        return usageError(command,
                          "--prime takes two hours from 0 to 23, the first not after the last, "
                          "such as 9-23, not \"" +
                              options.prime + "\"");
    }
    int runId = 0;
    if (!options.againstRun.empty() &&
        !parseWholeNumber(options.againstRun, 1, std::numeric_limits<int>::max(), runId)) {
        return usageError(command,
                          "a run is named by its number in 'history', not \"" + options.againstRun + "\"");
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

    plan::MineRead mine = plan::readMine(options.mine, std::cin);
    if (!mine.read.ok) {
        std::cerr << "shelfwatch-cli: " << mine.read.error << "\n";
        return kExitFile;
    }
    const plan::CompetitionRead competition =
        options.againstRun.empty() ? plan::readCompetition(options.against, std::cin, mine.items)
                                   : plan::competitionOfRun(context.app.dataDir, runId, mine.items);
    if (!competition.read.ok) {
        std::cerr << "shelfwatch-cli: " << competition.read.error << "\n";
        return options.againstRun.empty() ? kExitFile : kExitFailure;
    }
    if (!context.quiet && mine.duplicates > 0) {
        std::cerr << "shelfwatch-cli: note: " << mine.duplicates
                  << " rows of --mine name an item listed before them and were left out\n";
    }
    if (!context.quiet && competition.ownSkipped > 0) {
        std::cerr << "shelfwatch-cli: note: " << competition.ownSkipped
                  << " competing rows are the seller's own items and were left out\n";
    }

    const plan::ListingPlan plan =
        plan::makePlan(std::move(mine.items), competition.week, prime, context.app.clock.now());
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
        "end",
        "shelfwatch-cli plan --mine mine.xlsx --against dresses.xlsx --out plan.ics\n"
        "shelfwatch-cli plan --mine mine.csv --against-run 12 --prime 10-22 --json\n"
        "shelfwatch-cli search 连衣裙 --json | shelfwatch-cli plan --mine mine.csv --against -",
        [options](CliContext& context, const CLI::App& self) { return runPlan(context, self, *options); });
    command
        .add_option(
            "--mine", options->mine,
            "the seller's items: a workbook the export wrote, a CSV or JSON table this program wrote, "
            "or - for standard input")
        ->required()
        ->type_name("FILE");
    command
        .add_option(
            "--against", options->against,
            "the competition, a table as for --mine; every row with a readable end time counts in the "
            "weekday and hour it ends")
        ->type_name("FILE");
    command.add_option("--against-run", options->againstRun, "the competition from a run of 'history'")
        ->type_name("ID");
    command
        .add_option(
            "--prime", options->prime,
            "the hours to list in, both included (default: configs.ini [analysis] primeHours, else 9-23)")
        ->type_name("FIRST-LAST");
    command
        .add_option(
            "--out", options->out,
            "write the plan to a file instead (.csv, .json, .xlsx, or .ics: a weekly calendar reminder "
            "for every item that has to change) and print the summary")
        ->type_name("FILE");
    command.add_flag("--json", options->json, "print the plan as JSON records instead of CSV");
}

}  // namespace shelfwatch::cli
