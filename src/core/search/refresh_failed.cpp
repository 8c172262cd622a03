#include "search/refresh_failed.h"

#include "item/item_report.h"
#include "search/detail_fetch.h"
#include "search/fetch_state.h"
#include "text/gbk_text.h"

#include <algorithm>
#include <unordered_set>

namespace shelfwatch::search {

namespace {

bool needsRefresh(const table::ResultTable& table, int row) {
    return table.cell(row, table::kUrl).empty() || table.cell(row, table::kSeller).empty() ||
           table.cell(row, table::kStartTime).empty() || table.rowState(row) != table::RowState::Unmarked;
}

// The pass after the three cell passes: rows still marked failed or partial.
constexpr int kMarkedPass = -1;

int findRowToRefresh(const table::ResultTable& table, int from, int pass) {
    if (pass != kMarkedPass) return table.findRow(from, pass, "");
    const int rows = table.rowCount();
    for (int row = std::max(from, 0); row < rows; ++row) {
        if (table.rowState(row) != table::RowState::Unmarked) return row;
    }
    return -1;
}

bool passDone(const table::ResultTable& table, int row, int pass) {
    if (pass != kMarkedPass) return !table.cell(row, pass).empty();
    return table.rowState(row) == table::RowState::Unmarked;
}

// The item-page cells of the refresh rewritten; every other cell the analysis
// gives only where the row's is empty, so the list service's title and sales
// (and values read before) stay. A value no answer gave is never written.
void writeRefreshedCells(table::ResultTable& table, std::uint64_t generation, int row,
                         const item::ItemDetails& details) {
    for (const int column : kAllDetailColumns) {
        std::string text;
        if (!detailCellText(details, column, text)) continue;
        const bool rewritten = std::find(kRefreshColumns.begin(), kRefreshColumns.end(), column) !=
                               kRefreshColumns.end();
        if (!rewritten && !table.cell(row, column).empty()) continue;
        if (!table.setCellIf(generation, row, column, std::move(text))) return;
    }
}

}  // namespace

int refreshFailedItems(search::WalkContext& context) {
    panel::MainPanel& panel = context.panel;
    table::ResultTable& table = context.table;
    FetchState& state = context.fetchState;

    panel.setStatus(refreshingText());
    lockControls(context, kDetailWalkControls);
    panel.processEvents();

    const std::uint64_t generation = table.generation();
    state.clearLosses();
    int toRefresh = 0;
    for (int row = 0; row < table.rowCount(); ++row) {
        if (needsRefresh(table, row)) ++toRefresh;
    }
    std::unordered_set<int> taken;
    int analyses = 0;
    bool stopped = false;
    bool superseded = false;
    for (const int column : {int{table::kUrl}, int{table::kSeller}, int{table::kStartTime}, kMarkedPass}) {
        int from = 0;
        int attempts = 0;
        for (;;) {
            if (table.generation() != generation) {
                superseded = true;
                break;
            }
            const int row = findRowToRefresh(table, from, column);
            if (row < 0) break;
            if (row != from) attempts = 0;
            from = row;
            if (taken.insert(row).second)
                panel.setProgress(progressText(static_cast<int>(taken.size()), toRefresh));
            // Started from its button, the refresh can be stopped: window events
            // run between rows so the stop click is heard.
            if (context.session != 0) {
                panel.processEvents();
                if (table.generation() != generation) {
                    superseded = true;
                    break;
                }
                if (stopAsked(context)) {
                    stopped = true;
                    break;
                }
            }
            std::string url = table.cell(row, table::kUrl);
            const item::ItemDetails details = analyzeRow(context, row);
            ++analyses;
            ++attempts;
            writeRefreshedCells(table, generation, row, details);
            // The row's mark says what this analysis could not read (none when
            // it read the item whole).
            const item::ItemReading reading = item::itemReading(details, url);
            const bool marked = reading == item::ItemReading::Failed || reading == item::ItemReading::Partial;
            table.setRowStateIf(generation, row,
                                reading == item::ItemReading::Failed    ? table::RowState::Failed
                                : reading == item::ItemReading::Partial ? table::RowState::Partial
                                                                        : table::RowState::Unmarked,
                                marked ? item::readingProblemText(details, url) : std::string());
            if (passDone(table, row, column) || attempts >= kRefreshAttempts) {
                from = row + 1;
                attempts = 0;
            }
        }
        if (stopped || superseded) break;
    }

    if (superseded) {
        // The newer query owns the table and the labels.
        endWalk(context);
        return analyses;
    }
    // The rows still marked are what the refresh could not mend.
    for (const int row : taken) {
        if (table.rowState(row) != table::RowState::Unmarked) {
            state.noteLostItem({}, table.cell(row, table::kUrl), table.rowProblem(row));
        }
    }
    panel.setStatus(endStatusText(state, stopped ? stoppedText() : doneText()));
    const int shown = static_cast<int>(taken.size());
    const std::string lost = lossCountText(state);
    panel.setProgress(progressText(shown, toRefresh) + (lost.empty() ? std::string() : "  " + lost));
    panel.setFailureList(lossListText(state));
    releaseControls(context, kDetailWalkControls);
    return analyses;
}

}  // namespace shelfwatch::search
