// shelfwatch-cli diff [A [B]]: what changed between two recorded runs of a query.
#include "cli/command.h"
#include "cli/exit_codes.h"
#include "cli/options.h"
#include "history/history_store.h"
#include "history/run_diff.h"
#include "text/gbk_text.h"

#include <iostream>
#include <limits>
#include <memory>
#include <optional>

namespace shelfwatch::cli {
namespace {

struct DiffOptions {
    std::vector<std::string> runs;  // at most two run ids
    bool json = false;
};

int runDiff(CliContext& context, const CLI::App& command, const DiffOptions& options) {
    std::optional<std::int64_t> ids[2];
    for (std::size_t i = 0; i < options.runs.size(); ++i) {
        int id = 0;
        if (!parseWholeNumber(options.runs[i], 1, std::numeric_limits<int>::max(), id)) {
            return usageError(command,
                              "a run is named by its number in 'history', not \"" + options.runs[i] + "\"");
        }
        ids[i] = id;
    }
    history::HistoryStore store(history::historyFile(context.app.dataDir));
    std::string error;
    if (!store.openExisting(error)) {
        std::cerr << "shelfwatch-cli: " << error << "\n";
        // No history is nothing to compare; a file that is no history is damage.
        return store.missing() ? kExitFailure : kExitFile;
    }
    auto damaged = [&store] {
        if (store.readError().empty()) return false;
        std::cerr << "shelfwatch-cli: " << store.readError() << "\n";
        return true;
    };
    // One run named is B, compared with the run before it.
    const std::optional<std::int64_t> a = options.runs.size() == 2 ? ids[0] : std::nullopt;
    const std::optional<std::int64_t> b = options.runs.size() == 2 ? ids[1] : ids[0];
    const history::DiffChoice choice = history::chooseRuns(store, a, b);
    if (damaged()) return kExitFile;
    if (!choice.ok) {
        std::cerr << "shelfwatch-cli: " << choice.error << "\n";
        return kExitFailure;
    }
    const std::vector<history::RunRow> earlier = store.rows(choice.from.id, true);
    const std::vector<history::RunRow> later = store.rows(choice.to.id, true);
    if (damaged()) return kExitFile;
    // New and gone only over the pages both runs read; the text says how the
    // runs differ (query, page counts, pages lost).
    const history::RunDiff diff = history::compareRunRows(earlier, choice.from, later, choice.to);
    if (options.json) {
        std::cout << history::diffJson(diff) << "\n";
    } else {
        std::cout << text::gbkToUtf8(history::diffText(diff, earlier, later));
    }
    std::cout.flush();
    if (!std::cout) {
        std::cerr << "shelfwatch-cli: cannot write to standard output\n";
        return kExitFile;
    }
    return kExitOk;
}

}  // namespace

void registerDiffCommand(Commands& commands) {
    auto options = std::make_shared<DiffOptions>();
    CLI::App& command = commands.add(
        "diff", "show what changed between two recorded runs: new, gone, relisted and changed items",
        "shelfwatch-cli diff\nshelfwatch-cli diff 12 15 --json",
        [options](CliContext& context, const CLI::App& self) { return runDiff(context, self, *options); });
    command
        .add_option("RUNS", options->runs,
                    "A B: compare run B with run A (of any query and outcome; a note says how their queries "
                    "differ). B alone: with the run before it chosen by this rule; none: the newest complete "
                    "run with the run before it chosen by this rule. The rule: of the complete runs (done or "
                    "with failures) of the same query (kind, subject, sort, direction, region) recorded "
                    "before B, the newest that walked as many list pages, else the newest. Items count as "
                    "new or gone only on list pages both runs read.")
        ->expected(0, 2)
        ->type_name("[A [B]]");
    command.add_flag("--json", options->json, "print the changes as one JSON object");
}

}  // namespace shelfwatch::cli
