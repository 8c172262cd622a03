// The market-sim executable's command line, apart from main so tests can read
// it: the port, seed, latency, refusals, control requests and data folder, and
// the time the catalogue is dated around. Without --reference-time that is the moment the simulator
// starts (China time, from the clock given), so the program shows real minutes
// left on any day; tests and benchmarks pin it.
#pragma once

#include "item/listing_time.h"

#include "market_sim.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace shelfwatch::sim {

struct SimCommandLine {
    SimOptions options;  // referenceNow always set
    std::optional<std::filesystem::path> dataDir;
    bool help = false;  // --help: print the usage and end
};

inline constexpr const char* kSimUsage =
    "usage: market-sim [--port N] [--seed S] [--latency MS] [--data-dir DIR]\n"
    "                  [--reference-time \"YYYY-MM-DD HH:MM:SS\"] [--refuse-after N [--refuse-status S]]\n"
    "                  [--control]\n"
    "  --reference-time  China time the catalogue is dated around (default: now)\n"
    "  --refuse-after N  answer every request after the first N with a deny page\n"
    "  --refuse-status S the deny page's HTTP status (default 403; 200 looks like a login page)\n"
    "  --control         answer control requests under /_sim/ (faults, request log) for tests\n"
    "                    in another process\n";

// nullopt with `error` set when the command line is wrong.
std::optional<SimCommandLine> parseSimCommandLine(const std::vector<std::string>& args,
                                                  const item::Clock& clock, std::string& error);

}  // namespace shelfwatch::sim
