#include "text/html_scan.h"

#include "text/gbk_text.h"

#include <cstddef>

namespace shelfwatch::text {
namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool equalsCaseless(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i])) return false;
    return true;
}

std::size_t findCaseless(std::string_view text, std::string_view sought, std::size_t from) {
    if (sought.empty() || text.size() < sought.size()) return std::string_view::npos;
    for (std::size_t i = from; i + sought.size() <= text.size(); ++i)
        if (equalsCaseless(text.substr(i, sought.size()), sought)) return i;
    return std::string_view::npos;
}

bool isValidUtf8(std::string_view bytes) {
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        std::size_t length = 0;
        unsigned int code = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if (c >= 0xC2 && c <= 0xDF) {
            length = 2;
            code = c & 0x1Fu;
        } else if (c >= 0xE0 && c <= 0xEF) {
            length = 3;
            code = c & 0x0Fu;
        } else if (c >= 0xF0 && c <= 0xF4) {
            length = 4;
            code = c & 0x07u;
        } else {
            return false;
        }
        if (bytes.size() - i < length) return false;
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(bytes[i + k]);
            if ((next & 0xC0u) != 0x80u) return false;
            code = (code << 6) | (next & 0x3Fu);
        }
        // Overlong forms, surrogates and code points past U+10FFFF.
        if ((length == 3 && code < 0x800) || (length == 4 && code < 0x10000) || code > 0x10FFFF ||
            (code >= 0xD800 && code <= 0xDFFF)) {
            return false;
        }
        i += length;
    }
    return true;
}

// The charset a <meta> element of the page's head names, lower-case; "" when none.
std::string declaredCharset(std::string_view bytes) {
    constexpr std::size_t kHeadBytes = 4096;
    const std::string_view head = bytes.substr(0, kHeadBytes);
    std::size_t meta = 0;
    while ((meta = findCaseless(head, "<meta", meta)) != std::string_view::npos) {
        const std::size_t end = head.find('>', meta);
        const std::string_view tag =
            head.substr(meta, end == std::string_view::npos ? head.npos : end - meta);
        meta += 5;
        std::size_t at = findCaseless(tag, "charset", 0);
        if (at == std::string_view::npos) continue;
        at += 7;
        while (at < tag.size() && isSpace(tag[at])) ++at;
        if (at >= tag.size() || tag[at] != '=') continue;
        ++at;
        while (at < tag.size() && (isSpace(tag[at]) || tag[at] == '"' || tag[at] == '\'')) ++at;
        std::string name;
        while (at < tag.size() && name.size() < 40) {
            const char c = tag[at++];
            if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                  c == '_')) {
                break;
            }
            name.push_back(lower(c));
        }
        if (!name.empty()) return name;
    }
    return {};
}

}  // namespace

std::string htmlPageUtf8(std::string_view bytes) {
    static constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
    if (bytes.substr(0, kUtf8Mark.size()) == kUtf8Mark) return std::string(bytes.substr(kUtf8Mark.size()));
    const std::string charset = declaredCharset(bytes);
    bool gbk = false;
    if (charset == "gbk" || charset == "gb2312" || charset == "gb18030" || charset == "x-gbk") {
        gbk = true;
    } else if (charset != "utf-8" && charset != "utf8") {
        gbk = !isValidUtf8(bytes);
    }
    return gbk ? text::gbkToUtf8(bytes) : std::string(bytes);
}

bool pageHasElementId(std::string_view html, std::string_view id) {
    const std::size_t n = html.size();
    std::size_t i = 0;
    while (i < n) {
        const std::size_t open = html.find('<', i);
        if (open == std::string_view::npos) return false;
        if (html.substr(open, 4) == "<!--") {
            const std::size_t close = html.find("-->", open + 4);
            if (close == std::string_view::npos) return false;
            i = close + 3;
            continue;
        }
        std::size_t p = open + 1;
        const bool letter =
            p < n && ((html[p] >= 'a' && html[p] <= 'z') || (html[p] >= 'A' && html[p] <= 'Z'));
        if (!letter) {
            // An end tag, a declaration or a lone "<" in text: nothing to look at inside.
            i = p;
            continue;
        }
        const std::size_t nameStart = p;
        while (p < n && !isSpace(html[p]) && html[p] != '>' && html[p] != '/') ++p;
        const std::string_view tagName = html.substr(nameStart, p - nameStart);
        bool found = false;
        bool closed = false;  // a tag cut off by the end of the page makes no element
        while (p < n) {
            while (p < n && (isSpace(html[p]) || html[p] == '/')) ++p;
            if (p >= n) break;
            if (html[p] == '>') {
                ++p;
                closed = true;
                break;
            }
            const std::size_t attrStart = p;
            while (p < n && !isSpace(html[p]) && html[p] != '=' && html[p] != '>' && html[p] != '/') ++p;
            const std::string_view attr = html.substr(attrStart, p - attrStart);
            if (attr.empty()) ++p;  // a stray "=": step over it
            while (p < n && isSpace(html[p])) ++p;
            std::string_view value;
            bool hasValue = false;
            if (!attr.empty() && p < n && html[p] == '=') {
                ++p;
                while (p < n && isSpace(html[p])) ++p;
                hasValue = true;
                if (p < n && (html[p] == '"' || html[p] == '\'')) {
                    const char quote = html[p++];
                    std::size_t close = html.find(quote, p);
                    if (close == std::string_view::npos) close = n;
                    value = html.substr(p, close - p);
                    p = close < n ? close + 1 : n;
                } else {
                    const std::size_t valueStart = p;
                    while (p < n && !isSpace(html[p]) && html[p] != '>') ++p;
                    value = html.substr(valueStart, p - valueStart);
                }
            }
            if (hasValue && equalsCaseless(attr, "id") && value == id) found = true;
        }
        if (found && closed) return true;
        if (!closed) return false;
        if (equalsCaseless(tagName, "script") || equalsCaseless(tagName, "style")) {
            // Their text is raw: a tag-like run inside a script string is no element.
            const std::string endTag = "</" + std::string(tagName);
            const std::size_t close = findCaseless(html, endTag, p);
            if (close == std::string_view::npos) return false;
            p = close + endTag.size();
        }
        i = p;
    }
    return false;
}

}  // namespace shelfwatch::text
