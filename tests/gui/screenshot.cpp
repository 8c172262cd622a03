// Renders the main window with a few hundred rows of typical results into a PNG
// (docs/main-window.png), so its look can be reviewed without running a query;
// or, given a data folder whose market.ini points at a running simulator, the
// window after a real one-page keyword search on the program's own clock. After
// the search, --collect shows the collection box as the collection of the
// selected row fills it, and --history searches once more and renders the
// "变化对比" view with its run list and the newest run picked.
// With --ask, the window of typical results with the single-item address box
// open over it (the toolkit's standard buttons in Chinese, 确定 and 取消), the
// screen grabbed with both (Wine's own window frames on Windows); with
// --question, the same with the question an export asks before it replaces a
// file (是 and 否).
// Usage: gui_screenshot OUTPUT.png [--ask | --question | --search KEYWORD --data-dir DIR
// [--collect|--history]]
//        (under xvfb-run or QT_QPA_PLATFORM=offscreen; --ask and --question need a real display)
#include "app/app.h"
#include "gui/dialogs.h"
#include "gui/gui_context.h"
#include "gui/history_view.h"
#include "gui/main_window.h"
#include "gui/qt_main_panel.h"
#include "gui/result_table_model.h"
#include "gui/startup.h"
#include "search/walk_texts.h"
#include "table/result_table.h"
#include "text/gbk_text.h"

#include <QApplication>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QTableView>
#include <QTest>
#include <QTreeWidget>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <utility>

namespace {

// A one-page keyword search as the user runs it, shown in a window wide enough
// for the minutes-left column.
enum class After { Nothing, Collect, History };

int searchShot(const char* output, const QString& keyword, const std::filesystem::path& dataDir,
               After after) {
    using namespace shelfwatch;
    app::AppOptions options;
    options.dataDir = dataDir;
    app::App program(std::move(options));
    gui::MainWindow window(program.table());
    gui::QtMainPanel panel(window);
    app::PanelBinding binding(program, panel);
    gui::GuiContext context{binding.context(), window, panel};
    window.attach(&context);
    window.resize(1100, 640);
    window.show();
    window.keywordEdit()->setText(keyword);
    window.pageCountEdit()->setText(QStringLiteral("1"));
    const QString idle = QString::fromStdString(text::gbkToUtf8(search::searchCaption()));
    auto search = [&] {
        QTest::mouseClick(window.searchButton(), Qt::LeftButton);
        const bool finished = QTest::qWaitFor(
            [&] {
                return program.fetchState().threads.running() == 0 && window.searchButton()->text() == idle;
            },
            120000);
        window.tableModel()->applyChanges();
        return finished;
    };
    bool done = search();
    if (done && after == After::History) done = search();
    // The columns take their contents' width once the rows have settled.
    QTest::qWait(gui::MainWindow::kFitColumnsDelayMs + 200);
    window.tableView()->selectRow(5);
    QWidget* shown = &window;
    std::unique_ptr<gui::HistoryView> history;
    if (after == After::Collect) {
        // What the collection of the selected row writes while it fetches its pictures.
        window.setCollectProgressVisible(true);
        window.setCollectProgressLines(text::gbk("提取图片中。。"), "TB2_detail_0005.jpg");
    } else if (after == After::History) {
        history =
            std::make_unique<gui::HistoryView>(context.walk, &gui::HistoryRecorder::of(window, context.walk));
        history->resize(900, 560);
        history->show();
        if (QTreeWidgetItem* newest = history->runs()->topLevelItem(0)) {
            history->runs()->setCurrentItem(newest);
            history->showRunChanges(newest->data(0, Qt::UserRole).toLongLong());
        }
        shown = history.get();
    }
    QTest::qWait(500);
    const bool saved = shown->grab().save(QString::fromLocal8Bit(output));
    panel.shutDown();
    if (!done) std::fputs("the search did not finish in time\n", stderr);
    if (!saved) std::fprintf(stderr, "cannot write %s\n", output);
    return done && saved ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace shelfwatch;
    gui::prepareProcessEnvironment(argc, argv);
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fputs(
            "usage: gui_screenshot OUTPUT.png [--ask | --question | --search KEYWORD --data-dir DIR "
            "[--collect|--history]]\n",
            stderr);
        return 2;
    }
    if ((argc == 6 || argc == 7) && std::strcmp(argv[2], "--search") == 0 &&
        std::strcmp(argv[4], "--data-dir") == 0) {
        After after = After::Nothing;
        if (argc == 7 && std::strcmp(argv[6], "--collect") == 0) after = After::Collect;
        if (argc == 7 && std::strcmp(argv[6], "--history") == 0) after = After::History;
        return searchShot(argv[1], QString::fromLocal8Bit(argv[3]), argv[5], after);
    }

    const bool ask = argc == 3 && std::strcmp(argv[2], "--ask") == 0;
    const bool question = argc == 3 && std::strcmp(argv[2], "--question") == 0;
    if ((ask || question) && !gui::useChineseLocale())
        std::fputs("the toolkit's Chinese texts were not found\n", stderr);

    const char* titles[] = {"夏季新款韩版修身显瘦连衣裙女装中长款雪纺裙子",
                            "纯棉短袖T恤男士圆领宽松半袖",
                            "正品保温杯男女士304不锈钢便携水杯",
                            "家用多功能电饭煲3L智能预约",
                            "儿童益智积木玩具拼装大颗粒",
                            "无线蓝牙耳机运动入耳式超长待机"};
    const char* sellers[] = {"杭州女装旗舰店", "潮男衣橱",   "居家好物铺",
                             "电器直营店",     "童趣玩具屋", "数码先锋"};
    const char* places[] = {"浙江 杭州", "广东 广州", "上海", "江苏 苏州", "福建 泉州", "北京"};
    const char* prices[] = {"128.00", "39.90 - 59.90", "89.00 -> 69.00", "299.00", "45.50", "159.00"};

    table::ResultTable table;
    for (int i = 0; i < 300; ++i) {
        const int row = table.appendRow();
        const int k = i % 6;
        table.setCell(row, table::kSeq, std::to_string(row));
        table.setCell(row, table::kUrl,
                      "http://item.taobao.com/item.htm?id=" + std::to_string(36012345678LL + i * 7919));
        if (i % 17 == 5) continue;  // a row whose details could not be fetched
        const int day = 25 + (i / 24) % 6;
        const int hour = (i * 5) % 24;
        table.setCell(row, table::kTitle, text::gbk(titles[k]));
        table.setCell(row, table::kSeller, text::gbk(sellers[k]));
        table.setCell(
            row, table::kStartTime,
            text::gbk("2014年7月" + std::to_string(day - 7 < 1 ? 18 : day - 7) + "日" + std::to_string(hour) +
                      "时" + std::to_string((i * 13) % 60) + "分" + std::to_string(1 + (i * 7) % 59) + "秒"));
        table.setCell(
            row, table::kEndTime,
            text::gbk("2014年7月" + std::to_string(day) + "日" + std::to_string(hour) + "时" +
                      std::to_string((i * 13) % 60) + "分" + std::to_string(1 + (i * 7) % 59) + "秒"));
        table.setCell(row, table::kMinutesLeft, std::to_string((i * 97) % 10080));
        table.setCell(row, table::kSales, std::to_string((i * 37) % 2000));
        table.setCell(row, table::kStock, std::to_string((i * 53) % 900));
        table.setCell(row, table::kIsMall, text::gbk(k % 2 ? "假" : "真"));
        table.setCell(row, table::kPrice, prices[k]);
        table.setCell(row, table::kLocation, text::gbk(places[k]));
    }

    gui::MainWindow window(table);
    window.setStatusText(text::gbk("完成操作。"));
    window.setProgressText(text::gbk("进度： 300 / 300"));
    window.show();
    window.tableModel()->applyChanges();
    window.tableView()->selectRow(3);
    QTest::qWait(500);
    QPixmap shot = window.grab();
    if (ask || question) {
        // The box the 单个宝贝 button asks with (or the question before an
        // export replaces a file), over the window, and the part of the screen
        // that holds both with their frames.
        QDialog* box = nullptr;
        if (ask) {
            box = gui::dialogs::createTextInputDialog(
                &window,
                QStringLiteral("请输入淘宝商品页的地址：\n例如：http://item.taobao.com/item.htm?id=123"),
                QStringLiteral("http://item.taobao.com/item.htm?id="));
        } else {
            box = gui::dialogs::createQuestionBox(
                &window, gui::dialogs::overwriteQuestion(QStringLiteral("连衣裙.xlsx")), false);
        }
        box->show();
        QTest::qWait(1500);
        const QRect area = window.frameGeometry().united(box->frameGeometry());
        shot = window.screen()->grabWindow(0, area.x(), area.y(), area.width(), area.height());
    }
    if (!shot.save(QString::fromLocal8Bit(argv[1]))) {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
