// Renders the main window after a real two-page keyword search against the
// in-process simulator that fails on the way: the second search page is a
// login page, one item page answers 503, and some items' service answers are
// deny pages or errors. The table shows the failed and partial rows marked,
// the status and progress lines the whole count of what failed
// (docs/failed-rows.png). Usage: gui_failed_rows_screenshot OUTPUT.png
// (under xvfb-run or QT_QPA_PLATFORM=offscreen)
#include "app/app.h"
#include "gui/dialogs.h"
#include "gui/gui_context.h"
#include "gui/main_window.h"
#include "gui/qt_main_panel.h"
#include "gui/result_table_model.h"
#include "gui/startup.h"
#include "search/search_query.h"
#include "search/walk_texts.h"
#include "text/gbk_text.h"

#include "catalogue.h"
#include "item_pages.h"
#include "market_sim.h"
#include "search_pages.h"
#include "support/simulated_market.h"
#include <QApplication>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    using namespace shelfwatch;
    gui::prepareProcessEnvironment(argc, argv);
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fputs("usage: gui_failed_rows_screenshot OUTPUT.png\n", stderr);
        return 2;
    }
    gui::dialogs::setScripted(true);
    testing::SimulatedMarket market;
    if (!market.start()) {
        std::fputs("the simulator did not start\n", stderr);
        return 1;
    }
    const sim::Catalogue& catalogue = sim::catalogueFor(market.server.seed());

    // The faults, on the items of the first page in their listed order.
    sim::SearchPageRequest request;
    request.keyword = text::gbk("连衣裙");
    request.sort = "default";
    const std::vector<const sim::CatalogueItem*> listed = sim::searchResults(catalogue, request);
    sim::Fault deny;
    deny.status = 200;
    deny.errorBody = sim::denyPageBody();
    sim::Fault down;
    down.status = 503;
    sim::Fault login;
    login.status = 200;
    login.errorBody = text::gbk("<html><head><title>登录</title></head><body>请登录</body></html>");
    login.onlyWhere = "&s=44";
    market.server.setFault(sim::kSearchPath, login);
    int marketplace = 0;
    for (std::size_t i = 0; i < listed.size() && i < 20; ++i) {
        const sim::CatalogueItem& item = *listed[i];
        const std::string id = std::to_string(item.id);
        if (item.isMall() || !item.hasListingBlock) continue;
        ++marketplace;
        if (marketplace == 2) market.server.setFault(std::string(sim::kItemPagePath) + "?id=" + id, down);
        if (marketplace == 3 || marketplace == 6)
            market.server.setFault(std::string(sim::kCountServicePath) + "?id=" + id + "&", deny);
        if (marketplace == 5) market.server.setFault(std::string(sim::kDetailServicePath) + "?itemId=" + id + "&", down);
    }

    app::App program(testing::appOptionsFor(market, catalogue.referenceNow()));
    gui::MainWindow window(program.table());
    gui::QtMainPanel panel(window);
    app::PanelBinding binding(program, panel);
    gui::GuiContext context{binding.context(), window, panel};
    window.attach(&context);
    window.resize(1480, 470);
    window.show();
    window.keywordEdit()->setText(QStringLiteral("连衣裙"));
    window.pageCountEdit()->setText(QStringLiteral("2"));
    QTest::mouseClick(window.searchButton(), Qt::LeftButton);
    const QString idle = QString::fromStdString(text::gbkToUtf8(search::searchCaption()));
    const bool done = QTest::qWaitFor(
        [&] { return program.fetchState().threads.running() == 0 && window.searchButton()->text() == idle; },
        120000);
    window.tableModel()->applyChanges();
    QTest::qWait(gui::MainWindow::kFitColumnsDelayMs + 500);
    const bool saved = window.grab().save(QString::fromLocal8Bit(argv[1]));
    panel.shutDown();
    if (!done) std::fputs("the search did not finish in time\n", stderr);
    if (!saved) std::fprintf(stderr, "cannot write %s\n", argv[1]);
    return done && saved ? 0 : 1;
}
