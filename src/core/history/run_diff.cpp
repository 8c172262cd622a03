#include "history/run_diff.h"

#include "text/gbk_text.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <unordered_map>
#include <utility>

namespace shelfwatch::history {
namespace {

using Index = std::unordered_map<std::string_view, const table::ItemRecord*>;

Index indexByKey(const std::vector<RunRow>& rows) {
    Index index;
    index.reserve(rows.size() * 2);
    for (const RunRow& row : rows) index.emplace(row.key, &row.record);
    return index;
}

struct ComparedField {
    const char* name;
    std::string table::ItemRecord::*member;
};
constexpr ComparedField kComparedFields[] = {
    {"price", &table::ItemRecord::price},   {"sales", &table::ItemRecord::sales},
    {"stock", &table::ItemRecord::stock},   {"title", &table::ItemRecord::title},
    {"seller", &table::ItemRecord::seller},
};

std::string runLabel(const RunInfo& run) {
    return (run.id > 0 ? "run " + std::to_string(run.id) : std::string("unrecorded run")) + " (" +
           runTimeText(run.time) + ", " + queryText(run) + ", " + std::string(outcomeName(run.outcome)) + ")";
}

}  // namespace

RunDiff compareRows(const std::vector<RunRow>& earlier, const std::vector<RunRow>& later) {
    RunDiff diff;
    const Index before = indexByKey(earlier);
    const Index after = indexByKey(later);
    for (const RunRow& row : later) {
        const auto found = before.find(row.key);
        // Only the first row of a key speaks for the item.
        if (after.at(row.key) != &row.record) continue;
        if (found == before.end()) {
            diff.added.push_back(row.key);
            continue;
        }
        const table::ItemRecord& old = *found->second;
        const table::ItemRecord& now = row.record;
        if (!old.startTime.empty() && !now.startTime.empty() && old.startTime != now.startTime) {
            diff.relisted.push_back(row.key);
        }
        for (const ComparedField& field : kComparedFields) {
            const std::string& from = old.*field.member;
            const std::string& to = now.*field.member;
            if (!from.empty() && !to.empty() && from != to)
                diff.changed.push_back({row.key, field.name, from, to});
        }
    }
    for (const RunRow& row : earlier) {
        if (before.at(row.key) != &row.record) continue;
        if (after.find(row.key) == after.end()) diff.gone.push_back(row.key);
    }
    return diff;
}

namespace {

// Whether `reader` read the page where `row` of the other run (which walked
// `otherPages` pages) is: a row of no known page only when `reader` read every
// page the other walked.
bool covers(const RunInfo& reader, const RunRow& row, int otherPages) {
    if (row.page > 0) return readPage(reader, row.page);
    return readPage(reader, 0) && reader.pages >= otherPages;
}

}  // namespace

RunDiff compareRunRows(const std::vector<RunRow>& earlier, const RunInfo& from,
                       const std::vector<RunRow>& later, const RunInfo& to) {
    RunDiff diff = compareRows(earlier, later);
    diff.from = from;
    diff.to = to;
    diff.pagesDiffer = from.pages != to.pages;
    diff.comparedPages = std::max(0, std::min(from.pages, to.pages));
    std::unordered_map<std::string_view, const RunRow*> first;
    first.reserve((earlier.size() + later.size()) * 2);
    for (const RunRow& row : later) first.emplace(row.key, &row);
    std::vector<std::string> added;
    for (const std::string& key : diff.added) {
        const RunRow& row = *first.at(key);
        if (covers(from, row, to.pages)) {
            added.push_back(key);
        } else if (row.page <= 0) {
            diff.pagesUnknown = true;
        }
    }
    first.clear();
    for (const RunRow& row : earlier) first.emplace(row.key, &row);
    std::vector<std::string> gone;
    for (const std::string& key : diff.gone) {
        const RunRow& row = *first.at(key);
        if (covers(to, row, from.pages)) {
            gone.push_back(key);
        } else if (row.page <= 0) {
            diff.pagesUnknown = true;
        }
    }
    diff.added = std::move(added);
    diff.gone = std::move(gone);
    return diff;
}

RunDiff compareCovered(const std::vector<RunRow>& earlier, int earlierPages, const std::vector<RunRow>& later,
                       int laterPages) {
    RunInfo from;
    from.pages = earlierPages;
    RunInfo to;
    to.pages = laterPages;
    return compareRunRows(earlier, from, later, to);
}

DiffChoice chooseRuns(HistoryStore& store, std::optional<std::int64_t> a, std::optional<std::int64_t> b) {
    DiffChoice choice;
    std::optional<RunInfo> to = b ? store.run(*b) : store.newestComplete();
    if (!to) {
        choice.error =
            b ? "no run " + std::to_string(*b) + " in the history" : "no complete run in the history";
        return choice;
    }
    std::optional<RunInfo> from = a ? store.run(*a) : store.previousComparable(*to);
    if (!from) {
        choice.error = a ? "no run " + std::to_string(*a) + " in the history"
                         : "no earlier complete run of the same query (" + text::gbkToUtf8(queryText(*to)) +
                               ") before run " + std::to_string(to->id);
        return choice;
    }
    choice.ok = true;
    choice.from = *from;
    choice.to = *to;
    return choice;
}

RunDiff compareRuns(HistoryStore& store, const RunInfo& from, const RunInfo& to) {
    return compareRunRows(store.rows(from.id, true), from, store.rows(to.id, true), to);
}

std::string diffJson(const RunDiff& diff) {
    auto utf8List = [](const std::vector<std::string>& keys) {
        nlohmann::json list = nlohmann::json::array();
        for (const std::string& key : keys) list.push_back(text::gbkToUtf8(key));
        return list;
    };
    nlohmann::json out = nlohmann::json::object();
    out["from"] = diff.from.id;
    out["to"] = diff.to.id;
    out["new"] = utf8List(diff.added);
    out["gone"] = utf8List(diff.gone);
    out["relisted"] = utf8List(diff.relisted);
    nlohmann::json changed = nlohmann::json::array();
    for (const FieldChange& change : diff.changed) {
        changed.push_back({{"id", text::gbkToUtf8(change.key)},
                           {"field", change.field},
                           {"from", text::gbkToUtf8(change.from)},
                           {"to", text::gbkToUtf8(change.to)}});
    }
    out["changed"] = std::move(changed);
    out["fromPages"] = diff.from.pages;
    out["toPages"] = diff.to.pages;
    // The pages whose items were compared: all of them unless the runs differ.
    out["comparedPages"] = diff.pagesDiffer ? diff.comparedPages : diff.to.pages;
    // The pages each run could not read (null: lost, but which is not known).
    auto lost = [](const RunInfo& run) {
        return run.lostPagesKnown ? nlohmann::json(run.lostPages) : nlohmann::json(nullptr);
    };
    out["fromLostPages"] = lost(diff.from);
    out["toLostPages"] = lost(diff.to);
    nlohmann::json differences = nlohmann::json::array();
    for (const QueryDifference& d : queryDifferences(diff.from, diff.to)) {
        differences.push_back(
            {{"part", d.part}, {"from", text::gbkToUtf8(d.from)}, {"to", text::gbkToUtf8(d.to)}});
    }
    out["queryDifferences"] = std::move(differences);
    // Replace, not throw: a cell holding bytes that are not GBK still prints.
    return out.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string diffSummary(const RunDiff& diff) {
    return std::to_string(diff.added.size()) + " new, " + std::to_string(diff.gone.size()) + " gone, " +
           std::to_string(diff.relisted.size()) + " relisted, " + std::to_string(diff.changed.size()) +
           " changed";
}

std::string diffText(const RunDiff& diff, const std::vector<RunRow>& earlier,
                     const std::vector<RunRow>& later) {
    const Index before = indexByKey(earlier);
    const Index after = indexByKey(later);
    auto titled = [](const Index& index, const std::string& key) {
        const auto found = index.find(key);
        if (found == index.end() || found->second->title.empty()) return key;
        return key + "  " + found->second->title;
    };
    std::string out = runLabel(diff.to) + " against " + runLabel(diff.from) + ": " + diffSummary(diff) + "\n";
    out += pagesNote(diff);
    for (const std::string& key : diff.added) out += "new       " + titled(after, key) + "\n";
    for (const std::string& key : diff.gone) out += "gone      " + titled(before, key) + "\n";
    for (const std::string& key : diff.relisted) {
        const auto was = before.find(key);
        const auto now = after.find(key);
        out += "relisted  " + titled(after, key) + "  start " + was->second->startTime + " -> " +
               now->second->startTime + "\n";
    }
    for (const FieldChange& change : diff.changed) {
        out +=
            "changed   " + change.key + "  " + change.field + " " + change.from + " -> " + change.to + "\n";
    }
    return out;
}

std::vector<RunRow> tableRows(const table::ResultTable& table, const std::vector<int>& pageEnds) {
    std::vector<RunRow> rows;
    std::vector<table::ItemRecord> records = table.snapshot();
    const std::vector<int> pages = pagesOfRows(pageEnds, records.size());
    rows.reserve(records.size());
    for (std::size_t i = 0; i < records.size(); ++i) {
        RunRow row;
        row.key = itemKey(records[i].url);
        row.record = std::move(records[i]);
        row.page = pages[i];
        rows.push_back(std::move(row));
    }
    return rows;
}

namespace {

std::string pageList(const std::vector<int>& pages) {
    std::string text;
    for (const int page : pages) text += (text.empty() ? "" : ", ") + std::to_string(page);
    return text;
}

std::string lostNote(const RunInfo& run) {
    const std::string name = run.id > 0 ? "run " + std::to_string(run.id) : std::string("this walk");
    if (!run.lostPagesKnown)
        return "note: " + name +
               " lost list pages without the history keeping which; no item counts as new or gone\n";
    if (run.lostPages.empty()) return {};
    return "note: " + name + " could not read list page" + (run.lostPages.size() > 1 ? "s " : " ") +
           pageList(run.lostPages) + "; the items there count as neither new nor gone\n";
}

// A part of a query as the note shows it (GBK, as recorded).
std::string partText(const QueryDifference& d, const std::string& value) {
    if (value == "?") return "not recorded";
    if (value.empty()) return d.part == "region" ? "every region" : "none";
    return "\"" + value + "\"";
}

}  // namespace

std::string pagesNote(const RunDiff& diff) {
    std::string note;
    const std::vector<QueryDifference> differences = queryDifferences(diff.from, diff.to);
    if (!differences.empty()) {
        note = "note: the runs are of different queries:";
        for (std::size_t i = 0; i < differences.size(); ++i) {
            const QueryDifference& d = differences[i];
            note += (i > 0 ? ";" : "") + std::string(" ") + d.part + " " + partText(d, d.from) + " -> " +
                    partText(d, d.to);
        }
        note += "\n";
    }
    if (diff.pagesDiffer) {
        note += "note: the runs walked different page counts (" + std::to_string(diff.from.pages) + " and " +
                std::to_string(diff.to.pages) + "); only the items of the first " +
                std::to_string(diff.comparedPages) + " pages can be new or gone";
        if (diff.pagesUnknown)
            note += " (a run that does not record its pages: its other items count as neither)";
        note += "\n";
    }
    return note + lostNote(diff.from) + lostNote(diff.to);
}

std::string changesSincePrevious(const std::filesystem::path& dataDir, const RunInfo& run,
                                 const table::ResultTable& table, const std::vector<int>& pageEnds) {
    const std::string query = queryText(run);
    HistoryStore store(historyFile(dataDir));
    std::string error;
    if (!store.openExisting(error)) {
        if (store.missing()) return query + ": no earlier run to compare with (no history)\n";
        return query + ": not compared, the history cannot be read: " + error + "\n";
    }
    const std::optional<RunInfo> previous = store.previousComparable(run);
    if (!store.readError().empty()) {
        return query + ": not compared, the history cannot be read: " + store.readError() + "\n";
    }
    if (!previous) return query + ": no earlier complete run to compare with\n";
    const std::vector<RunRow> earlier = store.rows(previous->id, true);
    if (!store.readError().empty()) {
        return query + ": not compared, the history cannot be read: " + store.readError() + "\n";
    }
    const std::vector<RunRow> later = tableRows(table, pageEnds);
    return diffText(compareRunRows(earlier, *previous, later, run), earlier, later);
}

std::string runTimeText(item::DateTime time) {
    const item::CivilTime c = item::toCivil(time);
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d %02d:%02d:%02d", c.year, c.month, c.day, c.hour,
                  c.minute, c.second);
    return buffer;
}

}  // namespace shelfwatch::history
