#include "net/rate_limit.h"

#include "config/ini_file.h"
#include "net/page_fetcher.h"
#include "sys/interrupt_watch.h"

#include <algorithm>
#include <charconv>
#include <thread>

namespace shelfwatch::net {

namespace {

// A rate below one request a minute is taken as one a minute: a typing slip
// such as 0.0001 must not hold a walk for hours per request.
constexpr double kSlowestRate = 1.0 / 60.0;
constexpr auto kPumpInterval = std::chrono::milliseconds(50);

class SystemRateTiming final : public RateTiming {
  public:
    Clock::time_point now() const override { return Clock::now(); }
    void sleepFor(Clock::duration wait) override {
        const Clock::time_point until = Clock::now() + wait;
        for (;;) {
            const Clock::time_point now = Clock::now();
            // A stop request ends the wait: the walk that waits is stopping.
            if (now >= until || sys::interruptSignal() != 0) return;
            std::this_thread::sleep_for(std::min<Clock::duration>(until - now, kPumpInterval));
            runThreadEventPump();
        }
    }
};

double usableRate(double requestsPerSecond) {
    if (!(requestsPerSecond > 0)) return 0;  // also NaN
    return std::max(requestsPerSecond, kSlowestRate);
}

}  // namespace

std::shared_ptr<RateTiming> systemRateTiming() {
    static const std::shared_ptr<RateTiming> timing = std::make_shared<SystemRateTiming>();
    return timing;
}

RateLimiter::RateLimiter(double requestsPerSecond, std::shared_ptr<RateTiming> timing)
    : m_rate(usableRate(requestsPerSecond)), m_timing(timing ? std::move(timing) : systemRateTiming()) {}

void RateLimiter::setRate(double requestsPerSecond) {
    std::lock_guard lock(m_mutex);
    m_rate = usableRate(requestsPerSecond);
    // Slots booked under the old rate would keep it for the next requests.
    m_nextSlot.clear();
}

double RateLimiter::rate() const {
    std::lock_guard lock(m_mutex);
    return m_rate;
}

RateTiming::Clock::duration RateLimiter::acquire(std::string_view host) {
    using Clock = RateTiming::Clock;
    Clock::time_point slot;
    Clock::time_point now;
    {
        std::lock_guard lock(m_mutex);
        if (m_rate <= 0) return Clock::duration::zero();
        now = m_timing->now();
        const auto interval =
            std::chrono::round<Clock::duration>(std::chrono::duration<double>(1.0 / m_rate));
        auto it = m_nextSlot.find(host);
        if (it == m_nextSlot.end()) it = m_nextSlot.emplace(std::string(host), now).first;
        slot = std::max(now, it->second);
        it->second = slot + interval;
    }
    // The slot is booked; the wait itself holds no lock, so other hosts go on.
    const Clock::duration wait = slot - now;
    if (wait > Clock::duration::zero()) m_timing->sleepFor(wait);
    return wait;
}

bool parseRequestsPerSecond(std::string_view text, double& rate) {
    // Digits with at most one decimal point and a digit somewhere: no sign, no
    // exponent, no blanks, so "1e3", "-1", "0x10" and "2 " are refused.
    int points = 0;
    bool digit = false;
    for (char c : text) {
        if (c == '.') {
            ++points;
        } else if (c >= '0' && c <= '9') {
            digit = true;
        } else {
            return false;
        }
    }
    if (!digit || points > 1) return false;
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return false;
    rate = value;
    return true;
}

double requestsPerSecondSetting(const std::filesystem::path& dataDir) {
    const std::string value = config::iniRead(dataDir / "configs.ini", "net", "requestsPerSecond", "0");
    double rate = 0;
    if (!parseRequestsPerSecond(value, rate)) return 0;
    return usableRate(rate);
}

}  // namespace shelfwatch::net
