// Store query: every item of one seller.
#include "search/store_query.h"

#include "gui/gui_context.h"
#include "gui/handlers/handlers.h"
#include "gui/history_view.h"
#include "gui/main_window.h"
#include "history/history_store.h"
#include "text/gbk_text.h"

namespace shelfwatch::gui::handlers {

// Runs on the window thread; the query lets the window events run per page and row.
// The click of the core (ask for the nickname, walk the store) with the finished
// walk recorded; a blank nickname walks nothing and records nothing.
void onStoreQueryClicked(GuiContext& ctx) {
    const std::optional<std::string> answer = ctx.walk.panel.askText(search::storePrompt(), "");
    if (!answer) return;
    const std::string nick = text::trim(*answer);
    if (nick.empty()) return;
    const unsigned stopClicks = ctx.walk.fetchState.stopClicks;
    search::runStoreQuery(ctx.walk, nick);
    HistoryRecorder::of(ctx.window, ctx.walk)
        .recordFinished(history::kKindStore, nick, text::toInt(ctx.walk.panel.pageCountText()), stopClicks);
}

}  // namespace shelfwatch::gui::handlers
