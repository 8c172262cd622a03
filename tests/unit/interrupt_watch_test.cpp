// Ctrl-C and SIGTERM as the interrupt watch handles them, in a child process
// each: the first request stops what a scope guards, a second one (or one
// without a scope) ends the process at once, and no temporary file of a write
// in progress is left beside its target either way.
#include "sys/interrupt_watch.h"

#include "config/atomic_file.h"
#include "report/excel_export.h"
#include "table/result_table.h"

#include "support/simulated_market.h"
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>

namespace shelfwatch {
namespace {

namespace fs = std::filesystem;

class InterruptWatchTest : public ::testing::Test {
  protected:
    void SetUp() override { dir = testing::makeTempDir("shelfwatch-interrupt-"); }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }

    // Runs `body` in a child process with the watch installed; its wait status.
    static int inChild(const std::function<int()>& body) {
        const pid_t child = fork();
        if (child == 0) {
            sys::installInterruptWatch();
            _exit(body());
        }
        int status = 0;
        waitpid(child, &status, 0);
        return status;
    }

    std::set<std::string> names() const {
        std::set<std::string> found;
        for (const auto& entry : fs::directory_iterator(dir)) found.insert(entry.path().filename().string());
        return found;
    }

    fs::path dir;
};

std::atomic<int> g_stops{0};
void countStop(void*) noexcept { g_stops.fetch_add(1); }

TEST_F(InterruptWatchTest, WithoutAScopeARequestEndsAtOnceAndLeavesNoTemporaryFile) {
    for (const int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal);
        const fs::path target = dir / "rows.csv";
        const int status = inChild([&] {
            std::string error;
            config::writeFileAtomically(
                target,
                [signal](std::ostream& out) {
                    out << "half of the rows";
                    out.flush();
                    ::raise(signal);
                },
                error);
            return 0;  // not reached
        });
        ASSERT_TRUE(WIFSIGNALED(status)) << status;
        EXPECT_EQ(WTERMSIG(status), signal);
        EXPECT_TRUE(names().empty()) << *names().begin();
    }
}

TEST_F(InterruptWatchTest, AWorkbookWriteEndedAtOnceLeavesNoPartFile) {
    const fs::path target = dir / "rows.xlsx";
    const int status = inChild([&] {
        table::ResultTable table;
        table.appendRow();
        table.appendRow();
        report::WorkbookHooks hooks;
        hooks.perRow = [] { ::raise(SIGTERM); };
        report::writeWorkbook(table, target, item::FixedClock(item::fromCivil(2014, 7, 31, 8)), hooks);
        return 0;
    });
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_TRUE(names().empty()) << *names().begin();
}

TEST_F(InterruptWatchTest, TheFirstRequestStopsTheScopeAndTheSecondEndsAtOnce) {
    const fs::path first = dir / "first.csv";
    const fs::path second = dir / "second.csv";
    const int status = inChild([&] {
        sys::InterruptStop scope(&countStop, nullptr);
        std::string error;
        // The first request only asks the scope to stop: the write goes on.
        if (!config::writeFileAtomically(
                first,
                [](std::ostream& out) {
                    out << "kept rows";
                    ::raise(SIGTERM);
                },
                error)) {
            return 10;
        }
        if (g_stops.load() != 1) return 11;
        if (sys::interruptSignal() != SIGTERM || sys::interruptExitCode() != 143) return 12;
        // The second ends the process in the middle of the next write.
        config::writeFileAtomically(
            second,
            [](std::ostream& out) {
                out << "half";
                out.flush();
                ::raise(SIGINT);
            },
            error);
        return 13;
    });
    ASSERT_TRUE(WIFSIGNALED(status)) << (WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    EXPECT_EQ(WTERMSIG(status), SIGINT);
    EXPECT_EQ(names(), std::set<std::string>{"first.csv"});
    EXPECT_EQ(testing::readFile(first), "kept rows");
}

TEST_F(InterruptWatchTest, ScopesNestAndATemporaryFileGoesWithItsGuard) {
    const int status = inChild([&] {
        sys::InterruptStop outer(&countStop, nullptr);
        { sys::InterruptStop inner(&countStop, nullptr); }
        {
            sys::TemporaryFile part(dir / "a.part-1");
            std::ofstream(part.path()) << "x";
        }
        sys::TemporaryFile kept(dir / "b.part-2");
        std::ofstream(kept.path()) << "y";
        kept.keep();
        ::raise(SIGTERM);  // the outer scope is asked
        return g_stops.load() == 1 ? 0 : 1;
    });
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(names(), std::set<std::string>{"b.part-2"});
}

}  // namespace
}  // namespace shelfwatch
