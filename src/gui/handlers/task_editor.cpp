// The task editor window, opened modally from "任务模式设定".
#include "gui/task_editor.h"

#include "gui/category_window.h"
#include "gui/gui_context.h"
#include "gui/handlers/handlers.h"
#include "gui/main_window.h"
#include "task/task_config.h"

namespace shelfwatch::gui::handlers {

void onTaskEditorClicked(GuiContext& ctx) {
    // A category cell opens the category window in pick mode over the editor.
    auto pickCategory = [&ctx](QWidget* parent) {
        CategoryWindow window(CategoryWindow::Mode::PickForTask, ctx.walk, parent);
        window.exec();
        return TaskEditor::PickedCategory{window.chosenCategoryName(), window.chosenCategoryId()};
    };
    TaskEditor editor(task::taskFilePath(ctx.walk.dataDir), pickCategory, &ctx.window);
    editor.exec();
}

}  // namespace shelfwatch::gui::handlers
