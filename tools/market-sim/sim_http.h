// Small pieces of HTTP text the simulator and its clients share: header lines
// looked up by name, and the control requests of a simulator running as a process
// of its own (market-sim --control), through which a test in another process sets
// faults, fixed pages and refusals and reads the request log. Stateless functions.
#pragma once

#include "config/market_config.h"

#include "market_sim.h"

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace shelfwatch::sim {

bool sameNoCase(std::string_view a, std::string_view b);
// The value of the first "Name: value" line named `name` (any case); "" when absent.
std::string firstHeader(const std::vector<std::string>& lines, const std::string& name);

// The configuration a client of a simulator at `host` ("127.0.0.1:PORT") uses:
// every host name is that server; the mall domain (a text marker only) stays the real one.
config::MarketConfig marketConfigFor(const std::string& host);

// Control requests: POST (or GET) kControlPrefix + verb, with a form body of
// percent-encoded fields; the answer is 200 with a form body (or the request log),
// or 400 with the reason. Verbs:
//   state           answer: seed, reference (days since the epoch, exact)
//   reset           fields: latencyMs, refuseAfter, refuseStatus; also empties the
//                   request log, the faults and the fixed pages
//   requests        answer: one line per logged request, its fields (method,
//                   target, header lines) percent-encoded and joined by spaces
//   clear-requests, clear-faults
//   fault           fields: prefix and those of Fault
//   latency         field: ms
//   refusal         fields: afterRequests, status
//   page            fields: path, status, contentType, body (a fixed answer at that path)
inline constexpr const char* kControlPrefix = "/_sim/";

// Every byte but A-Z a-z 0-9 - . _ ~ as %XX.
std::string percentEncode(std::string_view raw);
// %XX back to bytes and '+' to a space; a '%' not followed by two hex digits stays.
std::string percentDecode(std::string_view encoded);
// "a=1&b=x%20y" as {a: "1", b: "x y"}; the first of repeated names wins.
std::map<std::string, std::string> parseForm(std::string_view form);
std::string formField(const std::string& name, std::string_view value);  // "name=value", encoded

// The request log in the form of the requests answer, and back.
std::string encodeRequestLog(const std::vector<LoggedRequest>& log);
std::vector<LoggedRequest> decodeRequestLog(std::string_view text);

// A Fault as form fields and back (missing fields keep their defaults; numbers
// out of their range make the answer false).
std::string encodeFault(const std::string& prefix, const Fault& fault);
bool decodeFault(const std::map<std::string, std::string>& form, std::string& prefix, Fault& fault);

// A whole number in [low, high] from a form field; false when absent or not one.
bool readBounded(const std::map<std::string, std::string>& form, const std::string& name, long low, long high,
                 long& value);

}  // namespace shelfwatch::sim
