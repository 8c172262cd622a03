// The analysis window's tab "上架计划": the seller's items (the current table, a
// file, or their store walked now) planned against the competition (the current
// table, a file, or any number of ticked runs of the history, an item in several
// counted once), optionally changing at most K items, shown as a weekly heatmap
// of the competition with the planned items drawn over it and as the plan's
// table, and exported as a workbook, a CSV or a calendar file. A run that did not
// walk to its end is used with a warning naming its outcome and rows; a history
// that cannot be read says so where the runs would be. The planning itself is
// the core's (plan::makePlan); this tab only chooses inputs and shows the
// result. The heatmap paints with QPainter alone. Window thread only.
#pragma once

#include "item/listing_time.h"
#include "table/result_table.h"

#include "plan/listing_plan.h"
#include "plan/plan_output.h"
#include <QString>
#include <QWidget>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QHBoxLayout;
class QLabel;
class QListWidget;
class QSpinBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTableWidget;
class QVBoxLayout;

namespace shelfwatch::gui {

// Seven weekday rows by 24 hour columns: each cell coloured by the competition's
// delistings in that weekday and hour, the prime hours framed, and a dot with
// the count of the seller's items the plan puts there.
class WeekHeatmap final : public QWidget {
    Q_OBJECT

  public:
    explicit WeekHeatmap(QWidget* parent = nullptr);

    void setData(const report::WeekGrid& competition, const plan::SlotCounts& planned,
                 const plan::PrimeHours& prime);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    report::WeekGrid m_competition;
    plan::SlotCounts m_planned{};
    plan::PrimeHours m_prime;
};

class PlanTab final : public QWidget {
    Q_OBJECT

  public:
    PlanTab(const table::ResultTable& table, const item::Clock& clock, std::filesystem::path dataDir,
            QWidget* parent = nullptr);

    // Where the seller's items and the competition come from.
    enum class Source { CurrentTable, File, Run, Store };
    // File: `text` is the file; Store: the seller's nickname.
    void setMineSource(Source source, const QString& text = {});
    // Run: ticks that run (others stay ticked as they were).
    void setCompetitionSource(Source source, const QString& fileOrRunId = {});
    // Ticks exactly these runs (and chooses the history as the competition).
    void setCompetitionRuns(const QList<qlonglong>& runIds);
    // The change budget: none, or at most `k` items changed.
    void setMaxMoves(std::optional<int> k);

    // Walks the seller's store (GBK nickname) into the current table and
    // records it, as the main window's store query does; false with a message
    // (UTF-8) when the walk could not run. Without one the store input is off.
    using StoreWalker = std::function<bool(const std::string& nick, std::string& error)>;
    void setStoreWalker(StoreWalker walker);

    // "生成计划": reads both, plans and shows; false (with a message) when an
    // input cannot be read.
    bool makePlan();
    // The export buttons: ask for a file of the kind and write the plan there.
    void exportPlan(plan::PlanFormat format);

    const std::optional<plan::ListingPlan>& plan() const { return m_plan; }
    QTableWidget* planTable() const { return m_table; }
    WeekHeatmap* heatmap() const { return m_heatmap; }
    QString statusText() const;
    // The warning under the inputs (a run that did not walk to its end); empty when none.
    QString warningText() const;
    // What the run list says when the history cannot be read; empty when it can.
    QString historyProblem() const;
    QListWidget* runList() const { return m_runs; }

  private:
    QGroupBox* createMineGroup();
    QGroupBox* createCompetitionGroup();
    QHBoxLayout* createInputs();
    void createResults(QVBoxLayout* layout);
    void connectControls();
    void chooseFile(QLineEdit* edit);
    void reloadRuns();
    void updateInputs();
    void showPlan(const report::WeekGrid& competition);

    const table::ResultTable& m_resultTable;
    const item::Clock& m_clock;
    std::filesystem::path m_dataDir;
    QRadioButton* m_mineCurrent = nullptr;
    QRadioButton* m_mineFile = nullptr;
    QLineEdit* m_mineFileEdit = nullptr;
    QPushButton* m_mineBrowse = nullptr;
    QRadioButton* m_mineStore = nullptr;
    QLineEdit* m_mineStoreEdit = nullptr;
    StoreWalker m_storeWalker;
    QRadioButton* m_againstCurrent = nullptr;
    QRadioButton* m_againstFile = nullptr;
    QRadioButton* m_againstRun = nullptr;
    QLineEdit* m_againstFileEdit = nullptr;
    QPushButton* m_againstBrowse = nullptr;
    QListWidget* m_runs = nullptr;
    QLabel* m_historyProblem = nullptr;
    QCheckBox* m_budgetCheck = nullptr;
    QSpinBox* m_budget = nullptr;
    QPushButton* m_planButton = nullptr;
    QLabel* m_status = nullptr;
    QLabel* m_warning = nullptr;
    QLabel* m_summary = nullptr;
    WeekHeatmap* m_heatmap = nullptr;
    QTableWidget* m_table = nullptr;
    QPushButton* m_exportXlsx = nullptr;
    QPushButton* m_exportCsv = nullptr;
    QPushButton* m_exportIcs = nullptr;
    std::optional<plan::ListingPlan> m_plan;
};

}  // namespace shelfwatch::gui
