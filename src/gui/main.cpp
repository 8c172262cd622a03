// The desktop program: builds the core context over the real fetcher, clock and
// data directory, the main window and its panel, and runs the start-up.
#include "app/app.h"
#include "config/data_dir.h"
#include "gui/dialogs.h"
#include "gui/gui_context.h"
#include "gui/main_window.h"
#include "gui/qt_main_panel.h"
#include "gui/startup.h"

#include "sys/console.h"
#include "sys/interrupt_watch.h"
#include <QApplication>

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <utility>

int main(int argc, char** argv) {
    using namespace shelfwatch;
    // Help, version and a task run's messages: the same bytes as on Linux.
    sys::setUpStandardStreams();
    // Answered before any toolkit start, so they work without a display.
    if (const std::optional<std::string> information = gui::informationRequest(argc, argv)) {
        std::fputs(information->c_str(), stdout);
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    const bool headless = gui::prepareProcessEnvironment(argc, argv);
    // Ctrl-C and SIGTERM: the walks stop and the window closes (startup.cpp), or
    // a task run ends after the current task's report.
    sys::installInterruptWatch();
    QApplication qtApp(argc, argv);
    gui::useChineseLocale();

    const gui::StartArguments start = gui::readStartArguments();
    app::AppOptions appOptions;
    appOptions.dataDir = config::resolveDataDir(start.dataDir);
    if (start.now) appOptions.clock = std::make_unique<item::FixedClock>(*start.now);
    app::App program(std::move(appOptions));

    gui::MainWindow::Options options;
    options.noticeBrowser = !headless;
    gui::MainWindow window(program.table(), options);
    gui::QtMainPanel panel(window);
    app::PanelBinding binding(program, panel);
    gui::GuiContext context{binding.context(), window, panel};
    window.attach(&context);
    gui::dialogs::setHeadless(headless);

    // Closing the window ends the process there and then, also while a handler
    // is still walking pages on the window thread or workers still fetch.
    QObject::connect(&window, &gui::MainWindow::closed, [] { gui::endProcess(0); });

    const int exitCode = gui::runMainWindow(context, gui::decideStart(start.args));
    // Workers still running are detached and hold references into this frame.
    gui::endProcess(exitCode);
}
