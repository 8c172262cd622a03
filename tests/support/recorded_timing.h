// A time source for the request limit in which time stands still unless the
// test moves it, and every wait asked for is recorded rather than slept.
// Thread-safe.
#pragma once

#include "net/rate_limit.h"

#include <chrono>
#include <mutex>
#include <vector>

namespace shelfwatch::testing {

class RecordedTiming final : public net::RateTiming {
  public:
    Clock::time_point now() const override {
        std::lock_guard lock(m_mutex);
        return m_now;
    }
    void sleepFor(Clock::duration wait) override {
        std::lock_guard lock(m_mutex);
        m_waits.push_back(std::chrono::duration_cast<std::chrono::milliseconds>(wait).count());
    }
    void advance(Clock::duration by) {
        std::lock_guard lock(m_mutex);
        m_now += by;
    }
    // The waits in milliseconds, in the order asked.
    std::vector<long long> waits() const {
        std::lock_guard lock(m_mutex);
        return m_waits;
    }

  private:
    mutable std::mutex m_mutex;
    Clock::time_point m_now{};
    std::vector<long long> m_waits;
};

}  // namespace shelfwatch::testing
