#include "task/task_run.h"

#include "config/data_dir.h"
#include "config/ini_file.h"
#include "sys/interrupt_watch.h"
#include "history/history_store.h"
#include "history/run_diff.h"
#include "report/excel_export.h"
#include "search/detail_fetch.h"
#include "search/fetch_state.h"
#include "search/keyword_search.h"
#include "search/search_query.h"
#include "search/store_query.h"
#include "task/task_config.h"
#include "text/gbk_text.h"

#include <cstdio>
#include <fstream>
#include <mutex>
#include <optional>
#include <set>
#include <system_error>
#include <utility>

namespace shelfwatch::task {
namespace {

// ".part-xxxxxx" of the export's temporary file must fit after the name too.
constexpr std::size_t kMaxReportNameBytes = text::kMaxFileNameBytes - 16;

// The main window port the queries of one section see: everything goes to the
// real panel, but messages also land in run.log, and without a window to wait
// on they go to standard error instead of a dialog nobody can click.
class TaskPanel final : public panel::MainPanel {
  public:
    TaskPanel(panel::MainPanel& inner, bool showMessages, std::string programName)
        : m_inner(inner), m_showMessages(showMessages), m_programName(std::move(programName)) {}

    std::string keyword() const override { return m_inner.keyword(); }
    void setKeyword(const std::string& text) override { m_inner.setKeyword(text); }
    std::string pageCountText() const override { return m_inner.pageCountText(); }
    void setPageCountText(const std::string& text) override { m_inner.setPageCountText(text); }
    std::string region() const override { return m_inner.region(); }
    int sortIndex() const override { return m_inner.sortIndex(); }
    int directionIndex() const override { return m_inner.directionIndex(); }
    std::string status() const override { return m_inner.status(); }
    void setStatus(const std::string& text) override { m_inner.setStatus(text); }
    std::string progress() const override { return m_inner.progress(); }
    void setProgress(const std::string& text) override { m_inner.setProgress(text); }
    void setFailureList(const std::string& text) override { m_inner.setFailureList(text); }
    bool isEnabled(panel::Control control) const override { return m_inner.isEnabled(control); }
    void setEnabled(panel::Control control, bool enabled) override { m_inner.setEnabled(control, enabled); }
    std::string searchButtonCaption() const override { return m_inner.searchButtonCaption(); }
    void setSearchButtonCaption(const std::string& text) override { m_inner.setSearchButtonCaption(text); }
    std::string buttonCaption(panel::Control button) const override { return m_inner.buttonCaption(button); }
    void setButtonCaption(panel::Control button, const std::string& text) override {
        m_inner.setButtonCaption(button, text);
    }
    void setCollectProgressVisible(bool visible) override { m_inner.setCollectProgressVisible(visible); }
    void setCollectProgressLines(const std::string& line1, const std::string& line2) override {
        m_inner.setCollectProgressLines(line1, line2);
    }
    void processEvents() override { m_inner.processEvents(); }
    void setWindowVisible(bool visible) override { m_inner.setWindowVisible(visible); }

    void showMessage(const std::string& text) override {
        {
            std::lock_guard lock(m_mutex);
            m_messages.push_back(text);
        }
        if (m_showMessages) {
            m_inner.showMessage(text);
        } else {
            const std::string utf8 = text::gbkToUtf8(text);
            std::fprintf(stderr, "%s: %s\n", m_programName.c_str(), utf8.c_str());
        }
    }
    // Nobody answers during a run.
    std::optional<std::string> askText(const std::string& prompt, const std::string&) override {
        showMessage(prompt);
        return std::nullopt;
    }

    std::vector<std::string> takeMessages() {
        std::lock_guard lock(m_mutex);
        return std::exchange(m_messages, {});
    }

  private:
    panel::MainPanel& m_inner;
    const bool m_showMessages;
    const std::string m_programName;
    std::mutex m_mutex;
    std::vector<std::string> m_messages;
};

// One line of run.log: UTF-8, line breaks inside a text flattened.
std::string logText(const std::string& gbk) {
    std::string utf8 = text::gbkToUtf8(gbk);
    for (char& c : utf8) {
        if (c == '\r' || c == '\n' || c == '\t') c = ' ';
    }
    return utf8;
}

std::string pathUtf8(const std::filesystem::path& path) {
    const std::u8string u8 = path.u8string();
    return std::string(u8.begin(), u8.end());
}

class RunLog {
  public:
    // Opening a FIFO left under the name would wait for a reader forever.
    explicit RunLog(const std::filesystem::path& file) {
        if (config::dataFileProblem(file).empty()) m_out.open(file, std::ios::binary | std::ios::trunc);
    }
    bool ok() const { return m_out.is_open() && static_cast<bool>(m_out); }
    void line(const std::string& utf8) {
        if (!m_out) return;
        m_out << utf8 << '\n';
        m_out.flush();
    }

  private:
    std::ofstream m_out;
};

// "SIGINT (Ctrl-C)" / "SIGTERM" / "signal N", for run.log.
std::string signalName(int signal) {
    if (signal == 2) return "SIGINT (Ctrl-C)";
    if (signal == 15) return "SIGTERM";
    return "signal " + std::to_string(signal);
}

// What the section lost, for its line in run.log ("" when nothing).
std::string lossPart(const TaskOutcome& outcome) {
    std::string part;
    if (outcome.listPagesTried > 0 && outcome.listPagesLost == outcome.listPagesTried) {
        part += "; no list page could be fetched (" + outcome.lastCause + ")";
    } else if (outcome.listPagesLost > 0 || outcome.itemsFailed > 0) {
        part += "; lost " + std::to_string(outcome.listPagesLost) + " of " + std::to_string(outcome.listPagesTried) +
                " list pages, " + std::to_string(outcome.itemsFailed) + " items failed (last: " + outcome.lastCause +
                ")";
    }
    if (outcome.breakerStopped) part += "; stopped by the breaker";
    if (outcome.itemsWithoutTimes > 0) {
        part += "; " + std::to_string(outcome.itemsWithoutTimes) + " items without listing times";
    }
    return part;
}

std::string outcomeLine(std::size_t index, const std::string& section, const TaskOutcome& outcome) {
    std::string line = std::to_string(index) + " [" + logText(section) + "] ";
    line += outcome.option.empty() ? std::string("(no kind)") : logText(outcome.option);
    if (outcome.option != kKeywordOption && outcome.option != kStoreOption &&
        outcome.option != kCategoryOption) {
        return line + ": skipped, not a task kind";
    }
    line += " \"" + logText(outcome.subject) + "\": " + std::to_string(outcome.rows) + " rows";
    if (!outcome.report.empty()) line += " -> " + pathUtf8(outcome.report.filename());
    if (!outcome.error.empty()) line += "; FAILED: " + logText(outcome.error);
    line += lossPart(outcome);
    return line;
}

// Records the section's walk (unless the history is off) and gives its changes
// against the previous run of the query as lines of changes.txt (UTF-8).
std::string recordSection(search::WalkContext& context, const TaskRunOptions& options,
                          const history::WalkRecord& walked, TaskOutcome& outcome, RunLog& log,
                          std::size_t index) {
    // Recorded with its real outcome: stopped by the breaker, or with list pages lost.
    history::WalkRecord record = walked;
    record.stopped = record.stopped || context.fetchState.breakerTripped();
    record.listPagesLost = context.fetchState.listPagesLost;
    record.lostPages = context.fetchState.lostPages();
    std::string error;
    record.pageEnds = context.fetchState.pageEnds();
    std::optional<history::RunInfo> run = history::recordWalk(context.dataDir, context.clock, context.table,
                                                              record, error, options.recordHistory);
    if (run) {
        outcome.historyRun = run->id;
    } else {
        if (!error.empty()) log.line(std::to_string(index) + " history not recorded: " + error);
        run = history::walkRun(context.clock, context.table, record);
    }
    std::string text = text::gbkToUtf8(
        history::changesSincePrevious(context.dataDir, *run, context.table, context.fetchState.pageEnds()));
    while (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
}

}  // namespace

const std::string& keywordReportTitle() {
    static const std::string kTitle = text::gbk("抓取关键词");
    return kTitle;
}

const std::string& storeReportTitle() {
    static const std::string kTitle = text::gbk("抓取店铺");
    return kTitle;
}

const std::string& categoryReportTitle() {
    static const std::string kTitle = text::gbk("抓取分类");
    return kTitle;
}

std::string distinctReportName(const std::string& utf8Name, std::set<std::string>& taken,
                               std::size_t maxBytes) {
    auto folded = [](std::string name) {
        for (char& c : name) {
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        }
        return name;
    };
    if (taken.insert(folded(utf8Name)).second) return utf8Name;
    const std::size_t dot = utf8Name.rfind('.');
    const std::string stem = dot == std::string::npos ? utf8Name : utf8Name.substr(0, dot);
    const std::string extension = dot == std::string::npos ? std::string() : utf8Name.substr(dot);
    // Each name taken adds one to the set, so a free number is always found.
    for (std::size_t n = 2;; ++n) {
        const std::string suffix = " (" + std::to_string(n) + ")" + extension;
        const std::string candidate =
            text::fitFileName(stem, false, maxBytes > suffix.size() ? maxBytes - suffix.size() : 1) + suffix;
        if (taken.insert(folded(candidate)).second) return candidate;
    }
}

std::string runStamp(item::DateTime now) { return item::dateTimeText(now); }

std::string cleanSubject(std::string_view subject) {
    static constexpr std::string_view kRemoved = "?/\\*:#<>|\"";
    std::string out;
    out.reserve(subject.size());
    for (std::size_t i = 0; i < subject.size(); ++i) {
        const auto byte = static_cast<unsigned char>(subject[i]);
        if (byte >= 0x81 && byte <= 0xFE) {
            // A double-byte character stays whole (its trail byte may look like
            // '\' or '|'); a lead byte without a trail byte is no character and
            // must not take a following '/' or NUL along.
            const auto trail = i + 1 < subject.size() ? static_cast<unsigned char>(subject[i + 1]) : 0;
            if (trail >= 0x40 && trail <= 0xFE && trail != 0x7F) {
                out += subject.substr(i, 2);
                ++i;
            }
            continue;
        }
        // Control characters (NUL would cut the name) and the two bytes that
        // start no character go with the characters a file name cannot hold.
        if (byte < 0x20 || byte == 0x7F || byte == 0x80 || byte == 0xFF) continue;
        if (kRemoved.find(subject[i]) != std::string_view::npos) continue;
        out += subject[i];
    }
    if (out.empty() || out == "." || out == "..") return "_";
    return out;
}

CategoryLabel splitCategoryLabel(std::string_view label) {
    std::vector<std::string_view> parts;
    if (!label.empty()) {
        std::size_t start = 0;
        while (true) {
            const std::size_t bars = label.find("||", start);
            if (bars == std::string_view::npos) {
                parts.push_back(label.substr(start));
                break;
            }
            parts.push_back(label.substr(start, bars - start));
            start = bars + 2;
        }
    }
    CategoryLabel result;
    if (parts.empty()) {
        result.id = "0";
        result.subject = "0";
        return result;
    }
    result.subject = std::string(parts[0]);
    result.id = text::trim(parts.size() >= 2 ? parts[1] : parts[0]);
    return result;
}

std::string categoryListAddress(const std::string& listHost, const std::string& id, const std::string& spm,
                                std::int64_t page) {
    return "http://" + listHost +
           "/itemlist/default.htm?_input_charset=utf-8&json=on&ratesumto=20&cat=" + id +
           "&fromPage=adSearch&ratesumfrom=0&viewIndex=1&fromPage=adSearch&&viewIndex=1&spm=" + spm +
           "&pSize=" + std::to_string(kCategoryPageSize) +
           "&data-key=s&data-value=" + std::to_string((page - 1) * kCategoryPageSize) +
           "&module=page&style=list";
}

std::filesystem::path pathFromGbk(const std::string& gbk) {
    const std::string utf8 = text::gbkToUtf8(gbk);
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

TaskRunOptions defaultRunOptions(const std::filesystem::path& dataDir) {
    TaskRunOptions options;
    options.taskFile = taskFilePath(dataDir);
    options.reportsRoot = dataDir / "reports";
    options.queries.storeQuery = [](search::WalkContext& context, const std::string& nickname) {
        search::runStoreQuery(context, nickname);
    };
    options.queries.appendListItems = [](search::WalkContext& context, std::uint64_t generation,
                                         const std::string& address, const std::string& answer) {
        return search::takeListServicePage(context, generation, address, answer, kCategoryPageSize);
    };
    return options;
}

std::size_t TaskRunResult::sectionsWithLosses() const {
    std::size_t lost = 0;
    for (const TaskOutcome& outcome : tasks) {
        if (outcome.lostAny()) ++lost;
    }
    return lost;
}

std::size_t TaskRunResult::missingReports() const {
    std::size_t missing = 0;
    for (const TaskOutcome& outcome : tasks) {
        if (!outcome.error.empty() && outcome.report.empty()) ++missing;
    }
    return missing;
}

namespace {

// One run of the task file: its log and reports, and one function per task
// kind. Lives for one runTasks call, on its thread.
class TaskRun {
  public:
    TaskRun(search::WalkContext& context, const TaskRunOptions& options, TaskRunResult& result)
        : m_context(context),
          m_options(options),
          m_result(result),
          m_panel(context.panel, options.showMessages, options.programName),
          m_local{context.table,      m_panel,          context.fetcher,      context.cookies,
                  context.market,     context.clock,    context.fetchState,   context.dataDir,
                  context.detailWorkers, context.breakerFailures} {}

    // Makes the run's folder and opens run.log and changes.txt in it.
    void open(const std::string& stamp, std::size_t sectionCount) {
        std::error_code error;
        m_result.folder = m_options.reportsRoot / pathFromGbk(stamp);
        std::filesystem::create_directories(m_result.folder, error);
        m_log.emplace(m_result.folder / "run.log");
        m_result.logWritten = openedOrSaid(*m_log, "run.log");
        m_log->line("run " + logText(stamp) + ", " + std::to_string(sectionCount) + " sections from " +
                    pathUtf8(m_options.taskFile));
        m_changes.emplace(m_result.folder / "changes.txt");
        m_result.changesWritten = openedOrSaid(*m_changes, "changes.txt");
        m_changes->line("run " + logText(stamp) +
                        ": each task against the previous complete run of its query (one of as many list pages "
                        "first), as shelfwatch-cli diff chooses");
    }

    // Runs one section; false when a request to stop ended the run.
    bool runSection(const config::IniDocument& tasks, const std::string& section, std::size_t index) {
        TaskOutcome outcome;
        history::WalkRecord walked;  // the section's walk, when it ran one
        m_panel.processEvents();
        outcome.option = tasks.read(section, "option", "");
        m_panel.setPageCountText(tasks.read(section, "ys", "1"));
        walked.pages = text::toInt(m_panel.pageCountText());
        m_context.table.clear();
        m_context.fetchState.clearLosses();

        if (outcome.option == kKeywordOption) {
            runKeywordTask(tasks.read(section, "word", ""), outcome, walked, index);
        } else if (outcome.option == kStoreOption) {
            runStoreTask(tasks.read(section, "name", ""), outcome, walked, index);
        } else if (outcome.option == kCategoryOption) {
            runCategoryTask(tasks.read(section, "cat", defaultCategoryLabel()), outcome, walked, index);
        }
        const bool interrupted = m_context.fetchState.interrupted == 1;
        walked.interrupted = interrupted;
        if (!walked.kind.empty()) takeWalkCounts(outcome);
        logSection(section, outcome, walked, index);
        m_result.tasks.push_back(std::move(outcome));
        return !interrupted;
    }

    // After the sections: the missing reports and the line that says how the
    // run ended, then what is missing or was lost.
    void finish(const std::vector<std::string>& sections) {
        for (std::size_t i = 0; i < m_result.tasks.size(); ++i) {
            const TaskOutcome& outcome = m_result.tasks[i];
            if (!outcome.error.empty() && outcome.report.empty()) {
                m_log->line("missing report: " + std::to_string(i + 1) + " [" + logText(sections[i]) + "] " +
                            logText(outcome.option) + " \"" + logText(outcome.subject) +
                            "\": " + logText(outcome.error));
            }
        }
        const std::size_t missing = m_result.missingReports();
        const std::size_t withLosses = m_result.sectionsWithLosses();
        std::string ended = m_result.interruptedBy != 0 ? "interrupted" : "done";
        if (missing > 0) ended += ", " + std::to_string(missing) + " reports missing";
        if (withLosses > 0) ended += ", " + std::to_string(withLosses) + " tasks lost list pages or items";
        m_log->line(ended);
        m_changes->line("");
        m_changes->line(m_result.interruptedBy != 0 ? "interrupted" : "done");
    }

    // The line run.log ends with when a request stopped the run at `index`.
    void logInterrupted(std::size_t index, std::size_t sectionCount) {
        m_result.interruptedBy = sys::interruptSignal();
        m_log->line(std::to_string(index) + " interrupted by " + signalName(m_result.interruptedBy) +
                    ": the walk was stopped and its rows written; " + std::to_string(sectionCount - index) +
                    " later sections not run");
    }

  private:
    bool openedOrSaid(const RunLog& log, const char* name) const {
        if (!log.ok()) {
            std::fprintf(stderr, "%s: cannot write %s\n", m_options.programName.c_str(),
                         pathUtf8(m_result.folder / name).c_str());
        }
        return log.ok();
    }

    void runKeywordTask(const std::string& word, TaskOutcome& outcome, history::WalkRecord& walked,
                        std::size_t index) {
        m_panel.setKeyword(word);
        search::runKeywordSearch(m_local, true);
        m_panel.processEvents();
        outcome.subject = m_panel.keyword();
        walked.kind = history::kKindKeyword;
        walked.subject = outcome.subject;
        walked.sort = search::searchSortKey(m_panel.sortIndex(), m_panel.directionIndex());
        walked.region = m_panel.region();
        writeReport(outcome, keywordReportTitle(), index);
    }

    void runStoreTask(const std::string& nickname, TaskOutcome& outcome, history::WalkRecord& walked,
                      std::size_t index) {
        m_panel.processEvents();
        outcome.subject = nickname;
        if (!m_options.queries.storeQuery) {
            outcome.error = text::gbk("店铺查询在此版本中不可用");
            return;
        }
        m_options.queries.storeQuery(m_local, nickname);
        m_panel.processEvents();
        walked.kind = history::kKindStore;
        walked.subject = outcome.subject;
        writeReport(outcome, storeReportTitle(), index);
    }

    void runCategoryTask(const std::string& catLabel, TaskOutcome& outcome, history::WalkRecord& walked,
                         std::size_t index) {
        const std::string spm = search::fetchSpm(m_context.fetcher, m_context.market);
        const CategoryLabel label = splitCategoryLabel(catLabel);
        outcome.subject = label.subject;
        if (!m_options.queries.appendListItems) {
            outcome.error = text::gbk("分类列表在此版本中不可用");
            return;
        }
        const std::uint64_t generation = m_context.table.generation();
        const std::int64_t pages = text::toInt64(m_panel.pageCountText());
        search::walkListServicePages(
            m_local, generation, pages,
            [&](std::int64_t p) { return categoryListAddress(m_context.market.listHost, label.id, spm, p); },
            [&](const std::string& address, const std::string& answer) {
                m_options.queries.appendListItems(m_local, generation, address, answer);
            });
        m_panel.processEvents();
        search::fillRemainingDetails(m_local);
        walked.kind = history::kKindCategory;
        walked.subject = history::categorySubject(label.id);
        // A label that is more than its id names the category ("女装 || 16").
        if (const std::string name = text::trim(label.subject); name != label.id) walked.name = name;
        writeReport(outcome, categoryReportTitle(), index);
    }

    // Writes the table as the section's report. Names given in this run are
    // folded as a file system that ignores case compares them: no report of
    // the run replaces another.
    void writeReport(TaskOutcome& outcome, const std::string& title, std::size_t index) {
        outcome.rows = m_context.table.rowCount();
        std::error_code error;
        std::filesystem::create_directories(m_result.folder, error);
        // A name longer than the file system takes is shortened, keeping ".txt"
        // and room for the suffix of the temporary file the export writes first.
        const std::string wanted = text::fitFileName(
            text::gbkToUtf8(title + " " + cleanSubject(outcome.subject) + ".txt"), true, kMaxReportNameBytes);
        const std::string name = distinctReportName(wanted, m_reportNames, kMaxReportNameBytes);
        if (name != wanted) {
            m_log->line(std::to_string(index) + " report \"" + wanted +
                        "\" is the name of an earlier report of this run; written as \"" + name + "\"");
        }
        const std::filesystem::path path =
            m_result.folder / std::filesystem::path(std::u8string(name.begin(), name.end()));
        const report::ExportResult exported =
            report::exportResultTable(m_context.table, true, path, m_context.clock, m_panel);
        if (exported.ok) {
            outcome.report = path;
        } else if (outcome.error.empty()) {
            outcome.error = exported.error;
        } else {
            outcome.error += "; " + exported.error;
        }
    }

    // What the section's walk read and lost, from the walk's own counts.
    void takeWalkCounts(TaskOutcome& outcome) const {
        const search::FetchState& state = m_context.fetchState;
        outcome.listPagesTried = state.listPagesTried;
        outcome.listPagesLost = state.listPagesLost;
        outcome.itemsFailed = state.itemsLost;
        outcome.itemsWithoutTimes = state.itemsWithoutTimes;
        outcome.losses = state.namedLosses();
        outcome.breakerStopped = state.breakerTripped();
        if (state.lastLoss().failed()) outcome.lastCause = search::failureText(state.lastLoss());
    }

    // The section's lines in changes.txt (recording its walk) and run.log.
    void logSection(const std::string& section, TaskOutcome& outcome, const history::WalkRecord& walked,
                    std::size_t index) {
        const std::vector<std::string> messages = m_panel.takeMessages();
        if (!walked.kind.empty()) {
            m_changes->line("");
            m_changes->line(std::to_string(index) + " [" + logText(section) + "] " + logText(outcome.option) +
                            " \"" + logText(outcome.subject) + "\"");
            // A walk that read no list page says so in a message; otherwise the
            // only message a keyword search raises is its refusal to walk.
            if (search::noListPageFetched(m_context.fetchState)) {
                m_changes->line("not compared: no list page could be fetched");
            } else if (outcome.option == kKeywordOption && !messages.empty()) {
                m_changes->line("not compared: the search did not run (see run.log)");
            } else {
                m_changes->line(recordSection(m_context, m_options, walked, outcome, *m_log, index));
            }
        }
        m_log->line(outcomeLine(index, section, outcome));
        for (const std::string& lost : outcome.losses) m_log->line(std::to_string(index) + " lost: " + logText(lost));
        for (const std::string& message : messages) {
            m_log->line(std::to_string(index) + " message: " + logText(message));
        }
    }

    search::WalkContext& m_context;
    const TaskRunOptions& m_options;
    TaskRunResult& m_result;
    TaskPanel m_panel;
    search::WalkContext m_local;  // the caller's context, seen through m_panel
    std::optional<RunLog> m_log;
    std::optional<RunLog> m_changes;
    std::set<std::string> m_reportNames;
};

}  // namespace

TaskRunResult runTasks(search::WalkContext& context, const TaskRunOptions& options) {
    TaskRunResult result;
    const std::string stamp = runStamp(context.clock.now());
    // Read once: every key of every section comes from this one parse.
    config::IniDocument tasks;
    if (!tasks.load(options.taskFile, result.fileError)) return result;
    const std::vector<std::string>& sections = tasks.sectionNames();
    // The window stays as the caller started it: task mode never shows it, and
    // an explicit hide would mark it as placed by the program.
    std::error_code error;
    std::filesystem::create_directories(options.reportsRoot, error);
    if (sections.empty()) return result;

    // Ctrl-C or SIGTERM stops the current task's walk; its report is still
    // written and the run ends after it.
    search::InterruptStopsWalks interrupt(context.fetchState);
    TaskRun run(context, options, result);
    run.open(stamp, sections.size());
    for (std::size_t i = 0; i < sections.size(); ++i) {
        if (!run.runSection(tasks, sections[i], i + 1)) {
            run.logInterrupted(i + 1, sections.size());
            break;
        }
    }
    run.finish(sections);
    return result;
}

}  // namespace shelfwatch::task
