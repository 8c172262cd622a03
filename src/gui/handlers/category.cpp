// The category window, in keyword mode and in query mode.
#include "category/category_query.h"
#include "gui/category_window.h"
#include "gui/gui_context.h"
#include "gui/handlers/handlers.h"
#include "gui/history_view.h"
#include "gui/main_window.h"
#include "history/history_store.h"
#include "search/walk_controls.h"

#include <string>

namespace shelfwatch::gui::handlers {
namespace {

// Runs the window modally; a query it started goes on filling the table on its
// detail thread after it has closed, and is recorded once that thread ends.
void openCategoryWindow(GuiContext& ctx, CategoryWindow::Mode mode) {
    CategoryWindow window(mode, ctx.walk, &ctx.window);
    window.exec();
    const std::optional<CategoryWindow::StartedQuery>& query = window.startedQuery();
    if (!query || !query->detailsStarted) return;
    HistoryRecorder::of(ctx.window, ctx.walk)
        .watchWalk(history::kKindCategory,
                   history::categorySubject(std::to_string(query->id), query->keyword), query->pages, {}, {},
                   query->name);
}

}  // namespace

// While a query's fill runs the button that opened the window is its stop button.
void onCategoryKeywordClicked(GuiContext& ctx) {
    if (search::stopIfRunning(ctx.walk, panel::Control::CategoryKeywordButton)) return;
    openCategoryWindow(ctx, CategoryWindow::Mode::KeywordQuery);
}

void onCategoryQueryClicked(GuiContext& ctx) {
    if (search::stopIfRunning(ctx.walk, panel::Control::CategoryQueryButton)) return;
    openCategoryWindow(ctx, CategoryWindow::Mode::Query);
}

}  // namespace shelfwatch::gui::handlers
