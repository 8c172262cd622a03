// The per-host request limit: which waits it asks for (recorded by a fake
// timing, never slept through), per host and across threads, and how its
// setting and the breaker's are read.
#include "net/rate_limit.h"

#include "search/detail_fetch.h"

#include "support/recorded_timing.h"
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace shelfwatch {
namespace {

using Clock = net::RateTiming::Clock;
using std::chrono::milliseconds;

using testing::RecordedTiming;

long long ms(Clock::duration d) { return std::chrono::duration_cast<milliseconds>(d).count(); }

TEST(RateLimitTest, RequestsWaitForTheirHostsSlot) {
    // One step: a request to `host` after time moved by `advanceMs`, and the
    // wait it must get.
    struct Step {
        const char* host;
        int advanceMs;
        long long waitMs;
    };
    struct Case {
        const char* name;
        double rate;
        std::vector<Step> steps;
    };
    const std::vector<Case> cases = {
        {"no limit: nobody waits", 0, {{"a", 0, 0}, {"a", 0, 0}, {"a", 0, 0}}},
        {"a negative rate is no limit", -3, {{"a", 0, 0}, {"a", 0, 0}}},
        {"two a second: half a second apart", 2, {{"a", 0, 0}, {"a", 0, 500}, {"a", 0, 1000}}},
        {"hosts do not wait for each other",
         2,
         {{"a", 0, 0}, {"b", 0, 0}, {"a", 0, 500}, {"b", 0, 500}, {"c", 0, 0}}},
        {"time passed counts", 1, {{"a", 0, 0}, {"a", 400, 600}, {"a", 2000, 0}, {"a", 0, 1000}}},
        {"half a request a second", 0.5, {{"a", 0, 0}, {"a", 0, 2000}}},
        {"slower than once a minute is once a minute", 0.0001, {{"a", 0, 0}, {"a", 0, 60000}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto timing = std::make_shared<RecordedTiming>();
        net::RateLimiter limiter(c.rate, timing);
        std::vector<long long> expectedSleeps;
        for (const Step& step : c.steps) {
            timing->advance(milliseconds(step.advanceMs));
            EXPECT_EQ(ms(limiter.acquire(step.host)), step.waitMs) << step.host;
            if (step.waitMs > 0) expectedSleeps.push_back(step.waitMs);
        }
        EXPECT_EQ(timing->waits(), expectedSleeps);
    }
}

TEST(RateLimitTest, WorkersOnOneHostShareItsRate) {
    auto timing = std::make_shared<RecordedTiming>();
    net::RateLimiter limiter(10, timing);
    constexpr int kThreads = 8;
    constexpr int kEach = 5;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&limiter, t] {
            for (int i = 0; i < kEach; ++i) limiter.acquire(t % 2 == 0 ? "even" : "odd");
        });
    }
    for (std::thread& thread : threads) thread.join();
    // Each host got 20 requests at the same moment: slots 0, 100, ..., 1900 ms,
    // each handed out once, whatever the order.
    std::vector<long long> waits = timing->waits();
    std::sort(waits.begin(), waits.end());
    std::vector<long long> expected;
    for (int slot = 1; slot < kThreads / 2 * kEach; ++slot) {
        expected.push_back(slot * 100);
        expected.push_back(slot * 100);
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(waits, expected);
}

TEST(RateLimitTest, ANewRateTakesEffectAtOnce) {
    auto timing = std::make_shared<RecordedTiming>();
    net::RateLimiter limiter(0.5, timing);
    limiter.acquire("a");
    EXPECT_EQ(ms(limiter.acquire("a")), 2000);
    limiter.setRate(0);
    EXPECT_EQ(limiter.rate(), 0);
    EXPECT_EQ(ms(limiter.acquire("a")), 0);
    limiter.setRate(4);
    limiter.acquire("a");
    EXPECT_EQ(ms(limiter.acquire("a")), 250);
}

TEST(RateLimitTest, TheSettingsTakePlainNumbersOnly) {
    const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                      ("shelfwatch-rate-" + std::to_string(std::random_device{}()));
    std::filesystem::create_directories(dir);
    auto write = [&dir](const char* key, const char* value) {
        std::ofstream ini(dir / "configs.ini", std::ios::trunc);
        ini << "[net]\n";
        if (value) ini << key << "=" << value << "\n";
    };
    struct Case {
        const char* value;  // nullptr: no configs.ini line
        double rate;
    };
    const std::vector<Case> cases = {
        {nullptr, 0}, {"2", 2},    {"0.5", 0.5}, {".5", 0.5}, {"0", 0},
        {"-1", 0},    {"1e3", 0},  {"2x", 0},    {"", 0},     {"1.2.3", 0},
        {".", 0},     {"0x10", 0}, {"nan", 0},   {"inf", 0},  {"1000", 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "(missing)");
        write("requestsPerSecond", c.value);
        EXPECT_DOUBLE_EQ(net::requestsPerSecondSetting(dir), c.rate);
    }
    struct BreakerCase {
        const char* value;
        int failures;
    };
    const std::vector<BreakerCase> breakerCases = {
        {nullptr, 10}, {"3", 3}, {"0", 0},  {"-1", 10},           {"2.5", 10},
        {"ten", 10},   {"", 10}, {" 4", 4}, {"1000000", 1000000}, {"99999999999", 10},
    };
    for (const BreakerCase& c : breakerCases) {
        SCOPED_TRACE(std::string("breakerFailures=") + (c.value ? c.value : "(missing)"));
        write("breakerFailures", c.value);
        EXPECT_EQ(search::breakerFailuresSetting(dir), c.failures);
    }
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace shelfwatch
