// The window's side of the history: walks recorded as they end, and the
// "变化对比" tab comparing the table with the previous run of its query.
#include "gui/history_view.h"

#include "gui/dialogs.h"
#include "gui/handlers/handlers.h"
#include "gui/qt_text.h"
#include "text/gbk_text.h"

#include "gui_harness.h"
#include <QApplication>
#include <QHeaderView>
#include <QSignalSpy>
#include <QTest>
#include <QTreeWidget>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

namespace shelfwatch {
namespace {

namespace fs = std::filesystem;

table::ItemRecord listing(const std::string& id, const std::string& start, const std::string& price) {
    table::ItemRecord r;
    r.url = "https://item.taobao.com/item.htm?id=" + id;
    r.title = text::gbk("宝贝") + id;
    r.seller = "s";
    r.startTime = text::gbk(start);
    r.price = price;
    return r;
}

}  // namespace

class HistoryViewTest : public QObject {
    Q_OBJECT

  private slots:
    void init() {
        m_dir = fs::temp_directory_path() /
                ("shelfwatch_history_view_" + std::to_string(QCoreApplication::applicationPid()));
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
    }
    void cleanup() { fs::remove_all(m_dir); }

    void comparesTheTableWithThePreviousRunOfItsQuery() {
        testing::GuiHarness h;
        h.context.walk.dataDir = m_dir;
        auto& recorder = gui::HistoryRecorder::of(h.window, h.context.walk);
        QCOMPARE(&gui::HistoryRecorder::of(h.window, h.context.walk), &recorder);
        const std::string address = "https://s.taobao.com/list?q=a";

        h.table.appendRecord(listing("1", "2014年7月1日", "10"));
        h.table.appendRecord(listing("2", "2014年7月2日", "20"));
        h.table.appendRecord(listing("3", "2014年7月3日", "30"));
        recorder.recordFinished(history::kKindListPage, address, 1, h.fetchState.stopClicks);
        // Another query in between is not what the table is compared with.
        h.table.clear();
        h.table.appendRecord(listing("9", "2014年7月9日", "90"));
        recorder.recordFinished(history::kKindListPage, address + "&other", 1, h.fetchState.stopClicks);

        h.table.clear();
        h.table.appendRecord(listing("1", "2014年7月1日", "12"));   // price moved
        h.table.appendRecord(listing("3", "2014年7月20日", "30"));  // relisted
        h.table.appendRecord(listing("4", "2014年7月4日", "40"));   // new; 2 is gone
        recorder.recordFinished(history::kKindListPage, address, 1, h.fetchState.stopClicks);

        gui::HistoryView view(h.context.walk, &recorder);
        QTreeWidget* changes = view.changes();
        QCOMPARE(changes->topLevelItemCount(), 4);
        QStringList seen;
        for (int i = 0; i < changes->topLevelItemCount(); ++i) {
            const QTreeWidgetItem* row = changes->topLevelItem(i);
            seen << row->text(0) + " " + row->text(1) + " " + row->text(3) + ">" + row->text(4);
        }
        QCOMPARE(seen, (QStringList{QStringLiteral("新上架 4 >"), QStringLiteral("已下架 2 >"),
                                    QStringLiteral("重新上架 3 2014年7月3日>2014年7月20日"),
                                    QStringLiteral("价格变化 1 10>12")}));
        QVERIFY(view.summaryText().contains(QStringLiteral("新上架 1，已下架 1，重新上架 1，变化 1 项")));

        // A table the recorder did not see (cleared by something else) has no query to compare.
        h.table.clear();
        view.refresh();
        QCOMPARE(changes->topLevelItemCount(), 0);
        QVERIFY(view.summaryText().contains(QStringLiteral("没有可对比")));
    }

    // The recorded runs are listed newest first with their time, kind, subject,
    // rows and outcome; picking one shows its changes against the complete
    // run of its query before it.
    void listsThePastRunsToPickFrom() {
        testing::GuiHarness h;
        h.context.walk.dataDir = m_dir;
        auto& recorder = gui::HistoryRecorder::of(h.window, h.context.walk);
        {
            gui::HistoryView empty(h.context.walk, &recorder);
            QCOMPARE(empty.runs()->topLevelItemCount(), 0);  // no history file yet
        }
        h.table.appendRecord(listing("1", "2014年7月1日", "10"));
        h.table.appendRecord(listing("2", "2014年7月2日", "20"));
        recorder.recordFinished(history::kKindKeyword, text::gbk("连衣裙"), 1, h.fetchState.stopClicks);
        h.table.clear();
        h.table.appendRecord(listing("1", "2014年7月1日", "15"));
        table::ItemRecord failed = listing("5", "", "");
        failed.state = table::RowState::Failed;  // details failed
        h.table.appendRecord(failed);
        recorder.recordFinished(history::kKindKeyword, text::gbk("连衣裙"), 1, h.fetchState.stopClicks);
        h.table.clear();
        h.table.appendRecord(listing("7", "2014年7月7日", "70"));
        recorder.recordFinished(history::kKindStore, text::gbk("小美的店"), 1, h.fetchState.stopClicks);

        gui::HistoryView view(h.context.walk, &recorder);
        QTreeWidget* runs = view.runs();
        QCOMPARE(runs->columnCount(), 5);
        QCOMPARE(runs->headerItem()->text(0), QStringLiteral("时间"));
        QCOMPARE(runs->topLevelItemCount(), 3);
        QStringList listed;
        for (int i = 0; i < runs->topLevelItemCount(); ++i) {
            const QTreeWidgetItem* row = runs->topLevelItem(i);
            QVERIFY2(row->text(0).startsWith(QStringLiteral("2014-07-25 15:30:20")),
                     qPrintable(row->text(0)));
            listed << row->text(1) + "|" + row->text(2) + "|" + row->text(3) + "|" + row->text(4);
        }
        QCOMPARE(listed, (QStringList{QStringLiteral("店铺|小美的店|1|完成"),
                                      QStringLiteral("关键字|连衣裙|2|部分失败"),
                                      QStringLiteral("关键字|连衣裙|2|完成")}));

        // The second keyword run against the first: 1's price moved, 5 is new, 2 is gone.
        QTreeWidgetItem* second = runs->topLevelItem(1);
        const QRect at = runs->visualItemRect(second);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QTest::mouseClick(runs->viewport(), Qt::LeftButton, {}, at.center());
        QStringList seen;
        for (int i = 0; i < view.changes()->topLevelItemCount(); ++i) {
            const QTreeWidgetItem* row = view.changes()->topLevelItem(i);
            seen << row->text(0) + " " + row->text(1);
        }
        QCOMPARE(seen, (QStringList{QStringLiteral("新上架 5"), QStringLiteral("已下架 2"),
                                    QStringLiteral("价格变化 1")}));
        // The first run of a query has nothing before it.
        view.showRunChanges(runs->topLevelItem(2)->data(0, Qt::UserRole).toLongLong());
        QCOMPARE(view.changes()->topLevelItemCount(), 0);
        QVERIFY(view.summaryText().contains(QStringLiteral("之前没有同一查询的完整记录")));
    }

    // A run of fewer pages than the previous one: the items of the previous
    // run's further pages are not "gone"; the summary says the page counts
    // differ, and a previous run of the same count is preferred.
    void comparesOnlyThePagesBothRunsWalked() {
        testing::GuiHarness h;
        h.context.walk.dataDir = m_dir;
        auto& recorder = gui::HistoryRecorder::of(h.window, h.context.walk);
        const std::string address = "https://s.taobao.com/list?q=b";
        auto walked = [&](const std::vector<std::string>& ids, const std::vector<int>& pageEnds, int pages) {
            h.table.clear();
            h.fetchState.clearLosses();
            for (const std::string& id : ids) h.table.appendRecord(listing(id, "2014年7月1日", "10"));
            for (int end : pageEnds) h.fetchState.notePageRows(end);
            recorder.recordFinished(history::kKindListPage, address, pages, h.fetchState.stopClicks);
        };
        walked({"1", "2", "3", "4"}, {2, 4}, 2);
        walked({"1", "5"}, {2}, 1);  // 2 left page 1 for 5; 3 and 4 were on page 2

        gui::HistoryView view(h.context.walk, &recorder);
        QStringList seen;
        for (int i = 0; i < view.changes()->topLevelItemCount(); ++i) {
            const QTreeWidgetItem* row = view.changes()->topLevelItem(i);
            seen << row->text(0) + " " + row->text(1);
        }
        QCOMPARE(seen, (QStringList{QStringLiteral("新上架 5"), QStringLiteral("已下架 2")}));
        QVERIFY2(
            view.summaryText().contains(QStringLiteral("页数不同（上次 2 页，本次 1 页），只对比前 1 页")),
            qPrintable(view.summaryText()));

        // Another one-page run is compared with the one-page run, not the two-page one.
        walked({"1", "5"}, {2}, 1);
        view.refresh();
        QCOMPARE(view.changes()->topLevelItemCount(), 0);
        QVERIFY(!view.summaryText().contains(QStringLiteral("页数不同")));
    }

    void recordsAThreadedWalkOnceItsThreadsEnd() {
        testing::GuiHarness h;
        h.context.walk.dataDir = m_dir;
        auto& recorder = gui::HistoryRecorder::of(h.window, h.context.walk);
        QSignalSpy recorded(&recorder, &gui::HistoryRecorder::recorded);
        std::atomic<bool> release{false};
        h.fetchState.threads.start(
            [&] {
                h.table.appendRecord(listing("1", "2014年7月1日", "10"));
                while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(5));
            },
            true);
        recorder.watchWalk(history::kKindKeyword, text::gbk("连衣裙"), 2);
        QTest::qWait(600);
        QCOMPARE(recorded.count(), 0);  // still walking
        // The user stops it; it is kept as stopped.
        ++h.fetchState.stopClicks;
        release = true;
        QTRY_COMPARE_WITH_TIMEOUT(recorded.count(), 1, 5000);
        const auto query = recorder.currentQuery();
        QVERIFY(query && query->run);
        QCOMPARE(query->run->outcome, history::Outcome::Stopped);
        QCOMPARE(query->run->rows, 1);
        QCOMPARE(query->run->subject, text::gbk("连衣裙"));
    }

    // The store button's walk is recorded under the trimmed nickname; a blank
    // one walks nothing and records nothing.
    void recordsTheStoreQuery() {
        testing::GuiHarness h;
        h.context.walk.dataDir = m_dir;
        gui::dialogs::setNextInput(QStringLiteral(" \u3000 "));
        gui::handlers::onStoreQueryClicked(h.context);
        QVERIFY(!fs::exists(history::historyFile(m_dir)));
        gui::dialogs::setNextInput(QStringLiteral(" 小美的店 "));
        gui::handlers::onStoreQueryClicked(h.context);
        const auto query = gui::HistoryRecorder::of(h.window, h.context.walk).currentQuery();
        QVERIFY(query && query->run);
        QCOMPARE(query->run->kind, std::string(history::kKindStore));
        QCOMPARE(query->run->subject, text::gbk("小美的店"));
        history::HistoryStore store(history::historyFile(m_dir));
        std::string error;
        QVERIFY(store.openExisting(error));
        QCOMPARE(store.runs().size(), std::size_t{1});
    }

    // A run picked from the list and the current table are compared by one
    // rule: the previous complete run of the query with as many pages first.
    void oneRuleForThePickedRunAndTheTable() {
        testing::GuiHarness h;
        h.context.walk.dataDir = m_dir;
        auto& recorder = gui::HistoryRecorder::of(h.window, h.context.walk);
        const std::string address = "https://s.taobao.com/list?q=c";
        auto walked = [&](int pages) {
            h.table.clear();
            h.fetchState.clearLosses();
            h.table.appendRecord(listing("1", "2014年7月1日", "10"));
            for (int p = 0; p < pages; ++p) h.fetchState.notePageRows(1);
            recorder.recordFinished(history::kKindListPage, address, pages, h.fetchState.stopClicks);
        };
        walked(1);  // run 1
        walked(3);  // run 2
        walked(1);  // run 3, the table
        gui::HistoryView view(h.context.walk, &recorder);
        QVERIFY2(view.summaryText().contains(QStringLiteral("（第 1 次记录）")),
                 qPrintable(view.summaryText()));
        view.showRunChanges(3);
        QVERIFY2(view.summaryText().contains(QStringLiteral("（第 1 次记录）")),
                 qPrintable(view.summaryText()));
    }

    // A keyword search's sort and region are part of its query: the table is
    // compared only with a run that had the same.
    void keywordRunsOfAnotherSortOrRegionAreAnotherQuery() {
        testing::GuiHarness h;
        h.context.walk.dataDir = m_dir;
        auto& recorder = gui::HistoryRecorder::of(h.window, h.context.walk);
        QSignalSpy recorded(&recorder, &gui::HistoryRecorder::recorded);
        auto searched = [&](const char* sort, const char* region) {
            h.table.clear();
            h.table.appendRecord(listing("1", "2014年7月1日", "10"));
            h.fetchState.clearLosses();
            h.fetchState.notePageRows(1);
            const int before = recorded.count();
            recorder.watchWalk(history::kKindKeyword, text::gbk("连衣裙"), 1, sort, text::gbk(region));
            QTRY_COMPARE_WITH_TIMEOUT(recorded.count(), before + 1, 5000);
        };
        searched("price-asc", "广州");
        const auto first = recorder.currentQuery();
        QVERIFY(first && first->run);
        QCOMPARE(first->run->sort, std::string("price-asc"));
        QCOMPARE(first->run->region, text::gbk("广州"));
        searched("renqi-desc", "");
        gui::HistoryView view(h.context.walk, &recorder);
        QVERIFY2(view.summaryText().contains(QStringLiteral("没有同一查询的完整记录")),
                 qPrintable(view.summaryText()));
        searched("price-asc", "广州");
        view.refresh();
        QVERIFY2(view.summaryText().contains(QStringLiteral("（第 1 次记录）")),
                 qPrintable(view.summaryText()));
    }

    // The items of a list page the walk could not read are not "gone"; the
    // summary names the page.
    void itemsOfALostListPageAreNotGone() {
        testing::GuiHarness h;
        h.context.walk.dataDir = m_dir;
        auto& recorder = gui::HistoryRecorder::of(h.window, h.context.walk);
        const std::string address = "https://s.taobao.com/list?q=f";
        net::FetchFailure refused;
        refused.kind = net::FetchFailureKind::Refused;
        auto walked = [&](const std::vector<std::string>& ids, bool secondLost) {
            h.table.clear();
            h.fetchState.clearLosses();
            for (const std::string& id : ids) h.table.appendRecord(listing(id, "2014年7月1日", "10"));
            h.fetchState.noteListPage({});
            h.fetchState.notePageRows(2);
            h.fetchState.noteListPage(secondLost ? refused : net::FetchFailure{});
            h.fetchState.notePageRows(static_cast<int>(ids.size()));
            recorder.recordFinished(history::kKindListPage, address, 2, h.fetchState.stopClicks);
        };
        walked({"1", "2", "3", "4"}, false);
        walked({"1", "2"}, true);  // page 2 (items 3 and 4) lost
        gui::HistoryView view(h.context.walk, &recorder);
        QCOMPARE(view.changes()->topLevelItemCount(), 0);
        QVERIFY2(view.summaryText().contains(QStringLiteral("已下架 0")), qPrintable(view.summaryText()));
        QVERIFY2(view.summaryText().contains(QStringLiteral("本次查询第 2 页列表页未能读取")),
                 qPrintable(view.summaryText()));
    }

    // A history file that cannot be read is said, naming it, in place of an
    // empty list and an empty comparison.
    void aDamagedHistoryIsSaidNotShownEmpty() {
        testing::GuiHarness h;
        h.context.walk.dataDir = m_dir;
        auto& recorder = gui::HistoryRecorder::of(h.window, h.context.walk);
        h.table.appendRecord(listing("1", "2014年7月1日", "10"));
        recorder.recordFinished(history::kKindListPage, "https://s.taobao.com/list?q=d", 1,
                                h.fetchState.stopClicks);
        std::ofstream(history::historyFile(m_dir), std::ios::binary | std::ios::trunc)
            << std::string(4096, 'x');
        gui::HistoryView view(h.context.walk, &recorder);
        QCOMPARE(view.runs()->topLevelItemCount(), 0);
        const QString file = QString::fromStdU16String(history::historyFile(m_dir).u16string());
        QVERIFY2(view.summaryText().contains(QStringLiteral("历史记录无法读取")),
                 qPrintable(view.summaryText()));
        QVERIFY2(view.summaryText().contains(file), qPrintable(view.summaryText()));
        view.showRunChanges(1);
        QVERIFY2(view.summaryText().contains(QStringLiteral("历史记录无法读取")),
                 qPrintable(view.summaryText()));
    }

    // The old and new values of a change (a whole listing time) are not cut.
    void theValueColumnsFitTheirTexts() {
        testing::GuiHarness h;
        h.context.walk.dataDir = m_dir;
        auto& recorder = gui::HistoryRecorder::of(h.window, h.context.walk);
        const std::string address = "https://s.taobao.com/list?q=e";
        h.table.appendRecord(listing("1", "2026年12月1日23时59分58秒", "10"));
        recorder.recordFinished(history::kKindListPage, address, 1, h.fetchState.stopClicks);
        h.table.clear();
        h.table.appendRecord(listing("1", "2026年12月14日23时59分59秒", "10"));
        recorder.recordFinished(history::kKindListPage, address, 1, h.fetchState.stopClicks);
        gui::HistoryView view(h.context.walk, &recorder);
        view.resize(700, 400);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QTreeWidget* changes = view.changes();
        QCOMPARE(changes->topLevelItemCount(), 1);
        QCOMPARE(changes->topLevelItem(0)->text(3), QStringLiteral("2026年12月1日23时59分58秒"));
        // Beside the other columns, in the view's width.
        QVERIFY(changes->header()->length() <= changes->viewport()->width());
        for (int column : {3, 4}) {
            const int needed =
                changes->fontMetrics().horizontalAdvance(changes->topLevelItem(0)->text(column));
            QVERIFY2(changes->header()->sectionSize(column) > needed,
                     qPrintable(QStringLiteral("column %1: %2 <= %3")
                                    .arg(column)
                                    .arg(changes->header()->sectionSize(column))
                                    .arg(needed)));
        }
    }

  private:
    fs::path m_dir;
};

}  // namespace shelfwatch

SHELFWATCH_GUI_TEST_MAIN(shelfwatch::HistoryViewTest)
#include "history_view_test.moc"
