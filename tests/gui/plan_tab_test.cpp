// The "上架计划" tab: the seller's items from a file planned against the current
// table and against a recorded run of the same rows (one plan), the heatmap and
// table showing it, the three exports, and an unreadable input reported; several
// ticked runs counting an item once, a stopped run warned of, a damaged history
// said where the runs would be, the change budget, and the seller's store.
#include "gui/plan_tab.h"

#include "app/app.h"
#include "gui/dialogs.h"
#include "gui/gui_context.h"
#include "gui/handlers/handlers.h"
#include "gui/main_window.h"
#include "gui/qt_main_panel.h"
#include "history/history_store.h"
#include "task/task_config.h"
#include "text/gbk_text.h"

#include "catalogue.h"
#include "gui_harness.h"
#include "market_sim.h"
#include "plan/plan_output.h"
#include "support/simulated_market.h"
#include "support/watched_fetcher.h"
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTableWidget>
#include <QTest>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace shelfwatch {
namespace {

namespace fs = std::filesystem;

std::string readAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

}  // namespace

class PlanTabTest : public QObject {
    Q_OBJECT

  private slots:
    void init() {
        m_dir = fs::temp_directory_path() /
                ("shelfwatch_plan_tab_" + std::to_string(QCoreApplication::applicationPid()));
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
        gui::dialogs::resetScript();
        m_table.clear();
        // The competition: 30 listings, most ending Monday to Wednesday 10h.
        for (int i = 0; i < 30; ++i) {
            table::ItemRecord r;
            r.url = "https://item.taobao.com/item.htm?id=" + std::to_string(100 + i);
            r.title = text::gbk("竞品") + std::to_string(i);
            r.endTime = text::gbk("2014年7月") + std::to_string(28 + i % 3) + text::gbk("日10时");
            m_table.appendRecord(r);
        }
        m_mine = m_dir / "mine.csv";
        std::ofstream(m_mine, std::ios::binary)
            << "\xEF\xBB\xBF标题,地址,结束日期\r\n"
               "甲,https://item.taobao.com/item.htm?id=1,2014年7月28日10时\r\n"
               "乙,https://item.taobao.com/item.htm?id=2,\r\n"
               "丙,https://item.taobao.com/item.htm?id=3,2014年8月1日20时\r\n";
    }
    void cleanup() { fs::remove_all(m_dir); }

    void plansAgainstTheTableAndARecordedRunAlike() {
        gui::PlanTab tab(m_table, m_clock, m_dir);
        tab.setMineSource(gui::PlanTab::Source::File, QString::fromStdU16String(m_mine.u16string()));
        tab.setCompetitionSource(gui::PlanTab::Source::CurrentTable);
        QVERIFY(tab.makePlan());
        QVERIFY(tab.plan().has_value());
        const plan::ListingPlan fromTable = *tab.plan();
        QCOMPARE(fromTable.entries.size(), std::size_t{3});
        QCOMPARE(tab.planTable()->rowCount(), 3);
        QCOMPARE(tab.planTable()->item(0, 1)->text(), QStringLiteral("甲"));
        // Monday 10h is the crowded slot: 甲 moves away from it.
        QVERIFY(!fromTable.entries[0].kept);
        QVERIFY(!(fromTable.entries[0].planned == (plan::WeekSlot{0, 10})));
        QCOMPARE(tab.planTable()->item(0, 6)->text(), QStringLiteral("调整"));

        std::string error;
        history::HistoryStore store(history::historyFile(m_dir));
        QVERIFY(store.open(error));
        history::RunInfo run;
        run.kind = "keyword";
        run.subject = "x";
        run.time = m_clock.now();
        const std::int64_t id = store.record(run, m_table.snapshot(), error);
        QVERIFY2(id > 0, error.c_str());
        gui::PlanTab again(m_table, m_clock, m_dir);
        again.setMineSource(gui::PlanTab::Source::File, QString::fromStdU16String(m_mine.u16string()));
        again.setCompetitionSource(gui::PlanTab::Source::Run, QString::number(id));
        QVERIFY(again.makePlan());
        QCOMPARE(again.plan()->entries.size(), fromTable.entries.size());
        for (std::size_t i = 0; i < fromTable.entries.size(); ++i) {
            QVERIFY(again.plan()->entries[i].planned == fromTable.entries[i].planned);
            QCOMPARE(again.plan()->entries[i].competitors, fromTable.entries[i].competitors);
        }
    }

    void exportsTheThreeForms() {
        gui::PlanTab tab(m_table, m_clock, m_dir);
        tab.setMineSource(gui::PlanTab::Source::File, QString::fromStdU16String(m_mine.u16string()));
        QVERIFY(tab.makePlan());
        const struct {
            plan::PlanFormat format;
            const char* name;
            const char* opening;
        } cases[] = {
            {plan::PlanFormat::Ics, "plan.ics", "BEGIN:VCALENDAR\r\n"},
            {plan::PlanFormat::Csv, "plan.csv", "\xEF\xBB\xBF"},
            {plan::PlanFormat::Xlsx, "plan", "PK"},  // the extension is added
        };
        for (const auto& c : cases) {
            const fs::path target = m_dir / c.name;
            gui::dialogs::setNextFileName(QString::fromStdU16String(target.u16string()));
            tab.exportPlan(c.format);
            const fs::path written = c.format == plan::PlanFormat::Xlsx ? m_dir / "plan.xlsx" : target;
            QVERIFY2(readAll(written).rfind(c.opening, 0) == 0, c.name);
        }
        QVERIFY(gui::dialogs::shownMessages().isEmpty());
    }

    // A name typed without the format's extension is written with it; a file
    // standing under that changed name, which the dialog never asked about, is
    // replaced only after a question.
    void exportAsksBeforeReplacingAFileUnderTheChangedName() {
        gui::PlanTab tab(m_table, m_clock, m_dir);
        tab.setMineSource(gui::PlanTab::Source::File, QString::fromStdU16String(m_mine.u16string()));
        QVERIFY(tab.makePlan());
        const fs::path typed = m_dir / "mine-plan";
        const fs::path written = m_dir / "mine-plan.csv";
        {
            std::ofstream out(written, std::ios::binary);
            out << "the user's own file";
        }
        const QString writtenText = QString::fromStdU16String(written.u16string());
        gui::dialogs::setNextFileName(QString::fromStdU16String(typed.u16string()));
        gui::dialogs::setNextAnswer(gui::dialogs::Answer::No);
        tab.exportPlan(plan::PlanFormat::Csv);
        QCOMPARE(gui::dialogs::shownQuestions(), QStringList{gui::dialogs::overwriteQuestion(writtenText)});
        QCOMPARE(readAll(written), std::string("the user's own file"));

        gui::dialogs::setNextFileName(QString::fromStdU16String(typed.u16string()));
        gui::dialogs::setNextAnswer(gui::dialogs::Answer::Yes);
        tab.exportPlan(plan::PlanFormat::Csv);
        QVERIFY(readAll(written).rfind("\xEF\xBB\xBF", 0) == 0);  // the plan, replacing it
        QVERIFY(!fs::exists(typed));
    }

    void unreadableInputIsReported() {
        gui::PlanTab tab(m_table, m_clock, m_dir);
        tab.setMineSource(gui::PlanTab::Source::File,
                          QString::fromStdU16String((m_dir / "none.csv").u16string()));
        QVERIFY(!tab.makePlan());
        QCOMPARE(gui::dialogs::shownMessages().size(), 1);
        QVERIFY(!tab.plan().has_value());
    }

    void severalRunsOneItemOnceAndAStoppedRunWarned() {
        std::string error;
        std::int64_t done = 0, stopped = 0;
        {
            history::HistoryStore store(history::historyFile(m_dir));
            QVERIFY(store.open(error));
            history::RunInfo run;
            run.kind = "keyword";
            run.subject = "x";
            run.time = m_clock.now();
            done = store.record(run, m_table.snapshot(), error);
            run.outcome = history::Outcome::Stopped;
            std::vector<table::ItemRecord> part = m_table.snapshot();
            part.resize(12);
            stopped = store.record(run, part, error);
            QVERIFY(done > 0 && stopped > 0);
        }
        gui::PlanTab one(m_table, m_clock, m_dir);
        one.setMineSource(gui::PlanTab::Source::File, QString::fromStdU16String(m_mine.u16string()));
        one.setCompetitionRuns({done});
        QVERIFY(one.makePlan());
        QVERIFY(one.warningText().isEmpty());
        // The run list names each run's kind, rows and outcome.
        QCOMPARE(one.runList()->count(), 2);
        QVERIFY(one.runList()->item(0)->text().contains(QStringLiteral("关键字")));
        QVERIFY(one.runList()->item(0)->text().contains(QStringLiteral("12 行")));
        QVERIFY(one.runList()->item(0)->text().contains(QStringLiteral("已停止")));

        gui::PlanTab both(m_table, m_clock, m_dir);
        both.setMineSource(gui::PlanTab::Source::File, QString::fromStdU16String(m_mine.u16string()));
        both.setCompetitionRuns({done, stopped});
        QVERIFY(both.makePlan());
        // The stopped run's items are all in the other: the plan is the same.
        QCOMPARE(both.plan()->crowdingBefore, one.plan()->crowdingBefore);
        for (std::size_t i = 0; i < one.plan()->entries.size(); ++i) {
            QVERIFY(both.plan()->entries[i].planned == one.plan()->entries[i].planned);
            QCOMPARE(both.plan()->entries[i].competitors, one.plan()->entries[i].competitors);
        }
        QVERIFY2(both.warningText().contains(QStringLiteral("#%1（已停止，12 行）").arg(stopped)),
                 qPrintable(both.warningText()));
        QVERIFY(gui::dialogs::shownMessages().isEmpty());
    }

    // A category run is listed by the name its walk recorded, else by the name
    // a task's label gives its id (runs recorded before names were kept).
    void categoryRunsShowTheirName() {
        task::TaskRow row;
        row.caption = task::kindCaptions()[2];
        row.category = text::gbk("女装 || 16");
        row.pages = "1";
        QVERIFY(task::saveTaskRows(task::taskFilePath(m_dir), {row}));
        std::string error;
        {
            history::HistoryStore store(history::historyFile(m_dir));
            QVERIFY(store.open(error));
            history::RunInfo run;
            run.kind = std::string(history::kKindCategory);
            run.time = m_clock.now();
            for (const char* subject : {"16", "16 \xD4\xCB\xB6\xAF\xD0\xAC", "99"}) {  // "运动鞋" in GBK
                run.subject = subject;
                QVERIFY(store.record(run, m_table.snapshot(), error) > 0);
            }
        }
        // As the category window records a walk: the tree's name comes along.
        history::WalkRecord walk{history::kKindCategory, history::categorySubject("77"), 1};
        walk.name = text::gbk(" 童装 ");
        QVERIFY2(history::recordWalk(m_dir, m_clock, m_table, walk, error), error.c_str());
        gui::PlanTab tab(m_table, m_clock, m_dir);
        QCOMPARE(tab.runList()->count(), 4);
        QVERIFY2(tab.runList()->item(0)->text().contains(QStringLiteral("分类  童装（77）")),
                 qPrintable(tab.runList()->item(0)->text()));
        QVERIFY2(tab.runList()->item(1)->text().contains(QStringLiteral("分类  分类 99")),
                 qPrintable(tab.runList()->item(1)->text()));
        QVERIFY2(tab.runList()->item(2)->text().contains(QStringLiteral("女装（16） 运动鞋")),
                 qPrintable(tab.runList()->item(2)->text()));
        QVERIFY(tab.runList()->item(3)->text().contains(QStringLiteral("女装（16）")));
    }

    void damagedHistoryIsSaidNotShownEmpty() {
        std::ofstream(history::historyFile(m_dir), std::ios::binary) << std::string(20000, 'x');
        gui::PlanTab tab(m_table, m_clock, m_dir);
        QVERIFY2(tab.historyProblem().contains(QStringLiteral("历史记录无法读取")),
                 qPrintable(tab.historyProblem()));
        QVERIFY(tab.historyProblem().contains(
            QString::fromStdU16String(history::historyFile(m_dir).u16string())));
        tab.setMineSource(gui::PlanTab::Source::File, QString::fromStdU16String(m_mine.u16string()));
        tab.setCompetitionRuns({});
        QVERIFY(!tab.makePlan());
        QCOMPARE(gui::dialogs::shownMessages().size(), 1);
        QVERIFY(gui::dialogs::shownMessages().first().contains(QStringLiteral("历史记录无法读取")));
    }

    void budgetCapsTheChanges() {
        gui::PlanTab tab(m_table, m_clock, m_dir);
        tab.setMineSource(gui::PlanTab::Source::File, QString::fromStdU16String(m_mine.u16string()));
        QVERIFY(tab.makePlan());
        const std::int64_t full = tab.plan()->changed;
        QVERIFY(full > 0);
        tab.setMaxMoves(0);
        QVERIFY(tab.makePlan());
        QCOMPARE(tab.plan()->changed, std::int64_t{0});
        const QString summary = tab.findChild<QLabel*>(QStringLiteral("planSummaryLabel"))->text();
        QVERIFY2(summary.contains(QStringLiteral("最多调整 0 件：调整 0 件")), qPrintable(summary));
        QVERIFY2(summary.contains(QStringLiteral("完整计划调整 %1 件").arg(full)), qPrintable(summary));
    }

    void theSellersStoreIsWalkedThenPlanned() {
        table::ResultTable current;  // what the store walk fills
        gui::PlanTab tab(current, m_clock, m_dir);
        std::string walked;
        tab.setStoreWalker([&](const std::string& nick, std::string&) {
            walked = nick;
            for (int i = 0; i < 4; ++i) {
                table::ItemRecord r;
                r.url = "https://item.taobao.com/item.htm?id=" + std::to_string(700 + i);
                r.title = text::gbk("店铺宝贝") + std::to_string(i);
                r.endTime = text::gbk("2014年7月28日10时");
                current.appendRecord(r);
            }
            return true;
        });
        tab.setMineSource(gui::PlanTab::Source::Store, QStringLiteral("小美的店"));
        // The walk replaces the current table: it cannot be the competition.
        QVERIFY(!tab.makePlan());
        QVERIFY(walked.empty());
        QCOMPARE(gui::dialogs::shownMessages().size(), 1);
        const fs::path competition = m_dir / "c.csv";
        std::ofstream(competition, std::ios::binary)
            << "\xEF\xBB\xBF标题,地址,结束日期\r\n"
               "x,https://item.taobao.com/item.htm?id=9,2014年7月28日10时\r\n";
        tab.setCompetitionSource(gui::PlanTab::Source::File,
                                 QString::fromStdU16String(competition.u16string()));
        QVERIFY(tab.makePlan());
        QCOMPARE(walked, text::gbk("小美的店"));
        QCOMPARE(tab.plan()->entries.size(), std::size_t{4});
        QCOMPARE(tab.planTable()->item(0, 1)->text(), QStringLiteral("店铺宝贝0"));
    }

    // "我的店铺" through the main window's store query against the simulator:
    // the walk is recorded as a store run and its items are planned.
    void theStoreQueryOfTheMainWindowIsRecordedAndPlanned() {
        testing::SimulatedMarket market;
        QVERIFY(market.start());
        app::App program(
            testing::appOptionsFor(market, sim::catalogueFor(market.server.seed()).referenceNow()));
        testing::WatchedFetcher fetcher{program.curl()};
        gui::MainWindow window(program.table(), gui::MainWindow::Options{false});
        gui::QtMainPanel panel(window);
        app::PanelBinding binding(program, panel, &fetcher);
        gui::GuiContext context{binding.context(), window, panel};
        window.attach(&context);

        const fs::path competition = m_dir / "c.csv";
        std::ofstream(competition, std::ios::binary)
            << "\xEF\xBB\xBF标题,地址,结束日期\r\n"
               "x,https://item.taobao.com/item.htm?id=9,2014年7月28日10时\r\n";
        gui::PlanTab tab(program.table(), program.clock(), market.dataDir);
        tab.setStoreWalker([&context](const std::string& nick, std::string& error) {
            return gui::handlers::walkStore(context, nick, error);
        });
        tab.setMineSource(gui::PlanTab::Source::Store, QStringLiteral("小美的店"));
        tab.setCompetitionSource(gui::PlanTab::Source::File,
                                 QString::fromStdU16String(competition.u16string()));
        // The walk takes the main window's page count: none set, none walked.
        QVERIFY(!tab.makePlan());
        QVERIFY(gui::dialogs::shownMessages().last().contains(QStringLiteral("页数")));
        QVERIFY(!fs::exists(history::historyFile(market.dataDir)));
        window.pageCountEdit()->setText(QStringLiteral("1"));
        QVERIFY2(tab.makePlan(), qPrintable(gui::dialogs::shownMessages().join(QLatin1Char('\n'))));
        QVERIFY(program.table().rowCount() > 2);
        QCOMPARE(tab.plan()->entries.size(), static_cast<std::size_t>(program.table().rowCount()));
        history::HistoryStore store(history::historyFile(market.dataDir));
        std::string error;
        QVERIFY(store.openExisting(error));
        const std::vector<history::RunInfo> runs = store.runs();
        QCOMPARE(runs.size(), std::size_t{1});
        QCOMPARE(runs.front().kind, std::string(history::kKindStore));
        QCOMPARE(runs.front().subject, text::gbk("小美的店"));
        // The tab's run list shows the new run at once.
        QCOMPARE(tab.runList()->count(), 1);
        panel.shutDown();
    }

  private:
    fs::path m_dir;
    fs::path m_mine;
    table::ResultTable m_table;
    item::FixedClock m_clock{item::fromCivil(2014, 7, 25, 15, 30, 20)};
};

}  // namespace shelfwatch

SHELFWATCH_GUI_TEST_MAIN(shelfwatch::PlanTabTest)
#include "plan_tab_test.moc"
