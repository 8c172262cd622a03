#include "sim_command_line.h"

#include <cerrno>
#include <cstdlib>

namespace shelfwatch::sim {
namespace {

bool readNumber(const std::string& text, long long& value) {
    if (text.empty() || text.front() < '0' || text.front() > '9') return false;
    char* end = nullptr;
    errno = 0;
    value = std::strtoll(text.c_str(), &end, 10);
    return end && *end == '\0' && errno == 0;
}

}  // namespace

std::optional<SimCommandLine> parseSimCommandLine(const std::vector<std::string>& args,
                                                  const item::Clock& clock, std::string& error) {
    SimCommandLine line;
    std::optional<item::DateTime> reference;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--help" || arg == "-h") {
            line.help = true;
            continue;
        }
        if (arg == "--control") {
            line.options.control = true;
            continue;
        }
        if (i + 1 >= args.size()) {
            error = arg.rfind("--", 0) == 0 ? arg + " wants a value" : "unknown argument " + arg;
            return std::nullopt;
        }
        const std::string& value = args[++i];
        long long number = 0;
        if (arg == "--data-dir") {
            line.dataDir = value;
        } else if (arg == "--reference-time") {
            item::DateTime parsed;
            if (!item::parseIsoDateTime(value, parsed)) {
                error = "--reference-time wants \"YYYY-MM-DD HH:MM:SS\", not \"" + value + "\"";
                return std::nullopt;
            }
            reference = parsed;
        } else if (arg != "--port" && arg != "--seed" && arg != "--latency" && arg != "--refuse-after" &&
                   arg != "--refuse-status") {
            error = "unknown option " + arg;
            return std::nullopt;
        } else if (!readNumber(value, number)) {
            error = arg + " wants a whole number, not \"" + value + "\"";
            return std::nullopt;
        } else if (arg == "--port") {
            if (number > 65535) {
                error = "--port is at most 65535";
                return std::nullopt;
            }
            line.options.port = static_cast<int>(number);
        } else if (arg == "--seed") {
            line.options.seed = static_cast<std::uint64_t>(number);
        } else if (arg == "--refuse-after") {
            if (number > 1000000000) {
                error = "--refuse-after is at most 1000000000";
                return std::nullopt;
            }
            line.options.refusal.afterRequests = static_cast<long>(number);
        } else if (arg == "--refuse-status") {
            if (number < 200 || number > 599) {
                error = "--refuse-status is an HTTP status, 200 to 599";
                return std::nullopt;
            }
            line.options.refusal.status = static_cast<int>(number);
        } else {
            if (number > 600000) {
                error = "--latency is at most 600000";
                return std::nullopt;
            }
            line.options.latencyMs = static_cast<int>(number);
        }
    }
    line.options.referenceNow = reference ? *reference : clock.now();
    return line;
}

}  // namespace shelfwatch::sim
