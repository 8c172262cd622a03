// Politeness towards the marketplace: at most so many requests per second to
// any one host. Every request waits for its host's next free slot; the slots of
// one host are spaced 1/rate seconds apart, handed out in the order the requests
// ask, so several workers on one host share its rate and different hosts do not
// wait for each other. A rate of 0 (or less) lets every request go at once.
// Thread-safe: the fetcher's workers share one limiter.
//
// The time source and the sleep are a seam (RateTiming), so tests can record the
// waits instead of sleeping through them.
#pragma once

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace shelfwatch::net {

class RateTiming {
  public:
    using Clock = std::chrono::steady_clock;
    virtual ~RateTiming() = default;
    virtual Clock::time_point now() const = 0;
    virtual void sleepFor(Clock::duration wait) = 0;
};

// The steady clock and a sleep that lets the calling thread's pending window
// events run every 50 ms meanwhile (see runThreadEventPump).
std::shared_ptr<RateTiming> systemRateTiming();

class RateLimiter {
  public:
    explicit RateLimiter(double requestsPerSecond = 0,
                         std::shared_ptr<RateTiming> timing = systemRateTiming());

    // Changes the rate for the requests that ask from now on.
    void setRate(double requestsPerSecond);
    double rate() const;

    // Takes the next slot of `host` (lower-case host name) and waits until it
    // comes; returns how long it waited.
    RateTiming::Clock::duration acquire(std::string_view host);

  private:
    mutable std::mutex m_mutex;
    double m_rate = 0;
    std::shared_ptr<RateTiming> m_timing;
    std::map<std::string, RateTiming::Clock::time_point, std::less<>> m_nextSlot;
};

// configs.ini, section `net`, key `requestsPerSecond`: a decimal number such as
// 2 or 0.5. Missing, 0, negative or not a number: 0 (no limit).
double requestsPerSecondSetting(const std::filesystem::path& dataDir);
// The same reading of one text; false when it is not a plain decimal number.
bool parseRequestsPerSecond(std::string_view text, double& rate);

}  // namespace shelfwatch::net
