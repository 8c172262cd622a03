// Any bytes as history.sqlite, read as `history`, `diff` and a task run's
// changes.txt read it: the runs, each run's rows, the runs a comparison picks and
// the comparison itself. What must hold for every input: nothing crashes or runs
// away, and every read either works or names the file in its error; nothing read
// is sized by a count the file claims.
#include "history/history_store.h"
#include "history/run_diff.h"
#include "table/result_table.h"

#include "fuzz_support.h"

#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

namespace fuzz = shelfwatch::fuzz;
namespace history = shelfwatch::history;
namespace table = shelfwatch::table;

namespace {

// Runs whose rows are read: enough to reach every table the file holds.
constexpr std::size_t kRunsRead = 8;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::filesystem::path dir = fuzz::scratchDir();
    std::error_code ignored;
    // A journal left by the previous input would be read as part of this one.
    for (const char* side : {"history.sqlite-wal", "history.sqlite-shm", "history.sqlite-journal"})
        std::filesystem::remove(dir / side, ignored);
    const std::filesystem::path file = fuzz::scratchFile("history.sqlite", fuzz::bytes(data, size));
    fuzz::check(file == history::historyFile(dir));

    history::HistoryStore store(file);
    std::string error;
    if (!store.openExisting(error)) {
        fuzz::check(!store.missing());
        fuzz::check(error.find(file.string()) != std::string::npos);
        return 0;
    }
    const std::vector<history::RunInfo> runs = store.runs();
    for (std::size_t i = 0; i < runs.size() && i < kRunsRead; ++i) {
        const std::vector<history::RunRow> rows = store.rows(runs[i].id);
        const std::vector<history::RunRow> compared = store.rows(runs[i].id, true);
        fuzz::check(!store.readError().empty() || rows.size() == compared.size());
        (void)store.previousComparable(runs[i]);
    }
    const history::DiffChoice choice = history::chooseRuns(store, std::nullopt, std::nullopt);
    if (choice.ok) {
        const history::RunDiff diff = history::compareRuns(store, choice.from, choice.to);
        (void)history::diffSummary(diff);
    }
    if (!runs.empty()) {
        table::ResultTable now;
        (void)history::changesSincePrevious(dir, runs.front(), now);
    }
    if (!store.readError().empty()) fuzz::check(store.readError().find(file.string()) != std::string::npos);
    return 0;
}
