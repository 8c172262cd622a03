// Arbitrary bytes through the text operations the page parsers run on every
// fetched page: none may crash, and each keeps its stated invariants.
#include "text/gbk_text.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace text = shelfwatch::text;

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

// The boundaries of `s` counted from byte 0 (0-based), as find steps.
bool isBoundary(std::string_view s, std::size_t pos) {
    std::size_t b = 0;
    while (b < pos) b += static_cast<unsigned char>(s[b]) >= 0x80 ? 2 : 1;
    return b == pos;
}

// The first boundary at or after `from` where `sought` occurs, 1-based, or -1:
// find's answer, by the slow walk.
int firstByWalk(std::string_view s, std::string_view sought, std::size_t from) {
    for (std::size_t at = from; at + sought.size() <= s.size();
         at += static_cast<unsigned char>(s[at]) >= 0x80 ? 2 : 1) {
        if (s.compare(at, sought.size(), sought) == 0) return static_cast<int>(at) + 1;
    }
    return -1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) return 0;
    // First byte: marker lengths; second: start position; the rest is the text.
    const std::size_t leftLen = data[0] & 7;
    const std::size_t rightLen = (data[0] >> 3) & 7;
    const int start = static_cast<int>(static_cast<std::int8_t>(data[1]));
    const std::string_view all(reinterpret_cast<const char*>(data + 2), size - 2);
    const std::string_view leftMarker = all.substr(0, leftLen);
    const std::string_view rightMarker = all.substr(std::min(all.size(), leftLen), rightLen);
    const std::string_view body = all;

    const int pos = text::find(body, leftMarker, start);
    if (pos > 0 && !leftMarker.empty()) {
        const std::size_t from = static_cast<std::size_t>(std::max(start, 1)) - 1;
        const std::size_t at = static_cast<std::size_t>(pos) - 1;
        check(at >= from && body.substr(at, leftMarker.size()) == leftMarker);
        check(isBoundary(body.substr(from), at - from));
    }
    if (!leftMarker.empty() && static_cast<std::size_t>(std::max(start, 1)) <= body.size()) {
        check(pos == firstByWalk(body, leftMarker, static_cast<std::size_t>(std::max(start, 1)) - 1));
    }
    (void)text::find(body, leftMarker, start, true);

    // Every byte search loop gives the plain search's answer, and the one-pass
    // search for several markers gives what find gives for each.
    const std::size_t byteFrom = static_cast<std::size_t>(static_cast<std::uint8_t>(data[1]));
    for (const int width : text::byteSearchWidths()) {
        check(text::findBytesAtWidth(width, body, leftMarker, byteFrom) == body.find(leftMarker, byteFrom));
    }
    const std::string_view markers[] = {leftMarker, rightMarker, body.substr(body.size() / 2, 3)};
    const std::vector<int> each = text::findEach(body, markers);
    for (std::size_t i = 0; i < std::size(markers); ++i) check(each[i] == text::find(body, markers[i]));

    const std::string between = text::textBetween(body, leftMarker, rightMarker, start);
    check(between.size() <= body.size());
    check(body.find(between) != std::string_view::npos);

    const std::string decoded = text::percentDecode(body);
    check(decoded.size() <= body.size());

    const std::string gbk = text::utf8ToGbk(body);
    check(gbk.find('\0') == std::string::npos);
    check(text::gbkToUtf8(body) == text::utf16ToUtf8(text::gbkToUtf16(body)));

    check(text::toSimplified(body).size() == body.size());
    check(text::trim(body).size() <= body.size());
    check(text::byteHexForm(body).size() <= body.size() * 3);
    (void)text::toInt64(body);
    (void)text::removeAll(body, rightMarker);
    return 0;
}
