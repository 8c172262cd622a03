// The export button and the analysis window with every dialog scripted: the
// workbook written, its closing or failure message, and the report filled from
// the table and from an imported workbook, read back from what the view shows
// (the page's DOM, or the painted chart in builds without a web engine).
#include "gui/analysis_window.h"

#include "gui/handlers/handlers.h"
#include "gui/qt_text.h"
#include "gui/views/report_view.h"
#include "report/excel_export.h"
#include "text/gbk_text.h"

#include "gui_harness.h"
#include <QApplication>
#include <QTest>
#if SHELFWATCH_WEBENGINE
#include "gui/views/web_views.h"

#include <QWebEnginePage>
#include <QWebEngineView>
#else
#include "gui/views/native_views.h"
#include "gui/views/report_chart.h"

#include <QDesktopServices>
#include <QImage>
#include <QPushButton>
#endif

#include <filesystem>
#include <fstream>
#include <random>

using namespace shelfwatch;

namespace {

namespace fs = std::filesystem;

QString qt(const std::string& gbk) { return gui::fromGbk(gbk); }

#if SHELFWATCH_WEBENGINE
QWebEngineView* webView(gui::AnalysisWindow& window) {
    return static_cast<gui::WebReportView*>(window.reportView())->view();
}

// The page's answer to a script, waited for.
QVariant evaluate(QWebEngineView* view, const QString& script) {
    QVariant result;
    bool done = false;
    view->page()->runJavaScript(script, [&](const QVariant& value) {
        result = value;
        done = true;
    });
    if (!QTest::qWaitFor([&] { return done; }, 10000)) return QStringLiteral("no answer");
    return result;
}

// Best hours listed | marked table cells | column of the first mark (hour + 1).
const char* const kBestState =
    "(function () {"
    "  var marked = document.querySelectorAll('#table-area td.best');"
    "  return document.querySelectorAll('#best-list li').length + '|' + marked.length + '|' +"
    "         (marked.length ? marked[0].cellIndex : -1);"
    "})()";

const char* const kPageState =
    "(function () {"
    "  var rows = document.querySelectorAll('#table-area tbody tr');"
    "  var totals = Array.prototype.map.call(rows, function (r) { return r.cells[r.cells.length - "
    "1].textContent; });"
    "  return rows.length + '|' + totals.join(',');"
    "})()";

// The line chart's legend entries and its axis title "件数" as drawn: whether
// any legend text box meets the title's box ("overlap"), else "clear"; "none"
// when either is missing.
const char* const kLegendAgainstAxisTitle =
    "(function () {"
    "  var chart = echarts.getInstanceByDom(document.getElementById('lines'));"
    "  if (!chart) return 'none';"
    "  function box(el) { var r = el.getBoundingRect().clone();"
    "    var m = el.getComputedTransform(); if (m) r.applyTransform(m); return r; }"
    "  var texts = chart.getZr().storage.getDisplayList(true).filter(function (el) {"
    "    return el.style && typeof el.style.text === 'string'; });"
    "  var title = texts.filter(function (el) { return el.style.text === '件数'; });"
    "  var legend = texts.filter(function (el) { return /年\\d+月\\d+日/.test(el.style.text); });"
    "  if (!title.length || !legend.length) return 'none';"
    "  var t = box(title[0]);"
    "  return legend.some(function (el) { return box(el).intersect(t); }) ? 'overlap' : 'clear';"
    "})()";

// Day rows | each day's total, as the report shows them.
QString shownTotals(gui::AnalysisWindow& window) { return evaluate(webView(window), kPageState).toString(); }
// Best hours listed | hours marked | column of the first mark (hour + 1).
QString shownBest(gui::AnalysisWindow& window) { return evaluate(webView(window), kBestState).toString(); }
#else
gui::ReportChart* chart(gui::AnalysisWindow& window) {
    return static_cast<gui::NativeReportView*>(window.reportView())->chart();
}

QString shownTotals(gui::AnalysisWindow& window) {
    QStringList totals;
    for (const gui::ReportChart::Day& day : chart(window)->days()) totals << QString::number(day.total);
    return QString::number(totals.size()) + QLatin1Char('|') + totals.join(QLatin1Char(','));
}

QString shownBest(gui::AnalysisWindow& window) {
    const std::vector<plan::BestHour>& best = chart(window)->best();
    return QStringLiteral("%1|%2|%3")
        .arg(chart(window)->bestLines().size())
        .arg(best.size())
        .arg(best.empty() ? -1 : best.front().hour + 1);
}

#endif
}  // namespace

#if !SHELFWATCH_WEBENGINE
// Takes the addresses the program hands to the system browser.
class UrlCatcher : public QObject {
    Q_OBJECT

  public:
    QList<QUrl> opened;

  public slots:
    void open(const QUrl& url) { opened.append(url); }
};
#endif

class AnalysisWindowTest : public QObject {
    Q_OBJECT

  private:
    fs::path m_dir;

    void fill(table::ResultTable& table) {
        // Today 2014-07-25 15:30:20: two listings end today at 16h, one tomorrow, one ended long ago.
        const char* ends[] = {"2014年7月25日16时", "2014年7月25日16时59分59秒", "2014年7月26日9时",
                              "2014年7月1日"};
        for (const char* end : ends) {
            table::ItemRecord record;
            record.seq = std::to_string(table.rowCount());
            record.title = text::gbk("宝贝");
            record.endTime = text::gbk(end);
            table.appendRecord(record);
        }
    }

  private slots:
    void init() {
        gui::dialogs::resetScript();
        std::random_device random;
        m_dir = fs::temp_directory_path() / ("shelfwatch-analysis-" + std::to_string(random()));
        fs::create_directories(m_dir);
    }
    void cleanup() {
        std::error_code ec;
        fs::remove_all(m_dir, ec);
    }

    void exportWritesTheWorkbookAndSaysWhere() {
        testing::GuiHarness h;
        fill(h.table);
        const QString chosen = QString::fromStdString((m_dir / "result").string());
        gui::dialogs::setNextFileName(chosen);
        gui::handlers::onExportClicked(h.context);
        const fs::path written = m_dir / "result.xlsx";
        QVERIFY(fs::exists(written));
        QCOMPARE(gui::dialogs::shownMessages(), QStringList{qt(report::exportDoneMessage(written))});
        QCOMPARE(h.panel.status(), std::string());
    }

    // Only the type that is written is offered, and the file ends in .xlsx
    // whatever was typed (Excel warns about an .xls name on an xlsx workbook).
    void exportWritesAnXlsxName_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("written");
        QTest::newRow("no extension") << "result"
                                      << "result.xlsx";
        QTest::newRow("old extension") << "result.xls"
                                       << "result.xlsx";
        QTest::newRow("upper case") << "result.XLSX"
                                    << "result.XLSX";
        QTest::newRow("another extension") << "result.2026"
                                           << "result.2026.xlsx";
    }

    void exportWritesAnXlsxName() {
        QFETCH(QString, typed);
        QFETCH(QString, written);
        testing::GuiHarness h;
        fill(h.table);
        gui::dialogs::setNextFileName(QString::fromStdString(m_dir.string()) + QLatin1Char('/') + typed);
        gui::handlers::onExportClicked(h.context);
        QCOMPARE(gui::dialogs::shownFileFilters(), QStringList{QStringLiteral("excel文件(*.xlsx)")});
        QVERIFY(fs::exists(m_dir / written.toStdString()));
        QCOMPARE(gui::handlers::workbookFileName(typed), written);
        if (typed != written) QVERIFY(!fs::exists(m_dir / typed.toStdString()));
    }

    // At a width where seven day names do not fit one row, the legend pages
    // instead of wrapping onto the axis title.
    void chartLegendKeepsClearOfTheAxisTitle() {
#if !SHELFWATCH_WEBENGINE
        QSKIP("the native report draws no legend of its own");
#else
        if (!fs::exists(gui::AnalysisWindow::pagePath())) QSKIP("report page not deployed");
        testing::GuiHarness h;
        fill(h.table);
        gui::AnalysisWindow window(h.table, h.clock);
        window.resize(640, 600);
        window.show();
        QTRY_VERIFY_WITH_TIMEOUT(window.pageLoaded(), 20000);
        window.useCurrentData();
        QTRY_COMPARE_WITH_TIMEOUT(shownTotals(window), QStringLiteral("7|2,1,0,0,0,0,0"), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(evaluate(webView(window), kLegendAgainstAxisTitle).toString(),
                                  QStringLiteral("clear"), 10000);
#endif
    }

    void exportCancelledDoesNothing() {
        testing::GuiHarness h;
        h.panel.setStatus("ready");
        gui::dialogs::setNextFileName(QString());
        gui::handlers::onExportClicked(h.context);
        QVERIFY(gui::dialogs::shownMessages().isEmpty());
        QCOMPARE(h.panel.status(), std::string("ready"));
    }

    void exportFailureIsNotReportedAsDone() {
        testing::GuiHarness h;
        fill(h.table);
        const fs::path target = m_dir / "missing" / "out.xlsx";
        gui::dialogs::setNextFileName(QString::fromStdString(target.string()));
        gui::handlers::onExportClicked(h.context);
        const QStringList messages = gui::dialogs::shownMessages();
        QCOMPARE(messages.size(), 1);
        QVERIFY(messages[0].startsWith(QStringLiteral("导出失败：")));
        QVERIFY(messages[0].contains(QString::fromStdString(target.string())));
        QVERIFY(!fs::exists(target));
    }

    void reportsTheTableAndAnImportedWorkbook() {
        if (!fs::exists(gui::AnalysisWindow::pagePath())) QSKIP("report page not deployed");
        testing::GuiHarness h;
        fill(h.table);
        gui::AnalysisWindow window(h.table, h.clock);
        QCOMPARE(window.windowTitle(), QStringLiteral("数据分析"));
        window.show();
        QTRY_VERIFY_WITH_TIMEOUT(window.pageLoaded(), 20000);

        window.useCurrentData();
        QCOMPARE(window.statusText(), QString());
#if SHELFWATCH_WEBENGINE
        auto* web = static_cast<gui::WebReportView*>(window.reportView());
        QCOMPARE(web->sentScripts().size(), 3);
        QVERIFY(web->sentScripts()[0].startsWith(QStringLiteral("typeof asd")));
        QVERIFY(web->sentScripts()[2].startsWith(QStringLiteral("typeof best")));
#endif
        QTRY_COMPARE_WITH_TIMEOUT(shownTotals(window), QStringLiteral("7|2,1,0,0,0,0,0"), 10000);
        // The best hours: listed under the charts and marked in the table, the
        // first one the earliest prime hour of the week without delistings that
        // has not begun (today 17h: 15h has begun and 16h has two).
        QTRY_COMPARE_WITH_TIMEOUT(shownBest(window), QStringLiteral("5|5|18"), 10000);

        // The same rows through a workbook: the header row is purged, the counts agree.
        const fs::path workbook = m_dir / "in.xlsx";
        QVERIFY(report::exportResultTable(h.table, true, workbook, h.clock, h.panel).ok);
        h.table.clear();
        window.useCurrentData();
        QTRY_COMPARE_WITH_TIMEOUT(shownTotals(window), QStringLiteral("7|0,0,0,0,0,0,0"), 10000);
        gui::dialogs::setNextFileName(QString::fromStdString(workbook.string()));
        window.importData();
        QTRY_COMPARE_WITH_TIMEOUT(shownTotals(window), QStringLiteral("7|2,1,0,0,0,0,0"), 10000);
        QVERIFY(gui::dialogs::shownMessages().isEmpty());

        // A file that is no workbook: the message, and the page keeps its report.
        const fs::path bogus = m_dir / "bogus.xlsx";
        std::ofstream(bogus) << "not a workbook";
        gui::dialogs::setNextFileName(QString::fromStdString(bogus.string()));
        window.importData();
        QCOMPARE(gui::dialogs::shownMessages(), QStringList{QStringLiteral("打开excel文件失败！")});
#if SHELFWATCH_WEBENGINE
        QCOMPARE(web->sentScripts().size(), 9);
        window.reject();
        QCOMPARE(web->view()->url().toString(), QStringLiteral("about:blank"));
#else
        QCOMPARE(shownTotals(window), QStringLiteral("7|2,1,0,0,0,0,0"));
        window.reject();
        QVERIFY(!chart(window)->hasReport());
        QVERIFY(!static_cast<gui::NativeReportView*>(window.reportView())->openButton()->isEnabled());
#endif
    }

    void importOffersWorkbooksOnly() {
        testing::GuiHarness h;
        gui::AnalysisWindow window(h.table, h.clock);
        gui::dialogs::setNextFileName(QString());
        window.importData();
        QCOMPARE(gui::dialogs::shownFileFilters(), QStringList{QStringLiteral("Excel (*.xlsx *.xls)")});
        QVERIFY(gui::dialogs::shownMessages().isEmpty());
    }

#if SHELFWATCH_WEBENGINE
    // The charts follow the window's width, and Esc closes the window also
    // while the page has the keyboard.
    void chartsReflowAndEscCloses() {
        if (!fs::exists(gui::AnalysisWindow::pagePath())) QSKIP("report page not deployed");
        testing::GuiHarness h;
        fill(h.table);
        gui::AnalysisWindow window(h.table, h.clock);
        window.resize(1000, 760);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_VERIFY_WITH_TIMEOUT(window.pageLoaded(), 20000);
        window.useCurrentData();
        const QString chartWidth = QStringLiteral(
            "(function () { var c = window.echarts && "
            "echarts.getInstanceByDom(document.getElementById('lines'));"
            "  return c ? String(c.getWidth()) : 'none'; })()");
        QWebEngineView* view = webView(window);
        QTRY_VERIFY_WITH_TIMEOUT(evaluate(view, chartWidth).toString() != QStringLiteral("none"), 10000);
        if (evaluate(view, chartWidth).toString() == QStringLiteral("none")) QSKIP("no chart library");
        const int wide = evaluate(view, chartWidth).toString().toInt();
        QVERIFY(wide > 0);
        window.resize(700, 760);
        QTRY_VERIFY_WITH_TIMEOUT(evaluate(view, chartWidth).toString().toInt() <= wide - 250, 10000);

        view->setFocus();
        QWidget* keyboard = view->focusProxy() ? view->focusProxy() : view;
        QTest::keyClick(keyboard, Qt::Key_Escape);
        QTRY_VERIFY_WITH_TIMEOUT(!window.isVisible(), 5000);
        QCOMPARE(window.result(), int(QDialog::Rejected));
    }
#else
    // The painted report: each slot's colour follows its count, the best
    // hours are outlined, and the heatmap follows the window's width; Esc
    // closes the window also while the chart has the keyboard.
    void chartPaintsCountsMarksAndReflows() {
        testing::GuiHarness h;
        fill(h.table);
        gui::AnalysisWindow window(h.table, h.clock);
        window.resize(1000, 760);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.useCurrentData();
        gui::ReportChart* painted = chart(window);
        QCOMPARE(painted->maxCount(), 2);
        QCOMPARE(painted->days().front().name, QStringLiteral("2014年7月25日"));
        QCOMPARE(painted->days().front().weekday, QStringLiteral("星期五"));
        QCOMPARE(painted->days().front().counts[16], 2);
        QCOMPARE(painted->days()[1].counts[9], 1);
        QVERIFY(painted->summary().contains(QStringLiteral("共 3 件")));
        // 15h has begun and 16h has two: the first is the hour after.
        QCOMPARE(painted->bestLines().front(), QStringLiteral("2014-7-25 星期五 17:00–17:59 · 每周 0 件下架"));

        const QImage image = painted->grab().toImage();
        auto centre = [&](QRect cell) {
            return image.pixelColor(cell.center() + QPoint(0, cell.height() / 4 + 1));
        };
        // Cells away from the text: the busiest slot darkest, an empty one lightest.
        QCOMPARE(centre(painted->heatCell(0, 16)), gui::ReportChart::kFullColor);
        QCOMPARE(centre(painted->heatCell(3, 2)), gui::ReportChart::kEmptyColor);
        const QColor half = centre(painted->heatCell(1, 9));
        QVERIFY(half != gui::ReportChart::kFullColor && half != gui::ReportChart::kEmptyColor);
        // The first best hour (today 17h) is outlined, a plain empty hour is not.
        const QRect best = painted->heatCell(0, 17);
        QCOMPARE(image.pixelColor(best.left() + 1, best.center().y()), gui::ReportChart::kBestColor);
        const QRect plain = painted->heatCell(3, 2);
        QVERIFY(image.pixelColor(plain.left() + 1, plain.center().y()) != gui::ReportChart::kBestColor);

        const int wide = painted->heatCell(0, 0).width();
        window.resize(700, 760);
        QTRY_VERIFY_WITH_TIMEOUT(painted->heatCell(0, 0).width() < wide, 5000);
        QVERIFY(painted->totalCell(0).right() <= painted->width());

        painted->setFocus();
        QTest::keyClick(painted, Qt::Key_Escape);
        QTRY_VERIFY_WITH_TIMEOUT(!window.isVisible(), 5000);
        QCOMPARE(window.result(), int(QDialog::Rejected));
    }

    // "在浏览器中打开完整报表": the report page with this report's data written
    // into the data folder and handed to the system browser.
    void fullReportOpensInTheSystemBrowser() {
        if (!fs::exists(gui::AnalysisWindow::pagePath())) QSKIP("report page not deployed");
        testing::GuiHarness h;
        fill(h.table);
        gui::AnalysisWindow window(h.table, h.clock);
        window.setDataDir(m_dir);
        auto* view = static_cast<gui::NativeReportView*>(window.reportView());
        QVERIFY(!view->openButton()->isEnabled());
        window.useCurrentData();
        QVERIFY(view->openButton()->isEnabled());

        UrlCatcher catcher;
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "open");
        view->openButton()->click();
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
        const fs::path written = m_dir / "analysis-report.html";
        QCOMPARE(catcher.opened, QList<QUrl>{QUrl::fromLocalFile(QString::fromStdString(written.string()))});
        std::ifstream in(written, std::ios::binary);
        const std::string page((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const report::Analysis analysis = report::analyseTable(h.table, h.clock);
        QVERIFY(page.find("nr1(" + report::jsStringLiteral(analysis.report.tableHtml) + ")") !=
                std::string::npos);
        QVERIFY(page.find("asd(" + report::jsStringLiteral(analysis.report.seriesText) + ")") !=
                std::string::npos);
        QVERIFY(page.find("best(") != std::string::npos);
        QVERIFY(gui::dialogs::shownMessages().isEmpty());

        // A data folder that cannot take the file: a message, and no browser.
        window.setDataDir(m_dir / "missing" / "deeper");
        window.useCurrentData();
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "open");
        view->openButton()->click();
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
        QCOMPARE(catcher.opened.size(), 1);
        QCOMPARE(gui::dialogs::shownMessages().size(), 1);
        QVERIFY(gui::dialogs::shownMessages().front().startsWith(QStringLiteral("无法写出报表：")));
    }
#endif
};

SHELFWATCH_GUI_TEST_MAIN(AnalysisWindowTest)
#include "analysis_window_test.moc"
