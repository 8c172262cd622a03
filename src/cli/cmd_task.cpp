// shelfwatch-cli task: runs every task saved in task_cfg.ini once, as the
// scheduler's unattended run does, and writes the reports under
// <data dir>/reports/<run stamp>/ with run.log beside them. Unlike the desktop
// program's task mode (exit code 0 whatever happened, as schedulers expect of
// it), the exit code says what went wrong: 5 when the task file could not be
// read or any report could not be written (each failure on standard error,
// also under --quiet), 4 when a task lost list pages or items (its report is
// written; standard error and run.log name per task what was lost and why),
// 130 or 143 when Ctrl-C or SIGTERM stopped the run.
#include "cli/command.h"
#include "cli/exit_codes.h"
#include "task/task_run.h"
#include "text/gbk_text.h"

#include <iostream>
#include <string>

namespace shelfwatch::cli {
namespace {

std::string utf8Path(const std::filesystem::path& path) {
    const std::u8string u8 = path.u8string();
    return std::string(u8.begin(), u8.end());
}

int runTask(CliContext& context) {
    task::TaskRunOptions options = task::defaultRunOptions(context.app.dataDir);
    options.showMessages = false;
    options.recordHistory = !context.noHistory;
    options.programName = "shelfwatch-cli";
    const task::TaskRunResult result = task::runTasks(context.app, options);
    if (!result.fileError.empty()) {
        std::cerr << "shelfwatch-cli: cannot read the task file: " << result.fileError << "\n";
        return kExitFile;
    }
    if (result.folder.empty()) {
        if (!context.quiet) std::cout << "no tasks in " << utf8Path(options.taskFile) << "\n";
        return kExitOk;
    }
    if (!context.quiet) std::cout << "reports in " << utf8Path(result.folder) << "\n";
    for (const task::TaskOutcome& outcome : result.tasks) {
        if (!outcome.report.empty() && !context.quiet) {
            std::cout << "  " << utf8Path(outcome.report.filename()) << ": " << outcome.rows << " rows\n";
        }
        // Failures are what a scheduled run's log is read for: never left out.
        if (!outcome.error.empty()) {
            std::cerr << "shelfwatch-cli: " << text::gbkToUtf8(outcome.error) << "\n";
        }
    }
    // Per task, the list pages lost and the items failed, and why.
    for (std::size_t i = 0; i < result.tasks.size(); ++i) {
        const task::TaskOutcome& outcome = result.tasks[i];
        if (!outcome.lostAny()) continue;
        const std::string name = "task " + std::to_string(i + 1) + " " + text::gbkToUtf8(outcome.option) + " \"" +
                                 text::gbkToUtf8(outcome.subject) + "\"";
        if (outcome.listPagesTried > 0 && outcome.listPagesLost == outcome.listPagesTried) {
            std::cerr << "shelfwatch-cli: " << name << ": no list page could be fetched: " << outcome.lastCause
                      << "\n";
        } else {
            std::cerr << "shelfwatch-cli: " << name << ": lost " << outcome.listPagesLost << " of "
                      << outcome.listPagesTried << " list pages, " << outcome.itemsFailed
                      << " items failed (last: " << outcome.lastCause << ")"
                      << (outcome.breakerStopped ? "; stopped by the breaker" : "") << "\n";
        }
        for (const std::string& lost : outcome.losses) std::cerr << "  " << text::gbkToUtf8(lost) << "\n";
    }
    if (!result.logWritten) {
        std::cerr << "shelfwatch-cli: run.log could not be written in " << utf8Path(result.folder) << "\n";
    }
    std::cout.flush();
    if (result.interruptedBy != 0) {
        std::cerr << "shelfwatch-cli: interrupted; the current task's report was written, later tasks did "
                     "not run\n";
        return 128 + result.interruptedBy;
    }
    if (result.missingReports() > 0) {
        std::cerr << "shelfwatch-cli: " << result.missingReports() << " of " << result.tasks.size()
                  << " reports could not be written\n";
        return kExitFile;
    }
    if (!std::cout) return kExitFile;
    // Reports written, but some task did not read all of its pages and items.
    return result.sectionsWithLosses() > 0 ? kExitUnreachable : kExitOk;
}

}  // namespace

void registerTaskCommand(Commands& commands) {
    commands.add("task",
                 "run every saved task once and write its report under reports/ in the data folder "
                 "(for a scheduler)",
                 "shelfwatch-cli task\nshelfwatch-cli --data-dir ~/shelfwatch task",
                 [](CliContext& context, const CLI::App&) { return runTask(context); });
}

}  // namespace shelfwatch::cli
