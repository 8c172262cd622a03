#include "text/gbk_text.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
#include <emmintrin.h>
#define SHELFWATCH_TEXT_SSE2 1
// GCC and Clang also build loops for AVX2 and AVX-512 and pick one at run time.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define SHELFWATCH_TEXT_AVX2 1
#endif
#endif

namespace shelfwatch::text {

namespace {

inline unsigned char byteAt(std::string_view s, std::size_t i) { return static_cast<unsigned char>(s[i]); }

inline bool isLead(unsigned char b) { return b >= 0x80; }

// Whether `pos` begins a character of a text read from the character boundary
// `boundary` (boundary <= pos). A byte below 0x80 always ends a character, alone
// or as a trail byte, so the byte after it is a boundary; only the run of lead
// bytes just before `pos` is left open, and it pairs up from its first byte. The
// test therefore looks back over that run only, never further than `boundary`.
inline bool isBoundary(const char* data, std::size_t boundary, std::size_t pos) {
    std::size_t runStart = pos;
    while (runStart > boundary && isLead(static_cast<unsigned char>(data[runStart - 1]))) --runStart;
    return ((pos - runStart) & 1) == 0;
}

inline unsigned char foldAscii(unsigned char b) { return (b >= 'A' && b <= 'Z') ? b + 32 : b; }

// Compares `sought` at `pos` of `text` folding ASCII letters; a double-byte
// character of `sought` must match both bytes exactly, so trail bytes that
// happen to be letters are not folded.
bool matchesFolded(std::string_view text, std::size_t pos, std::string_view sought) {
    if (text.size() - pos < sought.size()) return false;
    for (std::size_t i = 0; i < sought.size();) {
        const unsigned char b = byteAt(sought, i);
        if (isLead(b)) {
            if (byteAt(text, pos + i) != b) return false;
            if (i + 1 < sought.size() && byteAt(text, pos + i + 1) != byteAt(sought, i + 1)) return false;
            i += 2;
        } else {
            if (foldAscii(byteAt(text, pos + i)) != foldAscii(b)) return false;
            ++i;
        }
    }
    return true;
}

int toPosition(std::size_t zeroBased) {
    return zeroBased >= static_cast<std::size_t>(std::numeric_limits<int>::max())
               ? -1
               : static_cast<int>(zeroBased) + 1;
}

std::string replaceImpl(std::string_view text, std::string_view what, std::string_view with) {
    if (what.empty()) return std::string(text);
    std::string out;
    out.reserve(text.size());
    std::size_t from = 0;  // zero-based, always a character boundary
    while (from < text.size()) {
        const int hit = find(text, what, toPosition(from));
        if (hit < 0) break;
        const std::size_t at = static_cast<std::size_t>(hit - 1);
        out.append(text.substr(from, at - from));
        out.append(with);
        from = at + what.size();
    }
    if (from < text.size()) out.append(text.substr(from));
    return out;
}

template <typename Int>
Int parseInteger(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    // Accumulate toward the sign so the most negative value is reachable.
    Int value = 0;
    constexpr Int kMax = std::numeric_limits<Int>::max();
    constexpr Int kMin = std::numeric_limits<Int>::min();
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        const Int digit = text[i] - '0';
        if (negative) {
            if (value < (kMin + digit) / 10) return kMin;
            value = value * 10 - digit;
        } else {
            if (value > (kMax - digit) / 10) return kMax;
            value = value * 10 + digit;
        }
    }
    return value;
}

// 16, 32 or 64 positions are tried at once on the first and last byte of
// `sought`, and only those that match both are compared in full: page markers
// start with letters that occur everywhere in markup, which a search led by
// the first byte alone stops at again and again. Four such blocks are tested
// per step and branched on once, which is what keeps the loop fed; a page
// marker is mostly absent, so nearly every step ends in no candidate at all.
// `sought` has at least 2 bytes and `from + sought.size() <= text.size()`.

// The first position of block `i` whose bit is set in `mask` and where the
// middle of `sought` also matches, or npos.
inline std::size_t firstCandidateMatch(std::uint64_t mask, std::size_t i, const char* data,
                                       std::string_view sought) {
    for (; mask != 0; mask &= mask - 1) {
        const std::size_t at = i + static_cast<std::size_t>(std::countr_zero(mask));
        if (std::memcmp(data + at + 1, sought.data() + 1, sought.size() - 2) == 0) return at;
    }
    return std::string_view::npos;
}

// The first match among four consecutive blocks of `width` positions from `i`.
inline std::size_t firstMatchOfFour(const std::uint64_t (&masks)[4], std::size_t width, std::size_t i,
                                    const char* data, std::string_view sought) {
    for (std::size_t j = 0; j < 4; ++j) {
        const std::size_t at = firstCandidateMatch(masks[j], i + j * width, data, sought);
        if (at != std::string_view::npos) return at;
    }
    return std::string_view::npos;
}

#ifdef SHELFWATCH_TEXT_SSE2
// Candidates among the 16 positions from `p`, `k` the length of `sought`.
inline std::uint64_t candidates16(const char* p, std::size_t k, __m128i first, __m128i last) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + k - 1));
    return static_cast<unsigned>(
        _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, first), _mm_cmpeq_epi8(b, last))));
}

std::size_t findBytes16(std::string_view text, std::string_view sought, std::size_t from) {
    const std::size_t k = sought.size();
    const char* data = text.data();
    const std::size_t end = text.size() - k + 1;  // one past the last possible start
    const __m128i first = _mm_set1_epi8(sought.front());
    const __m128i last = _mm_set1_epi8(sought.back());
    std::size_t i = from;
    for (; i + 64 <= end; i += 64) {
        const std::uint64_t masks[4] = {
            candidates16(data + i, k, first, last), candidates16(data + i + 16, k, first, last),
            candidates16(data + i + 32, k, first, last), candidates16(data + i + 48, k, first, last)};
        if ((masks[0] | masks[1] | masks[2] | masks[3]) == 0) continue;
        if (const std::size_t at = firstMatchOfFour(masks, 16, i, data, sought); at != std::string_view::npos)
            return at;
    }
    for (; i + 16 <= end; i += 16) {
        const std::uint64_t mask = candidates16(data + i, k, first, last);
        if (const std::size_t at = firstCandidateMatch(mask, i, data, sought); at != std::string_view::npos)
            return at;
    }
    return text.find(sought, i);
}
#endif

#ifdef SHELFWATCH_TEXT_AVX2
__attribute__((target("avx2"))) inline std::uint64_t candidates32(const char* p, std::size_t k, __m256i first,
                                                                  __m256i last) {
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + k - 1));
    return static_cast<unsigned>(
        _mm256_movemask_epi8(_mm256_and_si256(_mm256_cmpeq_epi8(a, first), _mm256_cmpeq_epi8(b, last))));
}

__attribute__((target("avx2"))) std::size_t findBytes32(std::string_view text, std::string_view sought,
                                                        std::size_t from) {
    const std::size_t k = sought.size();
    const char* data = text.data();
    const std::size_t end = text.size() - k + 1;
    const __m256i first = _mm256_set1_epi8(sought.front());
    const __m256i last = _mm256_set1_epi8(sought.back());
    std::size_t i = from;
    for (; i + 128 <= end; i += 128) {
        const std::uint64_t masks[4] = {
            candidates32(data + i, k, first, last), candidates32(data + i + 32, k, first, last),
            candidates32(data + i + 64, k, first, last), candidates32(data + i + 96, k, first, last)};
        if ((masks[0] | masks[1] | masks[2] | masks[3]) == 0) continue;
        if (const std::size_t at = firstMatchOfFour(masks, 32, i, data, sought); at != std::string_view::npos)
            return at;
    }
    return findBytes16(text, sought, i);
}

__attribute__((target("avx512f,avx512bw"))) inline std::uint64_t candidates64(const char* p, std::size_t k,
                                                                              __m512i first, __m512i last) {
    return _mm512_cmpeq_epi8_mask(_mm512_loadu_si512(p), first) &
           _mm512_cmpeq_epi8_mask(_mm512_loadu_si512(p + k - 1), last);
}

__attribute__((target("avx512f,avx512bw"))) std::size_t findBytes64(std::string_view text,
                                                                    std::string_view sought,
                                                                    std::size_t from) {
    const std::size_t k = sought.size();
    const char* data = text.data();
    const std::size_t end = text.size() - k + 1;
    const __m512i first = _mm512_set1_epi8(sought.front());
    const __m512i last = _mm512_set1_epi8(sought.back());
    std::size_t i = from;
    for (; i + 256 <= end; i += 256) {
        const std::uint64_t masks[4] = {
            candidates64(data + i, k, first, last), candidates64(data + i + 64, k, first, last),
            candidates64(data + i + 128, k, first, last), candidates64(data + i + 192, k, first, last)};
        if ((masks[0] | masks[1] | masks[2] | masks[3]) == 0) continue;
        if (const std::size_t at = firstMatchOfFour(masks, 64, i, data, sought); at != std::string_view::npos)
            return at;
    }
    return findBytes32(text, sought, i);
}

// The widest loop this processor runs, in bytes. Before it is set (a search
// from another static initializer) the SSE2 loop runs.
const int kWidestLoop = [] {
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512f")) return 64;
    return __builtin_cpu_supports("avx2") ? 32 : 16;
}();
#elif defined(SHELFWATCH_TEXT_SSE2)
constexpr int kWidestLoop = 16;
#else
constexpr int kWidestLoop = 0;
#endif

}  // namespace

std::vector<int> byteSearchWidths() {
    std::vector<int> widths = {0};
    for (int width = 16; width <= kWidestLoop; width *= 2) widths.push_back(width);
    return widths;
}

std::size_t findBytesAtWidth(int width, std::string_view text, std::string_view sought, std::size_t from) {
    const std::size_t k = sought.size();
    if (k < 2 || text.size() < k || from > text.size() - k || width > kWidestLoop)
        return text.find(sought, from);
    switch (width) {
#if defined(SHELFWATCH_TEXT_AVX2)
        case 64:
            return findBytes64(text, sought, from);
        case 32:
            return findBytes32(text, sought, from);
#endif
#if defined(SHELFWATCH_TEXT_SSE2)
        case 16:
            return findBytes16(text, sought, from);
#endif
        default:
            return text.find(sought, from);
    }
}

std::size_t findBytes(std::string_view text, std::string_view sought, std::size_t from) {
    return findBytesAtWidth(kWidestLoop, text, sought, from);
}

namespace {

// The first occurrence of `sought` (not empty) at or after `next` that begins
// a character, or npos; `boundary` is a character boundary at or before `next`.
// A rejected candidate is the trail byte of a character, so the byte after it
// begins the next one: both move on to it, so no byte is looked back over
// twice, and a later call goes on where this one stopped.
std::size_t nextBoundaryMatch(std::string_view text, std::string_view sought, std::size_t& boundary,
                              std::size_t& next) {
    for (;;) {
        const std::size_t candidate = findBytes(text, sought, next);
        if (candidate == std::string_view::npos || isBoundary(text.data(), boundary, candidate))
            return candidate;
        boundary = next = candidate + 1;
    }
}

}  // namespace

int find(std::string_view text, std::string_view sought, int start, bool ignoreCase) {
    if (start < 1) start = 1;
    const std::size_t begin = static_cast<std::size_t>(start) - 1;
    if (begin >= text.size()) return -1;
    if (sought.empty()) return 1;
    if (sought.size() > text.size() - begin) return -1;

    if (!ignoreCase) {
        std::size_t boundary = begin;
        std::size_t next = begin;
        const std::size_t at = nextBoundaryMatch(text, sought, boundary, next);
        return at == std::string_view::npos ? -1 : toPosition(at);
    }

    std::size_t boundary = begin;
    const unsigned char first = byteAt(sought, 0);
    const std::size_t lastStart = text.size() - sought.size();
    while (boundary <= lastStart) {
        const unsigned char b = byteAt(text, boundary);
        const bool firstMatches = isLead(first) ? b == first : foldAscii(b) == foldAscii(first);
        if (firstMatches && matchesFolded(text, boundary, sought)) return toPosition(boundary);
        boundary += isLead(b) ? 2 : 1;
    }
    return -1;
}

std::vector<int> findEach(std::string_view text, std::span<const std::string_view> sought) {
    // Each window is searched for every text still open before the next is
    // read, so a long page passes through memory once; a window stays in the
    // first-level cache meanwhile. Each open text keeps its own search state,
    // as find does.
    constexpr std::size_t kWindow = 16 * 1024;
    struct Search {
        std::size_t boundary = 0;  // a character boundary at or before `next`
        std::size_t next = 0;      // where its byte search goes on
        bool open = false;
    };
    std::vector<int> found(sought.size(), -1);
    std::vector<Search> searches(sought.size());
    std::size_t open = 0;
    for (std::size_t i = 0; i < sought.size(); ++i) {
        if (sought[i].empty()) {
            found[i] = text.empty() ? -1 : 1;
        } else if (sought[i].size() <= text.size()) {
            searches[i].open = true;
            ++open;
        }
    }
    for (std::size_t windowEnd = kWindow; open > 0; windowEnd += kWindow) {
        for (std::size_t i = 0; i < sought.size(); ++i) {
            Search& search = searches[i];
            if (!search.open) continue;
            // Every start before windowEnd, with the bytes its match would cover.
            const std::string_view part = text.substr(0, windowEnd + sought[i].size() - 1);
            const std::size_t at = nextBoundaryMatch(part, sought[i], search.boundary, search.next);
            if (at != std::string_view::npos) {
                found[i] = toPosition(at);
            } else if (part.size() < text.size()) {
                search.next = windowEnd;
                continue;
            }
            search.open = false;
            --open;
        }
    }
    return found;
}

std::string mid(std::string_view text, int start, int length) {
    if (start < 1 || length <= 0) return {};
    const std::size_t begin = static_cast<std::size_t>(start) - 1;
    if (begin >= text.size()) return {};
    return std::string(text.substr(begin, static_cast<std::size_t>(length)));
}

std::string left(std::string_view text, int n) {
    if (n <= 0) return {};
    return std::string(text.substr(0, static_cast<std::size_t>(n)));
}

std::string right(std::string_view text, int n) {
    if (n <= 0) return {};
    const std::size_t count = std::min(text.size(), static_cast<std::size_t>(n));
    return std::string(text.substr(text.size() - count));
}

std::string removeAll(std::string_view text, std::string_view what) { return replaceImpl(text, what, {}); }

std::string replaceAll(std::string_view text, std::string_view what, std::string_view with) {
    return replaceImpl(text, what, with);
}

std::string trim(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] == ' ') {
            ++i;
        } else if (i + 1 < text.size() && byteAt(text, i) == 0xA1 && byteAt(text, i + 1) == 0xA1) {
            i += 2;
        } else {
            break;
        }
    }
    // Trailing spaces are found walking forward, so an A1 that is the trail
    // byte of another character is never taken for half of a full-width space.
    std::size_t end = i;
    std::size_t pos = i;
    while (pos < text.size()) {
        const unsigned char b = byteAt(text, pos);
        std::size_t width = isLead(b) ? 2 : 1;
        if (pos + width > text.size()) width = text.size() - pos;
        const bool space = b == ' ' || (width == 2 && b == 0xA1 && byteAt(text, pos + 1) == 0xA1);
        pos += width;
        if (!space) end = pos;
    }
    return std::string(text.substr(i, end - i));
}

int compare(std::string_view a, std::string_view b) {
    const int c = a.compare(b);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

std::int32_t toInt(std::string_view text) { return parseInteger<std::int32_t>(text); }

std::int64_t toInt64(std::string_view text) { return parseInteger<std::int64_t>(text); }

std::string fromInt(std::int64_t value) { return std::to_string(value); }

std::string fromDouble(double value) {
    // Whole numbers of up to 13 digits (stocks, counts) print as integers under
    // "%.13g"; printf costs far more than they need. -0 keeps its sign there.
    if (std::fabs(value) < 1e13 && value == std::trunc(value) && !(value == 0.0 && std::signbit(value))) {
        return std::to_string(static_cast<std::int64_t>(value));
    }
    char buffer[64];
    const int n = std::snprintf(buffer, sizeof buffer, "%.13g", value);
    return std::string(buffer, n > 0 ? static_cast<std::size_t>(n) : 0);
}

std::int64_t truncateToInt64(double value) {
    if (std::isnan(value)) return 0;
    // 2^63 is exactly representable; anything at or beyond it saturates.
    constexpr double kLimit = 9223372036854775808.0;
    if (value >= kLimit) return std::numeric_limits<std::int64_t>::max();
    if (value <= -kLimit) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(value);
}

std::string textBetween(std::string_view text, std::string_view leftMarker, std::string_view rightMarker,
                        int start) {
    if (start <= 0) start = 1;
    const int a = find(text, leftMarker, start);
    const long long p = static_cast<long long>(a) + static_cast<long long>(leftMarker.size());
    if (p > std::numeric_limits<int>::max()) return {};
    const int c = find(text, rightMarker, static_cast<int>(p));
    const long long length = static_cast<long long>(c) - p;
    if (length <= 0 || p < 1) return {};
    return mid(text, static_cast<int>(p), static_cast<int>(length));
}

std::string percentDecode(std::string_view text) {
    static constexpr std::string_view kDigits = "0123456789ABCDEF";
    auto digit = [&](std::size_t i) -> int {
        if (i >= text.size()) return 0;
        unsigned char b = byteAt(text, i);
        if (b >= 'a' && b <= 'z') b -= 32;
        const std::size_t at = kDigits.find(static_cast<char>(b));
        return at == std::string_view::npos ? -2 : static_cast<int>(at);
    };
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        if (text[i] != '%') {
            out.push_back(text[i]);
            ++i;
            continue;
        }
        const int value = ((digit(i + 1) * 16 + digit(i + 2)) % 256 + 256) % 256;
        if (value != 0) out.push_back(static_cast<char>(value));
        i += 3;
    }
    return out;
}

std::string byteHexForm(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size() * 3);
    for (const char ch : text) {
        const unsigned char b = static_cast<unsigned char>(ch);
        out.push_back('%');
        if (b >= 16) out.push_back(kHex[b >> 4]);
        out.push_back(kHex[b & 15]);
    }
    return out;
}

std::string_view cutAtNul(std::string_view bytes) {
    const std::size_t nul = bytes.find('\0');
    return nul == std::string_view::npos ? bytes : bytes.substr(0, nul);
}

std::string fitFileName(std::string_view utf8Name, bool keepExtension, std::size_t maxBytes) {
    if (utf8Name.size() <= maxBytes) return std::string(utf8Name);
    std::string_view extension;
    if (keepExtension) {
        const std::size_t dot = utf8Name.rfind('.');
        if (dot != std::string_view::npos && dot > 0 && utf8Name.size() - dot <= 16 &&
            utf8Name.size() - dot < maxBytes) {
            extension = utf8Name.substr(dot);
        }
    }
    std::size_t cut = maxBytes - extension.size();
    // Back to the start of a character: never half of one.
    while (cut > 0 && (static_cast<unsigned char>(utf8Name[cut]) & 0xC0) == 0x80) --cut;
    return std::string(utf8Name.substr(0, cut)) + std::string(extension);
}

}  // namespace shelfwatch::text
