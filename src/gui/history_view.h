// The desktop side of the run history: the recorder that keeps every walk the
// window runs once it has ended, and the "what changed" view that compares the
// current table with the previous run of its query. Window thread only.
#pragma once

#include "history/history_store.h"
#include "history/run_diff.h"
#include "search/walk_context.h"

#include <QObject>
#include <QWidget>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class QLabel;
class QPushButton;
class QTimer;
class QTreeWidget;

namespace shelfwatch::gui {

// Records the walks of the window. A walk on walk threads is watched until its
// threads have ended; a walk that runs in the window's thread is recorded when
// it returns. Only the newest walk is watched: a newer one replaces it, as it
// replaces its table.
class HistoryRecorder final : public QObject {
    Q_OBJECT

  public:
    // The one recorder of the window `owner` (created on first use, a child of it).
    static HistoryRecorder& of(QObject& owner, search::WalkContext& walk);

    HistoryRecorder(search::WalkContext& walk, QObject* parent);

    // Call right after starting a walk on walk threads. `sort` and `region`: a
    // keyword search's sort key and region (history::RunInfo), read as it starts.
    // `name`: a category walk's category name (history::WalkRecord::name).
    void watchWalk(std::string_view kind, std::string subject, int pages, std::string sort = {},
                   std::string region = {}, std::string name = {});
    // Call when a walk that ran in this thread has returned; `stopClicksBefore`
    // is the fetch state's stop count when it began.
    void recordFinished(std::string_view kind, std::string subject, int pages, unsigned stopClicksBefore);

    // The query of the current table and its recorded run (no run when the
    // history is off or the write failed); nothing once the table was replaced
    // by a walk the recorder did not see.
    struct TableQuery {
        std::string kind;
        std::string subject;
        std::optional<history::RunInfo> run;
        int pages = 0;
        std::vector<int> pageEnds{};  // the table's row count after each list page
        // The walk as a run: the recorded one, else as it would have been recorded.
        history::RunInfo asRun{};
    };
    std::optional<TableQuery> currentQuery() const;

  signals:
    void recorded();

  private:
    void poll();
    void record(bool stopped);

    search::WalkContext& m_walk;
    QTimer* m_timer = nullptr;
    bool m_watching = false;
    std::string m_kind;
    std::string m_subject;
    std::string m_sort;
    std::string m_region;
    std::string m_name;
    int m_pages = 0;
    unsigned m_stopClicks = 0;
    std::uint64_t m_generation = 0;
    std::optional<TableQuery> m_query;
};

// "变化对比": the list of recorded runs (time, kind, subject, rows, outcome,
// newest first, as `shelfwatch-cli history` lists them) and the changes of a
// run, the current table's or one picked from the list, against the run
// HistoryStore::previousComparable picks for it (the rule `diff` follows).
class HistoryView final : public QWidget {
    Q_OBJECT

  public:
    HistoryView(search::WalkContext& walk, const HistoryRecorder* recorder, QWidget* parent = nullptr);

    // Compares again with the table as it is now, and reads the run list anew.
    void refresh();
    // Reads the run list from the history file (empty when there is none);
    // false, with the summary saying so, when the file cannot be read.
    bool reloadRuns();
    // The changes of the recorded run `id` against the run before it.
    void showRunChanges(std::int64_t id);

    QString summaryText() const;
    QTreeWidget* changes() const { return m_changes; }
    QTreeWidget* runs() const { return m_runs; }

    // How the list names a run's kind and outcome.
    static QString kindCaption(const std::string& kind);
    static QString outcomeCaption(history::Outcome outcome);

    // What the view says when the history file cannot be read (`error` names it).
    static QString damagedText(const std::string& error);

  private:
    // `run` against the run HistoryStore::previousComparable picks; `rows`: its
    // rows when they are not the recorded ones (the current table).
    void compareWithPrevious(history::HistoryStore& store, const history::RunInfo& run,
                             std::optional<std::vector<history::RunRow>> rows);
    void showDiff(const history::RunDiff& diff, const std::vector<history::RunRow>& earlier,
                  const std::vector<history::RunRow>& later);

    search::WalkContext& m_walk;
    const HistoryRecorder* m_recorder;
    QLabel* m_summary = nullptr;
    QPushButton* m_refresh = nullptr;
    QTreeWidget* m_changes = nullptr;
    QTreeWidget* m_runs = nullptr;
};

}  // namespace shelfwatch::gui
