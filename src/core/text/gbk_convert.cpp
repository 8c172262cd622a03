// Code-page conversions and the traditional-to-simplified table. ICU converters
// keep state and are not thread-safe: a conversion borrows one from a pool.
#include "text/gbk_text.h"

#include "sys/paths.h"
#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>
#include <unicode/udata.h>
#include <unicode/unistr.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <vector>

namespace shelfwatch::text {

namespace {

// Invalid GBK input becomes U+FFFD whatever ICU would pick for the byte class.
void toUnicodeReplacement(const void*, UConverterToUnicodeArgs* args, const char*, int32_t,
                          UConverterCallbackReason reason, UErrorCode* err) {
    if (reason > UCNV_IRREGULAR) return;  // reset, close, clone: nothing to write
    static const UChar kReplacement[] = {0xFFFD};
    *err = U_ZERO_ERROR;
    ucnv_cbToUWriteUChars(args, kReplacement, 1, 0, err);
}

struct ConverterCloser {
    void operator()(UConverter* c) const { ucnv_close(c); }
};
using ConverterPtr = std::unique_ptr<UConverter, ConverterCloser>;

// Where the program carries the code-page tables itself (Windows: res/ beside it,
// cut down to the converters used here), they are handed to ICU once, from
// memory, before its first use: the file is read through a wide path, so the
// program runs from any folder. Elsewhere the system's ICU brings its own data.
void loadBundledData() {
    static std::once_flag once;
    std::call_once(once, [] {
        const std::filesystem::path dir = sys::bundledLibraryDataDir();
        if (dir.empty()) return;
        std::FILE* file = sys::openFile(dir / (U_ICUDATA_NAME ".dat"), "rb");
        if (file == nullptr) return;  // no converter opens: every conversion gives empty text
        // Kept for the life of the process, as ICU requires; aligned for its tables.
        static std::vector<std::uint64_t> data;
        constexpr std::size_t kMaxBytes = 64u * 1024 * 1024;
        std::vector<std::uint64_t> chunk(8192);
        std::size_t total = 0;
        for (;;) {
            const std::size_t n = std::fread(chunk.data(), 1, chunk.size() * sizeof(std::uint64_t), file);
            if (n == 0) break;
            if (total + n > kMaxBytes) {
                total = 0;
                break;
            }
            data.resize((total + n + sizeof(std::uint64_t) - 1) / sizeof(std::uint64_t));
            std::memcpy(reinterpret_cast<char*>(data.data()) + total, chunk.data(), n);
            total += n;
        }
        std::fclose(file);
        if (total == 0) return;
        UErrorCode err = U_ZERO_ERROR;
        udata_setCommonData(data.data(), &err);
    });
}

ConverterPtr openGbk(bool forEncoding) {
    loadBundledData();
    UErrorCode err = U_ZERO_ERROR;
    ConverterPtr conv(ucnv_open("windows-936", &err));
    if (U_FAILURE(err)) return nullptr;
    if (forEncoding) {
        // Stop at the first character without a GBK form: the text ends there,
        // as the platform conversion with a NUL default character would.
        ucnv_setFromUCallBack(conv.get(), UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &err);
    } else {
        ucnv_setToUCallBack(conv.get(), toUnicodeReplacement, nullptr, nullptr, nullptr, &err);
    }
    return U_FAILURE(err) ? nullptr : std::move(conv);
}

// The encoder that writes "?" for a character without a GBK form and goes on,
// as the platform's conversion does with its default character.
ConverterPtr openReplacingGbk() {
    loadBundledData();
    UErrorCode err = U_ZERO_ERROR;
    ConverterPtr conv(ucnv_open("windows-936", &err));
    if (U_FAILURE(err)) return nullptr;
    ucnv_setSubstChars(conv.get(), "?", 1, &err);
    ucnv_setFromUCallBack(conv.get(), UCNV_FROM_U_CALLBACK_SUBSTITUTE, nullptr, nullptr, nullptr, &err);
    return U_FAILURE(err) ? nullptr : std::move(conv);
}

enum class ConverterKind { Encoder, ReplacingEncoder, Decoder };

// Idle converters of each kind, borrowed for one conversion and given back.
// Not one per thread: objects with destructors in thread-local storage are not
// safe with MinGW's runtime on Windows (it can free a thread's storage before it
// runs their destructors, which then read freed memory as a worker thread ends).
class ConverterPool {
  public:
    ConverterPtr take(ConverterKind kind) {
        {
            std::lock_guard lock(m_mutex);
            std::vector<ConverterPtr>& idle = m_idle[static_cast<std::size_t>(kind)];
            if (!idle.empty()) {
                ConverterPtr conv = std::move(idle.back());
                idle.pop_back();
                return conv;
            }
        }
        switch (kind) {
            case ConverterKind::Encoder:
                return openGbk(true);
            case ConverterKind::ReplacingEncoder:
                return openReplacingGbk();
            case ConverterKind::Decoder:
                break;
        }
        return openGbk(false);
    }
    void give(ConverterKind kind, ConverterPtr conv) {
        if (!conv) return;
        ucnv_reset(conv.get());
        std::lock_guard lock(m_mutex);
        std::vector<ConverterPtr>& idle = m_idle[static_cast<std::size_t>(kind)];
        // More are idle only after a burst of threads; those are closed.
        if (idle.size() < kMaxIdle) idle.push_back(std::move(conv));
    }

  private:
    static constexpr std::size_t kMaxIdle = 64;
    std::mutex m_mutex;
    std::array<std::vector<ConverterPtr>, 3> m_idle;
};

ConverterPool& converterPool() {
    // Never destroyed: conversions may still run on other threads while the
    // process ends.
    static ConverterPool* pool = new ConverterPool;
    return *pool;
}

// One converter of a kind, reset, for the life of this object.
class Converter {
  public:
    explicit Converter(ConverterKind kind) : m_kind(kind), m_conv(converterPool().take(kind)) {}
    ~Converter() { converterPool().give(m_kind, std::move(m_conv)); }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;
    UConverter* get() const { return m_conv.get(); }

  private:
    ConverterKind m_kind;
    ConverterPtr m_conv;
};

std::string encodeGbk(const UChar* units, std::size_t count, bool replacing = false) {
    const Converter lease(replacing ? ConverterKind::ReplacingEncoder : ConverterKind::Encoder);
    UConverter* conv = lease.get();
    if (conv == nullptr || count == 0) return {};
    // At most two bytes per unit: anything longer has no GBK form and either
    // stops us or is one "?" (a surrogate pair, two units, gives one byte).
    std::string out(count * 2 + 8, '\0');
    char* target = out.data();
    const UChar* source = units;
    UErrorCode err = U_ZERO_ERROR;
    ucnv_fromUnicode(conv, &target, out.data() + out.size(), &source, units + count, nullptr, true, &err);
    out.resize(static_cast<std::size_t>(target - out.data()));
    return std::string(cutAtNul(out));
}

std::u16string decodeGbk(std::string_view gbk) {
    const Converter lease(ConverterKind::Decoder);
    UConverter* conv = lease.get();
    if (conv == nullptr || gbk.empty()) return {};
    std::u16string out(gbk.size() + 8, u'\0');
    UChar* target = reinterpret_cast<UChar*>(out.data());
    const char* source = gbk.data();
    UErrorCode err = U_ZERO_ERROR;
    ucnv_toUnicode(conv, &target, reinterpret_cast<UChar*>(out.data()) + out.size(), &source,
                   gbk.data() + gbk.size(), nullptr, true, &err);
    out.resize(static_cast<std::size_t>(target - reinterpret_cast<UChar*>(out.data())));
    return out;
}

std::u16string utf8ToUtf16(std::string_view utf8) {
    if (utf8.empty()) return {};
    UErrorCode err = U_ZERO_ERROR;
    int32_t length = 0;
    const auto size = static_cast<int32_t>(std::min<std::size_t>(utf8.size(), INT32_MAX / 2));
    u_strFromUTF8WithSub(nullptr, 0, &length, utf8.data(), size, 0xFFFD, nullptr, &err);
    if (err != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(err)) return {};
    std::u16string out(static_cast<std::size_t>(length), u'\0');
    err = U_ZERO_ERROR;
    u_strFromUTF8WithSub(reinterpret_cast<UChar*>(out.data()), length, &length, utf8.data(), size, 0xFFFD,
                         nullptr, &err);
    if (U_FAILURE(err)) return {};
    return out;
}

// Maps every double-byte GBK code to the code of its simplified form, or to
// itself. 寶 (8C 9A) -> 宝 (B1 A6).
using SimplifiedTable = std::vector<std::uint16_t>;

struct SimplifiedPair {
    std::uint16_t traditional;
    std::uint16_t simplified;
};

constexpr SimplifiedPair kSimplifiedPairs[] = {
#include "text/simplified_pairs.inc"
};

SimplifiedTable buildSimplifiedTable() {
    SimplifiedTable table(65536);
    for (std::size_t i = 0; i < table.size(); ++i) table[i] = static_cast<std::uint16_t>(i);
    for (const SimplifiedPair& pair : kSimplifiedPairs) table[pair.traditional] = pair.simplified;
    return table;
}

const SimplifiedTable& simplifiedTable() {
    static std::once_flag once;
    static SimplifiedTable table;
    std::call_once(once, [] { table = buildSimplifiedTable(); });
    return table;
}

}  // namespace

namespace {

// Both encodings keep ASCII as it is, so a text of ASCII bytes (most paths,
// addresses and numbers) needs no converter. NUL is left to the converters:
// a text ends there, as the platform conversion ends it.
bool isPlainAscii(std::string_view bytes) {
    return std::all_of(bytes.begin(), bytes.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte != 0 && byte < 0x80;
    });
}

}  // namespace

std::string utf8ToGbk(std::string_view utf8) {
    if (isPlainAscii(utf8)) return std::string(utf8);
    const std::u16string units = utf8ToUtf16(utf8);
    return encodeGbk(reinterpret_cast<const UChar*>(units.data()), units.size());
}

std::string utf8ToGbkReplacing(std::string_view utf8) {
    if (isPlainAscii(utf8)) return std::string(utf8);
    const std::u16string units = utf8ToUtf16(utf8);
    return encodeGbk(reinterpret_cast<const UChar*>(units.data()), units.size(), true);
}

namespace {

// The whole text through the converters: the reference every faster path
// below must agree with.
std::string gbkToUtf8ByConverter(std::string_view gbk) { return utf16ToUtf8(decodeGbk(gbk)); }

// The character of every valid double-byte code (lead << 8 | trail), taken
// from the converter one code at a time; 0 for a pair the converter does not
// map to one character. The code page is stateless, so a pair decodes the
// same alone as inside a text.
using PairTable = std::vector<char16_t>;

PairTable buildPairTable() {
    PairTable table(65536, u'\0');
    const Converter lease(ConverterKind::Decoder);
    UConverter* conv = lease.get();
    if (conv == nullptr) return table;
    for (unsigned lead = 0x81; lead <= 0xFE; ++lead) {
        for (unsigned trail = 0x40; trail <= 0xFE; ++trail) {
            const char pair[2] = {static_cast<char>(lead), static_cast<char>(trail)};
            UChar units[4];
            UChar* target = units;
            const char* source = pair;
            UErrorCode err = U_ZERO_ERROR;
            ucnv_reset(conv);
            ucnv_toUnicode(conv, &target, units + 4, &source, pair + 2, nullptr, true, &err);
            if (U_FAILURE(err) || target - units != 1 || source != pair + 2) continue;
            if (units[0] == 0xFFFD || U16_IS_SURROGATE(units[0])) continue;
            table[lead << 8 | trail] = static_cast<char16_t>(units[0]);
        }
    }
    return table;
}

const PairTable& pairTable() {
    static const PairTable table = buildPairTable();
    return table;
}

void appendUtf8(std::string& out, char16_t unit) {
    if (unit < 0x800) {
        out += static_cast<char>(0xC0 | unit >> 6);
        out += static_cast<char>(0x80 | (unit & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | unit >> 12);
        out += static_cast<char>(0x80 | (unit >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (unit & 0x3F));
    }
}

}  // namespace

// Pages and answers are mostly ASCII with runs of double-byte characters:
// ASCII is copied in runs and each pair looked up. Anything else (a single
// high byte, a pair the table lacks, a lead byte at the end) sends the whole
// text to the converter, so invalid input gets exactly its replacements.
std::string gbkToUtf8(std::string_view gbk) {
    if (isPlainAscii(gbk)) return std::string(gbk);
    const PairTable& table = pairTable();
    std::string out;
    out.reserve(gbk.size() + gbk.size() / 2);
    const auto* bytes = reinterpret_cast<const unsigned char*>(gbk.data());
    const std::size_t size = gbk.size();
    std::size_t i = 0;
    while (i < size) {
        const std::size_t run = i;
        while (i < size && bytes[i] < 0x80) ++i;
        out.append(gbk.data() + run, i - run);
        while (i < size && bytes[i] >= 0x80) {
            if (i + 1 >= size) return gbkToUtf8ByConverter(gbk);
            const char16_t unit = table[static_cast<std::size_t>(bytes[i] << 8 | bytes[i + 1])];
            if (unit == u'\0') return gbkToUtf8ByConverter(gbk);
            appendUtf8(out, unit);
            i += 2;
        }
    }
    return out;
}

std::u16string gbkToUtf16(std::string_view gbk) { return decodeGbk(gbk); }

std::string utf16ToUtf8(std::u16string_view utf16) {
    if (utf16.empty()) return {};
    const auto* src = reinterpret_cast<const UChar*>(utf16.data());
    const auto count = static_cast<int32_t>(std::min<std::size_t>(utf16.size(), INT32_MAX / 3));
    UErrorCode err = U_ZERO_ERROR;
    int32_t length = 0;
    u_strToUTF8WithSub(nullptr, 0, &length, src, count, 0xFFFD, nullptr, &err);
    if (err != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(err)) return {};
    std::string out(static_cast<std::size_t>(length), '\0');
    err = U_ZERO_ERROR;
    u_strToUTF8WithSub(out.data(), length, &length, src, count, 0xFFFD, nullptr, &err);
    if (U_FAILURE(err)) return {};
    return out;
}

std::string utf16ToGbk(std::u16string_view utf16) {
    return encodeGbk(reinterpret_cast<const UChar*>(utf16.data()), utf16.size());
}

std::string toSimplified(std::string_view text) {
    const SimplifiedTable& table = simplifiedTable();
    std::string out(text);
    for (std::size_t i = 0; i < out.size();) {
        const auto lead = static_cast<unsigned char>(out[i]);
        if (lead < 0x80) {
            ++i;
            continue;
        }
        if (i + 1 >= out.size()) break;
        const auto trail = static_cast<unsigned char>(out[i + 1]);
        const std::uint16_t mapped = table[static_cast<std::size_t>(lead << 8 | trail)];
        out[i] = static_cast<char>(mapped >> 8);
        out[i + 1] = static_cast<char>(mapped & 0xFF);
        i += 2;
    }
    return out;
}

}  // namespace shelfwatch::text
