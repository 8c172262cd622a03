// market-sim: the simulated marketplace as a process of its own, for the demo
// and for measuring the program against a server it does not share a process with.
#include "market_sim.h"
#include "sim_command_line.h"
#include "sim_routes.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

namespace {

std::atomic<bool> g_quit{false};

extern "C" void onSignal(int) { g_quit = true; }

}  // namespace

int main(int argc, char** argv) {
    using namespace shelfwatch;
    const std::vector<std::string> args(argv + 1, argv + argc);
    std::string error;
    const item::ChinaSystemClock clock;
    const std::optional<sim::SimCommandLine> line = sim::parseSimCommandLine(args, clock, error);
    if (!line) {
        std::cerr << "market-sim: " << error << "\n" << sim::kSimUsage;
        return 2;
    }
    if (line->help) {
        std::cout << sim::kSimUsage;
        return 0;
    }

    sim::MarketSim server(line->options);
    sim::installMarketRoutes(server);
    if (!server.start()) {
        std::cerr << "market-sim: cannot listen on 127.0.0.1:" << line->options.port << "\n";
        return 1;
    }
    if (line->dataDir && !server.writeMarketIni(*line->dataDir)) {
        std::cerr << "market-sim: cannot write market.ini in " << line->dataDir->string() << "\n";
        return 1;
    }
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
#ifdef SIGPIPE
    std::signal(SIGPIPE, SIG_IGN);
#endif
    std::cout << "listening on " << server.host() << std::endl;
    const item::CivilTime dated = item::toCivil(server.referenceNow());
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d %02d:%02d:%02d", dated.year, dated.month, dated.day,
                  dated.hour, dated.minute, dated.second);
    std::cout << "catalogue dated around " << stamp << " China time" << std::endl;
    while (!g_quit) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    server.stop();
    return 0;
}
