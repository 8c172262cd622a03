#include "report/table_json.h"

#include "item/item_report.h"

#include "text/gbk_text.h"

#include <nlohmann/json.hpp>
#include <simdjson.h>

#include <cstdio>
#include <cstring>
#include <sstream>

namespace shelfwatch::report {
namespace {

using Json = nlohmann::ordered_json;

std::string utf8(std::string_view gbk) { return text::gbkToUtf8(gbk); }

// A whole decimal number as the table writes one ("-12", "1234"); null otherwise.
Json wholeNumber(std::string_view cell) {
    std::size_t i = cell.size() > 0 && cell[0] == '-' ? 1 : 0;
    if (i == cell.size() || cell.size() - i > 18) return nullptr;
    std::int64_t value = 0;
    for (; i < cell.size(); ++i) {
        if (cell[i] < '0' || cell[i] > '9') return nullptr;
        value = value * 10 + (cell[i] - '0');
    }
    return cell[0] == '-' ? -value : value;
}

Json mallFlag(std::string_view cell) {
    static const std::string kTrue = text::gbk("真");
    static const std::string kFalse = text::gbk("假");
    if (cell == kTrue) return true;
    if (cell == kFalse) return false;
    return nullptr;
}

Json textOrNull(std::string_view gbk) { return gbk.empty() ? Json(nullptr) : Json(utf8(gbk)); }

Json isoOrNull(std::string_view gbk) {
    const std::string iso = isoDateTime(gbk);
    return iso.empty() ? Json(nullptr) : Json(iso);
}

Json recordJson(const table::ItemRecord& row, Json seq, Json message) {
    Json out;
    out["seq"] = std::move(seq);
    out["title"] = textOrNull(row.title);
    out["url"] = utf8(row.url);
    out["seller"] = textOrNull(row.seller);
    out["startTime"] = textOrNull(row.startTime);
    out["startIso"] = isoOrNull(row.startTime);
    out["endTime"] = textOrNull(row.endTime);
    out["endIso"] = isoOrNull(row.endTime);
    out["minutesLeft"] = wholeNumber(row.minutesLeft);
    out["sales"] = wholeNumber(row.sales);
    out["stock"] = wholeNumber(row.stock);
    out["isMall"] = mallFlag(row.isMall);
    out["price"] = textOrNull(row.price);
    out["location"] = textOrNull(row.location);
    out["message"] = std::move(message);
    return out;
}

std::string dump(const Json& json) { return json.dump(-1, ' ', false, Json::error_handler_t::replace); }

constexpr std::size_t kMaxJsonDepth = 64;

// The records of a table's JSON, read as they come: a scanner that follows
// only strings and brackets finds where each element of the top array ends
// (bounding nesting, each string and bare token, and the input), and each
// element is then parsed whole by simdjson. Only one element and the chunk
// around it are held, so memory stays flat however long the input is.
class JsonRecordReader {
  public:
    JsonRecordReader(std::streambuf& in, JsonReadLimits limits,
                     const std::function<void(ListingTexts&&)>& sink, bool statisticsOnly)
        : m_in(in), m_limits(limits), m_sink(sink), m_statisticsOnly(statisticsOnly) {}

    bool run(std::string& error) {
        skipBlanks(true);
        if (!more()) return fail(error, notJson("the input is empty"));
        const char first = m_buffer[m_at];
        if (first == '{') {
            if (!element(0, error)) return false;
        } else if (first == '[') {
            ++m_at;
            if (!elements(error)) return false;
        } else {
            return fail(error, "not a table: the JSON is neither an array of records nor one record");
        }
        skipBlanks(false);
        if (!m_error.empty()) return fail(error, m_error);
        if (more()) return fail(error, notJson("unexpected content after the table"));
        return true;
    }

  private:
    static constexpr std::size_t kChunk = std::size_t{1} << 20;

    // The elements of the top array, up to its "]".
    bool elements(std::string& error) {
        skipBlanks(false);
        if (more() && m_buffer[m_at] == ']') {
            ++m_at;
            return true;
        }
        for (;;) {
            skipBlanks(false);
            if (!element(1, error)) return false;
            skipBlanks(false);
            if (!more())
                return fail(error, m_error.empty() ? notJson("the input ends inside the array") : m_error);
            const char next = m_buffer[m_at++];
            if (next == ']') return true;
            if (next != ',') return fail(error, notJson("expected , or ] after an element"));
        }
    }

    // One value at `depth` (0: the whole input, 1: an element of the top
    // array): found by the scanner, parsed by simdjson, handed over when it is
    // a record.
    bool element(std::size_t depth, std::string& error) {
        std::size_t end = 0;
        if (!scan(depth, end, error)) return false;
        const std::size_t begin = m_at;
        // simdjson reads a little past the value: the buffer keeps that room.
        simdjson::dom::element value;
        const simdjson::error_code code =
            m_parser.parse(m_buffer.data() + begin, end - begin, false).get(value);
        if (code != simdjson::SUCCESS) {
            return fail(error, "not JSON at byte " + std::to_string(m_consumed + begin) + ": " +
                                   simdjson::error_message(code));
        }
        if (value.type() == simdjson::dom::element_type::OBJECT) record(value.get_object().value_unsafe());
        m_at = end;
        return true;
    }

    void record(const simdjson::dom::object& object) {
        std::string_view title, url, startTime, startIso, endTime, endIso;
        for (const simdjson::dom::key_value_pair& field : object) {
            const std::string_view key = field.key;
            // By length first: most of a record's keys are none of these.
            std::string_view* slot = nullptr;
            switch (key.size()) {
                case 3:
                    if (key == "url") slot = &url;
                    break;
                case 5:
                    if (key == "title") slot = &title;
                    break;
                case 6:
                    if (key == "endIso") slot = &endIso;
                    break;
                case 7:
                    if (key == "endTime") slot = &endTime;
                    break;
                case 8:
                    if (key == "startIso") slot = &startIso;
                    break;
                case 9:
                    if (key == "startTime") slot = &startTime;
                    break;
                default:
                    break;
            }
            std::string_view text;
            if (slot != nullptr && field.value.get_string().get(text) == simdjson::SUCCESS) *slot = text;
        }
        ListingTexts listing;
        if (m_statisticsOnly) {
            if (!title.empty()) listing.title = title.substr(0, 1);
            listing.start = pick(startTime, startIso);
            listing.end = pick(endTime, endIso);
            m_sink(std::move(listing));
            return;
        }
        listing.title = text::utf8ToGbkReplacing(title);
        listing.start = text::utf8ToGbkReplacing(pick(startTime, startIso));
        listing.end = text::utf8ToGbkReplacing(pick(endTime, endIso));
        listing.url = text::utf8ToGbkReplacing(url);
        m_sink(std::move(listing));
    }

    // The table's text when there is one; else the ISO form, read as China time.
    static std::string_view pick(std::string_view tableText, std::string_view iso) {
        if (!tableText.empty()) return tableText;
        constexpr std::string_view kChina = "+08:00";
        if (iso.size() > kChina.size() && iso.substr(iso.size() - kChina.size()) == kChina) {
            iso.remove_suffix(kChina.size());
        }
        return iso;
    }

    // Where the value that starts at m_at ends (`end`, one past it), reading
    // more input as needed. Strings are skipped to their closing quote, a bare
    // token to the next delimiter; brackets count the depth.
    bool scan(std::size_t depth, std::size_t& end, std::string& error) {
        std::size_t at = m_at;
        std::size_t level = depth;
        std::size_t run = 0;  // length of the current bare token
        for (;;) {
            if (at == m_buffer.size()) {
                const std::size_t kept = at - m_at;
                // One element is held whole while it is read: a bound on it too.
                if (kept > maxElementBytes()) return fail(error, elementTooLong());
                if (!fill()) {
                    if (!m_error.empty()) return fail(error, m_error);
                    if (level == depth && run > 0) {  // a bare value ends with the input
                        end = m_at + kept;
                        return true;
                    }
                    return fail(error, notJson("the input ends inside a value"));
                }
                at = m_at + kept;
            }
            const char c = m_buffer[at];
            if (c == '"') {
                run = 0;
                std::size_t close = 0;
                if (!stringEnd(at, close, error)) return false;
                at = close + 1;
                if (level == depth) {
                    end = at;
                    return true;
                }
                continue;
            }
            if (c == '{' || c == '[') {
                run = 0;
                if (++level > kMaxJsonDepth) {
                    return fail(error, "not a table: nested deeper than " + std::to_string(kMaxJsonDepth) +
                                           " levels");
                }
                ++at;
                continue;
            }
            if (c == '}' || c == ']') {
                if (level == depth) {  // a bare value ends at its container's end
                    if (run == 0) return fail(error, notJson("a value is missing"));
                    end = at;
                    return true;
                }
                ++at;
                if (--level == depth) {
                    end = at;
                    return true;
                }
                run = 0;
                continue;
            }
            if (c == ',' || c == ':' || c == ' ' || c == '\t' || c == '\r' || c == '\n') {
                if (level == depth) {
                    if (run == 0) return fail(error, notJson("a value is missing"));
                    end = at;
                    return true;
                }
                run = 0;
                ++at;
                continue;
            }
            if (++run > m_limits.maxTokenBytes) return fail(error, tokenTooLong());
            ++at;
        }
    }

    // The closing quote of the string whose opening quote is at `open`.
    bool stringEnd(std::size_t open, std::size_t& close, std::string& error) {
        std::size_t at = open + 1;
        bool escaped = false;
        for (;;) {
            if (at == m_buffer.size()) {
                const std::size_t offsetOpen = open - m_at;
                if (offsetOpen > maxElementBytes()) return fail(error, elementTooLong());
                const std::size_t offsetAt = at - m_at;
                if (!fill())
                    return fail(error, m_error.empty() ? notJson("the input ends inside a string") : m_error);
                open = m_at + offsetOpen;
                at = m_at + offsetAt;
            }
            if (at - open > m_limits.maxTokenBytes) return fail(error, tokenTooLong());
            if (escaped) {
                escaped = false;
                ++at;
                continue;
            }
            // The next quote or backslash, eight bytes at a time where there
            // are eight (most strings of a record are a few bytes long: a
            // library call per string would cost more).
            const char* hit = m_buffer.data() + at;
            const char* const stop = m_buffer.data() + m_buffer.size();
            while (stop - hit >= 8) {
                std::uint64_t word;
                std::memcpy(&word, hit, 8);
                const std::uint64_t quote = word ^ 0x2222222222222222ull;
                const std::uint64_t slash = word ^ 0x5C5C5C5C5C5C5C5Cull;
                const std::uint64_t found = ((quote - 0x0101010101010101ull) & ~quote) |
                                            ((slash - 0x0101010101010101ull) & ~slash);
                if ((found & 0x8080808080808080ull) != 0) break;
                hit += 8;
            }
            while (hit != stop && *hit != '"' && *hit != '\\') ++hit;
            if (hit == stop) {
                at = m_buffer.size();
                continue;
            }
            at = static_cast<std::size_t>(hit - m_buffer.data());
            if (at - open > m_limits.maxTokenBytes) return fail(error, tokenTooLong());
            if (*hit == '"') {
                close = at;
                return true;
            }
            escaped = true;
            ++at;
        }
    }

    // White space (and, at the start, a byte-order mark) before the next value.
    void skipBlanks(bool atStart) {
        for (;;) {
            if (m_at == m_buffer.size() && !fill()) return;
            if (atStart && m_buffer.compare(m_at, 3, "\xEF\xBB\xBF") == 0) {
                m_at += 3;
                atStart = false;
                continue;
            }
            atStart = false;
            const char c = m_buffer[m_at];
            if (c != ' ' && c != '\t' && c != '\r' && c != '\n') return;
            ++m_at;
        }
    }

    bool more() {
        while (m_at == m_buffer.size()) {
            if (!fill()) return false;
        }
        return true;
    }

    // Appends the next chunk, dropping what was consumed; false at the end of
    // the input or at a limit (m_error then says which).
    bool fill() {
        if (!m_error.empty() || m_ended) return false;
        if (m_at > 0) {
            m_consumed += m_at;
            m_buffer.erase(0, m_at);
            m_at = 0;
        }
        const std::size_t had = m_buffer.size();
        m_buffer.resize(had + kChunk);
        std::streamsize got = 0;
        while (got < static_cast<std::streamsize>(kChunk)) {
            const std::streamsize read =
                m_in.sgetn(m_buffer.data() + had + got, static_cast<std::streamsize>(kChunk) - got);
            if (read <= 0) break;
            got += read;
        }
        m_buffer.resize(had + static_cast<std::size_t>(got));
        // Room for simdjson to read past the end of a value.
        m_buffer.reserve(m_buffer.size() + simdjson::SIMDJSON_PADDING);
        if (got <= 0) {
            m_ended = true;
            return false;
        }
        m_total += static_cast<std::uint64_t>(got);
        if (m_total > m_limits.maxInputBytes) {
            m_error = "the input is longer than " + std::to_string(m_limits.maxInputBytes) + " bytes";
            return false;
        }
        return true;
    }

    std::string notJson(const std::string& why) const {
        return "not JSON at byte " + std::to_string(m_consumed + m_at) + ": " + why;
    }
    // Far above a record the program writes (a dozen fields, one long title).
    std::size_t maxElementBytes() const { return 32 * m_limits.maxTokenBytes + kChunk; }
    std::string elementTooLong() const {
        return "a JSON record is longer than " + std::to_string(maxElementBytes()) + " bytes";
    }
    std::string tokenTooLong() const {
        return "a JSON value is longer than " + std::to_string(m_limits.maxTokenBytes) + " bytes";
    }
    static bool fail(std::string& error, const std::string& why) {
        if (error.empty()) error = why;
        return false;
    }

    std::streambuf& m_in;
    JsonReadLimits m_limits;
    const std::function<void(ListingTexts&&)>& m_sink;
    const bool m_statisticsOnly;
    simdjson::dom::parser m_parser;
    std::string m_buffer;
    std::size_t m_at = 0;          // the next byte of m_buffer to read
    std::uint64_t m_consumed = 0;  // bytes dropped before m_buffer
    std::uint64_t m_total = 0;
    bool m_ended = false;
    std::string m_error;
};

}  // namespace

std::string isoDateTime(std::string_view gbkText) {
    if (gbkText.empty()) return {};
    const item::DateTime value = dateTimeFromText(gbkText);
    if (value == unreadableDateTime()) return {};
    const item::CivilTime c = item::toCivil(value);
    char out[40];
    std::snprintf(out, sizeof out, "%04d-%02d-%02dT%02d:%02d:%02d+08:00", c.year, c.month, c.day, c.hour,
                  c.minute, c.second);
    return out;
}

table::ItemRecord itemRecord(const std::string& url, const item::ItemDetails& details) {
    table::ItemRecord row;
    row.url = url;
    // As in the detail fetch: a value shown is one an answer gave. An item page
    // that could not be read gives none.
    const item::ItemReading reading = item::itemReading(details, url);
    if (reading == item::ItemReading::Failed) {
        row.state = table::RowState::Failed;
        row.problem = item::readingProblemText(details, url);
        return row;
    }
    if (reading == item::ItemReading::Partial) {
        row.state = table::RowState::Partial;
        row.problem = item::readingProblemText(details, url);
    }
    row.title = details.title;
    row.seller = details.seller;
    // A time before 2001 means the page gave none, and then no minutes are left to count.
    const bool hasEnd = item::toCivil(details.endTime).year > 2000;
    if (item::toCivil(details.startTime).year > 2000) row.startTime = item::dateTimeText(details.startTime);
    if (hasEnd) row.endTime = item::dateTimeText(details.endTime);
    if (hasEnd) row.minutesLeft = std::to_string(details.minutesLeft);
    row.sales = details.sales;
    row.stock = details.stock;
    row.isMall = text::gbk(details.isMall != 0 ? "真" : "假");
    row.price = details.price;
    row.location = details.location;
    return row;
}

std::string rowJson(const table::ItemRecord& row) {
    // A marked row says what could not be read; its empty values are null.
    return dump(recordJson(row, wholeNumber(row.seq), textOrNull(row.problem)));
}

std::string itemJson(const std::string& url, const item::ItemDetails& details) {
    const table::ItemRecord row = itemRecord(url, details);
    return dump(recordJson(row, nullptr, textOrNull(details.message.empty() ? row.problem : details.message)));
}

void writeTableJson(const std::vector<table::ItemRecord>& rows, std::ostream& out) {
    out << "[";
    for (std::size_t i = 0; i < rows.size(); ++i) out << (i == 0 ? "\n" : ",\n") << rowJson(rows[i]);
    out << "\n]\n";
}

std::string tableJson(const std::vector<table::ItemRecord>& rows) {
    std::ostringstream out;
    writeTableJson(rows, out);
    return std::move(out).str();
}

bool readJsonListings(std::istream& in, const std::function<void(ListingTexts&&)>& sink, std::string& error,
                      JsonReadLimits limits, bool statisticsOnly) {
    JsonRecordReader reader(*in.rdbuf(), limits, sink, statisticsOnly);
    const bool ok = reader.run(error);
    if (in.bad()) {
        error = "the input could not be read";
        return false;
    }
    return ok;
}

}  // namespace shelfwatch::report
