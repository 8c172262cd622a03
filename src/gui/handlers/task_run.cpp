// The unattended run started by the "task" argument: every saved task in turn,
// on the window thread, with no window shown on any system: a message a query
// raises goes to standard error and the run's run.log, and the run ends by
// itself (main.cpp makes a task run headless).
#include "task/task_run.h"

#include "gui/dialogs.h"
#include "gui/gui_context.h"
#include "gui/handlers/handlers.h"

#include <cstdio>

namespace shelfwatch::gui::handlers {

int runTaskMode(GuiContext& ctx) {
    task::TaskRunOptions options = task::defaultRunOptions(ctx.walk.dataDir);
    options.showMessages = !dialogs::isHeadless();
    const task::TaskRunResult result = task::runTasks(ctx.walk, options);
    // The scheduler expects 0 whatever happened; what went wrong is said here and in run.log.
    if (!result.fileError.empty())
        std::fprintf(stderr, "shelfwatch: cannot read the task file: %s\n", result.fileError.c_str());
    return 0;
}

}  // namespace shelfwatch::gui::handlers
