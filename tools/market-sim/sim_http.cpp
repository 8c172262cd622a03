#include "sim_http.h"

#include <cerrno>
#include <cstdlib>
#include <type_traits>

namespace shelfwatch::sim {

namespace {

// The value of a raw header line "Name: value" when its name is `name`.
bool headerValue(const std::string& line, const std::string& name, std::string& value) {
    const std::size_t colon = line.find(':');
    if (colon == std::string::npos || !sameNoCase(std::string_view(line).substr(0, colon), name))
        return false;
    std::size_t from = colon + 1;
    while (from < line.size() && (line[from] == ' ' || line[from] == '\t')) ++from;
    value = line.substr(from);
    return true;
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    std::size_t from = 0;
    while (from <= text.size()) {
        std::size_t at = text.find(separator, from);
        if (at == std::string_view::npos) at = text.size();
        parts.push_back(text.substr(from, at - from));
        from = at + 1;
    }
    return parts;
}

}  // namespace

bool sameNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

std::string firstHeader(const std::vector<std::string>& lines, const std::string& name) {
    std::string value;
    for (const std::string& line : lines)
        if (headerValue(line, name, value)) return value;
    return {};
}

std::string LoggedRequest::header(const std::string& name) const { return firstHeader(headerLines, name); }

std::string Request::param(const std::string& key) const {
    std::size_t from = 0;
    while (from <= query.size()) {
        std::size_t amp = query.find('&', from);
        if (amp == std::string::npos) amp = query.size();
        const std::string_view pair = std::string_view(query).substr(from, amp - from);
        const std::size_t eq = pair.find('=');
        if (pair.substr(0, eq) == key)
            return eq == std::string_view::npos ? std::string() : std::string(pair.substr(eq + 1));
        from = amp + 1;
    }
    return {};
}

config::MarketConfig marketConfigFor(const std::string& host) {
    config::MarketConfig config;
    config.homeHost = host;
    config.searchHost = host;
    config.listHost = host;
    config.itemHost = host;
    config.helpHost = host;
    config.publisherHost = host;
    config.cookieDomain = "127.0.0.1";
    return config;
}

std::string percentEncode(std::string_view raw) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(raw.size());
    for (const char c : raw) {
        const auto byte = static_cast<unsigned char>(c);
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
            c == '.' || c == '_' || c == '~') {
            out.push_back(c);
        } else {
            out.push_back('%');
            out.push_back(kHex[byte >> 4]);
            out.push_back(kHex[byte & 0x0f]);
        }
    }
    return out;
}

std::string percentDecode(std::string_view encoded) {
    std::string out;
    out.reserve(encoded.size());
    for (std::size_t i = 0; i < encoded.size(); ++i) {
        const char c = encoded[i];
        if (c == '+') {
            out.push_back(' ');
        } else if (c == '%' && i + 2 < encoded.size() && hexDigit(encoded[i + 1]) >= 0 &&
                   hexDigit(encoded[i + 2]) >= 0) {
            out.push_back(static_cast<char>(hexDigit(encoded[i + 1]) * 16 + hexDigit(encoded[i + 2])));
            i += 2;
        } else {
            out.push_back(c);
        }
    }
    return out;
}

std::map<std::string, std::string> parseForm(std::string_view form) {
    std::map<std::string, std::string> fields;
    if (form.empty()) return fields;
    for (const std::string_view pair : split(form, '&')) {
        const std::size_t eq = pair.find('=');
        const std::string name = percentDecode(pair.substr(0, eq));
        const std::string value =
            eq == std::string_view::npos ? std::string() : percentDecode(pair.substr(eq + 1));
        fields.emplace(name, value);
    }
    return fields;
}

std::string formField(const std::string& name, std::string_view value) {
    return percentEncode(name) + "=" + percentEncode(value);
}

std::string encodeRequestLog(const std::vector<LoggedRequest>& log) {
    std::string out;
    for (const LoggedRequest& request : log) {
        out += percentEncode(request.method) + " " + percentEncode(request.target);
        for (const std::string& line : request.headerLines) out += " " + percentEncode(line);
        out += "\n";
    }
    return out;
}

std::vector<LoggedRequest> decodeRequestLog(std::string_view text) {
    std::vector<LoggedRequest> log;
    for (const std::string_view line : split(text, '\n')) {
        if (line.empty()) continue;
        const std::vector<std::string_view> fields = split(line, ' ');
        LoggedRequest request;
        request.method = percentDecode(fields[0]);
        if (fields.size() > 1) request.target = percentDecode(fields[1]);
        for (std::size_t i = 2; i < fields.size(); ++i)
            request.headerLines.push_back(percentDecode(fields[i]));
        log.push_back(std::move(request));
    }
    return log;
}

bool readBounded(const std::map<std::string, std::string>& form, const std::string& name, long low, long high,
                 long& value) {
    const auto it = form.find(name);
    if (it == form.end() || it->second.empty()) return false;
    const std::string& text = it->second;
    char* end = nullptr;
    errno = 0;
    const long long number = std::strtoll(text.c_str(), &end, 10);
    if (!end || *end != '\0' || errno != 0 || number < low || number > high) return false;
    value = static_cast<long>(number);
    return true;
}

std::string encodeFault(const std::string& prefix, const Fault& fault) {
    return formField("prefix", prefix) + "&" + formField("latencyMs", std::to_string(fault.latencyMs)) + "&" +
           formField("dropAfterBytes", std::to_string(fault.dropAfterBytes)) + "&" +
           formField("status", std::to_string(fault.status)) + "&" + formField("errorBody", fault.errorBody) +
           "&" + formField("stallMs", std::to_string(fault.stallMs)) + "&" +
           formField("stallAfterBytes", std::to_string(fault.stallAfterBytes)) + "&" +
           formField("redirectTo", fault.redirectTo) + "&" + formField("setCookie", fault.setCookie) + "&" +
           formField("onlyWhere", fault.onlyWhere);
}

bool decodeFault(const std::map<std::string, std::string>& form, std::string& prefix, Fault& fault) {
    constexpr long kMaxMs = 600000;
    constexpr long kMaxBytes = 1L << 30;
    const auto text = [&form](const char* name) {
        const auto it = form.find(name);
        return it == form.end() ? std::string() : it->second;
    };
    // A number field: absent keeps the default; present, it must be in range.
    const auto number = [&form](const char* name, long low, long high, auto& field) {
        if (form.find(name) == form.end()) return true;
        long value = 0;
        if (!readBounded(form, name, low, high, value)) return false;
        field = static_cast<std::remove_reference_t<decltype(field)>>(value);
        return true;
    };
    prefix = text("prefix");
    fault = {};
    fault.errorBody = text("errorBody");
    fault.redirectTo = text("redirectTo");
    fault.setCookie = text("setCookie");
    fault.onlyWhere = text("onlyWhere");
    return !prefix.empty() && number("latencyMs", 0, kMaxMs, fault.latencyMs) &&
           number("dropAfterBytes", -1, kMaxBytes, fault.dropAfterBytes) &&
           number("status", 0, 599, fault.status) && number("stallMs", 0, kMaxMs, fault.stallMs) &&
           number("stallAfterBytes", 0, kMaxBytes, fault.stallAfterBytes);
}

}  // namespace shelfwatch::sim
