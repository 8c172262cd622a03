// The simulated marketplace a test talks to: the server in this process (builds
// with the simulator), or, when SHELFWATCH_TEST_MARKET names one
// ("127.0.0.1:PORT"), a market-sim process started with --control and driven
// through its control requests (the Windows build runs its window tests so,
// against the Linux simulator). Faults, refusals, fixed pages and the request log
// work the same either way; custom route handlers (code) only in process. A
// control request that fails ends the test program with its reason, so a test
// never runs against a market set up other than it asked. Not thread-safe itself
// (the test thread drives it); the server is.
#pragma once

#include "config/market_config.h"
#include "item/listing_time.h"

#include "market_sim.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace shelfwatch::testing {

// The environment variable naming a running simulator to use instead of one in process.
inline constexpr const char* kExternalMarketVariable = "SHELFWATCH_TEST_MARKET";

class SimServer {
  public:
    // In process unless SHELFWATCH_TEST_MARKET names a simulator.
    explicit SimServer(sim::SimOptions options = {});
    // The simulator at `address` ("127.0.0.1:PORT"), whatever the environment says.
    SimServer(std::string address, sim::SimOptions options);
    ~SimServer();
    SimServer(const SimServer&) = delete;
    SimServer& operator=(const SimServer&) = delete;

    // The address in SHELFWATCH_TEST_MARKET; empty when unset.
    static std::string externalAddress();
    // True for a server in this process (false for an external one, and in a
    // build without the simulator).
    bool inProcess() const;

    // In process: starts listening. External: checks that the simulator answers
    // with the seed and reference time of the options, and resets it to their
    // latency and refusal (an empty log, no faults, no fixed pages). False on
    // failure, with lastError() saying why.
    bool start();
    void stop();
    const std::string& lastError() const;

    int port() const;
    std::string host() const;  // "127.0.0.1:<port>"
    std::uint64_t seed() const;
    item::DateTime referenceNow() const;

    // In process only: a handler is code and cannot be sent to another process
    // (servePage can). Ends the program when the server is external.
    void route(const std::string& path, sim::Handler handler);
    // A fixed answer at exactly `path`, before any route.
    void servePage(const std::string& path, sim::Response response);
    void setFault(const std::string& pathPrefix, sim::Fault fault);
    void clearFaults();
    void setLatencyMs(int ms);
    void setRefusal(sim::Refusal refusal);
    std::vector<sim::LoggedRequest> requests() const;
    void clearRequests();

    config::MarketConfig marketConfig() const;
    bool writeMarketIni(const std::filesystem::path& dataDir) const;

    // The server in this process (benchmarks that reach into it); ends the
    // program when there is none.
    sim::MarketSim& local();

  private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

}  // namespace shelfwatch::testing
