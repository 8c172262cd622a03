// The category window against the in-process simulator's list service: the
// controls of each mode, the first level, grouped and flat second levels, the
// state while a level loads, the picker's results, the query's checks, and a
// query opened from the main window that fills the table and is recorded.
#include "gui/category_window.h"

#include "app/app.h"
#include "category/category_query.h"
#include "category/category_tree.h"
#include "gui/dialogs.h"
#include "gui/gui_context.h"
#include "gui/history_view.h"
#include "gui/main_window.h"
#include "gui/qt_main_panel.h"
#include "gui/qt_text.h"
#include "gui/task_editor.h"
#include "history/history_store.h"
#include "search/search_query.h"
#include "search/walk_controls.h"
#include "search/walk_texts.h"
#include "table/result_table.h"
#include "task/task_config.h"
#include "text/gbk_text.h"

#include "catalogue.h"
#include "gui_harness.h"
#include "item_pages.h"
#include "list_service.h"
#include "market_sim.h"
#include "support/simulated_market.h"
#include "support/watched_fetcher.h"
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QStyleOptionButton>
#include <QStyleOptionGroupBox>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <vector>

using namespace shelfwatch;
using Mode = gui::CategoryWindow::Mode;

namespace {

constexpr int kTimeoutMs = 60000;

QString qt(const std::string& gbk) { return gui::fromGbk(gbk); }

QStringList itemsOf(const QComboBox* combo) {
    QStringList items;
    for (int i = 0; i < combo->count(); ++i) items << combo->itemText(i);
    return items;
}

// The placeholder, then the simulator's categories as the window lists them.
QStringList listed(const std::string& placeholder, const std::vector<sim::SimCategory>& level) {
    QStringList items{qt(placeholder)};
    for (const sim::SimCategory& category : level) items << QString::fromStdString(category.name);
    return items;
}

int indexOfValue(const std::vector<sim::SimCategory>& level, const std::string& value) {
    for (std::size_t i = 0; i < level.size(); ++i) {
        if (level[i].value == value) return static_cast<int>(i) + 1;
    }
    return -1;
}

// A main window over a program whose fetcher talks to the simulator.
struct SimHarness {
    explicit SimHarness(const testing::SimulatedMarket& simulated)
        : program(
              testing::appOptionsFor(simulated, sim::catalogueFor(simulated.server.seed()).referenceNow())),
          window(table, gui::MainWindow::Options{false}),
          panel(window),
          binding(program, panel, &fetcher),
          context{binding.context(), window, panel} {
        window.attach(&context);
    }
    ~SimHarness() { panel.shutDown(); }

    std::unique_ptr<gui::CategoryWindow> open(Mode mode) {
        auto categoryWindow = std::make_unique<gui::CategoryWindow>(mode, context.walk);
        categoryWindow->show();
        return categoryWindow;
    }

    app::App program;
    table::ResultTable& table = program.table();
    search::FetchState& fetchState = program.fetchState();
    const config::MarketConfig& market = program.market();
    testing::WatchedFetcher fetcher{program.curl()};
    gui::MainWindow window;
    gui::QtMainPanel panel;
    app::PanelBinding binding;
    gui::GuiContext context;
};

// Runs `act` on the modal window of type W once it is up and `ready`, from
// within the event loop of the call that opened it, then closes it if `act`
// left it open. Polls without blocking: a window may let events run before it
// is shown.
template <typename W>
void whenModal(std::function<bool(W&)> ready, std::function<void(W&)> act) {
    auto* timer = new QTimer;
    auto* waited = new QElapsedTimer;
    waited->start();
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, waited, ready, act] {
        auto* window = qobject_cast<W*>(QApplication::activeModalWidget());
        const bool timedOut = waited->elapsed() > kTimeoutMs;
        if (!timedOut && (window == nullptr || !ready(*window))) return;
        timer->stop();
        if (window != nullptr) {
            act(*window);
            if (window->isVisible()) window->reject();
        }
        delete waited;
        timer->deleteLater();
    });
    timer->start();
}

// The same for the category window that the next call opens, once its first
// level is loaded.
void driveNextModal(std::function<void(gui::CategoryWindow&)> drive) {
    whenModal<gui::CategoryWindow>([](gui::CategoryWindow& window) { return window.firstLevelLoaded(); },
                                   std::move(drive));
}

}  // namespace

class CategoryWindowTest : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase() {
        sim::SimOptions options;
        options.latencyMs = 2;
        m_market = std::make_unique<testing::SimulatedMarket>(options);
        QVERIFY(m_market->start());
    }
    void cleanupTestCase() { m_market.reset(); }
    void init() {
        gui::dialogs::resetScript();
        m_harness = std::make_unique<SimHarness>(*m_market);
    }
    void cleanup() {
        m_harness->fetchState.stopRequested = 1;
        QTRY_VERIFY_WITH_TIMEOUT(m_harness->fetchState.threads.running() == 0, kTimeoutMs);
        m_harness.reset();
    }

    void controlsOfEachMode_data() {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("keywordRow");
        QTest::addColumn<QString>("button");
        QTest::newRow("query") << int(Mode::Query) << false << QStringLiteral("开始操作");
        QTest::newRow("keyword query") << int(Mode::KeywordQuery) << true << QStringLiteral("开始操作");
        QTest::newRow("pick for task") << int(Mode::PickForTask) << false << QStringLiteral("确认选择");
    }

    // The keyword row shows only in keyword mode, where the taller box holds it;
    // every caption fits its control at the toolkit's own metrics.
    void controlsOfEachMode() {
        QFETCH(int, mode);
        QFETCH(bool, keywordRow);
        QFETCH(QString, button);
        gui::CategoryWindow window(static_cast<Mode>(mode), m_harness->context.walk);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        QCOMPARE(window.startButton()->text(), button);
        QCOMPARE(window.categoryBox()->title(), QStringLiteral("请选择分类 （最多二级）"));
        QCOMPARE(window.categoryBox()->geometry(),
                 QRect(5, 3, 286,
                       keywordRow ? gui::CategoryWindow::kKeywordGroupBoxHeight
                                  : gui::CategoryWindow::kGroupBoxHeight));
        QCOMPARE(window.height(),
                 keywordRow ? gui::CategoryWindow::kKeywordClientHeight : gui::CategoryWindow::kClientHeight);
        QCOMPARE(window.keywordEdit()->isVisible(), keywordRow);
        QCOMPARE(window.keywordBox()->isVisible(), keywordRow);
        if (keywordRow) {
            // Wholly inside the box that reveals it.
            QVERIFY(
                QRect(QPoint(0, 0), window.categoryBox()->size()).contains(window.keywordBox()->geometry()));
        }
        QCOMPARE(window.countLabel()->text(), QStringLiteral("此处的获取页数将使用主窗口的设置，暂不能排序"));

        QTRY_VERIFY_WITH_TIMEOUT(window.firstLevelLoaded(), kTimeoutMs);
        int checked = 0;
        for (QWidget* widget : window.findChildren<QWidget*>()) {
            const QFontMetrics metrics = widget->fontMetrics();
            if (auto* label = qobject_cast<QLabel*>(widget)) {
                QVERIFY2(metrics.horizontalAdvance(label->text()) <= label->width(),
                         qPrintable(label->objectName()));
                ++checked;
            } else if (auto* pushButton = qobject_cast<QPushButton*>(widget)) {
                QStyleOptionButton option;
                option.initFrom(pushButton);
                const QRect contents =
                    pushButton->style()->subElementRect(QStyle::SE_PushButtonContents, &option, pushButton);
                QVERIFY(metrics.horizontalAdvance(pushButton->text()) <= contents.width());
                ++checked;
            } else if (auto* group = qobject_cast<QGroupBox*>(widget)) {
                // The style draws the title bold, inside the rect it gives it.
                QStyleOptionGroupBox option;
                option.initFrom(group);
                option.text = group->title();
                option.subControls = QStyle::SC_GroupBoxLabel | QStyle::SC_GroupBoxFrame;
                const QRect title = group->style()->subControlRect(QStyle::CC_GroupBox, &option,
                                                                   QStyle::SC_GroupBoxLabel, group);
                QFont bold = group->font();
                bold.setBold(true);
                QVERIFY2(QFontMetrics(bold).horizontalAdvance(group->title()) <= title.width(),
                         qPrintable(group->objectName()));
                QVERIFY(title.right() < group->width());
                ++checked;
            } else if (auto* combo = qobject_cast<QComboBox*>(widget)) {
                for (int i = 0; i < combo->count(); ++i) {
                    QVERIFY2(metrics.horizontalAdvance(combo->itemText(i)) + 24 <= combo->width(),
                             qPrintable(combo->itemText(i)));
                }
                ++checked;
            }
        }
        QVERIFY(checked >= 9);
    }

    // The first level with its placeholder and ids ("tese" is no number: id 0),
    // no selection, and the second list waiting for it; the status covered the
    // lists while the request ran.
    void firstLevelLoads() {
        SimHarness& h = *m_harness;
        struct Seen {
            bool statusShown = false;
            QString status;
            bool boxesEnabled = true;
        };
        std::vector<Seen> seen;
        gui::CategoryWindow* shown = nullptr;
        h.fetcher.setHook([&](const std::string& url) {
            if (shown == nullptr || url.find(sim::kListServicePath) == std::string::npos) return;
            seen.push_back({shown->statusLabel()->isVisible(), shown->statusLabel()->text(),
                            shown->categoryBox()->isEnabled() || shown->keywordBox()->isEnabled()});
        });
        gui::CategoryWindow window(Mode::KeywordQuery, h.context.walk);
        shown = &window;
        window.show();
        QTRY_VERIFY_WITH_TIMEOUT(window.firstLevelLoaded(), kTimeoutMs);
        h.fetcher.setHook({});

        QCOMPARE(seen.size(), std::size_t{1});
        QVERIFY(seen[0].statusShown);
        QCOMPARE(seen[0].status, QStringLiteral("正在获取主类目请稍后。。"));
        QVERIFY(!seen[0].boxesEnabled);
        QVERIFY(!window.statusLabel()->isVisible());
        QVERIFY(window.categoryBox()->isEnabled());

        QCOMPARE(itemsOf(window.firstLevelCombo()),
                 listed(category::firstLevelPlaceholder(), sim::simFirstLevel()));
        QCOMPARE(window.firstLevelCombo()->currentIndex(), -1);
        QCOMPARE(window.firstLevelCombo()->placeholderText(), QStringLiteral("请选择一级分类"));
        const std::vector<sim::SimCategory>& first = sim::simFirstLevel();
        for (std::size_t i = 0; i < first.size(); ++i) {
            const int expected = first[i].value == "tese" ? 0 : std::stoi(first[i].value);
            QCOMPARE(window.firstLevelCombo()->itemData(static_cast<int>(i) + 1).toInt(), expected);
        }
        QCOMPARE(itemsOf(window.secondLevelCombo()), QStringList{QStringLiteral("请先选择一级分类")});
        QCOMPARE(window.secondLevelCombo()->currentIndex(), -1);
        // Every level request carried the spm value of the home page.
        const std::string spm = search::fetchSpm(h.fetcher, h.market);
        QVERIFY(!spm.empty());
        QCOMPARE(h.fetcher.count(category::categoryLevelAddress(h.market.listHost, 0, spm)), 1);
    }

    // A first level that cannot load says so and why, in Chinese, and the
    // button loads it again instead of asking for a first-level choice.
    void firstLevelThatCannotLoadSaysWhyAndLoadsAgain() {
        SimHarness& h = *m_harness;
        sim::Fault down;
        down.status = 503;
        m_market->server.setFault(sim::kListServicePath, down);
        gui::CategoryWindow window(Mode::Query, h.context.walk);
        window.show();
        QTRY_VERIFY_WITH_TIMEOUT(window.firstLevelLoaded(), kTimeoutMs);
        m_market->server.clearFaults();
        QVERIFY(window.firstLevelFailed());
        QCOMPARE(window.firstLevelCombo()->placeholderText(), QStringLiteral("未能载入分类列表"));
        const QString host = QString::fromStdString(net::splitUrl("http://" + h.market.listHost).host);
        QCOMPARE(window.countLabel()->text(), QStringLiteral("原因：") + host + QStringLiteral(" 返回 HTTP 503"));
        QCOMPARE(window.startButton()->text(), QStringLiteral("重新载入"));

        // No "请选择一级分类。": the click loads the list again.
        window.startButton()->click();
        QTRY_VERIFY_WITH_TIMEOUT(!window.firstLevelFailed(), kTimeoutMs);
        QVERIFY(gui::dialogs::shownMessages().isEmpty());
        QCOMPARE(window.firstLevelCombo()->placeholderText(), QStringLiteral("请选择一级分类"));
        QCOMPARE(window.startButton()->text(), QStringLiteral("开始操作"));
        QCOMPARE(window.countLabel()->text(), QStringLiteral("此处的获取页数将使用主窗口的设置，暂不能排序"));
        QVERIFY(window.firstLevelCombo()->count() > 1);
    }

    void secondLevel_data() {
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("grouped");
        QTest::newRow("groups of 3 and 2, flattened in order") << QStringLiteral("16") << true;
        QTest::newRow("flat list") << QStringLiteral("50008090") << false;
        QTest::newRow("the placeholder asks for id 0") << QStringLiteral("0") << false;
    }

    // A first-level choice fills the second list and the count; a second-level
    // choice only the count.
    void secondLevel() {
        QFETCH(QString, value);
        QFETCH(bool, grouped);
        SimHarness& h = *m_harness;
        const std::string v = value.toStdString();
        QCOMPARE(sim::simHasGroups(v), grouped);
        auto window = h.open(Mode::Query);
        QTRY_VERIFY_WITH_TIMEOUT(window->firstLevelLoaded(), kTimeoutMs);

        QString statusWhileLoading;
        h.fetcher.setHook([&](const std::string&) { statusWhileLoading = window->statusLabel()->text(); });
        const int index = v == "0" ? 0 : indexOfValue(sim::simFirstLevel(), v);
        window->firstLevelCombo()->setCurrentIndex(index);
        emit window->firstLevelCombo()->activated(index);
        QCOMPARE(statusWhileLoading, QStringLiteral("正在获取子类目请稍后。。"));

        const std::vector<sim::SimCategory> sub = sim::simSubLevel(v);
        QCOMPARE(itemsOf(window->secondLevelCombo()), listed(category::secondLevelPlaceholder(), sub));
        QCOMPARE(window->secondLevelCombo()->currentIndex(), -1);
        const sim::Catalogue& catalogue = sim::catalogueFor(m_market->server.seed());
        auto total = [&](const std::string& cat) {
            sim::ListServiceRequest request;
            request.cat = cat;
            return sim::listServiceMatches(catalogue, request).size();
        };
        QCOMPARE(window->countLabel()->text(), QStringLiteral("该分类下有商品%1").arg(total(v)));
        QVERIFY(window->categoryBox()->isEnabled());
        QVERIFY(!window->statusLabel()->isVisible());

        window->secondLevelCombo()->setCurrentIndex(2);
        emit window->secondLevelCombo()->activated(2);
        QCOMPARE(statusWhileLoading, QStringLiteral("正在获取类目信息。。"));
        h.fetcher.setHook({});
        QCOMPARE(window->countLabel()->text(), QStringLiteral("该分类下有商品%1").arg(total(sub[1].value)));
        QCOMPARE(itemsOf(window->secondLevelCombo()).size(), static_cast<int>(sub.size()) + 1);
    }

    // The picker: no first-level choice is refused and keeps the window open;
    // a first-level choice alone gives that entry, a second-level one that one.
    void pickerResults() {
        SimHarness& h = *m_harness;
        auto window = h.open(Mode::PickForTask);
        QTRY_VERIFY_WITH_TIMEOUT(window->firstLevelLoaded(), kTimeoutMs);
        QCOMPARE(window->chosenCategoryId(), -1);
        QCOMPARE(window->chosenCategoryName(), std::string());

        QTest::mouseClick(window->startButton(), Qt::LeftButton);
        QCOMPARE(gui::dialogs::shownMessages(), QStringList{QStringLiteral("请选择一级分类。")});
        QVERIFY(window->isVisible());
        QCOMPARE(window->chosenCategoryId(), -1);

        const std::vector<sim::SimCategory>& first = sim::simFirstLevel();
        window->onFirstLevelChosen(4);
        QTest::mouseClick(window->startButton(), Qt::LeftButton);
        QVERIFY(!window->isVisible());
        QCOMPARE(window->result(), int(QDialog::Accepted));
        QCOMPARE(window->chosenCategoryName(), text::utf8ToGbk(first[3].name));
        QCOMPARE(window->chosenCategoryId(), std::stoi(first[3].value));

        // Second-level entry 1 of a grouped parent; its placeholder falls back.
        auto again = h.open(Mode::PickForTask);
        QTRY_VERIFY_WITH_TIMEOUT(again->firstLevelLoaded(), kTimeoutMs);
        again->onFirstLevelChosen(indexOfValue(first, "16"));
        again->onSecondLevelChosen(1);
        QTest::mouseClick(again->startButton(), Qt::LeftButton);
        const sim::SimCategory leaf = sim::simSubLevel("16")[0];
        QCOMPARE(again->chosenCategoryName(), text::utf8ToGbk(leaf.name));
        QCOMPARE(again->chosenCategoryId(), std::stoi(leaf.value));

        // Closed without confirming: nothing chosen.
        auto closed = h.open(Mode::PickForTask);
        QTRY_VERIFY_WITH_TIMEOUT(closed->firstLevelLoaded(), kTimeoutMs);
        closed->onFirstLevelChosen(2);
        closed->close();
        QCOMPARE(closed->chosenCategoryId(), -1);
        QCOMPARE(closed->chosenCategoryName(), std::string());
        QCOMPARE(gui::dialogs::shownMessages().size(), 1);
    }

    void queryChecks_data() {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("firstIndex");
        QTest::addColumn<QString>("keyword");
        QTest::addColumn<QString>("message");
        QTest::newRow("nothing chosen")
            << int(Mode::Query) << -1 << QString() << QStringLiteral("请选择一级分类。");
        QTest::newRow("the placeholder")
            << int(Mode::Query) << 0 << QString() << QStringLiteral("请选择一级分类。");
        QTest::newRow("blank keyword")
            << int(Mode::KeywordQuery) << 1 << QStringLiteral("   ") << QStringLiteral("请输入关键词");
        QTest::newRow("first level checked before the keyword")
            << int(Mode::KeywordQuery) << -1 << QString() << QStringLiteral("请选择一级分类。");
    }

    // A refused query leaves the table, the main window and this window as they were.
    void queryChecks() {
        QFETCH(int, mode);
        QFETCH(int, firstIndex);
        QFETCH(QString, keyword);
        QFETCH(QString, message);
        SimHarness& h = *m_harness;
        h.table.appendRow();
        auto window = h.open(static_cast<Mode>(mode));
        QTRY_VERIFY_WITH_TIMEOUT(window->firstLevelLoaded(), kTimeoutMs);
        if (firstIndex >= 0) window->onFirstLevelChosen(firstIndex);
        window->keywordEdit()->setText(keyword);
        h.fetcher.clear();

        QTest::mouseClick(window->startButton(), Qt::LeftButton);
        QCOMPARE(gui::dialogs::shownMessages(), QStringList{message});
        QVERIFY(window->isVisible());
        QVERIFY(!window->startedQuery());
        QCOMPARE(h.table.rowCount(), 1);
        QVERIFY(h.fetcher.urls().empty());
    }

    // "查分类关键字" on the main window: the window lists the chosen category with
    // the keyword, 40 items a page, closes, and the details arrive afterwards on
    // the walk thread; the finished walk is recorded under id and keyword, with
    // the category's name.
    void keywordQueryFromTheMainWindow() {
        SimHarness& h = *m_harness;
        h.window.pageCountEdit()->setText(QStringLiteral("3"));
        h.window.show();
        const std::vector<sim::SimCategory> clothes = sim::simSubLevel("16");
        const std::string dress = clothes[0].value;  // 连衣裙
        const QString keyword = QStringLiteral("连衣裙");
        bool drove = false;
        driveNextModal([&](gui::CategoryWindow& window) {
            if (window.mode() != Mode::KeywordQuery || !window.keywordEdit()->isVisible()) return;
            window.onFirstLevelChosen(indexOfValue(sim::simFirstLevel(), "16"));
            window.onSecondLevelChosen(1);
            window.keywordEdit()->setText(keyword);
            h.fetcher.clear();
            QTest::mouseClick(window.startButton(), Qt::LeftButton);
            drove = !window.isVisible();
        });
        QTest::mouseClick(qobject_cast<QPushButton*>(h.window.control(panel::Control::CategoryKeywordButton)),
                          Qt::LeftButton);
        QVERIFY(drove);
        QVERIFY(gui::dialogs::shownMessages().isEmpty());

        // Pages at offsets 0, 40 and 80 of the chosen leaf, with the keyword as typed.
        const std::string part = category::keywordPart(text::utf8ToGbk(keyword.toStdString()));
        std::vector<std::string> pages;
        for (const std::string& url : h.fetcher.urls()) {
            if (url.find("&pSize=40&") != std::string::npos) pages.push_back(url);
        }
        QCOMPARE(pages.size(), std::size_t{3});
        for (std::size_t p = 0; p < pages.size(); ++p) {
            QVERIFY(pages[p].find("cat=" + dress + "&") != std::string::npos);
            QVERIFY(pages[p].find(part + "&") != std::string::npos);
            QVERIFY(pages[p].find("&data-value=" + std::to_string(p * 40) + "&") != std::string::npos);
        }

        sim::ListServiceRequest request;
        request.cat = dress;
        request.keyword = text::utf8ToGbk(keyword.toStdString());
        const auto matches = sim::listServiceMatches(sim::catalogueFor(m_market->server.seed()), request);
        QVERIFY(matches.size() > 40u);
        const int expectedRows = static_cast<int>(std::min<std::size_t>(matches.size(), 120));
        QCOMPARE(h.table.rowCount(), expectedRows);
        // The fill goes on after the window has closed: until it ends the button
        // that opened the window stops it, and the other walk controls stay locked.
        auto* opener = qobject_cast<QPushButton*>(h.window.control(panel::Control::CategoryKeywordButton));
        if (h.fetchState.sessions.active()) {
            QVERIFY(!h.window.control(panel::Control::ExportButton)->isEnabled());
            QVERIFY(!h.window.control(panel::Control::SearchButton)->isEnabled());
        }

        QTRY_VERIFY_WITH_TIMEOUT(h.fetchState.threads.running() == 0, kTimeoutMs);
        QTRY_VERIFY_WITH_TIMEOUT(h.window.control(panel::Control::ExportButton)->isEnabled(), kTimeoutMs);
        QCOMPARE(opener->text(), QStringLiteral("查分类关键字"));
        QVERIFY(h.window.control(panel::Control::SearchButton)->isEnabled());
        for (int r = 0; r < expectedRows; ++r) {
            QCOMPARE(h.table.cell(r, table::kUrl),
                     sim::itemUrl(h.market.itemHost, matches[static_cast<std::size_t>(r)]->id));
            // Every listing with a listing block got its start time from its page.
            const sim::CatalogueItem& item = *matches[static_cast<std::size_t>(r)];
            QCOMPARE(h.table.cell(r, table::kStartTime).empty(), !item.hasListingBlock);
        }
        gui::HistoryRecorder& recorder = gui::HistoryRecorder::of(h.window, h.context.walk);
        QTRY_VERIFY_WITH_TIMEOUT(recorder.currentQuery().has_value(), kTimeoutMs);
        const auto query = recorder.currentQuery();
        QCOMPARE(query->kind, std::string(history::kKindCategory));
        QCOMPARE(query->subject, history::categorySubject(dress, request.keyword));
        QVERIFY(query->run.has_value());
        QCOMPARE(query->run->rows, static_cast<std::int64_t>(expectedRows));
        QCOMPARE(query->run->pages, 3);
        // The second-level entry the id came from names the run.
        QCOMPARE(query->run->name, text::utf8ToGbk(clothes[0].name));
    }

    // While a category query's fill runs on its thread, the button that opened
    // the window is its stop button and the other walk controls are locked; the
    // stop ends the fill, gives them back, and the run is recorded as stopped.
    void categoryFillLocksTheOthersAndStopsFromItsButton() {
        SimHarness& h = *m_harness;
        h.window.pageCountEdit()->setText(QStringLiteral("1"));
        h.window.show();
        driveNextModal([&](gui::CategoryWindow& window) {
            window.onFirstLevelChosen(indexOfValue(sim::simFirstLevel(), "16"));
            window.onSecondLevelChosen(1);
            QTest::mouseClick(window.startButton(), Qt::LeftButton);
        });
        // The fill's thread waits at its first item page until the checks are done.
        std::atomic<int> itemPages{0};
        std::atomic<bool> held{false};
        std::promise<void> go;
        const std::shared_future<void> released = go.get_future().share();
        bool goSet = false;
        const auto releaseFill = qScopeGuard([&] {
            if (!std::exchange(goSet, true)) go.set_value();
        });
        h.fetcher.setHook([&](const std::string& url) {
            if (url.find(sim::kItemPagePath) == std::string::npos || ++itemPages != 1) return;
            held = true;
            released.wait();
        });
        auto* opener = qobject_cast<QPushButton*>(h.window.control(panel::Control::CategoryQueryButton));
        QTest::mouseClick(opener, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(held, kTimeoutMs);
        QCOMPARE(opener->text(), gui::fromGbk(search::stopCaption()));
        QVERIFY(opener->isEnabled());
        for (panel::Control other : search::kSessionControls) {
            if (other != panel::Control::CategoryQueryButton)
                QVERIFY2(!h.window.control(other)->isEnabled(),
                         qPrintable(QString::number(static_cast<int>(other))));
        }
        QTest::mouseClick(opener, Qt::LeftButton);  // the stop
        goSet = true;
        go.set_value();
        QTRY_VERIFY_WITH_TIMEOUT(h.fetchState.threads.running() == 0, kTimeoutMs);
        h.fetcher.setHook({});
        QCOMPARE(itemPages.load(), 1);  // stopped before the next row
        QTRY_COMPARE_WITH_TIMEOUT(opener->text(), QStringLiteral("查询分类"), kTimeoutMs);
        QCOMPARE(h.window.statusText(), search::stoppedText());
        for (panel::Control control : search::kSessionControls)
            QVERIFY(h.window.control(control)->isEnabled());
        gui::HistoryRecorder& recorder = gui::HistoryRecorder::of(h.window, h.context.walk);
        QTRY_VERIFY_WITH_TIMEOUT(recorder.currentQuery().has_value() && recorder.currentQuery()->run,
                                 kTimeoutMs);
        QCOMPARE(recorder.currentQuery()->kind, std::string(history::kKindCategory));
        QCOMPARE(recorder.currentQuery()->run->outcome, history::Outcome::Stopped);
    }

    // "任务模式设定", then a category cell: the window opens in pick mode over the
    // editor and the cell takes name " || " id, or " || -1" when it was closed.
    void taskEditorCellPicks() {
        SimHarness& h = *m_harness;
        task::saveTaskRows(task::taskFilePath(h.program.dataDir()),
                           {{text::gbk("单个分类"), "", text::gbk("女装 || 16"), "", "1"}});
        h.window.show();
        const sim::SimCategory second = sim::simSubLevel("50008090")[1];
        QStringList cells;
        whenModal<gui::TaskEditor>(
            [](gui::TaskEditor& editor) { return editor.isVisible(); },
            [&](gui::TaskEditor& editor) {
                QTableWidget* grid = editor.grid();
                driveNextModal([&](gui::CategoryWindow& window) {
                    if (window.mode() != Mode::PickForTask) return;
                    window.onFirstLevelChosen(indexOfValue(sim::simFirstLevel(), "50008090"));
                    window.onSecondLevelChosen(2);
                    QTest::mouseClick(window.startButton(), Qt::LeftButton);
                });
                grid->setCurrentCell(1, task::kCategoryColumn);
                grid->editItem(grid->item(1, task::kCategoryColumn));
                cells << grid->item(1, task::kCategoryColumn)->text();
                driveNextModal([](gui::CategoryWindow& window) { window.onFirstLevelChosen(1); });
                grid->editItem(grid->item(1, task::kCategoryColumn));
                cells << grid->item(1, task::kCategoryColumn)->text();
                // The picks are unsaved: closing asks, and is told not to save.
                gui::dialogs::setNextAnswer(gui::dialogs::Answer::No);
            });
        QTest::mouseClick(qobject_cast<QPushButton*>(h.window.control(panel::Control::TaskButton)),
                          Qt::LeftButton);
        QCOMPARE(cells, (QStringList{QString::fromStdString(second.name + " || " + second.value),
                                     QStringLiteral(" || -1")}));
    }

    // The keyword goes out as typed, blanks and all; query mode ignores the
    // keyword box and sends no "&q=".
    void keywordSentAsTyped_data() {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("sentPart");
        QTest::newRow("keyword mode")
            << int(Mode::KeywordQuery) << QStringLiteral("&q=%20%E8%BF%9E%E8%A1%A3%E8%A3%99%20&");
        QTest::newRow("query mode") << int(Mode::Query) << QStringLiteral("&viewIndex=1&fromPage=adSearch&&");
    }
    void keywordSentAsTyped() {
        QFETCH(int, mode);
        QFETCH(QString, sentPart);
        SimHarness& h = *m_harness;
        h.window.pageCountEdit()->setText(QStringLiteral(" 1"));
        auto window = h.open(static_cast<Mode>(mode));
        QTRY_VERIFY_WITH_TIMEOUT(window->firstLevelLoaded(), kTimeoutMs);
        window->onFirstLevelChosen(1);
        window->keywordEdit()->setText(QStringLiteral(" 连衣裙 "));
        h.fetcher.clear();
        QTest::mouseClick(window->startButton(), Qt::LeftButton);
        QVERIFY(!window->isVisible());
        QCOMPARE(h.fetcher.count("&pSize=40&"), 1);
        QCOMPARE(h.fetcher.count(sentPart.toStdString()), 1);
        QCOMPARE(h.fetcher.count("&q="), mode == int(Mode::KeywordQuery) ? 1 : 0);
    }

    // A page count of 0 asks for no page, still closes the window and leaves an empty table.
    void queryWithoutPages() {
        SimHarness& h = *m_harness;
        h.window.pageCountEdit()->setText(QStringLiteral("x"));
        h.table.appendRow();
        auto window = h.open(Mode::Query);
        QTRY_VERIFY_WITH_TIMEOUT(window->firstLevelLoaded(), kTimeoutMs);
        window->onFirstLevelChosen(1);
        h.fetcher.clear();
        QTest::mouseClick(window->startButton(), Qt::LeftButton);
        QVERIFY(!window->isVisible());
        QVERIFY(window->startedQuery().has_value());
        QCOMPARE(window->startedQuery()->pages, 0);
        QCOMPARE(h.table.rowCount(), 0);
        QCOMPARE(h.fetcher.count("&pSize=40&"), 0);
        QVERIFY(h.fetcher.urls().size() == 1u);  // the spm value's home page
    }

  private:
    std::unique_ptr<testing::SimulatedMarket> m_market;
    std::unique_ptr<SimHarness> m_harness;
};

SHELFWATCH_GUI_TEST_MAIN(CategoryWindowTest)

#include "category_window_test.moc"
