// Refreshing the rows whose details could not be fetched. While it runs the
// button is its stop button.
#include "gui/gui_context.h"
#include "gui/handlers/handlers.h"
#include "search/refresh_failed.h"
#include "search/walk_controls.h"

namespace shelfwatch::gui::handlers {

void onRefreshFailedClicked(GuiContext& ctx) {
    if (search::stopIfRunning(ctx.walk, panel::Control::RefreshButton)) return;
    search::WalkScope walk(ctx.walk, panel::Control::RefreshButton);
    if (!walk) return;
    search::refreshFailedItems(walk.context());
}

}  // namespace shelfwatch::gui::handlers
