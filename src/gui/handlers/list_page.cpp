// List-page query: a list page address pasted from the browser.
#include "gui/gui_context.h"
#include "gui/handlers/handlers.h"
#include "gui/history_view.h"
#include "gui/main_window.h"
#include "history/history_store.h"
#include "search/list_page_query.h"
#include "search/walk_controls.h"
#include "text/gbk_text.h"

namespace shelfwatch::gui::handlers {

// Runs on the window thread; the query lets the window events run per page and row.
// The click of the core (ask for the address, walk it) with the finished walk recorded.
// While the query runs the button is its stop button.
void onListPageClicked(GuiContext& ctx) {
    if (search::stopIfRunning(ctx.walk, panel::Control::ListPageButton)) return;
    const std::optional<std::string> address = ctx.walk.panel.askText(search::listPagePrompt(), "");
    if (!address) return;
    const unsigned stopClicks = ctx.walk.fetchState.stopClicks;
    {
        search::WalkScope walk(ctx.walk, panel::Control::ListPageButton);
        if (!walk) return;
        search::runListPageQuery(walk.context(), *address);
    }
    HistoryRecorder::of(ctx.window, ctx.walk)
        .recordFinished(history::kKindListPage, *address, text::toInt(ctx.walk.panel.pageCountText()),
                        stopClicks);
}

}  // namespace shelfwatch::gui::handlers
