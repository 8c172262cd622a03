// The main window's layout between runs: read from configs.ini in the data
// directory before the window is first shown, written back as it closes.
#include "config/window_layout.h"

#include "gui/gui_context.h"
#include "gui/handlers/handlers.h"
#include "gui/main_window.h"
#include "table/result_table.h"

namespace shelfwatch::gui::handlers {

void restoreWindowLayout(GuiContext& ctx) {
    if (ctx.walk.dataDir.empty()) return;
    ctx.window.applyLayout(config::readMainWindowLayout(ctx.walk.dataDir, table::kColumnCount));
}

void onMainWindowClosing(GuiContext& ctx) {
    // Without a data directory (some tests) there is nowhere to keep it; a
    // settings file that cannot be written costs only the remembered layout.
    if (ctx.walk.dataDir.empty()) return;
    config::writeMainWindowLayout(ctx.walk.dataDir, ctx.window.currentLayout());
}

}  // namespace shelfwatch::gui::handlers
