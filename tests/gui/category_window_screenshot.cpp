// Renders the category window in keyword-query mode against the in-process
// simulator, with the first level loaded and a second-level category chosen,
// into a PNG (docs/category-window.png), so its look can be reviewed without
// the program. Usage: gui_category_window_screenshot OUTPUT.png
// (under xvfb-run or QT_QPA_PLATFORM=offscreen)
#include "app/app.h"
#include "gui/category_window.h"
#include "gui/main_window.h"
#include "gui/qt_main_panel.h"
#include "gui/startup.h"

#include "catalogue.h"
#include "list_service.h"
#include "support/simulated_market.h"
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPixmap>

#include <cstdio>

int main(int argc, char** argv) {
    using namespace shelfwatch;
    gui::prepareProcessEnvironment(argc, argv);
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fputs("usage: gui_category_window_screenshot OUTPUT.png\n", stderr);
        return 2;
    }
    testing::SimulatedMarket market;
    if (!market.start()) {
        std::fputs("the simulator did not start\n", stderr);
        return 1;
    }
    app::App program(testing::appOptionsFor(market, sim::catalogueFor(market.server.seed()).referenceNow()));
    gui::MainWindow mainWindow(program.table(), gui::MainWindow::Options{false});
    gui::QtMainPanel panel(mainWindow);
    app::PanelBinding binding(program, panel);

    int status = 1;
    {
        gui::CategoryWindow window(gui::CategoryWindow::Mode::KeywordQuery, binding.context());
        window.show();
        QElapsedTimer waited;
        waited.start();
        while (!window.firstLevelLoaded() && waited.elapsed() < 30000) QApplication::processEvents();
        // The grouped parent ("服饰鞋包"), then its first category.
        window.onFirstLevelChosen(1);
        window.onSecondLevelChosen(1);
        window.keywordEdit()->setText(QStringLiteral("雪纺"));
        QApplication::processEvents();
        if (window.firstLevelLoaded() && window.secondLevelCombo()->count() > 1 &&
            window.grab().save(QString::fromLocal8Bit(argv[1]))) {
            status = 0;
        }
    }
    panel.shutDown();
    return status;
}
