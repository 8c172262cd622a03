#include "sys/interrupt_watch.h"

#include "sys/stop_requests.h"

#include <array>
#include <atomic>
#include <mutex>
#include <system_error>

namespace shelfwatch::sys {
namespace {

std::atomic<int> g_signal{0};    // the first request's number
std::atomic<int> g_requests{0};  // requests so far
std::atomic<const InterruptStop*> g_stop{nullptr};

// The table of temporary files the handler removes. A place is taken with a
// compare-exchange (free -> filling), filled, then published (ready); the
// handler only reads ready places, so it never sees half a name.
constexpr int kPlaces = 64;
constexpr std::size_t kNameChars = 4096 / sizeof(std::filesystem::path::value_type);
enum PlaceState : int { kFree, kFilling, kReady };
struct Place {
    std::atomic<int> state{kFree};
    std::array<std::filesystem::path::value_type, kNameChars> name{};
};
std::array<Place, kPlaces> g_places;

static_assert(std::atomic<int>::is_always_lock_free);
static_assert(std::atomic<const InterruptStop*>::is_always_lock_free);

void removeTemporaries() noexcept {
    for (Place& place : g_places) {
        if (place.state.load() == kReady) sys::removeFileNow(place.name.data());
    }
}

// The platform's handler calls this for each request: the first one asks the
// newest InterruptStop; otherwise the registered temporary files are removed and
// the process ends. Only async-signal-safe calls inside.
void onRequest(int signal) noexcept {
    int none = 0;
    g_signal.compare_exchange_strong(none, signal);
    const int count = g_requests.fetch_add(1) + 1;
    const InterruptStop* stop = g_stop.load();
    if (count == 1 && stop != nullptr) {
        stop->function()(stop->argument());
        return;
    }
    removeTemporaries();
    sys::endNow(signal);
}

}  // namespace

void installInterruptWatch() {
    static std::once_flag once;
    std::call_once(once, [] { sys::installStopRequestHandler(onRequest); });
}

int interruptSignal() { return g_signal.load(); }

int interruptExitCode() {
    const int signal = g_signal.load();
    return signal == 0 ? 0 : 128 + signal;
}

InterruptStop::InterruptStop(StopFunction stop, void* arg)
    : m_stop(stop), m_arg(arg), m_previous(g_stop.load()) {
    g_stop.store(this);
}

InterruptStop::~InterruptStop() { g_stop.store(m_previous); }

TemporaryFile::TemporaryFile(std::filesystem::path path) : m_path(std::move(path)) {
    const auto& native = m_path.native();
    if (native.size() >= kNameChars) return;
    for (int i = 0; i < kPlaces; ++i) {
        Place& place = g_places[static_cast<std::size_t>(i)];
        int expected = kFree;
        if (!place.state.compare_exchange_strong(expected, kFilling)) continue;
        std::copy(native.begin(), native.end(), place.name.begin());
        place.name[native.size()] = 0;
        place.state.store(kReady);
        m_slot = i;
        return;
    }
}

TemporaryFile::~TemporaryFile() {
    if (!m_kept) {
        std::error_code ignored;
        std::filesystem::remove(m_path, ignored);
    }
    if (m_slot >= 0) g_places[static_cast<std::size_t>(m_slot)].state.store(kFree);
}

void TemporaryFile::keep() {
    m_kept = true;
    // The name is no longer a temporary one: a request from now on must not remove it.
    if (m_slot >= 0) {
        g_places[static_cast<std::size_t>(m_slot)].state.store(kFree);
        m_slot = -1;
    }
}

}  // namespace shelfwatch::sys
