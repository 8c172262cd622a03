// The analysis window: delistings per hour over the next seven days, the
// changes since the previous run and the weekly listing plan.
#include "gui/analysis_window.h"
#include "gui/gui_context.h"
#include "gui/handlers/handlers.h"
#include "gui/history_view.h"
#include "gui/main_window.h"
#include "gui/plan_tab.h"

#include <QTabWidget>

namespace shelfwatch::gui::handlers {

void onAnalysisClicked(GuiContext& ctx) {
    AnalysisWindow window(ctx.walk.table, ctx.walk.clock, &ctx.window);
    window.setDataDir(ctx.walk.dataDir);
    window.addChangesTab(new HistoryView(ctx.walk, &HistoryRecorder::of(ctx.window, ctx.walk)));
    auto* plan = new PlanTab(ctx.walk.table, ctx.walk.clock, ctx.walk.dataDir);
    plan->setStoreWalker(
        [&ctx](const std::string& nick, std::string& error) { return walkStore(ctx, nick, error); });
    window.tabs()->addTab(plan, QStringLiteral("上架计划"));
    window.exec();
}

}  // namespace shelfwatch::gui::handlers
