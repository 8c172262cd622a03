// Store query: every item of one seller.
#include "search/store_query.h"

#include "gui/gui_context.h"
#include "gui/handlers/handlers.h"
#include "gui/history_view.h"
#include "gui/main_window.h"
#include "history/history_store.h"
#include "search/walk_controls.h"
#include "text/gbk_text.h"

namespace shelfwatch::gui::handlers {

// Runs on the window thread; the query lets the window events run per page and row.
// The click of the core (ask for the nickname, walk the store) with the finished
// walk recorded; a blank nickname walks nothing and records nothing. While the
// query runs the button is its stop button.
void onStoreQueryClicked(GuiContext& ctx) {
    if (search::stopIfRunning(ctx.walk, panel::Control::StoreButton)) return;
    const std::optional<std::string> answer = ctx.walk.panel.askText(search::storePrompt(), "");
    if (!answer) return;
    const std::string nick = text::trim(*answer);
    if (nick.empty()) return;
    const unsigned stopClicks = ctx.walk.fetchState.stopClicks;
    {
        search::WalkScope walk(ctx.walk, panel::Control::StoreButton);
        if (!walk) return;
        search::runStoreQuery(walk.context(), nick);
    }
    HistoryRecorder::of(ctx.window, ctx.walk)
        .recordFinished(history::kKindStore, nick, text::toInt(ctx.walk.panel.pageCountText()), stopClicks);
}

bool walkStore(GuiContext& ctx, const std::string& nick, std::string& error) {
    if (text::toInt(ctx.walk.panel.pageCountText()) <= 0) {
        error = text::gbkToUtf8(text::gbk("请先在主窗口填写要查询的页数"));
        return false;
    }
    const unsigned stopClicks = ctx.walk.fetchState.stopClicks;
    {
        search::WalkScope walk(ctx.walk, panel::Control::StoreButton);
        if (!walk) {
            error = text::gbkToUtf8(text::gbk("另一个查询正在进行"));
            return false;
        }
        search::runStoreQuery(walk.context(), nick);
    }
    HistoryRecorder::of(ctx.window, ctx.walk)
        .recordFinished(history::kKindStore, nick, text::toInt(ctx.walk.panel.pageCountText()), stopClicks);
    if (search::noListPageFetched(ctx.walk.fetchState)) {
        error = text::gbkToUtf8(text::gbk("店铺的列表页一页也没有取到"));
        return false;
    }
    return true;
}

}  // namespace shelfwatch::gui::handlers
