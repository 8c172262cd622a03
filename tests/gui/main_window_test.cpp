// The main window as designed: controls, texts, positions, the table columns,
// the resize rule and the table's right-click menu.
#include "config/window_layout.h"
#include "gui/dialogs.h"
#include "gui/handlers/handlers.h"
#include "gui/result_table_model.h"
#include "table/result_table.h"
#include "text/gbk_text.h"

#include "gui_harness.h"
#include <QAbstractButton>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionGroupBox>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolTip>

#include <cstdlib>
#include <filesystem>
#include <memory>

using shelfwatch::gui::MainWindow;
using shelfwatch::testing::GuiHarness;

class MainWindowTest : public QObject {
    Q_OBJECT

  private slots:
    void init() { m_harness = std::make_unique<GuiHarness>(); }
    void cleanup() { m_harness.reset(); }

    void caption() {
        QCOMPARE(window().windowTitle(), QStringLiteral("Shelfwatch V" SHELFWATCH_VERSION));
        QVERIFY(!window().isVisible());  // created hidden; the start-up shows it
    }

    void controlsAsDesigned_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("className");
        QTest::addColumn<QRect>("geometry");
        QTest::addColumn<QString>("text");
        auto row = [](const char* name, const char* cls, QRect rect, const QString& text) {
            QTest::newRow(name) << QString::fromLatin1(name) << QString::fromLatin1(cls) << rect << text;
        };
        row("keywordLabel", "QLabel", {5, 14, 50, 24}, QStringLiteral("关键词"));
        row("keywordLineEdit", "QLineEdit", {45, 13, 136, 21}, QString());
        row("pageCountLabel", "QLabel", {5, 40, 125, 24}, QStringLiteral("获取前        页"));
        row("pageCountLineEdit", "QLineEdit", {45, 40, 37, 21}, QString());
        // Widened to the panel's edge: the caption cannot fit the designed 73 pixels.
        row("localCookieCheckBox", "QCheckBox", {102, 39, 86, 24}, QStringLiteral("启动本地cookie"));
        row("sortLabel", "QLabel", {5, 69, 32, 16}, QStringLiteral("排序"));
        row("sortComboBox", "QComboBox", {45, 67, 54, 20}, QStringLiteral("默认"));
        row("directionComboBox", "QComboBox", {106, 67, 79, 20}, QStringLiteral("从高到低"));
        row("regionLabel", "QLabel", {7, 93, 50, 24}, QStringLiteral("地区"));
        row("regionLineEdit", "QLineEdit", {45, 92, 117, 21}, QString());
        row("regionHelpPushButton", "QPushButton", {166, 93, 20, 19}, QStringLiteral(".."));
        row("regionHintLabel", "QLabel", {4, 115, 180, 16}, QStringLiteral("输城市或省份名，以英文逗号分割"));
        row("searchPushButton", "QPushButton", {9, 140, 83, 25}, QStringLiteral("查关键字"));
        row("storePushButton", "QPushButton", {97, 140, 83, 25}, QStringLiteral("查询店铺"));
        row("singleItemPushButton", "QPushButton", {9, 168, 83, 25}, QStringLiteral("查询单个商品"));
        row("categoryKeywordPushButton", "QPushButton", {97, 169, 83, 25}, QStringLiteral("查分类关键字"));
        row("categoryQueryPushButton", "QPushButton", {9, 197, 83, 25}, QStringLiteral("查询分类"));
        row("listPagePushButton", "QPushButton", {97, 197, 83, 25}, QStringLiteral("按列表页查询"));
        row("refreshPushButton", "QPushButton", {9, 225, 83, 25}, QStringLiteral("刷新失败项目"));
        row("taskPushButton", "QPushButton", {97, 225, 83, 25}, QStringLiteral("任务模式设定"));
        row("exportPushButton", "QPushButton", {9, 255, 83, 25}, QStringLiteral("导 出"));
        row("analysisPushButton", "QPushButton", {97, 255, 83, 25}, QStringLiteral("报表分析"));
        row("statusLabel", "QLabel", {7, 283, 171, 40},
            QStringLiteral("准备就绪。\n请点击上方按钮执行操作\n查找地区功能暂只能搜关键字"));
        row("progressLabel", "QLabel", {7, 323, 171, 15}, QStringLiteral("用户交流群：见下方公告"));
        // The notice browser: a web engine view, or a text browser in builds without one.
        row("noticeWebEngineView", SHELFWATCH_WEBENGINE ? "QWebEngineView" : "QTextBrowser",
            {1, 340, 188, 265}, QString());
    }

    void controlsAsDesigned() {
        QFETCH(QString, name);
        QFETCH(QString, className);
        QFETCH(QRect, geometry);
        QFETCH(QString, text);
        QWidget* widget = window().controlPanel()->findChild<QWidget*>(name);
        QVERIFY2(widget, qPrintable(name));
        QCOMPARE(QString::fromLatin1(widget->metaObject()->className()), className);
        QCOMPARE(widget->geometry(), geometry);
        if (auto* label = qobject_cast<QLabel*>(widget)) QCOMPARE(label->text(), text);
        if (auto* button = qobject_cast<QAbstractButton*>(widget)) QCOMPARE(button->text(), text);
        if (auto* edit = qobject_cast<QLineEdit*>(widget)) QCOMPARE(edit->text(), text);
        if (auto* combo = qobject_cast<QComboBox*>(widget)) QCOMPARE(combo->currentText(), text);
    }

    // Captions must fit their controls at the toolkit's own font metrics.
    void captionsFit() {
        const QList<QWidget*> widgets = window().findChildren<QWidget*>();
        int checked = 0;
        for (QWidget* widget : widgets) {
            const QFontMetrics metrics = widget->fontMetrics();
            if (auto* label = qobject_cast<QLabel*>(widget)) {
                const QStringList lines = label->text().split(QLatin1Char('\n'));
                for (const QString& line : lines) {
                    QVERIFY2(metrics.horizontalAdvance(line) <= label->width(),
                             qPrintable(label->objectName() + QLatin1Char(' ') + line));
                }
                // The status label sets its lines closer than the font's line
                // height and says how tall they are; a single centred line needs
                // room for its characters, not for the face's whole line box (tall
                // in the CJK faces Windows falls back to).
                const bool drawsItself = label->hasHeightForWidth();
                const int needed = drawsItself         ? label->heightForWidth(label->width())
                                   : lines.size() == 1 ? metrics.tightBoundingRect(lines.front()).height()
                                                       : static_cast<int>(lines.size()) * metrics.height();
                QVERIFY2(needed <= label->height() + 1, qPrintable(label->objectName()));
                ++checked;
            } else if (auto* button = qobject_cast<QPushButton*>(widget)) {
                QStyleOptionButton option;
                option.initFrom(button);
                const QRect contents =
                    button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
                QVERIFY2(metrics.horizontalAdvance(button->text()) <= contents.width(),
                         qPrintable(button->objectName()));
                QVERIFY2(metrics.height() <= contents.height() + 2, qPrintable(button->objectName()));
                ++checked;
            } else if (auto* check = qobject_cast<QCheckBox*>(widget)) {
                QVERIFY2(check->sizeHint().width() <= check->width(),
                         qPrintable(check->objectName() + QLatin1Char(' ') +
                                    QString::number(check->sizeHint().width())));
                ++checked;
            } else if (auto* combo = qobject_cast<QComboBox*>(widget)) {
                QVERIFY2(combo->minimumSizeHint().width() <= combo->width() + 2,
                         qPrintable(combo->objectName()));
                ++checked;
            }
        }
        QVERIFY(checked >= 20);
    }

    void comboItems_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("items");
        QTest::newRow("sort") << QStringLiteral("sortComboBox")
                              << QStringList{QStringLiteral("默认"), QStringLiteral("人气"),
                                             QStringLiteral("销量"), QStringLiteral("信用"),
                                             QStringLiteral("时间"), QStringLiteral("价格")};
        QTest::newRow("direction") << QStringLiteral("directionComboBox")
                                   << QStringList{QStringLiteral("从高到低"), QStringLiteral("从低到高")};
    }

    void comboItems() {
        QFETCH(QString, name);
        QFETCH(QStringList, items);
        auto* combo = window().findChild<QComboBox*>(name);
        QVERIFY(combo);
        QStringList actual;
        for (int i = 0; i < combo->count(); ++i) actual << combo->itemText(i);
        QCOMPARE(actual, items);
    }

    void statusKeepsLineBreaksByteForByte() {
        const std::string designed =
            shelfwatch::text::gbk("准备就绪。\r\n请点击上方按钮执行操作\r\n查找地区功能暂只能搜关键字");
        QCOMPARE(window().statusText(), designed);
        QCOMPARE(m_harness->panel.status(), designed);
    }

    void windowLevelControls() {
        QGroupBox* panel = window().controlPanel();
        QCOMPARE(panel->objectName(), QStringLiteral("controlPanelGroupBox"));
        QCOMPARE(panel->title(), QString());
        QCOMPARE(panel->width(), 190);
        QCOMPARE(panel->y(), -3);
        QGroupBox* collect = window().collectProgressBox();
        QCOMPARE(collect->geometry(), QRect(192, 224, 256, 66));
        QCOMPARE(collect->title(), QStringLiteral("商品数据采集进度"));
        QVERIFY(collect->isHidden());
        QCOMPARE(collect->findChild<QLabel*>(QStringLiteral("collectLine1Label"))->geometry(),
                 QRect(8, 15, 240, 20));
        QCOMPARE(collect->findChild<QLabel*>(QStringLiteral("collectLine2Label"))->geometry(),
                 QRect(8, 39, 240, 20));
        QCOMPARE(window().noticeBrowser()->contextMenuPolicy(), Qt::NoContextMenu);
    }

    void tableColumns() {
        QTableView* view = window().tableView();
        const QStringList titles{
            QStringLiteral("序号"),     QStringLiteral("标题"),     QStringLiteral("地址"),
            QStringLiteral("店主"),     QStringLiteral("开始日期"), QStringLiteral("结束日期"),
            QStringLiteral("剩余分钟"), QStringLiteral("当前销量"), QStringLiteral("剩余库存"),
            QStringLiteral("商城"),     QStringLiteral("商品售价"), QStringLiteral("所在地")};
        const int widths[] = {40, 150, 100, 100, 135, 135, 80, 80, 80, 50, 70, 70};
        QCOMPARE(view->model()->columnCount(), 12);
        for (int c = 0; c < 12; ++c) {
            QCOMPARE(view->model()->headerData(c, Qt::Horizontal).toString(), titles.at(c));
            QCOMPARE(view->columnWidth(c), widths[c]);
        }
        QCOMPARE(view->selectionBehavior(), QAbstractItemView::SelectRows);
        QCOMPARE(view->editTriggers(), QAbstractItemView::NoEditTriggers);
    }

    void resizeRule_data() {
        QTest::addColumn<QSize>("client");
        QTest::newRow("designed") << QSize(774, 605);
        QTest::newRow("wide") << QSize(1280, 800);
        QTest::newRow("narrow") << QSize(400, 450);
        QTest::newRow("smallest") << QSize(MainWindow::kMinimumClientWidth, MainWindow::kMinimumClientHeight);
    }

    void resizeRule() {
        QFETCH(QSize, client);
        window().show();
        QVERIFY(QTest::qWaitForWindowExposed(&window()));
        window().resize(client);
        QCOMPARE(window().size(), client);
        const int w = client.width();
        const int h = client.height();
        QGroupBox* panel = window().controlPanel();
        QCOMPARE(panel->geometry(), QRect(w - 192, -3, 190, h));
        const QRect table = window().tableView()->geometry();
        QCOMPARE(table.x(), 1);
        QCOMPARE(table.y(), 0);
        QCOMPARE(table.width(), w - 194);
        QCOMPARE(table.height(), h - 1);
        QCOMPARE(window().noticeBrowser()->geometry(), QRect(1, 340, 188, h - 340));
    }

    // Smaller than the panel needs, the window stops at its minimum and every
    // button, the status and the progress line stay whole inside it.
    void minimumSizeKeepsThePanelWhole() {
        window().show();
        QVERIFY(QTest::qWaitForWindowExposed(&window()));
        window().resize(300, 200);
        QCOMPARE(window().size(), QSize(MainWindow::kMinimumClientWidth, MainWindow::kMinimumClientHeight));
        const QRect inside = window().rect();
        const QList<QWidget*> controls = window().controlPanel()->findChildren<QWidget*>();
        int checked = 0;
        for (QWidget* control : controls) {
            if (!qobject_cast<QAbstractButton*>(control) && !qobject_cast<QLabel*>(control)) continue;
            if (control->parentWidget() != window().controlPanel()) continue;
            const QRect at(control->mapTo(&window(), QPoint(0, 0)), control->size());
            QVERIFY2(inside.contains(at), qPrintable(control->objectName()));
            ++checked;
        }
        QCOMPARE(checked, 19);  // 7 labels, 11 push buttons and the check box
        QVERIFY(window().tableView()->width() > 100);
    }

    // A cut cell shows its whole text as a tooltip; a cell that fits shows none.
    void cutCellShowsItsTextAsTooltip() {
        shelfwatch::table::ItemRecord record;
        record.seq = "0";
        record.url = "http://item.example.com/item.htm?id=520000000001&spm=a230r.1.14.1.abcdef&ns=1";
        m_harness->table.appendRecord(record);
        window().tableModel()->applyChanges();
        window().show();
        QVERIFY(QTest::qWaitForWindowExposed(&window()));
        QTableView* view = window().tableView();

        auto tipAt = [view](int column) {
            QToolTip::hideText();
            const QModelIndex index = view->model()->index(0, column);
            const QRect cell = view->visualRect(index);
            QHelpEvent help(QEvent::ToolTip, cell.center(), view->viewport()->mapToGlobal(cell.center()));
            QCoreApplication::sendEvent(view->viewport(), &help);
            // Accepted when a tooltip is shown; hiding one takes a while.
            return help.isAccepted() ? QToolTip::text() : QString();
        };
        QCOMPARE(tipAt(shelfwatch::table::kUrl), QString::fromStdString(record.url));
        QCOMPARE(tipAt(shelfwatch::table::kSeq), QString());
        // Widened until it fits, the same cell shows none.
        view->setColumnWidth(shelfwatch::table::kUrl, 1000);
        QCOMPARE(tipAt(shelfwatch::table::kUrl), QString());
        QToolTip::hideText();
    }

    // Geometry and column widths live in configs.ini between runs; the first
    // run (nothing saved) keeps the design.
    void layoutIsRememberedBetweenRuns() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const std::filesystem::path dataDir = dir.path().toStdString();
        const QRect moved(70, 40, 900, 560);
        {
            GuiHarness first({}, dataDir);
            shelfwatch::gui::handlers::restoreWindowLayout(first.context);
            QCOMPARE(first.window.size(), QSize(774, 605));
            QCOMPARE(first.window.tableView()->columnWidth(1), 150);
            first.window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&first.window));
            first.window.setGeometry(moved);
            first.window.tableView()->setColumnWidth(1, 260);
            first.window.tableView()->setColumnWidth(10, 95);
            first.window.close();
        }
        const auto saved = shelfwatch::config::readMainWindowLayout(dataDir, 12);
        QVERIFY(saved.geometry.has_value());
        QCOMPARE(QRect(saved.geometry->x, saved.geometry->y, saved.geometry->width, saved.geometry->height),
                 moved);
        QVERIFY(!saved.maximized);
        QVERIFY(saved.columnWidths.has_value());
        QCOMPARE(saved.columnWidths->at(1), 260);
        QCOMPARE(saved.columnWidths->at(10), 95);
        QCOMPARE(saved.columnWidths->at(4), 135);

        GuiHarness second({}, dataDir);
        shelfwatch::gui::handlers::restoreWindowLayout(second.context);
        second.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&second.window));
        QCOMPARE(second.window.geometry(), moved);
        QCOMPARE(second.window.tableView()->columnWidth(1), 260);
        QCOMPARE(second.window.tableView()->columnWidth(10), 95);
        QCOMPARE(second.window.tableView()->columnWidth(0), 40);
        second.window.close();
    }

    // A position no screen shows any more, and a size below the minimum, do
    // not leave the window out of reach.
    void rememberedLayoutOffScreenComesBack() {
        shelfwatch::config::MainWindowLayout layout;
        layout.geometry = shelfwatch::config::WindowGeometry{-50000, -50000, 120, 90};
        window().applyLayout(layout);
        QCOMPARE(window().pos(), QPoint(MainWindow::kDesignedLeft, MainWindow::kDesignedTop));
        QCOMPARE(window().size(), QSize(MainWindow::kMinimumClientWidth, MainWindow::kMinimumClientHeight));
    }

    void rightClickMenu_data() {
        QTest::addColumn<int>("selectRow");
        QTest::addColumn<bool>("menuShown");
        QTest::newRow("no selection") << -1 << false;
        QTest::newRow("first row selected") << 0 << true;
        QTest::newRow("last row selected") << 4 << true;
    }

    void rightClickMenu() {
        QFETCH(int, selectRow);
        QFETCH(bool, menuShown);
        for (int i = 0; i < 5; ++i) m_harness->table.appendRow();
        window().tableModel()->applyChanges();
        window().show();
        QVERIFY(QTest::qWaitForWindowExposed(&window()));

        int popups = 0;
        QPoint popupAt;
        QStringList entries;
        window().setMenuPopup([&](QMenu& menu, const QPoint& globalPos) {
            ++popups;
            popupAt = globalPos;
            for (QAction* action : menu.actions()) {
                entries << (action->isSeparator() ? QStringLiteral("-") : action->text());
            }
        });
        QTableView* view = window().tableView();
        if (selectRow >= 0) view->selectRow(selectRow);
        QCOMPARE(m_harness->table.selectedRow(), selectRow);

        const QPoint local(30, 5);
        const QPoint global = view->viewport()->mapToGlobal(local);
        QContextMenuEvent event(QContextMenuEvent::Mouse, local, global);
        QApplication::sendEvent(view->viewport(), &event);

        QCOMPARE(popups, menuShown ? 1 : 0);
        if (menuShown) {
            QCOMPARE(popupAt, global);
            QCOMPARE(entries,
                     (QStringList{QStringLiteral("打开网址"), QStringLiteral("-"), QStringLiteral("复制此行"),
                                  QStringLiteral("-"), QStringLiteral("采集商品数据")}));
        }
    }

    void noticeTimerWaitsForStartUp() { QVERIFY(!window().noticeTimer()->isActive()); }

    // A click on a header sorts the view by that column, numbers as numbers
    // and dates as dates; the table keeps its rows and row numbers, and the
    // row picked in the view is the one the menu, preview and copy act on.
    void headerClickSortsTheViewOnly() {
        struct Row {
            const char* seq;
            const char* end;
            const char* sales;
        };
        const Row rows[] = {{"0", "2026年12月12日15时44分1秒", "9"},
                            {"1", "2026年9月30日", "120"},
                            {"2", "2026年12月12日8时", "15"},
                            {"3", "", "0"}};
        for (const Row& row : rows) {
            shelfwatch::table::ItemRecord record;
            record.seq = row.seq;
            record.endTime = shelfwatch::text::gbk(row.end);
            record.sales = row.sales;
            record.url = std::string("http://item.example/") + row.seq;
            m_harness->table.appendRecord(record);
        }
        window().tableModel()->applyChanges();
        window().show();
        QVERIFY(QTest::qWaitForWindowExposed(&window()));
        QTableView* view = window().tableView();
        QHeaderView* header = view->horizontalHeader();
        auto shownSeqs = [view] {
            QStringList seqs;
            for (int r = 0; r < view->model()->rowCount(); ++r)
                seqs << view->model()->index(r, 0).data().toString();
            return seqs.join(QLatin1Char(','));
        };
        auto clickHeader = [header](int column) {
            const int x = header->sectionViewportPosition(column) + header->sectionSize(column) / 2;
            QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(x, header->height() / 2));
        };
        QCOMPARE(shownSeqs(), QStringLiteral("0,1,2,3"));  // the table's own order at first

        clickHeader(shelfwatch::table::kSales);
        QCOMPARE(shownSeqs(), QStringLiteral("3,0,2,1"));  // 0 < 9 < 15 < 120
        clickHeader(shelfwatch::table::kSales);
        QCOMPARE(shownSeqs(), QStringLiteral("1,2,0,3"));
        clickHeader(shelfwatch::table::kEndTime);
        QCOMPARE(shownSeqs(), QStringLiteral("3,1,2,0"));  // empty, September, 8 o'clock, 15:44

        // The table itself is untouched.
        for (int r = 0; r < 4; ++r) QCOMPARE(m_harness->table.cell(r, 0), std::to_string(r));

        // The second row shown is table row 1: the menu and the preview act on it.
        view->selectRow(1);
        QCOMPARE(m_harness->table.selectedRow(), 1);
        view->selectRow(3);
        QCOMPARE(m_harness->table.selectedRow(), 0);
        QSignalSpy doubleClicks(view, &QAbstractItemView::doubleClicked);
        const QRect cell = view->visualRect(view->model()->index(3, 1));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, cell.center());
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, cell.center());
        QCOMPARE(doubleClicks.count(), 1);
        QCOMPARE(window().sortModel()->tableRow(doubleClicks.at(0).at(0).value<QModelIndex>().row()), 0);

        // A row appended while sorted lands at its place; the table appends it last.
        shelfwatch::table::ItemRecord late;
        late.seq = "4";
        late.endTime = shelfwatch::text::gbk("2026年10月1日");
        m_harness->table.appendRecord(late);
        window().tableModel()->applyChanges();
        QCOMPARE(shownSeqs(), QStringLiteral("3,1,4,2,0"));
        QCOMPARE(m_harness->table.cell(4, 0), std::string("4"));
    }

    // Ctrl+C puts the selected rows on the clipboard, one tab-separated line
    // each, in the order the view shows them.
    void ctrlCCopiesTheSelectedRows() {
        for (int r = 0; r < 3; ++r) {
            shelfwatch::table::ItemRecord record;
            record.seq = std::to_string(r);
            record.title = shelfwatch::text::gbk("宝贝") + std::to_string(r);
            m_harness->table.appendRecord(record);
        }
        window().tableModel()->applyChanges();
        window().show();
        QVERIFY(QTest::qWaitForWindowExposed(&window()));
        QTableView* view = window().tableView();
        view->sortByColumn(shelfwatch::table::kSeq, Qt::DescendingOrder);
        view->selectionModel()->select(view->model()->index(0, 0),
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
        view->selectionModel()->select(view->model()->index(2, 0),
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
        QApplication::clipboard()->clear();
        view->setFocus();
        QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
        const QString tabs(10, QLatin1Char('\t'));
        QCOMPARE(
            QApplication::clipboard()->text(),
            QStringLiteral("2\t宝贝2") + tabs + QStringLiteral("\n0\t宝贝0") + tabs + QStringLiteral("\n"));
        QVERIFY(shelfwatch::gui::dialogs::shownMessages().isEmpty());  // no box for a keyboard copy
    }

    // Once rows stop arriving the columns take their contents' width (today's
    // dates are wider than the designed 135 pixels); a width the user set
    // stays, also in the next run; the last column fills the rest.
    void columnsFollowTheirContentsUntilTheUserSizesThem() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const std::filesystem::path dataDir = dir.path().toStdString();
        {
            GuiHarness h({}, dataDir);
            shelfwatch::gui::handlers::restoreWindowLayout(h.context);
            h.window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&h.window));
            QTableView* view = h.window.tableView();
            // Wider than all columns: the last one reaches the right edge.
            h.window.resize(1600, 700);
            const int last = shelfwatch::table::kColumnCount - 1;
            const QHeaderView* header = view->horizontalHeader();
            QCOMPARE(header->sectionViewportPosition(last) + header->sectionSize(last),
                     view->viewport()->width());
            h.window.resize(MainWindow::kDesignedClientWidth, MainWindow::kDesignedClientHeight);

            view->setColumnWidth(shelfwatch::table::kTitle, 90);  // the user's own
            shelfwatch::table::ItemRecord record;
            record.seq = "0";
            record.title = shelfwatch::text::gbk("一个很长很长很长很长很长很长很长很长的标题");
            record.startTime = shelfwatch::text::gbk("2026年12月12日15时44分18秒");
            record.endTime = shelfwatch::text::gbk("2026年12月19日15时44分18秒");
            record.url = "https://item.taobao.com/item.htm?id=520000000001";
            h.table.appendRecord(record);
            h.window.tableModel()->applyChanges();
            QCOMPARE(view->columnWidth(shelfwatch::table::kEndTime), 135);  // not while rows keep coming
            QTRY_VERIFY(view->columnWidth(shelfwatch::table::kEndTime) != 135);
            for (int c :
                 {shelfwatch::table::kStartTime, shelfwatch::table::kEndTime, shelfwatch::table::kUrl}) {
                const QRect cell = view->visualRect(view->model()->index(0, c));
                const int text =
                    view->fontMetrics().horizontalAdvance(view->model()->index(0, c).data().toString());
                QVERIFY2(text + 6 <= cell.width(), qPrintable(QString::number(c)));
            }
            QCOMPARE(view->columnWidth(shelfwatch::table::kTitle), 90);
            QVERIFY(h.window.columnSizedByUser(shelfwatch::table::kTitle));
            QVERIFY(!h.window.columnSizedByUser(shelfwatch::table::kEndTime));
            h.window.close();
        }
        // Kept: the user's width; the others go back to the design and follow
        // their contents again.
        const auto saved = shelfwatch::config::readMainWindowLayout(dataDir, 12);
        QVERIFY(saved.columnWidths.has_value());
        QCOMPARE(saved.columnWidths->at(shelfwatch::table::kTitle), 90);
        QCOMPARE(saved.columnWidths->at(shelfwatch::table::kEndTime), 135);
        GuiHarness again({}, dataDir);
        shelfwatch::gui::handlers::restoreWindowLayout(again.context);
        QVERIFY(again.window.columnSizedByUser(shelfwatch::table::kTitle));
        QVERIFY(!again.window.columnSizedByUser(shelfwatch::table::kEndTime));
    }

    // Saved maximised, the window comes back maximised once it is shown (a
    // window manager maps a window at its normal size and drops a state set
    // before that).
    void maximisedStateIsRestoredAfterShowing() {
        shelfwatch::config::MainWindowLayout layout;
        layout.geometry = shelfwatch::config::WindowGeometry{60, 60, 800, 600};
        layout.maximized = true;
        window().applyLayout(layout);
        QVERIFY(!window().isMaximized());
        window().show();
        QVERIFY(QTest::qWaitForWindowExposed(&window()));
        QTRY_VERIFY(window().isMaximized());
        QCOMPARE(window().normalGeometry().size(), QSize(800, 600));
    }

    // The collection box lies over the table: it has the window's background
    // and a frame, so the rows below do not show through.
    void collectProgressBoxCoversTheTable() {
        for (int r = 0; r < 40; ++r) {
            shelfwatch::table::ItemRecord record;
            record.seq = std::to_string(r);
            record.title = std::string(60, 'W');
            record.url = std::string(60, 'W');
            m_harness->table.appendRecord(record);
        }
        window().tableModel()->applyChanges();
        window().show();
        QVERIFY(QTest::qWaitForWindowExposed(&window()));
        window().setCollectProgressVisible(true);
        window().setCollectProgressLines(shelfwatch::text::gbk("获取数据中。。。"),
                                         shelfwatch::text::gbk("保存于软件collect目录"));
        QGroupBox* box = window().collectProgressBox();
        QVERIFY(box->autoFillBackground());
        const QImage shot = window().grab().toImage();
        const QColor background = window().palette().color(QPalette::Window);
        // Right of the labels' text, between the two lines, and below the second.
        for (const QPoint inside : {QPoint(230, 37), QPoint(120, 61), QPoint(250, 30)}) {
            const QPoint at = box->mapTo(&window(), inside);
            // The style shades a group box's inside a little; the table's rows are white or striped.
            const QColor seen(shot.pixel(at * shot.devicePixelRatio()));
            QVERIFY2(std::abs(seen.red() - background.red()) <= 6 &&
                         std::abs(seen.green() - background.green()) <= 6 &&
                         std::abs(seen.blue() - background.blue()) <= 6,
                     qPrintable(seen.name() + QLatin1Char(' ') + background.name()));
        }
        // The title is whole inside the box.
        QStyleOptionGroupBox option;
        option.initFrom(box);
        option.text = box->title();
        option.subControls = QStyle::SC_GroupBoxLabel;
        const QRect title =
            box->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, box);
        QVERIFY(box->rect().contains(title));
        QVERIFY(box->fontMetrics().horizontalAdvance(box->title()) <= title.width());
    }

  private:
    MainWindow& window() { return m_harness->window; }
    std::unique_ptr<GuiHarness> m_harness;
};

SHELFWATCH_GUI_TEST_MAIN(MainWindowTest)
#include "main_window_test.moc"
