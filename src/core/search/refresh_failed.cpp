#include "search/refresh_failed.h"

#include "search/detail_fetch.h"
#include "text/gbk_text.h"

#include <unordered_set>

namespace shelfwatch::search {

namespace {

bool needsRefresh(const table::ResultTable& table, int row) {
    return table.cell(row, table::kUrl).empty() || table.cell(row, table::kSeller).empty() ||
           table.cell(row, table::kStartTime).empty();
}

// A row no analysis ever filled: the item page's analysis failed (or never ran)
// for an address-only row, which leaves its seller empty, or for a row the list
// service gave, which leaves its start date, price and location empty. Its
// other cells hold what the failure gave (a deny page's title, sales "0"), no
// real values to keep.
bool neverFilled(const table::ResultTable& table, int row) {
    if (table.cell(row, table::kSeller).empty()) return true;
    return table.cell(row, table::kStartTime).empty() && table.cell(row, table::kPrice).empty() &&
           table.cell(row, table::kLocation).empty();
}

// Every cell a fresh analysis gives, for a row that never held real values; the
// list service's title and sales stay where the analysis has none.
void writeFirstDetails(table::ResultTable& table, std::uint64_t generation, int row,
                       const item::ItemDetails& details) {
    for (const int column : kAllDetailColumns) {
        std::string text;
        if (!detailCellText(details, column, text)) continue;
        if ((column == table::kTitle || column == table::kSales) && text.empty()) continue;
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
    for (const int column : {table::kUrl, table::kSeller, table::kStartTime}) {
        int from = 0;
        int attempts = 0;
        for (;;) {
            if (table.generation() != generation) {
                superseded = true;
                break;
            }
            const int row = table.findRow(from, column, "");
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
            const bool firstFill = neverFilled(table, row);
            std::string url = table.cell(row, table::kUrl);
            const item::ItemDetails details = analyzeRow(context, row);
            ++analyses;
            ++attempts;
            // Succeeded: the item page came and named its seller (a removed item's
            // answer names none, and is no item to fill the row from).
            const bool succeeded = !details.seller.empty() && !itemFailure(details, url).failed();
            if (firstFill && succeeded) {
                writeFirstDetails(table, generation, row, details);
            } else {
                writeDetailCells(table, generation, row, details, kRefreshColumns);
            }
            if (!table.cell(row, column).empty() || attempts >= kRefreshAttempts) {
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
    // The rows still incomplete are what the refresh could not mend.
    for (const int row : taken) {
        if (needsRefresh(table, row)) ++state.itemsLost;
    }
    panel.setStatus(stopped ? stoppedText() : doneText());
    const int shown = static_cast<int>(taken.size());
    const std::string lost = lossText(state);
    panel.setProgress(progressText(shown, toRefresh) + (lost.empty() ? std::string() : "  " + lost));
    releaseControls(context, kDetailWalkControls);
    return analyses;
}

}  // namespace shelfwatch::search
