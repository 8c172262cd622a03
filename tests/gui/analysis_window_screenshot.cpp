// Renders the analysis window after a real keyword search against the
// in-process simulator (five list pages, every item's details fetched, the
// program's clock pinned at the simulator's reference time) into a PNG, and
// optionally the main window after that search, notice browser included.
// docs/analysis-window-native.png is this program's output in a build without
// Qt WebEngine. Usage: gui_analysis_window_screenshot ANALYSIS.png [MAIN.png]
// (under xvfb-run; windows are taken from the screen so web engine pages show)
#include "app/app.h"
#include "config/publisher_notice.h"
#include "gui/analysis_window.h"
#include "gui/dialogs.h"
#include "gui/gui_context.h"
#include "gui/handlers/handlers.h"
#include "gui/history_view.h"
#include "gui/main_window.h"
#include "gui/qt_main_panel.h"
#include "gui/startup.h"
#include "gui/views/page_view.h"
#include "search/walk_texts.h"
#include "text/gbk_text.h"

#include "catalogue.h"
#include "support/simulated_market.h"
#include <QApplication>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QTest>

#include <cstdio>
#include <string>

namespace {

bool grabTo(QWidget& window, const char* file) {
    QTest::qWait(700);
    const bool saved = window.screen()->grabWindow(window.winId()).save(QString::fromLocal8Bit(file));
    if (!saved) std::fprintf(stderr, "cannot write %s\n", file);
    return saved;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace shelfwatch;
    gui::prepareProcessEnvironment(argc, argv);
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fputs("usage: gui_analysis_window_screenshot ANALYSIS.png [MAIN.png]\n", stderr);
        return 2;
    }
    // The first-run welcome would wait for a click.
    gui::dialogs::setScripted(true);
    testing::SimulatedMarket market;
    if (!market.start()) {
        std::fputs("the simulator did not start\n", stderr);
        return 1;
    }
    app::App program(testing::appOptionsFor(market, sim::catalogueFor(market.server.seed()).referenceNow()));
    gui::MainWindow window(program.table());
    gui::QtMainPanel panel(window);
    app::PanelBinding binding(program, panel);
    gui::GuiContext context{binding.context(), window, panel};
    window.attach(&context);
    window.resize(1100, 640);
    window.show();
    gui::handlers::openNotice(context, std::string(config::kNoticeModeStart), "",
                              std::string(config::kNoticeVersion));

    window.keywordEdit()->setText(QStringLiteral("连衣裙"));
    window.pageCountEdit()->setText(QStringLiteral("5"));
    QTest::mouseClick(window.searchButton(), Qt::LeftButton);
    const QString idle = QString::fromStdString(text::gbkToUtf8(search::searchCaption()));
    const bool done = QTest::qWaitFor(
        [&] { return program.fetchState().threads.running() == 0 && window.searchButton()->text() == idle; },
        120000);
    if (!done) {
        std::fputs("the search did not finish in time\n", stderr);
        panel.shutDown();
        return 1;
    }
    bool ok = true;
    if (argc > 2) ok = grabTo(window, argv[2]) && ok;

    {
        gui::AnalysisWindow analysis(program.table(), program.clock(), &window);
        analysis.setDataDir(market.dataDir);
        analysis.addChangesTab(
            new gui::HistoryView(context.walk, &gui::HistoryRecorder::of(window, context.walk)));
        analysis.resize(1000, 760);
        analysis.show();
        if (!QTest::qWaitFor([&] { return analysis.pageLoaded(); }, 20000))
            std::fputs("the report page did not load\n", stderr);
        analysis.useCurrentData();
        ok = grabTo(analysis, argv[1]) && ok;
    }
    panel.shutDown();
    return ok ? 0 : 1;
}
