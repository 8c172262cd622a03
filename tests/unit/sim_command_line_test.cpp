// The simulator's command line and its dating: --reference-time pins the time
// the catalogue is dated around, and without it the start time is used, so a
// simulator started on any day serves listings that end in the week ahead.
#include "sim_command_line.h"

#include "catalogue.h"
#include "market_sim.h"
#include "support/simulated_market.h"
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace shelfwatch;

struct ParseCase {
    const char* reason;
    std::vector<std::string> args;
    bool ok;
    item::DateTime reference;  // when ok; zero: the clock's now
};

const item::DateTime kClockNow = item::fromCivil(2026, 3, 9, 21, 45, 7);

const ParseCase kParseCases[] = {
    {"no option: the start time", {}, true, {}},
    {"other options keep the start time", {"--port", "0", "--seed", "3"}, true, {}},
    {"pinned", {"--reference-time", "2014-07-31 08:00:00"}, true, item::fromCivil(2014, 7, 31, 8, 0, 0)},
    {"date only is midnight", {"--reference-time", "2020-02-29"}, true, item::fromCivil(2020, 2, 29)},
    {"the last value counts",
     {"--reference-time", "2014-07-31 08:00:00", "--reference-time", "2015-01-01 00:00:00"},
     true,
     item::fromCivil(2015, 1, 1)},
    {"month out of range", {"--reference-time", "2014-13-01 00:00:00"}, false, {}},
    {"no such day", {"--reference-time", "2015-02-29 00:00:00"}, false, {}},
    {"hour out of range", {"--reference-time", "2014-07-31 24:00:00"}, false, {}},
    {"not a date", {"--reference-time", "yesterday"}, false, {}},
    {"trailing text", {"--reference-time", "2014-07-31 08:00:00x"}, false, {}},
    {"empty value", {"--reference-time", ""}, false, {}},
    {"value missing", {"--reference-time"}, false, {}},
    {"negative port", {"--port", "-1"}, false, {}},
    {"port too large", {"--port", "65536"}, false, {}},
    {"seed with letters", {"--seed", "12x"}, false, {}},
    {"latency with a blank in front", {"--latency", " 5"}, false, {}},
    {"seed beyond 64 bits", {"--seed", "99999999999999999999999"}, false, {}},
    {"unknown option", {"--now", "2014-07-31 08:00:00"}, false, {}},
};

TEST(SimCommandLine, ReadsReferenceTimeAndRejectsBadValues) {
    const item::FixedClock clock(kClockNow);
    for (const ParseCase& c : kParseCases) {
        SCOPED_TRACE(c.reason);
        std::string error;
        const auto line = sim::parseSimCommandLine(c.args, clock, error);
        ASSERT_EQ(line.has_value(), c.ok) << error;
        if (!c.ok) {
            EXPECT_FALSE(error.empty());
            continue;
        }
        const item::DateTime expected = c.reference.days == 0.0 ? kClockNow : c.reference;
        EXPECT_EQ(line->options.referenceNow, expected);
    }
}

TEST(SimCommandLine, HelpIsNotAnError) {
    const item::FixedClock clock(kClockNow);
    std::string error;
    const auto line = sim::parseSimCommandLine({"--help"}, clock, error);
    ASSERT_TRUE(line.has_value());
    EXPECT_TRUE(line->help);
}

TEST(SimDating, InProcessDefaultStaysPinned) {
    // Tests and benchmarks count minutes from this fixed moment.
    sim::MarketSim server;
    EXPECT_EQ(server.referenceNow(), item::fromCivil(2014, 7, 31, 8, 0, 0));
    EXPECT_EQ(server.referenceNow(), sim::defaultReferenceNow());
}

TEST(SimDating, ListingsEndInTheWeekAfterTheStartTime) {
    const item::FixedClock clock(kClockNow);
    std::string error;
    const auto line = sim::parseSimCommandLine({"--port", "0"}, clock, error);
    ASSERT_TRUE(line.has_value()) << error;

    shelfwatch::testing::SimulatedMarket market(line->options);
    ASSERT_TRUE(market.start());
    EXPECT_EQ(market.server.referenceNow(), kClockNow);

    // What the program sees through the pages: every listed result of a search
    // run at the start time has minutes left within the coming week, none 0.
    const shelfwatch::testing::CliRun run =
        shelfwatch::testing::runCli({"--data-dir", market.dataDir.string(), "--now", "2026-03-09 21:45:07",
                                     "--quiet", "search", "连衣裙", "--pages", "1", "--json"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const sim::Catalogue& catalogue = sim::catalogueFor(market.server.seed(), kClockNow);
    int generated = 0;
    std::size_t at = 0;
    while ((at = run.out.find("\"url\":\"", at)) != std::string::npos) {
        at += 7;
        const std::size_t idAt = run.out.find("id=", at);
        const std::int64_t id = std::stoll(run.out.substr(idAt + 3));
        const sim::CatalogueItem* entry = catalogue.find(id);
        ASSERT_NE(entry, nullptr);
        if (id < sim::kFirstGeneratedId || !entry->isListed()) continue;
        ++generated;
        const std::size_t minutesAt = run.out.find("\"minutesLeft\":", at);
        const int minutes = std::stoi(run.out.substr(minutesAt + 14));
        EXPECT_GT(minutes, 0) << id;
        EXPECT_LE(minutes, 7 * 24 * 60) << id;
    }
    EXPECT_GT(generated, 10);
}

}  // namespace
