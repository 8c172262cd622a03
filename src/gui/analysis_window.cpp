#include "gui/analysis_window.h"

#include "config/data_dir.h"
#include "gui/dialogs.h"
#include "gui/qt_text.h"
#include "gui/views/report_view.h"
#include "report/listing_stats.h"
#include "report/report_page.h"
#include "report/table_import.h"
#include "text/gbk_text.h"

#include "plan/best_hours.h"
#include <QCoreApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QTabWidget>
#include <QVBoxLayout>

#include <sstream>

namespace shelfwatch::gui {
namespace {

const std::string& analysingText() {
    static const std::string kText = text::gbk("分析中，请稍候。。。");
    return kText;
}

}  // namespace

AnalysisWindow::AnalysisWindow(const table::ResultTable& table, const item::Clock& clock, QWidget* parent)
    : QDialog(parent), m_table(table), m_clock(clock) {
    setWindowTitle(QStringLiteral("数据分析"));
    setModal(true);
    resize(1000, 760);

    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("analysisTabWidget"));
    m_tabs->setDocumentMode(true);
    auto* reportTab = new QWidget(m_tabs);
    m_view = ReportView::create(reportTab, pagePath());
    auto* group = new QGroupBox(reportTab);
    m_currentButton = new QPushButton(QStringLiteral("使用当前数据"), group);
    m_currentButton->setObjectName(QStringLiteral("useCurrentDataPushButton"));
    m_importButton = new QPushButton(QStringLiteral("导入数据"), group);
    m_importButton->setObjectName(QStringLiteral("importDataPushButton"));
    m_status = new QLabel(group);
    m_status->setObjectName(QStringLiteral("statusLabel"));

    auto* buttons = new QHBoxLayout(group);
    buttons->addWidget(m_currentButton);
    buttons->addWidget(m_importButton);
    buttons->addWidget(m_status, 1);
    auto* reportLayout = new QVBoxLayout(reportTab);
    reportLayout->setContentsMargins(0, 0, 0, 0);
    reportLayout->addWidget(m_view->widget(), 1);
    reportLayout->addWidget(group);
    m_tabs->addTab(reportTab, QStringLiteral("下架时间分析"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_tabs);

    // The page keeps the keys it is given, Esc included, so the dialog's own
    // Esc handling never sees it while the report has the keyboard.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WindowShortcut);
    connect(escape, &QShortcut::activated, this, &QDialog::reject);

    connect(m_currentButton, &QPushButton::clicked, this, &AnalysisWindow::useCurrentData);
    connect(m_importButton, &QPushButton::clicked, this, &AnalysisWindow::importData);
}

AnalysisWindow::~AnalysisWindow() = default;

std::filesystem::path AnalysisWindow::pagePath() { return config::resourceDir() / "b.html"; }

QString AnalysisWindow::statusText() const { return m_status->text(); }

bool AnalysisWindow::pageLoaded() const { return m_view->isReady(); }

void AnalysisWindow::done(int result) {
    // The report is blanked as the window goes, so nothing of it runs on.
    m_view->blank();
    QDialog::done(result);
}

void AnalysisWindow::useCurrentData() {
    m_status->setText(fromGbk(analysingText()));
    QCoreApplication::processEvents();
    const report::Analysis analysis = report::analyseTable(m_table, m_clock);
    if (!analysis.ok) {
        m_status->clear();
        dialogs::showMessage(this, fromGbk(analysis.message));
        return;
    }
    sendReport(analysis);
    m_status->clear();
}

void AnalysisWindow::addChangesTab(QWidget* changes) { m_tabs->addTab(changes, QStringLiteral("变化对比")); }

void AnalysisWindow::importData() {
    const QString file = dialogs::openFileName(this, QStringLiteral("导入数据"), QString(),
                                               QStringLiteral("Excel (*.xlsx *.xls)"));
    if (file.isEmpty()) return;
    const QString before = m_status->text();
    m_status->setText(fromGbk(analysingText()));
    QCoreApplication::processEvents();
    // The one table reader of the program, as `stats` reads a file.
    const std::string source = file.toStdString();
    const report::Analysis analysis = report::analyse(
        [&source](report::ListingStats& stats, std::string& message) {
            std::istringstream noInput;
            const report::TableImport imported = report::importTable(source, noInput, stats);
            QCoreApplication::processEvents();
            if (!imported.ok) message = text::gbk("打开excel文件失败！");
            return imported.ok;
        },
        m_clock);
    if (!analysis.ok) {
        m_status->setText(before);
        dialogs::showMessage(this, fromGbk(analysis.message));
        return;
    }
    sendReport(analysis);
    m_status->clear();
}

void AnalysisWindow::sendReport(const report::Analysis& analysis) {
    report::Report report = analysis.report;
    const plan::PrimeHours prime =
        m_dataDir.empty() ? plan::PrimeHours{} : plan::primeHoursSetting(m_dataDir);
    const std::vector<plan::BestHour> best =
        plan::bestHours(analysis.grid, analysis.week, prime, m_clock.now(), plan::kShownBestHours);
    plan::attachBestHours(report, analysis.grid, best);
    m_view->showReport(ShownReport{std::move(report), analysis.grid, best, m_dataDir});
    emit reportSent();
}

}  // namespace shelfwatch::gui
