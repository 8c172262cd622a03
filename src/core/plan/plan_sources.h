// The competition of a plan from several sources at once: tables (files or
// standard input) and runs of the history, as a seller competes under several
// keywords. An item found in several sources counts once (by its item key, the
// first source's row). A run that did not walk to its end (stopped,
// interrupted, list pages lost) still counts, and is named so that the caller
// can warn; a history that cannot be read is told apart from a missing one.
// Runs on the caller's thread.
#pragma once

#include "history/history_store.h"

#include "plan/plan_input.h"

#include <cstdint>
#include <filesystem>
#include <istream>
#include <string>
#include <vector>

namespace shelfwatch::plan {

struct CompetitionSource {
    enum class Kind { File, Run };
    Kind kind = Kind::File;
    std::string file;      // UTF-8 path, or "-" for standard input
    std::int64_t run = 0;  // a run of the history
};

enum class SourceFailure {
    None,
    File,            // a table could not be read
    NoHistory,       // there is no history file
    DamagedHistory,  // the history file cannot be read (names the file)
    NoSuchRun,
};

struct MergedCompetition {
    bool ok = false;
    std::string error;  // UTF-8, names the source and why it cannot be read
    SourceFailure failure = SourceFailure::None;
    std::int64_t rows = 0;  // rows of every source
    report::WeekGrid week;
    std::int64_t counted = 0;            // rows with a readable end time in the pattern
    std::int64_t ownSkipped = 0;         // rows that were the seller's own items
    std::int64_t repeated = 0;           // rows of an item an earlier source had
    std::vector<history::RunInfo> runs;  // the runs read, in the order given
};

// Reads every source into one weekly pattern, leaving out the seller's items.
MergedCompetition readCompetitions(const std::vector<CompetitionSource>& sources,
                                   const std::filesystem::path& dataDir, std::istream& standardInput,
                                   const std::vector<PlanItem>& mine);

// The runs among `runs` that did not walk to their end.
std::vector<history::RunInfo> incompleteRuns(const std::vector<history::RunInfo>& runs);

// "run 12 (stopped, 31 rows)" for the command line's warning.
std::string runWarning(const history::RunInfo& run);

}  // namespace shelfwatch::plan
