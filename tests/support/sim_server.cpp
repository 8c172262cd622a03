#include "support/sim_server.h"

#include "net/curl_global.h"

#include "catalogue.h"
#include "sim_http.h"
#if SHELFWATCH_IN_PROCESS_SIM
#include "sim_routes.h"
#endif
#include <curl/curl.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <utility>

namespace shelfwatch::testing {

namespace {

[[noreturn]] void giveUp(const std::string& what) {
    std::fprintf(stderr, "simulated market: %s\n", what.c_str());
    std::fflush(stderr);
    std::abort();
}

std::size_t collect(char* data, std::size_t size, std::size_t count, void* target) {
    static_cast<std::string*>(target)->append(data, size * count);
    return size * count;
}

// One control request to the simulator at `address`; the answer's body, or
// nullopt with `error` set.
std::optional<std::string> control(const std::string& address, const std::string& verb,
                                   const std::string& form, std::string& error) {
    net::ensureCurlGlobalInit();
    CURL* curl = curl_easy_init();
    if (!curl) {
        error = "curl_easy_init failed";
        return std::nullopt;
    }
    const std::string url = "http://" + address + sim::kControlPrefix + verb;
    std::string body;
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, form.c_str());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(form.size()));
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 30L);
    curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");
    const CURLcode code = curl_easy_perform(curl);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_cleanup(curl);
    if (code != CURLE_OK) {
        error = url + ": " + curl_easy_strerror(code);
        return std::nullopt;
    }
    if (status != 200) {
        error = url + ": status " + std::to_string(status) + ": " + body;
        return std::nullopt;
    }
    return body;
}

}  // namespace

struct SimServer::Impl {
    sim::SimOptions options;
    std::string external;  // "127.0.0.1:PORT" when the simulator runs elsewhere
    std::string error;
#if SHELFWATCH_IN_PROCESS_SIM
    std::unique_ptr<sim::MarketSim> local;
#endif

    // A control request that must succeed.
    std::string must(const std::string& verb, const std::string& form = {}) const {
        std::string why;
        const std::optional<std::string> answer = control(external, verb, form, why);
        if (!answer) giveUp("control request failed: " + why);
        return *answer;
    }
};

SimServer::SimServer(sim::SimOptions options) : m_impl(std::make_unique<Impl>()) {
    m_impl->external = externalAddress();
#if SHELFWATCH_IN_PROCESS_SIM
    if (m_impl->external.empty()) {
        m_impl->local = std::make_unique<sim::MarketSim>(options);
        sim::installMarketRoutes(*m_impl->local);
    }
#endif
    m_impl->options = std::move(options);
}

SimServer::SimServer(std::string address, sim::SimOptions options) : m_impl(std::make_unique<Impl>()) {
    m_impl->external = std::move(address);
    m_impl->options = std::move(options);
}

SimServer::~SimServer() { stop(); }

std::string SimServer::externalAddress() {
    const char* value = std::getenv(kExternalMarketVariable);
    return value ? std::string(value) : std::string();
}

bool SimServer::inProcess() const {
#if SHELFWATCH_IN_PROCESS_SIM
    return m_impl->local != nullptr;
#else
    return false;
#endif
}

bool SimServer::start() {
    Impl& d = *m_impl;
#if SHELFWATCH_IN_PROCESS_SIM
    if (d.local) return d.local->start();
#endif
    if (d.external.empty()) {
        d.error = std::string("this build has no simulator of its own: set ") + kExternalMarketVariable +
                  " to the address of a market-sim started with --control";
        std::fprintf(stderr, "simulated market: %s\n", d.error.c_str());
        return false;
    }
    if (!d.options.tlsCertFile.empty()) {
        d.error = "an external simulator speaks plain HTTP only";
        return false;
    }
    const std::optional<std::string> state = control(d.external, "state", {}, d.error);
    if (!state) {
        std::fprintf(stderr, "simulated market: %s\n", d.error.c_str());
        return false;
    }
    const std::map<std::string, std::string> fields = sim::parseForm(*state);
    const item::DateTime wanted =
        d.options.referenceNow.days == 0.0 ? sim::defaultReferenceNow() : d.options.referenceNow;
    const auto seed = fields.find("seed");
    const auto reference = fields.find("reference");
    if (seed == fields.end() || seed->second != std::to_string(d.options.seed) || reference == fields.end() ||
        std::strtod(reference->second.c_str(), nullptr) != wanted.days) {
        d.error = "the simulator at " + d.external + " serves another catalogue (" + *state +
                  "): start it with --seed " + std::to_string(d.options.seed) +
                  " and the reference time wanted";
        std::fprintf(stderr, "simulated market: %s\n", d.error.c_str());
        return false;
    }
    const std::optional<std::string> reset =
        control(d.external, "reset",
                sim::formField("latencyMs", std::to_string(d.options.latencyMs)) + "&" +
                    sim::formField("refuseAfter", std::to_string(d.options.refusal.afterRequests)) + "&" +
                    sim::formField("refuseStatus", std::to_string(d.options.refusal.status)),
                d.error);
    if (!reset) std::fprintf(stderr, "simulated market: %s\n", d.error.c_str());
    return reset.has_value();
}

void SimServer::stop() {
#if SHELFWATCH_IN_PROCESS_SIM
    if (m_impl->local) m_impl->local->stop();
#endif
}

const std::string& SimServer::lastError() const { return m_impl->error; }

int SimServer::port() const {
#if SHELFWATCH_IN_PROCESS_SIM
    if (m_impl->local) return m_impl->local->port();
#endif
    const std::size_t colon = m_impl->external.rfind(':');
    return colon == std::string::npos ? 0 : std::atoi(m_impl->external.c_str() + colon + 1);
}

std::string SimServer::host() const {
#if SHELFWATCH_IN_PROCESS_SIM
    if (m_impl->local) return m_impl->local->host();
#endif
    return m_impl->external;
}

std::uint64_t SimServer::seed() const { return m_impl->options.seed; }

item::DateTime SimServer::referenceNow() const {
#if SHELFWATCH_IN_PROCESS_SIM
    if (m_impl->local) return m_impl->local->referenceNow();
#endif
    return m_impl->options.referenceNow.days == 0.0 ? sim::defaultReferenceNow()
                                                    : m_impl->options.referenceNow;
}

void SimServer::route(const std::string& path, sim::Handler handler) {
#if SHELFWATCH_IN_PROCESS_SIM
    if (m_impl->local) return m_impl->local->route(path, std::move(handler));
#endif
    (void)handler;
    giveUp("a route handler for " + path + " needs the simulator in process");
}

void SimServer::servePage(const std::string& path, sim::Response response) {
#if SHELFWATCH_IN_PROCESS_SIM
    if (m_impl->local)
        return m_impl->local->route(
            path, [response = std::move(response)](const sim::Request&) { return response; });
#endif
    m_impl->must("page", sim::formField("path", path) + "&" +
                             sim::formField("status", std::to_string(response.status)) + "&" +
                             sim::formField("contentType", response.contentType) + "&" +
                             sim::formField("body", response.body));
}

void SimServer::setFault(const std::string& pathPrefix, sim::Fault fault) {
#if SHELFWATCH_IN_PROCESS_SIM
    if (m_impl->local) return m_impl->local->setFault(pathPrefix, std::move(fault));
#endif
    m_impl->must("fault", sim::encodeFault(pathPrefix, fault));
}

void SimServer::clearFaults() {
#if SHELFWATCH_IN_PROCESS_SIM
    if (m_impl->local) return m_impl->local->clearFaults();
#endif
    m_impl->must("clear-faults");
}

void SimServer::setLatencyMs(int ms) {
#if SHELFWATCH_IN_PROCESS_SIM
    if (m_impl->local) return m_impl->local->setLatencyMs(ms);
#endif
    m_impl->must("latency", sim::formField("ms", std::to_string(ms)));
}

void SimServer::setRefusal(sim::Refusal refusal) {
#if SHELFWATCH_IN_PROCESS_SIM
    if (m_impl->local) return m_impl->local->setRefusal(refusal);
#endif
    m_impl->must("refusal", sim::formField("afterRequests", std::to_string(refusal.afterRequests)) + "&" +
                                sim::formField("status", std::to_string(refusal.status)));
}

std::vector<sim::LoggedRequest> SimServer::requests() const {
#if SHELFWATCH_IN_PROCESS_SIM
    if (m_impl->local) return m_impl->local->requests();
#endif
    return sim::decodeRequestLog(m_impl->must("requests"));
}

void SimServer::clearRequests() {
#if SHELFWATCH_IN_PROCESS_SIM
    if (m_impl->local) return m_impl->local->clearRequests();
#endif
    m_impl->must("clear-requests");
}

config::MarketConfig SimServer::marketConfig() const { return sim::marketConfigFor(host()); }

bool SimServer::writeMarketIni(const std::filesystem::path& dataDir) const {
    return marketConfig().save(dataDir);
}

sim::MarketSim& SimServer::local() {
#if SHELFWATCH_IN_PROCESS_SIM
    if (m_impl->local) return *m_impl->local;
#endif
    giveUp("no simulator in this process");
}

}  // namespace shelfwatch::testing
