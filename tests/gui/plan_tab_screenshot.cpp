// Renders the "上架计划" tab over a typical competition (a few thousand listings
// ending mostly in the evening, recorded as two runs, one of them stopped) and a
// seller's 40 items into a PNG (docs/plan-tab.png), with a change budget, so
// its look can be reviewed without the program.
// Usage: gui_plan_tab_screenshot OUTPUT.png [HEIGHT]   (QT_QPA_PLATFORM=offscreen;
// the height defaults to 860, 700 is about what the analysis window leaves the tab)
#include "gui/plan_tab.h"
#include "history/history_store.h"
#include "text/gbk_text.h"

#include <QApplication>
#include <QPixmap>
#include <QTabWidget>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

int main(int argc, char** argv) {
    using namespace shelfwatch;
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fputs("usage: gui_plan_tab_screenshot OUTPUT.png\n", stderr);
        return 2;
    }
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("plan-tab-shot-" + std::to_string(std::random_device{}()));
    std::filesystem::create_directories(dir);

    const item::FixedClock clock(item::fromCivil(2026, 12, 13, 19, 40, 0));
    table::ResultTable competition;
    std::mt19937 random(3);
    // Evening hours and the weekend are crowded, as on the marketplace.
    std::discrete_distribution<int> hour(
        {1, 1, 1, 1, 1, 1, 1, 2, 4, 8, 12, 12, 10, 9, 9, 10, 11, 12, 13, 16, 22, 26, 20, 8});
    std::discrete_distribution<int> day({9, 8, 8, 9, 11, 14, 13});
    std::uniform_int_distribution<int> minute(0, 59);
    for (int i = 0; i < 3000; ++i) {
        table::ItemRecord r;
        r.url = "https://item.taobao.com/item.htm?id=" + std::to_string(600000000 + i);
        r.title = text::gbk("竞品连衣裙 ") + std::to_string(i);
        r.endTime =
            item::dateTimeText(item::fromCivil(2026, 12, 14 + day(random), hour(random), minute(random)));
        competition.appendRecord(r);
    }
    const std::filesystem::path mine = dir / "mine.csv";
    {
        std::ofstream out(mine, std::ios::binary);
        out << "\xEF\xBB\xBF标题,地址,结束日期\r\n";
        const char* kinds[] = {"碎花连衣裙", "法式长裙", "针织开衫", "高腰半身裙", "羊毛大衣"};
        for (int i = 0; i < 40; ++i) {
            out << "2026冬季新款 " << kinds[i % 5] << " " << (i + 1)
                << "号,https://item.taobao.com/item.htm?id=" << (900000000 + i) << ",";
            if (i % 7 != 6)
                out << "2026年12月" << (14 + day(random)) << "日" << (20 + i % 3) << "时" << (i * 7 % 60)
                    << "分";
            out << "\r\n";
        }
    }

    // The competition as two recorded runs: the whole walk, and one stopped
    // early (its items are in the first: counted once).
    std::int64_t whole = 0, part = 0;
    {
        history::HistoryStore store(history::historyFile(dir));
        std::string error;
        if (!store.open(error)) return 1;
        history::RunInfo run;
        run.kind = std::string(history::kKindKeyword);
        run.subject = text::gbk("连衣裙");
        run.pages = 70;
        run.time = item::addSeconds(clock.now(), -3600);
        whole = store.record(run, competition.snapshot(), error);
        std::vector<table::ItemRecord> first = competition.snapshot();
        first.resize(310);
        run.subject = text::gbk("冬季连衣裙");
        run.pages = 7;
        run.outcome = history::Outcome::Stopped;
        run.time = item::addSeconds(clock.now(), -600);
        part = store.record(run, first, error);
        if (whole <= 0 || part <= 0) return 1;
    }

    QTabWidget tabs;
    tabs.setDocumentMode(true);
    tabs.addTab(new QWidget, QStringLiteral("下架时间分析"));
    tabs.addTab(new QWidget, QStringLiteral("变化对比"));
    auto* tab = new gui::PlanTab(competition, clock, dir);
    tabs.addTab(tab, QStringLiteral("上架计划"));
    tabs.setCurrentWidget(tab);
    tab->setMineSource(gui::PlanTab::Source::File, QString::fromStdU16String(mine.u16string()));
    tab->setCompetitionRuns({whole, part});
    tab->setMaxMoves(12);
    tab->setStoreWalker([](const std::string&, std::string&) { return true; });
    tabs.resize(1000, argc > 2 ? std::max(400, std::atoi(argv[2])) : 860);
    tabs.show();
    QApplication::processEvents();
    const bool planned = tab->makePlan();
    QApplication::processEvents();
    const bool ok = planned && tabs.grab().save(QString::fromLocal8Bit(argv[1]));
    std::filesystem::remove_all(dir);
    return ok ? 0 : 1;
}
