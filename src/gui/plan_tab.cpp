#include "gui/plan_tab.h"

#include "gui/dialogs.h"
#include "gui/history_view.h"
#include "gui/qt_text.h"
#include "history/history_store.h"
#include "history/run_diff.h"
#include "task/task_config.h"
#include "task/task_run.h"
#include "text/gbk_text.h"

#include "plan/best_hours.h"
#include "plan/plan_input.h"
#include "plan/plan_output.h"
#include "plan/plan_sources.h"
#include "plan/plan_summary.h"
#include <QButtonGroup>
#include <QCheckBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <map>
#include <sstream>

namespace shelfwatch::gui {
namespace {

const char* const kWeekdays[] = {"星期一", "星期二", "星期三", "星期四", "星期五", "星期六", "星期日"};
constexpr int kLabelWidth = 56;
constexpr int kHeaderHeight = 20;
constexpr int kCellWidth = 30;
constexpr int kCellHeight = 24;

// White through amber to deep red as the share of the busiest slot grows.
QColor heat(std::int64_t count, std::int64_t most) {
    if (most <= 0 || count <= 0) return QColor(250, 250, 250);
    const double share = std::clamp(static_cast<double>(count) / static_cast<double>(most), 0.0, 1.0);
    const QColor low(255, 236, 179);
    const QColor high(198, 40, 40);
    auto mix = [share](int a, int b) { return static_cast<int>(a + (b - a) * share); };
    return QColor(mix(low.red(), high.red()), mix(low.green(), high.green()), mix(low.blue(), high.blue()));
}

std::filesystem::path pathOf(const QString& file) { return std::filesystem::path(file.toStdU16String()); }

// A run's subject as the user knows it: a category run records its id (and the
// keyword it was limited to) and the category's name as its walk knew it; for
// a run recorded before names were kept, the name comes from the category
// tasks' labels ("女装 || 16"), where one names it.
QString subjectShown(const history::RunInfo& run, const std::map<std::string, std::string>& categoryNames) {
    if (run.kind != history::kKindCategory) return fromGbk(run.subject);
    const std::size_t space = run.subject.find(' ');
    const std::string id = run.subject.substr(0, space);
    const std::string keyword = space == std::string::npos ? std::string() : run.subject.substr(space + 1);
    const auto labelled = categoryNames.find(id);
    const std::string name = !run.name.empty()                 ? run.name
                             : labelled != categoryNames.end() ? labelled->second
                                                               : std::string();
    QString shown = !name.empty() ? QStringLiteral("%1（%2）").arg(fromGbk(name), fromGbk(id))
                                  : QStringLiteral("分类 %1").arg(fromGbk(id));
    if (!keyword.empty()) shown += QLatin1Char(' ') + fromGbk(keyword);
    return shown;
}

std::map<std::string, std::string> categoryNamesOfTasks(const std::filesystem::path& dataDir) {
    std::map<std::string, std::string> names;
    for (const task::TaskRow& row : task::loadTaskRows(task::taskFilePath(dataDir))) {
        if (row.category.empty()) continue;
        const task::CategoryLabel label = task::splitCategoryLabel(row.category);
        const std::string name = text::trim(label.subject);
        if (name != label.id) names[history::categorySubject(label.id)] = name;
    }
    return names;
}

}  // namespace

WeekHeatmap::WeekHeatmap(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("planWeekHeatmap"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void WeekHeatmap::setData(const report::WeekGrid& competition, const plan::SlotCounts& planned,
                          const plan::PrimeHours& prime) {
    m_competition = competition;
    m_planned = planned;
    m_prime = prime;
    update();
}

QSize WeekHeatmap::sizeHint() const {
    return {kLabelWidth + 24 * kCellWidth + 2, kHeaderHeight + 7 * kCellHeight + 2};
}

QSize WeekHeatmap::minimumSizeHint() const { return {kLabelWidth + 24 * 16, kHeaderHeight + 7 * 16}; }

void WeekHeatmap::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    const double cellW = std::max(12.0, (width() - kLabelWidth - 2) / 24.0);
    const double cellH = std::max(12.0, (height() - kHeaderHeight - 2) / 7.0);
    std::int64_t most = 0;
    for (const auto& day : m_competition.counts)
        for (std::int64_t n : day) most = std::max(most, n);

    QFont small = font();
    small.setPointSizeF(std::max(6.0, font().pointSizeF() * 0.85));
    painter.setFont(small);
    painter.setPen(palette().color(QPalette::WindowText));
    for (int h = 0; h < 24; ++h) {
        const QRectF header(kLabelWidth + h * cellW, 0, cellW, kHeaderHeight);
        painter.drawText(header, Qt::AlignCenter, QString::number(h));
    }
    for (int d = 0; d < 7; ++d) {
        const double top = kHeaderHeight + d * cellH;
        painter.setPen(palette().color(QPalette::WindowText));
        painter.drawText(QRectF(0, top, kLabelWidth - 4, cellH), Qt::AlignVCenter | Qt::AlignRight,
                         QString::fromUtf8(kWeekdays[d]));
        for (int h = 0; h < 24; ++h) {
            const QRectF cell(kLabelWidth + h * cellW, top, cellW, cellH);
            const std::int64_t count = m_competition.counts[d][h];
            painter.fillRect(cell, heat(count, most));
            painter.setPen(QPen(QColor(224, 224, 224), 1));
            painter.drawRect(cell);
            if (count > 0) {
                painter.setPen(count * 2 > most ? Qt::white : QColor(90, 60, 20));
                painter.drawText(cell.adjusted(1, 0, -1, -cellH / 2 + 2), Qt::AlignLeft | Qt::AlignTop,
                                 QString::number(count));
            }
            const std::int64_t mine = m_planned[d][h];
            if (mine > 0) {
                const double radius = std::min(cellW, cellH) * 0.32;
                const QPointF centre = cell.center() + QPointF(cellW * 0.12, cellH * 0.12);
                painter.setPen(Qt::NoPen);
                painter.setBrush(QColor(21, 101, 192));
                painter.drawEllipse(centre, radius, radius);
                painter.setBrush(Qt::NoBrush);
                painter.setPen(Qt::white);
                painter.drawText(QRectF(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius),
                                 Qt::AlignCenter, QString::number(mine));
            }
        }
    }
    // The prime hours, framed across the week.
    if (m_prime.first >= 0 && m_prime.last < 24 && m_prime.first <= m_prime.last) {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(QColor(46, 125, 50), 2));
        painter.drawRect(QRectF(kLabelWidth + m_prime.first * cellW, kHeaderHeight,
                                (m_prime.last - m_prime.first + 1) * cellW, 7 * cellH));
    }
}

PlanTab::PlanTab(const table::ResultTable& table, const item::Clock& clock, std::filesystem::path dataDir,
                 QWidget* parent)
    : QWidget(parent), m_resultTable(table), m_clock(clock), m_dataDir(std::move(dataDir)) {
    setObjectName(QStringLiteral("planTab"));

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(createInputs());
    layout->addWidget(m_warning);
    createResults(layout);
    connectControls();

    const plan::PrimeHours prime =
        m_dataDir.empty() ? plan::PrimeHours{} : plan::primeHoursSetting(m_dataDir);
    m_heatmap->setData(report::WeekGrid{}, plan::SlotCounts{}, prime);
    reloadRuns();
    updateInputs();
}

QGroupBox* PlanTab::createMineGroup() {
    auto* mineGroup = new QGroupBox(QStringLiteral("我的宝贝"), this);
    m_mineCurrent = new QRadioButton(QStringLiteral("当前数据"), mineGroup);
    m_mineCurrent->setObjectName(QStringLiteral("mineCurrentRadioButton"));
    m_mineFile = new QRadioButton(QStringLiteral("文件"), mineGroup);
    m_mineFile->setObjectName(QStringLiteral("mineFileRadioButton"));
    m_mineFileEdit = new QLineEdit(mineGroup);
    m_mineFileEdit->setObjectName(QStringLiteral("mineFileLineEdit"));
    m_mineFileEdit->setPlaceholderText(QStringLiteral("Excel、CSV 或 JSON 表格"));
    m_mineBrowse = new QPushButton(QStringLiteral("浏览…"), mineGroup);
    m_mineBrowse->setObjectName(QStringLiteral("mineBrowsePushButton"));
    m_mineStore = new QRadioButton(QStringLiteral("我的店铺"), mineGroup);
    m_mineStore->setObjectName(QStringLiteral("mineStoreRadioButton"));
    m_mineStore->setToolTip(
        QStringLiteral("生成计划时先查询该店铺的全部宝贝（记入历史记录），再为它们做计划"));
    m_mineStoreEdit = new QLineEdit(mineGroup);
    m_mineStoreEdit->setObjectName(QStringLiteral("mineStoreLineEdit"));
    m_mineStoreEdit->setPlaceholderText(QStringLiteral("掌柜昵称"));
    auto* mineChoice = new QButtonGroup(this);
    mineChoice->addButton(m_mineCurrent);
    mineChoice->addButton(m_mineFile);
    mineChoice->addButton(m_mineStore);
    m_mineCurrent->setChecked(true);
    m_budgetCheck = new QCheckBox(QStringLiteral("最多调整"), mineGroup);
    m_budgetCheck->setObjectName(QStringLiteral("planBudgetCheckBox"));
    m_budgetCheck->setToolTip(
        QStringLiteral("只调整不超过这么多件宝贝（没有下架时间的宝贝总要安排，不计在内）"));
    m_budget = new QSpinBox(mineGroup);
    m_budget->setObjectName(QStringLiteral("planBudgetSpinBox"));
    m_budget->setRange(0, 1000000);
    m_budget->setValue(5);
    m_budget->setSuffix(QStringLiteral(" 件"));
    auto* budgetRow = new QHBoxLayout;
    budgetRow->addWidget(m_budgetCheck);
    budgetRow->addWidget(m_budget);
    budgetRow->addStretch(1);
    auto* mineLayout = new QGridLayout(mineGroup);
    mineLayout->addWidget(m_mineCurrent, 0, 0);
    mineLayout->addWidget(m_mineFile, 1, 0);
    mineLayout->addWidget(m_mineFileEdit, 1, 1);
    mineLayout->addWidget(m_mineBrowse, 1, 2);
    mineLayout->addWidget(m_mineStore, 2, 0);
    mineLayout->addWidget(m_mineStoreEdit, 2, 1, 1, 2);
    mineLayout->addLayout(budgetRow, 3, 0, 1, 3);
    mineLayout->setColumnStretch(1, 1);
    return mineGroup;
}

QGroupBox* PlanTab::createCompetitionGroup() {
    auto* againstGroup = new QGroupBox(QStringLiteral("竞品"), this);
    m_againstCurrent = new QRadioButton(QStringLiteral("当前数据"), againstGroup);
    m_againstCurrent->setObjectName(QStringLiteral("againstCurrentRadioButton"));
    m_againstFile = new QRadioButton(QStringLiteral("文件"), againstGroup);
    m_againstFile->setObjectName(QStringLiteral("againstFileRadioButton"));
    m_againstRun = new QRadioButton(QStringLiteral("历史记录"), againstGroup);
    m_againstRun->setObjectName(QStringLiteral("againstRunRadioButton"));
    m_againstFileEdit = new QLineEdit(againstGroup);
    m_againstFileEdit->setObjectName(QStringLiteral("againstFileLineEdit"));
    m_againstFileEdit->setPlaceholderText(QStringLiteral("Excel、CSV 或 JSON 表格"));
    m_againstBrowse = new QPushButton(QStringLiteral("浏览…"), againstGroup);
    m_againstBrowse->setObjectName(QStringLiteral("againstBrowsePushButton"));
    m_runs = new QListWidget(againstGroup);
    m_runs->setObjectName(QStringLiteral("againstRunList"));
    m_runs->setToolTip(QStringLiteral("勾选一条或多条历史记录；同一宝贝出现在多条记录中只计一次"));
    m_runs->setMaximumHeight(92);
    m_historyProblem = new QLabel(againstGroup);
    m_historyProblem->setObjectName(QStringLiteral("planHistoryProblemLabel"));
    m_historyProblem->setWordWrap(true);
    m_historyProblem->setStyleSheet(QStringLiteral("color: #b71c1c;"));
    m_historyProblem->hide();
    auto* againstChoice = new QButtonGroup(this);
    againstChoice->addButton(m_againstCurrent);
    againstChoice->addButton(m_againstFile);
    againstChoice->addButton(m_againstRun);
    m_againstCurrent->setChecked(true);
    auto* againstLayout = new QGridLayout(againstGroup);
    againstLayout->addWidget(m_againstCurrent, 0, 0);
    againstLayout->addWidget(m_againstFile, 1, 0);
    againstLayout->addWidget(m_againstFileEdit, 1, 1);
    againstLayout->addWidget(m_againstBrowse, 1, 2);
    againstLayout->addWidget(m_againstRun, 2, 0, Qt::AlignTop);
    againstLayout->addWidget(m_runs, 2, 1, 1, 2);
    againstLayout->addWidget(m_historyProblem, 3, 1, 1, 2);
    againstLayout->setColumnStretch(1, 1);
    return againstGroup;
}

// The two input groups and the plan button beside them; the status and warning
// labels that report on them.
QHBoxLayout* PlanTab::createInputs() {
    m_planButton = new QPushButton(QStringLiteral("生成计划"), this);
    m_planButton->setObjectName(QStringLiteral("makePlanPushButton"));
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("planStatusLabel"));
    m_warning = new QLabel(this);
    m_warning->setObjectName(QStringLiteral("planWarningLabel"));
    m_warning->setWordWrap(true);
    m_warning->setStyleSheet(QStringLiteral("color: #b71c1c;"));
    m_warning->hide();
    auto* inputs = new QHBoxLayout;
    inputs->addWidget(createMineGroup(), 4);
    inputs->addWidget(createCompetitionGroup(), 5);
    auto* planColumn = new QVBoxLayout;
    planColumn->addStretch(1);
    planColumn->addWidget(m_planButton);
    inputs->addLayout(planColumn);
    return inputs;
}

// The heatmap, its legend, the summary, the plan table and the export buttons,
// laid out below the inputs.
void PlanTab::createResults(QVBoxLayout* layout) {
    m_heatmap = new WeekHeatmap(this);
    m_summary = new QLabel(this);
    m_summary->setObjectName(QStringLiteral("planSummaryLabel"));
    m_summary->setWordWrap(true);
    auto* legend = new QLabel(
        QStringLiteral("底色：每周该时段下架的竞品数；蓝点：计划在该时段上架的我的宝贝数；绿框：上架时段"),
        this);
    legend->setObjectName(QStringLiteral("planLegendLabel"));
    legend->setWordWrap(true);

    m_table = new QTableWidget(0, plan::kPlanColumns, this);
    m_table->setObjectName(QStringLiteral("planTableWidget"));
    QStringList headers;
    for (const std::string& title : plan::planColumnTitles()) headers << fromGbk(title);
    m_table->setHorizontalHeaderLabels(headers);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->verticalHeader()->setVisible(false);
    m_table->setWordWrap(false);
    m_table->setTextElideMode(Qt::ElideMiddle);
    m_table->horizontalHeader()->setStretchLastSection(true);
    const int widths[plan::kPlanColumns] = {200, 200, 80, 80, 180, 90, 70};
    for (int c = 0; c < plan::kPlanColumns; ++c) m_table->setColumnWidth(c, widths[c]);

    m_exportXlsx = new QPushButton(QStringLiteral("导出Excel"), this);
    m_exportXlsx->setObjectName(QStringLiteral("exportPlanXlsxPushButton"));
    m_exportCsv = new QPushButton(QStringLiteral("导出CSV"), this);
    m_exportCsv->setObjectName(QStringLiteral("exportPlanCsvPushButton"));
    m_exportIcs = new QPushButton(QStringLiteral("导出日历提醒"), this);
    m_exportIcs->setObjectName(QStringLiteral("exportPlanIcsPushButton"));
    auto* exports = new QHBoxLayout;
    exports->addWidget(m_status, 1);
    exports->addWidget(m_exportXlsx);
    exports->addWidget(m_exportCsv);
    exports->addWidget(m_exportIcs);

    layout->addWidget(m_heatmap);
    layout->addWidget(legend);
    layout->addWidget(m_summary);
    layout->addWidget(m_table, 1);
    layout->addLayout(exports);
}

void PlanTab::connectControls() {
    connect(m_mineBrowse, &QPushButton::clicked, this, [this] { chooseFile(m_mineFileEdit); });
    connect(m_againstBrowse, &QPushButton::clicked, this, [this] { chooseFile(m_againstFileEdit); });
    for (QRadioButton* radio :
         {m_mineCurrent, m_mineFile, m_mineStore, m_againstCurrent, m_againstFile, m_againstRun}) {
        connect(radio, &QRadioButton::toggled, this, &PlanTab::updateInputs);
    }
    connect(m_budgetCheck, &QCheckBox::toggled, this, &PlanTab::updateInputs);
    // Ticking a run chooses the history as the competition.
    connect(m_runs, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
        if (item != nullptr && item->checkState() == Qt::Checked) m_againstRun->setChecked(true);
    });
    connect(m_planButton, &QPushButton::clicked, this, &PlanTab::makePlan);
    connect(m_exportXlsx, &QPushButton::clicked, this, [this] { exportPlan(plan::PlanFormat::Xlsx); });
    connect(m_exportCsv, &QPushButton::clicked, this, [this] { exportPlan(plan::PlanFormat::Csv); });
    connect(m_exportIcs, &QPushButton::clicked, this, [this] { exportPlan(plan::PlanFormat::Ics); });
}

QString PlanTab::statusText() const { return m_status->text(); }

QString PlanTab::warningText() const { return m_warning->isHidden() ? QString() : m_warning->text(); }

QString PlanTab::historyProblem() const {
    return m_historyProblem->isHidden() ? QString() : m_historyProblem->text();
}

void PlanTab::setMineSource(Source source, const QString& text) {
    if (source == Source::File) {
        m_mineFile->setChecked(true);
        m_mineFileEdit->setText(text);
    } else if (source == Source::Store) {
        m_mineStore->setChecked(true);
        m_mineStoreEdit->setText(text);
    } else {
        m_mineCurrent->setChecked(true);
    }
}

void PlanTab::setCompetitionSource(Source source, const QString& fileOrRunId) {
    if (source == Source::File) {
        m_againstFile->setChecked(true);
        m_againstFileEdit->setText(fileOrRunId);
    } else if (source == Source::Run) {
        reloadRuns();
        m_againstRun->setChecked(true);
        for (int i = 0; i < m_runs->count(); ++i) {
            QListWidgetItem* item = m_runs->item(i);
            if (item->data(Qt::UserRole).toLongLong() == fileOrRunId.toLongLong())
                item->setCheckState(Qt::Checked);
        }
    } else {
        m_againstCurrent->setChecked(true);
    }
}

void PlanTab::setCompetitionRuns(const QList<qlonglong>& runIds) {
    reloadRuns();
    m_againstRun->setChecked(true);
    for (int i = 0; i < m_runs->count(); ++i) {
        QListWidgetItem* item = m_runs->item(i);
        item->setCheckState(runIds.contains(item->data(Qt::UserRole).toLongLong()) ? Qt::Checked
                                                                                   : Qt::Unchecked);
    }
}

void PlanTab::setMaxMoves(std::optional<int> k) {
    m_budgetCheck->setChecked(k.has_value());
    if (k) m_budget->setValue(*k);
}

void PlanTab::setStoreWalker(StoreWalker walker) {
    m_storeWalker = std::move(walker);
    updateInputs();
}

void PlanTab::chooseFile(QLineEdit* edit) {
    const QString file =
        dialogs::openFileName(this, QStringLiteral("选择表格"), QString(),
                              QStringLiteral("表格 (*.xlsx *.xls *.csv *.json);;所有文件 (*)"));
    if (file.isEmpty()) return;
    edit->setText(file);
    (edit == m_mineFileEdit ? m_mineFile : m_againstFile)->setChecked(true);
}

void PlanTab::reloadRuns() {
    QList<qlonglong> ticked;
    for (int i = 0; i < m_runs->count(); ++i) {
        if (m_runs->item(i)->checkState() == Qt::Checked)
            ticked.append(m_runs->item(i)->data(Qt::UserRole).toLongLong());
    }
    m_runs->clear();
    m_historyProblem->clear();
    m_historyProblem->hide();
    if (m_dataDir.empty()) return;
    history::HistoryStore store(history::historyFile(m_dataDir));
    std::string error;
    auto problem = [this](const std::string& why) {
        m_historyProblem->setText(QStringLiteral("历史记录无法读取：") + QString::fromStdString(why));
        m_historyProblem->show();
    };
    if (!store.openExisting(error)) {
        if (!store.missing()) problem(error);
        return;
    }
    const std::vector<history::RunInfo> runs = store.runs();
    if (!store.readError().empty()) {
        problem(store.readError());
        return;
    }
    const std::map<std::string, std::string> categoryNames = categoryNamesOfTasks(m_dataDir);
    for (const history::RunInfo& run : runs) {
        const QString label = QStringLiteral("#%1  %2  %3  %4  %5 行  %6")
                                  .arg(run.id)
                                  .arg(QString::fromStdString(history::runTimeText(run.time)),
                                       HistoryView::kindCaption(run.kind), subjectShown(run, categoryNames))
                                  .arg(run.rows)
                                  .arg(HistoryView::outcomeCaption(run.outcome));
        auto* item = new QListWidgetItem(label, m_runs);
        item->setData(Qt::UserRole, QVariant::fromValue<qlonglong>(run.id));
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(ticked.contains(run.id) ? Qt::Checked : Qt::Unchecked);
        item->setToolTip(label);
        if (!history::isComplete(run.outcome)) {
            item->setForeground(QColor(183, 28, 28));
            item->setToolTip(label + QStringLiteral("\n这次运行没有走完，其竞品数据不全"));
        }
    }
}

void PlanTab::updateInputs() {
    m_mineFileEdit->setEnabled(m_mineFile->isChecked());
    m_againstFileEdit->setEnabled(m_againstFile->isChecked());
    m_mineStoreEdit->setEnabled(m_mineStore->isChecked());
    m_mineStore->setEnabled(m_storeWalker != nullptr || m_mineStore->isChecked());
    m_budget->setEnabled(m_budgetCheck->isChecked());
    m_runs->setEnabled(m_againstRun->isChecked() || m_runs->count() > 0);
    m_againstRun->setEnabled(m_runs->count() > 0 || m_againstRun->isChecked());
    const bool planned = m_plan.has_value();
    m_exportXlsx->setEnabled(planned);
    m_exportCsv->setEnabled(planned);
    m_exportIcs->setEnabled(planned);
}

bool PlanTab::makePlan() {
    m_status->setText(QStringLiteral("分析中，请稍候。。。"));
    m_warning->clear();
    m_warning->hide();
    QCoreApplication::processEvents();
    auto fail = [this](const QString& message) {
        m_status->clear();
        dialogs::showMessage(this, message);
        return false;
    };
    std::istringstream noInput;
    std::vector<plan::PlanItem> mine;
    if (m_mineFile->isChecked()) {
        const QString file = m_mineFileEdit->text().trimmed();
        if (file.isEmpty()) return fail(QStringLiteral("请选择我的宝贝的表格文件"));
        plan::MineRead read = plan::readMine(file.toStdString(), noInput);
        if (!read.read.ok)
            return fail(QStringLiteral("无法读取表格：") + QString::fromStdString(read.read.error));
        mine = std::move(read.items);
    } else if (m_mineStore->isChecked()) {
        const std::string nick = text::trim(toGbk(m_mineStoreEdit->text()));
        if (nick.empty()) return fail(QStringLiteral("请输入我的店铺的掌柜昵称"));
        // The walk fills the current table: it cannot be the competition too.
        if (m_againstCurrent->isChecked())
            return fail(QStringLiteral("查询我的店铺会替换当前数据：请选择竞品的文件或历史记录"));
        if (!m_storeWalker) return fail(QStringLiteral("这里不能查询店铺"));
        std::string error;
        if (!m_storeWalker(nick, error))
            return fail(QStringLiteral("查询店铺失败：") + QString::fromStdString(error));
        reloadRuns();
        mine = plan::mineOfTable(m_resultTable);
    } else {
        mine = plan::mineOfTable(m_resultTable);
    }
    if (mine.empty()) return fail(QStringLiteral("没有可计划的宝贝"));
    QCoreApplication::processEvents();

    report::WeekGrid competition;
    QStringList warnings;
    if (m_againstCurrent->isChecked()) {
        const plan::CompetitionRead read = plan::competitionOfTable(m_resultTable, mine);
        competition = read.week;
    } else {
        std::vector<plan::CompetitionSource> sources;
        if (m_againstFile->isChecked()) {
            const QString file = m_againstFileEdit->text().trimmed();
            if (file.isEmpty()) return fail(QStringLiteral("请选择竞品的表格文件"));
            sources.push_back({plan::CompetitionSource::Kind::File, file.toStdString(), 0});
        } else {
            for (int i = 0; i < m_runs->count(); ++i) {
                const QListWidgetItem* item = m_runs->item(i);
                if (item->checkState() == Qt::Checked)
                    sources.push_back(
                        {plan::CompetitionSource::Kind::Run, {}, item->data(Qt::UserRole).toLongLong()});
            }
            if (sources.empty()) {
                return fail(historyProblem().isEmpty() ? QStringLiteral("请勾选作为竞品的历史记录")
                                                       : historyProblem());
            }
        }
        const plan::MergedCompetition read = plan::readCompetitions(sources, m_dataDir, noInput, mine);
        if (!read.ok) {
            if (read.failure == plan::SourceFailure::DamagedHistory)
                return fail(QStringLiteral("历史记录无法读取：") + QString::fromStdString(read.error));
            return fail(QStringLiteral("无法读取竞品：") + QString::fromStdString(read.error));
        }
        for (const history::RunInfo& run : plan::incompleteRuns(read.runs)) {
            warnings << QStringLiteral("历史记录 #%1（%2，%3 行）没有走完，竞品数据不全")
                            .arg(run.id)
                            .arg(HistoryView::outcomeCaption(run.outcome))
                            .arg(run.rows);
        }
        competition = read.week;
    }
    const plan::PrimeHours prime =
        m_dataDir.empty() ? plan::PrimeHours{} : plan::primeHoursSetting(m_dataDir);
    const std::optional<std::int64_t> budget =
        m_budgetCheck->isChecked() ? std::optional<std::int64_t>(m_budget->value()) : std::nullopt;
    m_plan = plan::makePlan(std::move(mine), competition, prime, m_clock.now(), budget);
    showPlan(competition);
    if (!warnings.isEmpty()) {
        m_warning->setText(QStringLiteral("注意：") + warnings.join(QStringLiteral("；")) +
                           QStringLiteral("。"));
        m_warning->show();
    }
    m_status->clear();
    updateInputs();
    return true;
}

void PlanTab::showPlan(const report::WeekGrid& competition) {
    const plan::ListingPlan& plan = *m_plan;
    plan::SlotCounts planned{};
    for (const plan::PlanEntry& entry : plan.entries) ++planned[entry.planned.day][entry.planned.hour];
    m_heatmap->setData(competition, planned, plan.prime);
    m_summary->setText(fromGbk(plan::planSummaryText(plan)));
    m_table->setUpdatesEnabled(false);
    m_table->setRowCount(static_cast<int>(plan.entries.size()));
    for (int r = 0; r < static_cast<int>(plan.entries.size()); ++r) {
        const auto cells = plan::planCells(plan.entries[static_cast<std::size_t>(r)]);
        for (int c = 0; c < plan::kPlanColumns; ++c) {
            auto* item = new QTableWidgetItem(fromGbk(cells[static_cast<std::size_t>(c)]));
            if (c == 5) item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            if (c == 6 && !plan.entries[static_cast<std::size_t>(r)].kept)
                item->setForeground(QColor(198, 40, 40));
            m_table->setItem(r, c, item);
        }
    }
    m_table->setUpdatesEnabled(true);
}

void PlanTab::exportPlan(plan::PlanFormat format) {
    if (!m_plan) return;
    QString caption = QStringLiteral("导出计划");
    QString filter;
    switch (format) {
        case plan::PlanFormat::Xlsx:
            filter = QStringLiteral("Excel (*.xlsx)");
            break;
        case plan::PlanFormat::Csv:
            filter = QStringLiteral("CSV (*.csv)");
            break;
        case plan::PlanFormat::Ics:
            filter = QStringLiteral("日历 (*.ics)");
            break;
        case plan::PlanFormat::Json:
            filter = QStringLiteral("JSON (*.json)");
            break;
    }
    const QString extension = format == plan::PlanFormat::Xlsx  ? QStringLiteral("xlsx")
                              : format == plan::PlanFormat::Csv ? QStringLiteral("csv")
                              : format == plan::PlanFormat::Ics ? QStringLiteral("ics")
                                                                : QStringLiteral("json");
    // The dialog adds the extension to a name typed without one, so its own
    // question about replacing a file concerns the name written.
    const QString chosen = dialogs::saveFileName(this, caption, QString(), filter, extension);
    if (chosen.isEmpty()) return;
    // The file takes the kind the button said, whatever extension was typed;
    // a file under the name so changed is never replaced without a question.
    QString file = chosen;
    plan::PlanFormat typed;
    if (!plan::planFormatOf(pathOf(file), typed) || typed != format) file += QLatin1Char('.') + extension;
    if (!dialogs::mayWriteChangedName(this, chosen, file)) return;
    std::string error;
    if (!plan::writePlanFile(*m_plan, pathOf(file), format, error)) {
        dialogs::showMessage(this, QStringLiteral("导出失败：") + QString::fromStdString(error));
        return;
    }
    m_status->setText(QStringLiteral("已导出：") + file);
}

}  // namespace shelfwatch::gui
