#include "plan/plan_sources.h"

#include <optional>
#include <unordered_set>

namespace shelfwatch::plan {
namespace {

// Item keys already counted by earlier sources, and those of the source being
// read (moved over when it ends, so a source's own repeated rows stay its own).
class SeenItems {
  public:
    // Whether an earlier source had the item; notes it for the later ones.
    bool repeated(std::string_view url) {
        if (url.empty()) return false;
        std::string key = history::itemKey(url);
        if (m_earlier.count(key) != 0) return true;
        m_current.insert(std::move(key));
        return false;
    }
    void sourceDone() {
        m_earlier.merge(m_current);
        m_current.clear();
    }

  private:
    std::unordered_set<std::string> m_earlier;
    std::unordered_set<std::string> m_current;
};

}  // namespace

MergedCompetition readCompetitions(const std::vector<CompetitionSource>& sources,
                                   const std::filesystem::path& dataDir, std::istream& standardInput,
                                   const std::vector<PlanItem>& mine) {
    MergedCompetition result;
    CompetitionCounter counter(mine);
    // One source needs no keys: repeats across sources are all there is to find.
    const bool several = sources.size() > 1;
    SeenItems seen;
    auto add = [&](std::string_view url, std::string_view end) {
        if (several && seen.repeated(url)) {
            ++result.repeated;
            return;
        }
        counter.add(url, end);
    };
    std::optional<history::HistoryStore> store;
    for (const CompetitionSource& source : sources) {
        if (source.kind == CompetitionSource::Kind::File) {
            const TableRead read = readTableFile(
                source.file, standardInput, [&add](report::ListingTexts&& row) { add(row.url, row.end); },
                true);
            if (!read.ok) {
                result.error = read.error;
                result.failure = SourceFailure::File;
                return result;
            }
            result.rows += read.rows;
        } else {
            const std::string name = "run " + std::to_string(source.run);
            if (!store) {
                store.emplace(history::historyFile(dataDir));
                std::string error;
                if (!store->openExisting(error)) {
                    result.failure =
                        store->missing() ? SourceFailure::NoHistory : SourceFailure::DamagedHistory;
                    result.error = store->missing() ? name + ": no history (" + error + ")" : error;
                    return result;
                }
            }
            const std::optional<history::RunInfo> run = store->run(source.run);
            if (!run) {
                const bool damaged = !store->readError().empty();
                result.failure = damaged ? SourceFailure::DamagedHistory : SourceFailure::NoSuchRun;
                result.error = damaged ? store->readError() : name + ": no such run in the history";
                return result;
            }
            for (const history::RunRow& row : store->rows(source.run)) {
                ++result.rows;
                add(row.record.url, row.record.endTime);
            }
            if (!store->readError().empty()) {
                // Rows read before a damaged page would give a wrong pattern.
                result.failure = SourceFailure::DamagedHistory;
                result.error = store->readError();
                return result;
            }
            result.runs.push_back(*run);
        }
        seen.sourceDone();
    }
    result.ok = true;
    result.week = counter.week();
    result.counted = counter.counted();
    result.ownSkipped = counter.ownSkipped();
    return result;
}

std::vector<history::RunInfo> incompleteRuns(const std::vector<history::RunInfo>& runs) {
    std::vector<history::RunInfo> out;
    for (const history::RunInfo& run : runs) {
        if (!history::isComplete(run.outcome)) out.push_back(run);
    }
    return out;
}

std::string runWarning(const history::RunInfo& run) {
    return "run " + std::to_string(run.id) + " (" + std::string(history::outcomeName(run.outcome)) + ", " +
           std::to_string(run.rows) + " rows)";
}

}  // namespace shelfwatch::plan
