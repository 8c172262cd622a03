#include "report/workbook_reader.h"

#include "text/gbk_text.h"

#include "sys/isolated_process.h"
#include "sys/paths.h"
#include "sys/thread_priority.h"
#include <expat.h>
#include <freexl.h>
#include <simdjson.h>
#include <zip.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

namespace shelfwatch::report {
namespace {

// Excel's own sheet size; anything beyond is not a worksheet row.
constexpr int kMaxRows = 1048576;

std::string_view localName(const XML_Char* name) {
    std::string_view n(name);
    size_t colon = n.rfind(':');
    return colon == std::string_view::npos ? n : n.substr(colon + 1);
}

const XML_Char* attribute(const XML_Char** attrs, std::string_view wanted) {
    for (int i = 0; attrs[i]; i += 2) {
        if (localName(attrs[i]) == wanted) return attrs[i + 1];
    }
    return nullptr;
}

// "A1" style reference: column number (A = 1) and row; false when malformed.
bool parseCellRef(std::string_view ref, int& column, int& row) {
    size_t i = 0;
    column = 0;
    while (i < ref.size() && ref[i] >= 'A' && ref[i] <= 'Z' && i < 3) {
        column = column * 26 + (ref[i] - 'A' + 1);
        ++i;
    }
    if (i == 0 || i == ref.size()) return false;
    row = 0;
    for (; i < ref.size(); ++i) {
        if (ref[i] < '0' || ref[i] > '9' || row > kMaxRows) return false;
        row = row * 10 + (ref[i] - '0');
    }
    return row >= 1 && row <= kMaxRows;
}

// Cell text escapes of the format: "_x000D_" stands for that character.
std::string decodeEscapes(std::string text) {
    if (text.find("_x") == std::string::npos) return text;
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        if (i + 7 <= text.size() && text[i] == '_' && text[i + 1] == 'x' && text[i + 6] == '_') {
            unsigned value = 0;
            bool hex = true;
            for (size_t k = i + 2; k < i + 6 && hex; ++k) {
                char ch = text[k];
                value <<= 4;
                if (ch >= '0' && ch <= '9')
                    value |= unsigned(ch - '0');
                else if (ch >= 'a' && ch <= 'f')
                    value |= unsigned(ch - 'a' + 10);
                else if (ch >= 'A' && ch <= 'F')
                    value |= unsigned(ch - 'A' + 10);
                else
                    hex = false;
            }
            if (hex) {
                if (value < 0x80) {
                    out.push_back(static_cast<char>(value));
                } else if (value < 0x800) {
                    out.push_back(static_cast<char>(0xC0 | (value >> 6)));
                    out.push_back(static_cast<char>(0x80 | (value & 0x3F)));
                } else {
                    out.push_back(static_cast<char>(0xE0 | (value >> 12)));
                    out.push_back(static_cast<char>(0x80 | ((value >> 6) & 0x3F)));
                    out.push_back(static_cast<char>(0x80 | (value & 0x3F)));
                }
                i += 7;
                continue;
            }
        }
        out.push_back(text[i++]);
    }
    return out;
}

// One expat pass over a zip member. Handlers report failure through `failed`,
// which also stops the parser; a DOCTYPE is refused outright, since no part of a
// workbook has one and entity tricks start there.
class XmlPass {
  public:
    XmlPass() : m_parser(XML_ParserCreate(nullptr)) {
        if (!m_parser) return;
        XML_SetUserData(m_parser, this);
        XML_SetElementHandler(m_parser, &XmlPass::onStart, &XmlPass::onEnd);
        XML_SetCharacterDataHandler(m_parser, &XmlPass::onText);
        XML_SetStartDoctypeDeclHandler(m_parser, &XmlPass::onDoctype);
        XML_SetEntityDeclHandler(m_parser, &XmlPass::onEntityDecl);
    }
    virtual ~XmlPass() {
        if (m_parser) XML_ParserFree(m_parser);
    }
    XmlPass(const XmlPass&) = delete;
    XmlPass& operator=(const XmlPass&) = delete;

    bool feed(const char* data, int size, bool last) {
        if (!m_parser || m_failed) return false;
        if (XML_Parse(m_parser, data, size, last ? XML_TRUE : XML_FALSE) != XML_STATUS_OK) {
            if (m_error.empty()) m_error = XML_ErrorString(XML_GetErrorCode(m_parser));
            m_failed = true;
        }
        return !m_failed;
    }
    const std::string& error() const { return m_error; }

  protected:
    virtual void start(std::string_view name, const XML_Char** attrs) = 0;
    virtual void end(std::string_view name) = 0;
    virtual void textData(std::string_view) {}

    void fail(const std::string& why) {
        if (m_failed) return;
        m_failed = true;
        m_error = why;
        XML_StopParser(m_parser, XML_FALSE);
    }
    bool failed() const { return m_failed; }

  private:
    static void XMLCALL onStart(void* self, const XML_Char* name, const XML_Char** attrs) {
        auto* pass = static_cast<XmlPass*>(self);
        if (!pass->m_failed) pass->start(localName(name), attrs);
    }
    static void XMLCALL onEnd(void* self, const XML_Char* name) {
        auto* pass = static_cast<XmlPass*>(self);
        if (!pass->m_failed) pass->end(localName(name));
    }
    static void XMLCALL onText(void* self, const XML_Char* s, int len) {
        auto* pass = static_cast<XmlPass*>(self);
        if (!pass->m_failed) pass->textData(std::string_view(s, static_cast<size_t>(len)));
    }
    static void XMLCALL onDoctype(void* self, const XML_Char*, const XML_Char*, const XML_Char*, int) {
        static_cast<XmlPass*>(self)->fail("document type declarations are not allowed");
    }
    static void XMLCALL onEntityDecl(void* self, const XML_Char*, int, const XML_Char*, int, const XML_Char*,
                                     const XML_Char*, const XML_Char*, const XML_Char*) {
        static_cast<XmlPass*>(self)->fail("entity declarations are not allowed");
    }

    XML_Parser m_parser;
    bool m_failed = false;
    std::string m_error;
};

// Chunks handed from an inflating thread to a reading one, at most kDepth
// waiting: the reader stops it with stop(), the inflater ends with close().
// Thread-safe: one thread puts, one gets.
class ReadAhead {
  public:
    struct Chunk {
        std::vector<char> bytes;           // bytes.size() is the room; `size` of it are filled
        std::size_t size = 0;
        std::vector<std::uint64_t> marks;  // what `mark` found, for the reader
        bool last = false;
    };

    // The putting side fills a chunk in place: room() waits until one may be
    // filled and gives its `capacity` bytes (null once the reader stopped);
    // put() hands it over with `size` bytes filled, after `mark(data, size,
    // marks)` has looked at them here, on the putting thread.
    char* room(std::size_t capacity) {
        {
            std::unique_lock lock(m_mutex);
            m_room.wait(lock, [&] { return m_ready.size() < kDepth || m_stopped; });
            if (m_stopped) return nullptr;
            if (!m_spare.empty()) {
                m_filling = std::move(m_spare.back());
                m_spare.pop_back();
            }
        }
        if (m_filling.bytes.size() < capacity) m_filling.bytes.resize(capacity);
        return m_filling.bytes.data();
    }
    template <class Mark>
    void put(std::size_t size, bool last, const Mark& mark) {
        m_filling.size = size;
        m_filling.last = last;
        mark(m_filling.bytes.data(), size, m_filling.marks);
        std::lock_guard lock(m_mutex);
        m_ready.push_back(std::move(m_filling));
        m_filling = Chunk();
        m_filled.notify_one();
    }
    // No more chunks will come.
    void close() {
        std::lock_guard lock(m_mutex);
        m_closed = true;
        m_filled.notify_one();
    }
    // Waits for the next chunk; false when none will come.
    bool get(Chunk& out) {
        std::unique_lock lock(m_mutex);
        m_filled.wait(lock, [&] { return !m_ready.empty() || m_closed; });
        if (m_ready.empty()) return false;
        if (out.bytes.capacity() > 0) m_spare.push_back(std::move(out));
        out = std::move(m_ready.front());
        m_ready.pop_front();
        m_room.notify_one();
        return true;
    }
    // The reader wants no more.
    void stop() {
        std::lock_guard lock(m_mutex);
        m_stopped = true;
        m_room.notify_one();
    }

  private:
    static constexpr std::size_t kDepth = 4;
    std::mutex m_mutex;
    std::condition_variable m_room;
    std::condition_variable m_filled;
    std::deque<Chunk> m_ready;
    std::vector<Chunk> m_spare;
    Chunk m_filling;  // the putting thread's, between room() and put()
    bool m_closed = false;
    bool m_stopped = false;
};

// The size of the pieces a worksheet is streamed in (see WorkbookLimits).
std::size_t streamChunk(const WorkbookLimits& limits) {
    return std::clamp<std::size_t>(limits.sheetChunkBytes, 64, std::size_t{16} << 20);
}

class ZipArchive {
  public:
    explicit ZipArchive(const std::filesystem::path& path, const WorkbookLimits& limits) : m_limits(limits) {
        const std::u8string name = path.u8string();
        int error = 0;
        m_zip = zip_open(reinterpret_cast<const char*>(name.c_str()), ZIP_RDONLY, &error);
        if (!m_zip) {
            zip_error_t ze;
            zip_error_init_with_code(&ze, error);
            m_error = std::string("not a readable zip archive: ") + zip_error_strerror(&ze);
            zip_error_fini(&ze);
        }
    }
    ~ZipArchive() {
        if (m_zip) zip_discard(m_zip);
    }
    ZipArchive(const ZipArchive&) = delete;
    ZipArchive& operator=(const ZipArchive&) = delete;

    bool isOpen() const { return m_zip != nullptr; }
    const std::string& error() const { return m_error; }
    bool has(const std::string& member) const {
        return m_zip && zip_name_locate(m_zip, member.c_str(), 0) >= 0;
    }

    // Streams the member through `pass`; false on a missing member, a damaged
    // stream, an XML error or when the inflated total passes its cap.
    bool parse(const std::string& member, XmlPass& pass) {
        bool xmlFailed = false;
        const bool ok = pump(member, kChunk, [&](const char* data, std::size_t size, bool last) {
            xmlFailed = !pass.feed(data, static_cast<int>(size), last);
            return !xmlFailed;
        });
        if (xmlFailed) return setError("bad XML in " + member + ": " + pass.error());
        return ok;
    }

    // Streams the member's bytes to `take(data, size, last, marks)` in chunks;
    // false on a missing member, a damaged stream, the inflated cap (error()
    // says which) or when `take` says false (error() then empty).
    // The bytes are inflated on a thread of their own a few chunks ahead of
    // `take`, and `mark(data, size, marks)` looks at each chunk there first;
    // the archive is used by that thread alone until it ends.
    template <class Take, class Mark>
    bool stream(const std::string& member, const Take& take, const Mark& mark) {
        m_error.clear();
        const std::size_t piece = streamChunk(m_limits);
        ReadAhead ahead;
        bool inflatedWhole = false;
        std::thread inflater;
        try {
            inflater = std::thread([&] {
                sys::lowerThisThreadPriority();  // the scanning thread's work comes first
                try {
                    inflatedWhole = pump(
                        member, piece, [&] { return ahead.room(piece); },
                        [&](const char*, std::size_t size, bool last) {
                            ahead.put(size, last, mark);
                            return true;
                        });
                } catch (const std::bad_alloc&) {
                    m_error = "not enough memory to inflate " + member;
                }
                ahead.close();
            });
        } catch (const std::system_error&) {
            // No thread to be had: inflate here.
            std::vector<std::uint64_t> marks;
            return pump(member, piece, [&](const char* data, std::size_t size, bool last) {
                mark(data, size, marks);
                return take(data, size, last, marks);
            });
        }
        bool taken = true;
        ReadAhead::Chunk chunk;
        while (ahead.get(chunk)) {
            if (!take(chunk.bytes.data(), chunk.size, chunk.last, chunk.marks)) {
                taken = false;
                break;
            }
            if (chunk.last) break;
        }
        ahead.stop();
        inflater.join();
        return taken && inflatedWhole;
    }
    std::uint64_t inflated() const { return m_inflated; }
    void setInflated(std::uint64_t bytes) { m_inflated = bytes; }

  private:
    static constexpr zip_uint64_t kChunk = 1 << 16;

    // Inflates the member `chunk` bytes at a time into `take(data, size, last)`,
    // counting every byte against the cap; false on a missing member, a damaged
    // stream, the cap (each with its error set) or when `take` says false.
    template <class Take>
    bool pump(const std::string& member, zip_uint64_t chunk, const Take& take) {
        std::unique_ptr<char[]> buffer(new char[chunk]);
        return pump(member, chunk, [&buffer] { return buffer.get(); }, take);
    }
    // As above, each chunk inflated into `room()`'s `chunk` bytes (null: stop).
    template <class Room, class Take>
    bool pump(const std::string& member, zip_uint64_t chunk, const Room& room, const Take& take) {
        zip_int64_t index = zip_name_locate(m_zip, member.c_str(), 0);
        if (index < 0) return setError("missing part " + member);
        zip_file_t* file = zip_fopen_index(m_zip, static_cast<zip_uint64_t>(index), 0);
        if (!file) return setError("cannot open part " + member + ": " + zip_strerror(m_zip));
        bool ok = true;
        for (;;) {
            char* const into = room();
            if (into == nullptr) {
                ok = false;
                break;
            }
            zip_int64_t got = zip_fread(file, into, chunk);
            if (got < 0) {
                ok = setError("damaged part " + member + ": " + zip_file_strerror(file));
                break;
            }
            m_inflated += static_cast<std::uint64_t>(got);
            if (m_inflated > m_limits.maxInflatedBytes) {
                ok = setError("workbook inflates beyond the size limit");
                break;
            }
            if (!take(into, static_cast<std::size_t>(got), got == 0)) {
                ok = false;
                break;
            }
            if (got == 0) break;
        }
        zip_fclose(file);
        return ok;
    }
    bool setError(std::string why) {
        m_error = std::move(why);
        return false;
    }

    zip_t* m_zip = nullptr;
    WorkbookLimits m_limits;
    std::uint64_t m_inflated = 0;
    std::string m_error;
};

// workbook.xml: the relationship id of the first sheet.
class WorkbookPass final : public XmlPass {
  public:
    std::string firstSheetRel;

  protected:
    void start(std::string_view name, const XML_Char** attrs) override {
        if (name == "sheet" && firstSheetRel.empty()) {
            const XML_Char* id = attribute(attrs, "id");
            if (id) firstSheetRel = id;
        }
    }
    void end(std::string_view) override {}
};

// workbook.xml.rels: targets by id, and the shared-strings target.
class RelsPass final : public XmlPass {
  public:
    std::map<std::string, std::string> targets;
    std::string sharedStrings;

  protected:
    void start(std::string_view name, const XML_Char** attrs) override {
        if (name != "Relationship" || targets.size() > 10000) return;
        const XML_Char* id = attribute(attrs, "Id");
        const XML_Char* target = attribute(attrs, "Target");
        const XML_Char* type = attribute(attrs, "Type");
        if (!target) return;
        if (id) targets[id] = target;
        std::string_view t = type ? type : "";
        if (t.size() >= 14 && t.substr(t.size() - 14) == "/sharedStrings") sharedStrings = target;
    }
    void end(std::string_view) override {}
};

// sharedStrings.xml: the text of every <si>, phonetic runs left out.
class SharedStringsPass final : public XmlPass {
  public:
    explicit SharedStringsPass(const WorkbookLimits& limits) : m_limits(limits) {}
    std::vector<std::string> strings;

  protected:
    void start(std::string_view name, const XML_Char**) override {
        if (name == "si") {
            m_inItem = true;
            m_current.clear();
        } else if (name == "rPh") {
            ++m_phonetic;
        } else if (name == "t" && m_inItem && m_phonetic == 0) {
            m_inText = true;
        }
    }
    void end(std::string_view name) override {
        if (name == "si" && m_inItem) {
            m_inItem = false;
            m_bytes += m_current.size() + sizeof(std::string);
            if (m_bytes > m_limits.maxSharedStringBytes) {
                fail("shared string table beyond the size limit");
                return;
            }
            strings.push_back(decodeEscapes(std::move(m_current)));
            m_current.clear();
        } else if (name == "rPh" && m_phonetic > 0) {
            --m_phonetic;
        } else if (name == "t") {
            m_inText = false;
        }
    }
    void textData(std::string_view s) override {
        if (!m_inText) return;
        if (m_current.size() + s.size() > m_limits.maxCellBytes) {
            fail("shared string beyond the size limit");
            return;
        }
        m_current.append(s);
    }

  private:
    WorkbookLimits m_limits;
    bool m_inItem = false;
    bool m_inText = false;
    int m_phonetic = 0;
    std::string m_current;
    std::uint64_t m_bytes = 0;
};

// One kept cell: a shared string by its index, or its own text.
struct CellText {
    std::int64_t shared = -1;
    std::string text;             // UTF-8, when shared < 0
    std::uint64_t leftBytes = 0;  // the size of a text not kept (it still counts)
};

// A worksheet row as read: cells B, E, F and C, not yet expanded.
struct SheetRow {
    int row = 0;
    CellText cells[4];
};

int slotOf(int column) { return column == 2 ? 0 : column == 5 ? 1 : column == 6 ? 2 : 3; }

// The used range's height, counted from row 1: a range that begins below row 1
// reads that many rows from the top.
int usedHeight(int firstRow, int lastRow) { return firstRow == 0 ? 0 : lastRow - firstRow + 1; }

// The worksheet elements the reader follows, by local name.
enum class SheetTag : unsigned char { Row, Cell, Value, Text, Inline, Phonetic, Other };

SheetTag sheetTag(std::string_view local) {
    switch (local.size()) {
        case 1:
            return local[0] == 'c'   ? SheetTag::Cell
                   : local[0] == 'v' ? SheetTag::Value
                   : local[0] == 't' ? SheetTag::Text
                                     : SheetTag::Other;
        case 2:
            return local[0] == 'i' && local[1] == 's' ? SheetTag::Inline : SheetTag::Other;
        case 3:  // compared byte by byte: this runs for every element
            if (local[0] == 'r' && local[1] == 'o' && local[2] == 'w') return SheetTag::Row;
            return local[0] == 'r' && local[1] == 'P' && local[2] == 'h' ? SheetTag::Phonetic : SheetTag::Other;
        default:
            return SheetTag::Other;
    }
}

// std::atoi of an attribute value, without its overflow: leading white space, a
// sign, the digits up to the first other byte (a value far out of range stays so).
int leadingNumber(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    long long value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        if (value <= kMaxRows) value = value * 10 + (text[i] - '0');
    }
    if (value > kMaxRows) value = kMaxRows + 1;
    return static_cast<int>(negative ? -value : value);
}

// The worksheet: B, C, E and F of every row, and the used range's extent, read
// from the events of either XML reader. Shared strings stay references until a
// row is handed over, and every cell's expanded size is counted as it is read,
// so the bound holds before anything is copied.
//
// Rows are handed over in order, each once it is whole and inside the used
// range as far as it is known, so a sheet written in order (as every writer
// writes one) streams through in bounded memory. A sheet whose rows come out of
// order is gathered from there on and handed over, sorted, at its end.
class SheetCells {
  public:
    using RowSink = std::function<void(SheetRow&&)>;
    // `gather`: hold every row until the end (the whole content is wanted).
    SheetCells(const std::vector<std::string>& shared, const WorkbookLimits& limits, RowSink sink,
               bool gather)
        : m_shared(shared), m_limits(limits), m_sink(std::move(sink)), m_gather(gather) {}

    int firstRow = 0;
    int lastRow = 0;

    bool failed() const { return !m_error.empty(); }
    const std::string& error() const { return m_error; }

    // An element's start: its `r` and `t` attributes, where it has them (only
    // a row's and a cell's are read).
    void start(SheetTag tag, std::optional<std::string_view> r, std::optional<std::string_view> t) {
        switch (tag) {
            case SheetTag::Row: {
                const int value = r ? leadingNumber(*r) : m_row + 1;
                if (value < 1 || value > kMaxRows) {
                    fail("row number out of range");
                    return;
                }
                m_row = value;
                m_column = 0;
                return;
            }
            case SheetTag::Cell: {
                int column = 0;
                int row = 0;
                if (r) {
                    if (!parseCellRef(*r, column, row)) {
                        fail("bad cell reference");
                        return;
                    }
                    m_row = row;
                } else {
                    column = m_column + 1;
                    if (m_row == 0) m_row = 1;
                }
                m_column = column;
                m_type = t ? cellType(*t) : CellType::Plain;
                m_value.clear();
                m_inCell = true;
                if (firstRow == 0 || m_row < firstRow) firstRow = m_row;
                if (m_row > lastRow) lastRow = m_row;
                return;
            }
            case SheetTag::Value:
                if (m_inCell) m_inValue = true;
                return;
            case SheetTag::Text:
                if (m_inCell && m_inInline) m_inValue = true;
                return;
            case SheetTag::Inline:
                if (m_inCell) m_inInline = true;
                return;
            case SheetTag::Phonetic:
                ++m_phonetic;
                return;
            case SheetTag::Other:
                return;
        }
    }
    void end(SheetTag tag) {
        switch (tag) {
            case SheetTag::Cell:
                if (m_inCell) {
                    m_inCell = false;
                    keepCell();
                }
                return;
            case SheetTag::Value:
            case SheetTag::Text:
                m_inValue = false;
                return;
            case SheetTag::Inline:
                m_inInline = false;
                return;
            case SheetTag::Phonetic:
                if (m_phonetic > 0) --m_phonetic;
                return;
            case SheetTag::Row:
            case SheetTag::Other:
                return;
        }
    }
    void text(std::string_view s) {
        if (!m_inValue || m_phonetic > 0 || !wanted(m_column)) return;
        if (m_value.size() + s.size() > m_limits.maxCellBytes) {
            fail("cell text beyond the size limit");
            return;
        }
        m_value.append(s);
    }

    // After the whole sheet: the rows not handed over yet, in order, within
    // the used range.
    void finish() {
        if (failed()) return;
        const int used = usedHeight(firstRow, lastRow);
        if (m_hasCurrent) {
            m_pending.push_back(std::move(m_current));
            m_hasCurrent = false;
        }
        if (!m_gathering) {
            for (SheetRow& row : m_pending) {
                if (row.row > used) break;
                m_sink(std::move(row));
            }
            m_pending.clear();
            return;
        }
        if (m_unordered) {
            std::sort(m_rows.begin(), m_rows.end(),
                      [](const SheetRow& a, const SheetRow& b) { return a.row < b.row; });
        }
        for (SheetRow& row : m_rows) {
            if (row.row > used) break;
            m_sink(std::move(row));
        }
        m_rows.clear();
    }

    void fail(const std::string& why) {
        if (m_error.empty()) m_error = why;
    }

    // Leaves out the address (column C): its size still counts towards the
    // bound on the cell text, so a workbook fails or reads alike either way.
    void leaveAddress() { m_leaveAddress = true; }

  private:
    static bool wanted(int column) { return column == 2 || column == 3 || column == 5 || column == 6; }
    enum class CellType : unsigned char { Plain, Shared, Boolean, Inline };
    static CellType cellType(std::string_view t) {
        if (t.size() == 1)
            return t[0] == 's' ? CellType::Shared : t[0] == 'b' ? CellType::Boolean : CellType::Plain;
        if (t.size() == 3) return t[0] == 's' && t[1] == 't' && t[2] == 'r' ? CellType::Inline : CellType::Plain;
        if (t.size() != 9) return CellType::Plain;
        // "inlineStr", compared as two words: this runs for most cells.
        std::uint64_t head;
        std::memcpy(&head, t.data(), 8);
        std::uint64_t want;
        std::memcpy(&want, "inlineSt", 8);
        return head == want && t[8] == 'r' ? CellType::Inline : CellType::Plain;
    }

    void keepCell() {
        if (!wanted(m_column)) return;
        CellText cell;
        if (m_type == CellType::Shared) {
            std::int64_t index = 0;
            bool digits = !m_value.empty();
            for (const char c : m_value) {
                if (c < '0' || c > '9' || index > (std::int64_t{1} << 40)) {
                    digits = false;
                    break;
                }
                index = index * 10 + (c - '0');
            }
            // strtoll's leading white space and sign, as before.
            if (!digits) {
                char* end = nullptr;
                const long long parsed = std::strtoll(m_value.c_str(), &end, 10);
                digits = !m_value.empty() && *end == '\0';
                index = parsed;
            }
            if (!digits || index < 0 || static_cast<std::uint64_t>(index) >= m_shared.size()) {
                fail("shared string index out of range");
                return;
            }
            cell.shared = index;
        } else if (m_type == CellType::Boolean) {
            cell.text = m_value == "1" ? "TRUE" : "FALSE";
        } else if (m_column == 3 && m_leaveAddress) {
            cell.leftBytes = m_type != CellType::Inline || m_value.find("_x") == std::string::npos
                                 ? m_value.size()
                                 : decodeEscapes(std::string(m_value)).size();
        } else if (m_type == CellType::Inline) {
            cell.text = decodeEscapes(std::move(m_value));
            m_value.clear();
        } else {
            // The cell takes the text (and m_value starts anew for the next).
            cell.text = std::move(m_value);
            m_value.clear();
        }
        SheetRow* row = rowFor(m_row);
        if (!row) return;
        CellText& slot = row->cells[slotOf(m_column)];
        m_cellTextBytes -= sizeOf(slot);
        m_cellTextBytes += sizeOf(cell);
        if (m_cellTextBytes > m_limits.maxCellTextBytes) {
            fail("cell text of the workbook beyond the size limit");
            return;
        }
        slot = std::move(cell);
    }

    std::uint64_t sizeOf(const CellText& cell) const {
        return cell.shared >= 0 ? m_shared[static_cast<std::size_t>(cell.shared)].size()
                                : cell.text.size() + cell.leftBytes;
    }

    // The row's entry, made when new.
    SheetRow* rowFor(int number) {
        if (m_hasCurrent && m_current.row == number) return &m_current;
        if (m_gathering) return gatheredRow(number);
        const bool behind = m_hasCurrent ? number < m_current.row : (m_handed && number <= m_lastHanded);
        if (m_gather || behind) {
            // From here on every row is held until the end.
            m_gathering = true;
            for (SheetRow& row : m_pending) gatheredRow(row.row, &row);
            m_pending.clear();
            if (m_hasCurrent) gatheredRow(m_current.row, &m_current);
            m_hasCurrent = false;
            return gatheredRow(number);
        }
        if (m_made >= static_cast<std::size_t>(kMaxRows)) {
            fail("too many rows");
            return nullptr;
        }
        ++m_made;
        // Rows inside the used range as known so far stay inside it: the
        // range only grows.
        const int used = usedHeight(firstRow, lastRow);
        if (m_hasCurrent) {
            if (m_pending.empty() && m_current.row <= used) {
                // As a rule the row before is inside the range: on at once.
                m_handed = true;
                m_lastHanded = m_current.row;
                m_sink(std::move(m_current));
            } else {
                m_pending.push_back(std::move(m_current));
            }
        }
        m_current.row = number;
        for (CellText& cell : m_current.cells) {
            cell.shared = -1;
            cell.text.clear();
            cell.leftBytes = 0;
        }
        m_hasCurrent = true;
        while (!m_pending.empty() && m_pending.front().row <= used) {
            m_handed = true;
            m_lastHanded = m_pending.front().row;
            m_sink(std::move(m_pending.front()));
            m_pending.pop_front();
        }
        return &m_current;
    }

    // Rows usually come in order; a row number seen before is found through
    // the index of row numbers, so any order costs the same per cell.
    // `from`: a row read before, moved in.
    SheetRow* gatheredRow(int number, SheetRow* from = nullptr) {
        if (!m_rows.empty() && m_rows.back().row == number && from == nullptr) return &m_rows.back();
        if (static_cast<std::size_t>(number) < m_slotOfRow.size() && m_slotOfRow[number] >= 0 &&
            from == nullptr)
            return &m_rows[static_cast<std::size_t>(m_slotOfRow[number])];
        if (from == nullptr) {
            if (m_made >= static_cast<std::size_t>(kMaxRows)) {
                fail("too many rows");
                return nullptr;
            }
            ++m_made;
        }
        if (!m_rows.empty() && m_rows.back().row > number) m_unordered = true;
        if (static_cast<std::size_t>(number) >= m_slotOfRow.size()) {
            m_slotOfRow.resize(
                std::max<std::size_t>(static_cast<std::size_t>(number) + 1, m_slotOfRow.size() * 2), -1);
        }
        m_slotOfRow[number] = static_cast<std::int32_t>(m_rows.size());
        m_rows.push_back(from != nullptr ? std::move(*from) : SheetRow{number, {}});
        return &m_rows.back();
    }

    const std::vector<std::string>& m_shared;
    WorkbookLimits m_limits;
    RowSink m_sink;
    const bool m_gather;
    std::string m_error;
    int m_row = 0;
    int m_column = 0;
    CellType m_type = CellType::Plain;
    bool m_leaveAddress = false;
    std::string m_value;
    bool m_inCell = false;
    bool m_inValue = false;
    bool m_inInline = false;
    int m_phonetic = 0;
    std::uint64_t m_cellTextBytes = 0;
    std::size_t m_made = 0;  // rows made, handed over or not
    // Streaming: the row being read, and whole rows not yet known to be inside
    // the used range.
    SheetRow m_current;
    bool m_hasCurrent = false;
    std::deque<SheetRow> m_pending;
    bool m_handed = false;
    int m_lastHanded = 0;
    // Gathering: every row from then on, found by its number.
    bool m_gathering = false;
    bool m_unordered = false;
    std::vector<SheetRow> m_rows;
    std::vector<std::int32_t> m_slotOfRow;  // row number -> index in m_rows, -1 when none
};

// The worksheet through expat, for the rare part in another encoding than
// UTF-8 (expat converts it).
class SheetPass final : public XmlPass {
  public:
    explicit SheetPass(SheetCells& cells) : m_cells(cells) {}

  protected:
    void start(std::string_view name, const XML_Char** attrs) override {
        auto find = [attrs](std::string_view wanted) -> std::optional<std::string_view> {
            const XML_Char* value = attribute(attrs, wanted);
            if (value == nullptr) return std::nullopt;
            return std::string_view(value);
        };
        const SheetTag tag = sheetTag(name);
        if (tag == SheetTag::Row || tag == SheetTag::Cell) {
            m_cells.start(tag, find("r"), find("t"));
        } else {
            m_cells.start(tag, std::nullopt, std::nullopt);
        }
        if (m_cells.failed()) fail(m_cells.error());
    }
    void end(std::string_view name) override {
        m_cells.end(sheetTag(name));
        if (m_cells.failed()) fail(m_cells.error());
    }
    void textData(std::string_view s) override {
        m_cells.text(s);
        if (m_cells.failed()) fail(m_cells.error());
    }

  private:
    SheetCells& m_cells;
};

// Bytes that end a name (1), that cannot start one (1 or 2), and the colon (3).
struct NameBytes {
    unsigned char table[256] = {};
    constexpr NameBytes() {
        for (const char c : {' ', '\t', '\r', '\n', '/', '>', '=', '<', '"', '\'', '&'})
            table[static_cast<unsigned char>(c)] = 1;
        for (const char c : {'-', '.', '!', '?', '0', '1', '2', '3', '4', '5', '6', '7', '8', '9'})
            table[static_cast<unsigned char>(c)] = 2;
        table[static_cast<unsigned char>(':')] = 3;  // a name byte that also ends a prefix
    }
};
constexpr NameBytes kNameBytes{};

// Bytes of an attribute value: a quote (1), what needs the full check (2).
struct ValueBytes {
    unsigned char table[256] = {};
    constexpr ValueBytes() {
        for (int b = 0; b < 0x20; ++b) table[b] = 2;
        for (int b = 0x80; b < 0x100; ++b) table[b] = 2;
        table[static_cast<unsigned char>('&')] = 2;
        table[static_cast<unsigned char>('<')] = 2;
        table[static_cast<unsigned char>('"')] = 1;
        table[static_cast<unsigned char>('\'')] = 1;
    }
};
constexpr ValueBytes kValueBytes{};

// Which 64-byte blocks of a worksheet chunk a text run has to look at again:
// bit k of `marks` is set for block k unless the block is known plain (valid
// UTF-8, no control byte but tab and line feed, no '&', '\r' or ']', no U+FFFE
// or U+FFFF). Runs inside unmarked blocks are taken as they are; a marked
// block only means the run goes through the full check, which gives the
// errors. Made on the inflating thread, so the scanner's thread skips the work.
constexpr std::size_t kBlockShift = 6;

void markBlocks(const char* data, std::size_t size, std::vector<std::uint64_t>& marks) {
    const std::size_t blocks = (size + 63) >> kBlockShift;
    marks.assign((blocks + 63) / 64, 0);
    auto markRange = [&marks](std::size_t from, std::size_t to) {  // bytes [from, to)
        if (from >= to) return;
        for (std::size_t b = from >> kBlockShift; b <= (to - 1) >> kBlockShift; ++b)
            marks[b / 64] |= std::uint64_t{1} << (b % 64);
    };
    const auto* s = reinterpret_cast<const unsigned char*>(data);
    // A sequence begun in the previous chunk, or cut at this one's end.
    std::size_t from = 0;
    while (from < size && from < 3 && (s[from] & 0xC0) == 0x80) ++from;
    std::size_t to = size;
    for (std::size_t k = 1; k <= 3 && k <= size - from; ++k) {
        const unsigned char b = s[size - k];
        if ((b & 0xC0) == 0x80) continue;
        const std::size_t need = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
        if (need > k) to = size - k;
        break;
    }
    if (!simdjson::validate_utf8(data + from, to - from)) {
        markRange(0, size);
        return;
    }
    markRange(0, from);
    markRange(to, size);
    using Bytes = unsigned char __attribute__((vector_size(16)));
    auto load = [s](std::size_t at) {
        Bytes v;
        std::memcpy(&v, s + at, sizeof v);
        return v;
    };
    auto any = [](const auto& lanes) {
        std::uint64_t halves[2];
        std::memcpy(halves, &lanes, sizeof halves);
        return (halves[0] | halves[1]) != 0;
    };
    // A whole block at a time: control bytes, '&', ']' and any EF byte (the
    // lead of U+FFFE and U+FFFF, and of much else: a block with one is looked
    // at again for those two alone).
    std::size_t i = 0;
    for (; i + 66 <= size; i += 64) {
        Bytes found{};
        Bytes lead{};
        for (std::size_t k = 0; k < 64; k += 16) {
            const Bytes v = load(i + k);
            found |= reinterpret_cast<Bytes>(((v < 0x20) & (v != '\t') & (v != '\n')) | (v == '&') | (v == ']'));
            lead |= reinterpret_cast<Bytes>(v == 0xEF);
        }
        if (any(found)) {
            markRange(i, i + 64);
            continue;
        }
        if (!any(lead)) continue;
        for (std::size_t k = 0; k < 64; k += 16) {
            const Bytes v = load(i + k);
            const Bytes next = load(i + k + 1);
            const Bytes third = load(i + k + 2);
            if (any((v == 0xEF) & (next == 0xBF) & ((third | 1) == 0xBF))) {
                markRange(i, i + 64);
                break;
            }
        }
    }
    markRange(i, size);
}

// A worksheet part read without expat: a plain XML reader for what worksheets
// hold (elements, attributes, text, character and the five named references,
// CDATA, comments, processing instructions), fed in chunks. It checks what
// expat checks on such parts: nesting and end tags, well-formed UTF-8 and no
// control characters, no text outside the root, no DOCTYPE; line ends in text
// read as "\n". A part that declares another encoding is left to expat
// (`foreign()`).
class SheetScanner {
  public:
    // `chunk`: the size of the pieces fed (the last may be shorter).
    SheetScanner(SheetCells& cells, std::size_t chunk)
        : m_join(std::clamp<std::size_t>(chunk / 4, 16, 4096)), m_cells(cells) {}

    // False on an error (error() says which) or a foreign encoding. Bytes are
    // scanned where they arrive; only a token cut at a chunk's end waits in
    // m_buffer, joined with the start of the next chunk.
    // `marks`: the chunk's blocks as markBlocks() left them, or null.
    bool feed(const char* data, std::size_t size, bool last, const std::vector<std::uint64_t>* marks) {
        if (!m_error.empty() || m_foreign) return false;
        if (!m_started || size <= m_join) return feedBuffered(data, size, last);
        m_chunk = data;
        m_chunkEnd = data + size;
        if (!m_buffer.empty()) {
            // The waiting token and enough of this chunk to finish it, as a rule.
            if (!feedBuffered(data, m_join, false)) return false;
            if (m_buffer.size() > m_join) {
                // Still cut (a token longer than the join): the rest the slow way.
                return feedBuffered(data + m_join, size - m_join, last);
            }
            // m_buffer now holds the unscanned end of the joined bytes, which
            // lies within this chunk: scan on from there, in place.
            const std::size_t resume = m_join - m_buffer.size();
            m_buffer.clear();
            data += resume;
            size -= resume;
        }
        m_marks = marks;
        const std::size_t consumed = scan(data, data, data + size, last);
        m_marks = nullptr;
        if (!ok()) return false;
        m_offset += consumed;
        m_buffer.assign(data + consumed, size - consumed);
        return finishFeed(last);
    }
    bool foreign() const { return m_foreign; }
    const std::string& error() const { return m_error.empty() ? m_cells.error() : m_error; }

  private:
    static constexpr std::size_t kMaxMarkup = std::size_t{16} << 20;
    // How much of a chunk joins a token cut at the previous chunk's end.
    const std::size_t m_join;

    bool feedBuffered(const char* data, std::size_t size, bool last) {
        m_buffer.append(data, size);
        const char* const begin = m_buffer.data();
        const char* p = begin;
        const char* const end = begin + m_buffer.size();
        if (!m_started) {
            if (m_buffer.size() < 4 && !last) return true;
            m_started = true;
            if (m_buffer.size() >= 2 &&
                ((begin[0] == '\xFF' && begin[1] == '\xFE') || (begin[0] == '\xFE' && begin[1] == '\xFF'))) {
                m_foreign = true;
                return false;
            }
            if (m_buffer.compare(0, 3, "\xEF\xBB\xBF") == 0) p += 3;
            m_docStart = static_cast<std::size_t>(p - begin);
        }
        const std::size_t consumed = static_cast<std::size_t>(p - begin) + scan(begin, p, end, last);
        if (!ok()) return false;
        m_offset += consumed;
        m_buffer.erase(0, consumed);
        return finishFeed(last);
    }
    bool finishFeed(bool last) {
        if (m_buffer.size() > kMaxMarkup) return fail("XML markup beyond the size limit");
        if (last) {
            if (!m_buffer.empty()) return fail("unclosed token");
            if (!m_rootClosed) return fail("no element found");
        }
        return true;
    }
    // Scans [from, end) as far as it can be read without more input; the bytes
    // taken. `base` holds the byte at document offset m_offset.
    std::size_t scan(const char* base, const char* const from, const char* const end, bool last) {
        m_scanBase = base;
        const char* p = from;
        while (p < end && ok()) {
            if (*p != '<') {
                const char* lt =
                    static_cast<const char*>(std::memchr(p, '<', static_cast<std::size_t>(end - p)));
                const char* stop = lt != nullptr ? lt : last ? end : safeTextEnd(p, end);
                if (stop > p) textRun(p, stop);
                p = stop;
                if (lt == nullptr) break;
                continue;
            }
            // Tags straight to their readers; the rest through markup().
            const char second = end - p >= 2 ? p[1] : '<';
            const char* next = second == '/' ? endTag(p, end, last)
                               : nameStart(second) ? startTag(p, end, last)
                                                   : markup(p, end, last);
            if (next == nullptr) break;  // incomplete: more input first
            p = next;
        }
        return static_cast<std::size_t>(p - from);
    }

    // Eight bytes at a time: the high bit set in each byte of `word` that is
    // zero (zeroBytes) or an ASCII byte below 0x20 (controlBytes). Exact for
    // the lowest such byte; a borrow may flag bytes above it.
    static std::uint64_t zeroBytes(std::uint64_t word) {
        return (word - 0x0101010101010101ull) & ~word & 0x8080808080808080ull;
    }
    static std::uint64_t controlBytes(std::uint64_t word) {
        return (word - 0x2020202020202020ull) & ~word & 0x8080808080808080ull;
    }

    bool ok() const { return m_error.empty() && !m_cells.failed(); }
    bool fail(const char* why) {
        if (m_error.empty()) m_error = why;
        return false;
    }
    static bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
    bool atDocStart(const char* p) const {
        return m_offset == 0 && static_cast<std::size_t>(p - m_scanBase) == m_docStart;
    }

    // The end of text that can be read before more input: not inside a
    // reference, a UTF-8 sequence or a CR LF.
    static const char* safeTextEnd(const char* p, const char* end) {
        const char* stop = end;
        const char* back = end;
        for (int k = 0; k < 12 && back > p; ++k) {
            --back;
            if (*back == '&') {
                stop = back;
                break;
            }
            if (*back == ';') break;
        }
        // A UTF-8 lead byte whose sequence is cut off.
        const char* q = stop;
        for (int k = 0; k < 3 && q > p; ++k) {
            const auto b = static_cast<unsigned char>(*(q - 1));
            if (b < 0x80) break;
            --q;
            if (b >= 0xC0) {
                const int need = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
                if (stop - q < need) stop = q;
                break;
            }
        }
        if (stop > p && *(stop - 1) == '\r') --stop;
        // A "]]>" cut after its brackets.
        for (int k = 0; k < 2 && stop > p && *(stop - 1) == ']'; ++k) --stop;
        return stop;
    }

    // Checks UTF-8 and XML's characters; true when the run needs no rewriting
    // (no reference, no CR). The common run (no control byte, no '&', valid
    // UTF-8 without U+FFFE or U+FFFF) is settled at once; any other goes
    // through the byte-wise check, which gives the errors.
    bool plainText(std::string_view run, bool& plain) {
        if (quickPlain(run)) {
            plain = true;
            return true;
        }
        return checkText(run, plain);
    }
    static bool quickPlain(std::string_view run) {
        const auto* s = reinterpret_cast<const unsigned char*>(run.data());
        const std::size_t n = run.size();
        std::uint64_t high = 0;
        std::size_t i = 0;
        for (; i + 8 <= n; i += 8) {
            std::uint64_t word;
            std::memcpy(&word, s + i, 8);
            high |= word;
            // Any ASCII byte below 0x20 or equal to '&' (exact for the word as a
            // whole; bytes with the high bit are never counted).
            if ((controlBytes(word) | zeroBytes(word ^ 0x2626262626262626ull)) != 0) return false;
        }
        for (; i < n; ++i) {
            if (s[i] < 0x20 || s[i] == '&') return false;
            high |= s[i];
        }
        if ((high & 0x8080808080808080ull) == 0) return true;
        return simdjson::validate_utf8(run.data(), n) && run.find("\xEF\xBF\xBE") == std::string_view::npos &&
               run.find("\xEF\xBF\xBF") == std::string_view::npos;
    }
    bool checkText(std::string_view run, bool& plain) {
        plain = true;
        const auto* s = reinterpret_cast<const unsigned char*>(run.data());
        const std::size_t n = run.size();
        std::size_t i = 0;
        while (i < n) {
            // Eight ASCII bytes at a time while no special byte is among them.
            while (i + 8 <= n) {
                std::uint64_t word;
                std::memcpy(&word, s + i, 8);
                if ((word & 0x8080808080808080ull) != 0) break;
                // Any byte below 0x20 or equal to '&'.
                if ((controlBytes(word) | zeroBytes(word ^ 0x2626262626262626ull)) != 0) break;
                i += 8;
            }
            if (i >= n) break;
            const unsigned b = s[i];
            if (b < 0x80) {
                if (b == '&' || b == '\r') {
                    plain = false;
                } else if (b < 0x20 && b != '\t' && b != '\n') {
                    return fail("not well-formed (invalid token)");
                }
                ++i;
                continue;
            }
            std::size_t extra;
            unsigned code;
            if (b >= 0xC2 && b <= 0xDF) {
                extra = 1;
                code = b & 0x1F;
            } else if (b >= 0xE0 && b <= 0xEF) {
                extra = 2;
                code = b & 0x0F;
            } else if (b >= 0xF0 && b <= 0xF4) {
                extra = 3;
                code = b & 0x07;
            } else {
                return fail("not well-formed (invalid token)");
            }
            if (i + extra >= n) return fail("not well-formed (invalid token)");
            for (std::size_t k = 1; k <= extra; ++k) {
                if ((s[i + k] & 0xC0) != 0x80) return fail("not well-formed (invalid token)");
                code = (code << 6) | (s[i + k] & 0x3F);
            }
            if ((extra == 2 && (code < 0x800 || (code >= 0xD800 && code <= 0xDFFF) || code >= 0xFFFE)) ||
                (extra == 3 && (code < 0x10000 || code > 0x10FFFF)))
                return fail("not well-formed (invalid token)");
            i += extra + 1;
        }
        return true;
    }

    static void appendUtf8(std::string& out, unsigned code) {
        if (code < 0x80) {
            out.push_back(static_cast<char>(code));
        } else if (code < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (code >> 6)));
            out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        } else if (code < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (code >> 12)));
            out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (code >> 18)));
            out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        }
    }

    // Text with its references resolved and line ends as "\n" (attribute
    // values: white space as a space) into `out`.
    bool decode(std::string_view run, std::string& out, bool attributeValue) {
        out.clear();
        for (std::size_t i = 0; i < run.size();) {
            const char c = run[i];
            if (c == '\r') {
                out.push_back(attributeValue ? ' ' : '\n');
                i += i + 1 < run.size() && run[i + 1] == '\n' ? 2 : 1;
                continue;
            }
            if (attributeValue && (c == '\n' || c == '\t')) {
                out.push_back(' ');
                ++i;
                continue;
            }
            if (c != '&') {
                out.push_back(c);
                ++i;
                continue;
            }
            const std::size_t semi = run.find(';', i);
            if (semi == std::string_view::npos) return fail("not well-formed (invalid token)");
            const std::string_view name = run.substr(i + 1, semi - i - 1);
            if (name == "lt") {
                out.push_back('<');
            } else if (name == "gt") {
                out.push_back('>');
            } else if (name == "amp") {
                out.push_back('&');
            } else if (name == "quot") {
                out.push_back('"');
            } else if (name == "apos") {
                out.push_back('\'');
            } else if (name.size() >= 2 && name[0] == '#') {
                unsigned long code = 0;
                const bool hex = name[1] == 'x';
                const std::size_t from = hex ? 2 : 1;
                if (from == name.size() || name.size() > 10)
                    return fail("reference to invalid character number");
                for (std::size_t k = from; k < name.size(); ++k) {
                    const char d = name[k];
                    unsigned digit;
                    if (d >= '0' && d <= '9')
                        digit = static_cast<unsigned>(d - '0');
                    else if (hex && d >= 'a' && d <= 'f')
                        digit = static_cast<unsigned>(d - 'a' + 10);
                    else if (hex && d >= 'A' && d <= 'F')
                        digit = static_cast<unsigned>(d - 'A' + 10);
                    else
                        return fail("not well-formed (invalid token)");
                    code = code * (hex ? 16 : 10) + digit;
                    if (code > 0x10FFFF) return fail("reference to invalid character number");
                }
                const bool valid = code == 0x9 || code == 0xA || code == 0xD ||
                                   (code >= 0x20 && code <= 0xD7FF) || (code >= 0xE000 && code <= 0xFFFD) ||
                                   (code >= 0x10000 && code <= 0x10FFFF);
                if (!valid) return fail("reference to invalid character number");
                appendUtf8(out, static_cast<unsigned>(code));
            } else {
                return fail("undefined entity");
            }
            i = semi + 1;
        }
        return true;
    }

    // Whether [p, stop) lies in blocks of the chunk that markBlocks() found
    // plain.
    bool unmarked(const char* p, const char* stop) const {
        if (m_marks == nullptr || p < m_chunk || stop > m_chunkEnd || p == stop) return false;
        const std::size_t first = static_cast<std::size_t>(p - m_chunk) >> kBlockShift;
        const std::size_t lastBlock = static_cast<std::size_t>(stop - 1 - m_chunk) >> kBlockShift;
        if (lastBlock / 64 >= m_marks->size()) return false;
        for (std::size_t b = first; b <= lastBlock; ++b) {
            if (((*m_marks)[b / 64] >> (b % 64)) & 1) return false;
        }
        return true;
    }

    void textRun(const char* p, const char* stop) {
        const std::string_view run(p, static_cast<std::size_t>(stop - p));
        if (m_depth == 0) {
            for (const char c : run) {
                if (!isSpace(c)) {
                    fail(m_rootClosed ? "junk after document element" : "syntax error");
                    return;
                }
            }
            return;
        }
        if (unmarked(p, stop)) {
            m_cells.text(run);
            return;
        }
        if (run.find("]]>") != std::string_view::npos) {
            fail("not well-formed (invalid token)");
            return;
        }
        bool plain = true;
        if (!plainText(run, plain)) return;
        if (plain) {
            m_cells.text(run);
            return;
        }
        if (decode(run, m_scratch, false)) m_cells.text(m_scratch);
    }

    static bool nameStart(char c) {
        const unsigned char kind = kNameBytes.table[static_cast<unsigned char>(c)];
        return kind == 0 || kind == 3;
    }
    static const char* nameEnd(const char* p, const char* end) {
        while (p < end && kNameBytes.table[static_cast<unsigned char>(*p)] != 1) ++p;
        return p;
    }
    // As nameEnd(), and `local` where the part after the last colon begins.
    static const char* nameEnd(const char* p, const char* end, const char*& local) {
        local = p;
        for (; p < end; ++p) {
            const unsigned char kind = kNameBytes.table[static_cast<unsigned char>(*p)];
            if (kind == 1) break;
            if (kind == 3) local = p + 1;
        }
        return p;
    }
    static const char* find(const char* p, const char* end, std::string_view what) {
        const std::string_view hay(p, static_cast<std::size_t>(end - p));
        const std::size_t at = hay.find(what);
        return at == std::string_view::npos ? nullptr : p + at;
    }

    // The markup at `p` ('<'); the byte after it, or nullptr when it needs more
    // input (or on an error).
    const char* markup(const char* p, const char* end, bool last) {
        auto incomplete = [&]() -> const char* {
            if (last) fail("unclosed token");
            return nullptr;
        };
        if (end - p < 2) return incomplete();
        const char second = p[1];
        if (second == '/') return endTag(p, end, last);
        if (second == '?') {
            const char* close = find(p + 2, end, "?>");
            if (close == nullptr) return incomplete();
            const char* targetStop = nameEnd(p + 2, close);
            const std::string_view target(p + 2, static_cast<std::size_t>(targetStop - (p + 2)));
            if (target.empty()) {
                fail("not well-formed (invalid token)");
                return nullptr;
            }
            if (target.size() == 3 && (target[0] | 0x20) == 'x' && (target[1] | 0x20) == 'm' &&
                (target[2] | 0x20) == 'l') {
                if (target != "xml" || !atDocStart(p)) {
                    fail("XML or text declaration not at start of entity");
                    return nullptr;
                }
                const std::string_view decl(targetStop, static_cast<std::size_t>(close - targetStop));
                const std::size_t at = decl.find("encoding");
                if (at != std::string_view::npos) {
                    std::size_t q = decl.find_first_of("\"'", at);
                    if (q != std::string_view::npos) {
                        const std::size_t qe = decl.find(decl[q], q + 1);
                        std::string value(decl.substr(q + 1, qe == std::string_view::npos ? 0 : qe - q - 1));
                        for (char& c : value) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
                        if (value != "UTF-8" && value != "UTF8") {
                            m_foreign = true;
                            fail("another encoding");
                            return nullptr;
                        }
                    }
                }
            }
            return close + 2;
        }
        if (second == '!') {
            if (end - p < 4) return incomplete();
            if (std::string_view(p, 4) == "<!--") {
                const char* close = find(p + 4, end, "-->");
                if (close == nullptr) return incomplete();
                return close + 3;
            }
            if (end - p < 9) return incomplete();
            if (std::string_view(p, 9) == "<![CDATA[") {
                if (m_depth == 0) {
                    fail("syntax error");
                    return nullptr;
                }
                const char* close = find(p + 9, end, "]]>");
                if (close == nullptr) return incomplete();
                const std::string_view run(p + 9, static_cast<std::size_t>(close - (p + 9)));
                bool plain = true;
                if (!plainText(run, plain)) return nullptr;
                if (run.find('\r') == std::string_view::npos) {
                    m_cells.text(run);
                } else {
                    m_scratch.clear();
                    for (std::size_t i = 0; i < run.size(); ++i) {
                        if (run[i] == '\r') {
                            m_scratch.push_back('\n');
                            if (i + 1 < run.size() && run[i + 1] == '\n') ++i;
                        } else {
                            m_scratch.push_back(run[i]);
                        }
                    }
                    m_cells.text(m_scratch);
                }
                return close + 3;
            }
            if (std::string_view(p, 9) == "<!DOCTYPE") {
                fail("document type declarations are not allowed");
                return nullptr;
            }
            fail("not well-formed (invalid token)");
            return nullptr;
        }
        return startTag(p, end, last);
    }

    // An end tag at `p` ("</"); as markup().
    const char* endTag(const char* p, const char* end, bool last) {
        auto incomplete = [&]() -> const char* {
            if (last) fail("unclosed token");
            return nullptr;
        };
        if (m_depth == 0) {
            fail("mismatched tag");
            return nullptr;
        }
        // The name must be the open element's.
        const OpenElement& open = m_open.back();
        const char* q = p + 2;
        if (static_cast<std::size_t>(end - q) <= open.length) return incomplete();
        const char* name = open.length <= OpenElement::kShort ? open.name : m_names.data() + open.start;
        for (std::uint32_t k = 0; k < open.length; ++k) {
            if (q[k] != name[k]) {
                fail("mismatched tag");
                return nullptr;
            }
        }
        q += open.length;
        if (*q != '>') {
            if (nameEnd(q, q + 1) != q) {
                fail("mismatched tag");
                return nullptr;
            }
            while (q < end && isSpace(*q)) ++q;
            if (q == end) return incomplete();
            if (*q != '>') {
                fail("not well-formed (invalid token)");
                return nullptr;
            }
        }
        const SheetTag tag = open.tag;
        if (open.length > OpenElement::kShort) m_names.resize(open.start);
        m_open.pop_back();
        --m_depth;
        if (m_depth == 0) m_rootClosed = true;
        m_cells.end(tag);
        return q + 1;
    }

    // A start tag at `p`; as markup().
    const char* startTag(const char* p, const char* end, bool last) {
        auto incomplete = [&]() -> const char* {
            if (last) fail("unclosed token");
            return nullptr;
        };
        if (!nameStart(p[1])) {
            fail("not well-formed (invalid token)");
            return nullptr;
        }
        if (m_rootClosed) {
            fail("junk after document element");
            return nullptr;
        }
        const char* nameLocal = nullptr;
        const char* q = nameEnd(p + 1, end, nameLocal);
        if (q == end) return incomplete();
        const std::string_view name(p + 1, static_cast<std::size_t>(q - (p + 1)));
        const SheetTag tag = sheetTag(std::string_view(nameLocal, static_cast<std::size_t>(q - nameLocal)));
        if (*q == '>') {
            // No attributes (most of a sheet's elements): opened at once.
            open(name, tag);
            m_cells.start(tag, std::nullopt, std::nullopt);
            return q + 1;
        }
        m_attributes.clear();
        m_values.clear();
        for (;;) {
            const char* before = q;
            while (q < end && isSpace(*q)) ++q;
            if (q == end) return incomplete();
            if (*q == '>' || *q == '/') break;
            if (q == before || !nameStart(*q)) {
                fail("not well-formed (invalid token)");
                return nullptr;
            }
            const char* attrLocal = nullptr;
            const char* attrStop = nameEnd(q, end, attrLocal);
            if (attrStop == end) return incomplete();
            const std::string_view attrName(q, static_cast<std::size_t>(attrStop - q));
            // 'r' or 't' for the two attributes the cells read, by local name.
            const char key = attrStop - attrLocal == 1 && (*attrLocal == 'r' || *attrLocal == 't') ? *attrLocal : '\0';
            q = attrStop;
            while (q < end && isSpace(*q)) ++q;
            if (q == end) return incomplete();
            if (*q != '=') {
                fail("not well-formed (invalid token)");
                return nullptr;
            }
            ++q;
            while (q < end && isSpace(*q)) ++q;
            if (q == end) return incomplete();
            if (*q != '"' && *q != '\'') {
                fail("not well-formed (invalid token)");
                return nullptr;
            }
            // Most values are a few plain ASCII bytes: read them here.
            const char quote = *q;
            const char* close = q + 1;
            bool simple = true;
            // Eight bytes at a time while they lie before the end; the first
            // quote among them ends the value, and any byte before it that
            // needs the full check makes it not simple.
            const std::uint64_t quotes = 0x0101010101010101ull * static_cast<unsigned char>(quote);
            while (end - close >= 8) {
                std::uint64_t word;
                std::memcpy(&word, close, 8);
                const std::uint64_t closing = zeroBytes(word ^ quotes);
                const std::uint64_t special = (word & 0x8080808080808080ull) | controlBytes(word) |
                                              zeroBytes(word ^ 0x2626262626262626ull) |
                                              zeroBytes(word ^ 0x3C3C3C3C3C3C3C3Cull);
                if (closing == 0) {
                    if (special != 0) simple = false;
                    close += 8;
                    continue;
                }
                // Bytes before the first quote (the first flag is exact).
                const std::uint64_t ahead = (closing & (0 - closing)) - 1;
                if ((special & ahead) != 0) simple = false;
                close += std::countr_zero(closing) / 8;
                break;
            }
            if (close == end || *close != quote) {
                for (;; ++close) {  // the last bytes, one at a time
                    if (close == end) return incomplete();
                    if (*close == quote) break;
                    if (kValueBytes.table[static_cast<unsigned char>(*close)] == 2) simple = false;
                }
            }
            std::string_view value(q + 1, static_cast<std::size_t>(close - q - 1));
            int decoded = -1;
            if (!simple) {
                if (value.find('<') != std::string_view::npos) {
                    fail("not well-formed (invalid token)");
                    return nullptr;
                }
                bool plain = true;
                if (!plainText(value, plain)) return nullptr;
                if (!plain || value.find_first_of("\t\n") != std::string_view::npos) {
                    m_values.emplace_back();
                    if (!decode(value, m_values.back(), true)) return nullptr;
                    decoded = static_cast<int>(m_values.size()) - 1;
                }
            }
            for (const Attribute& other : m_attributes) {
                if (other.name.size() == attrName.size() && other.name.front() == attrName.front() &&
                    other.name == attrName) {
                    fail("duplicate attribute");
                    return nullptr;
                }
            }
            m_attributes.push_back({attrName, value, decoded, key});
            q = close + 1;
        }
        bool empty = false;
        if (*q == '/') {
            if (q + 1 == end) return incomplete();
            if (q[1] != '>') {
                fail("not well-formed (invalid token)");
                return nullptr;
            }
            empty = true;
            q += 2;
        } else {
            ++q;
        }
        if (!empty) open(name, tag);
        if (tag == SheetTag::Row || tag == SheetTag::Cell) {
            std::optional<std::string_view> r;
            std::optional<std::string_view> t;
            for (const Attribute& a : m_attributes) {
                if (a.key == '\0') continue;
                std::optional<std::string_view>& slot = a.key == 'r' ? r : t;
                if (slot) continue;  // the first of the name, as before
                slot = a.decoded >= 0 ? std::string_view(m_values[static_cast<std::size_t>(a.decoded)])
                                      : a.value;
            }
            m_cells.start(tag, r, t);
        } else {
            m_cells.start(tag, std::nullopt, std::nullopt);
        }
        if (empty) {
            m_cells.end(tag);
            if (m_depth == 0) m_rootClosed = true;
        }
        return q;
    }

    // Pushes an element that is now open.
    void open(std::string_view name, SheetTag tag) {
        OpenElement& element = m_open.emplace_back();
        element.length = static_cast<std::uint32_t>(name.size());
        element.tag = tag;
        if (name.size() <= OpenElement::kShort) {
            for (std::size_t k = 0; k < name.size(); ++k) element.name[k] = name[k];
        } else {
            element.start = static_cast<std::uint32_t>(m_names.size());
            m_names.append(name);
        }
        ++m_depth;
    }

    struct Attribute {
        std::string_view name;
        std::string_view value;
        int decoded;  // index in m_values, or -1
        char key;     // 'r' or 't' by its local name, else 0
    };

    SheetCells& m_cells;
    std::string m_buffer;
    // The chunk being scanned in place, and its marks (null otherwise).
    const std::vector<std::uint64_t>* m_marks = nullptr;
    const char* m_chunk = nullptr;
    const char* m_chunkEnd = nullptr;
    const char* m_scanBase = nullptr;
    std::uint64_t m_offset = 0;
    std::size_t m_docStart = 0;
    bool m_started = false;
    bool m_foreign = false;
    bool m_rootClosed = false;
    std::size_t m_depth = 0;
    // An open element: a short name (every worksheet element's) is kept
    // here, a longer one in m_names.
    struct OpenElement {
        static constexpr std::uint32_t kShort = 11;
        std::uint32_t length = 0;  // of its name
        std::uint32_t start = 0;   // of a long name in m_names
        char name[kShort] = {};
        SheetTag tag = SheetTag::Other;
    };
    std::string m_names;               // long names of open elements, one after another
    std::vector<OpenElement> m_open;
    std::vector<Attribute> m_attributes;
    std::vector<std::string> m_values;
    std::string m_scratch;
    std::string m_error;
};

// "worksheets/sheet1.xml" relative to xl/, or "/xl/worksheets/sheet1.xml".
std::string memberFromTarget(const std::string& target) {
    if (!target.empty() && target.front() == '/') return target.substr(1);
    std::string path = "xl/" + target;
    // Fold "dir/../" that some writers emit.
    size_t up;
    while ((up = path.find("/../")) != std::string::npos) {
        size_t prev = path.rfind('/', up == 0 ? 0 : up - 1);
        path.erase(prev == std::string::npos ? 0 : prev + 1,
                   up + 4 - (prev == std::string::npos ? 0 : prev + 1));
    }
    return path;
}

// Worksheet 1 of an .xlsx file, its rows handed to `sink` in order (see
// SheetCells); `gather` holds them all until the end, `leaveAddress` keeps no
// address. False with `error`.
bool readXlsxRows(const std::filesystem::path& path, const WorkbookLimits& limits, bool gather,
                  bool leaveAddress,
                  const std::function<void(SheetRow&&, const std::vector<std::string>&)>& sink, int& usedRows,
                  std::string& error) {
    ZipArchive zip(path, limits);
    if (!zip.isOpen()) {
        error = zip.error();
        return false;
    }
    std::string sheetMember;
    std::string sharedMember = "xl/sharedStrings.xml";
    if (zip.has("xl/workbook.xml") && zip.has("xl/_rels/workbook.xml.rels")) {
        WorkbookPass workbook;
        RelsPass rels;
        if (zip.parse("xl/workbook.xml", workbook) && zip.parse("xl/_rels/workbook.xml.rels", rels)) {
            auto it = rels.targets.find(workbook.firstSheetRel);
            if (it != rels.targets.end()) sheetMember = memberFromTarget(it->second);
            if (!rels.sharedStrings.empty()) sharedMember = memberFromTarget(rels.sharedStrings);
        } else {
            error = zip.error();
            return false;
        }
    }
    if (sheetMember.empty() || !zip.has(sheetMember)) sheetMember = "xl/worksheets/sheet1.xml";
    if (!zip.has(sheetMember)) {
        error = "no worksheet in the workbook";
        return false;
    }
    SharedStringsPass shared(limits);
    if (zip.has(sharedMember) && !zip.parse(sharedMember, shared)) {
        error = zip.error();
        return false;
    }
    // Each shared string converted once, however many cells refer to it.
    for (std::string& entry : shared.strings) entry = text::utf8ToGbkReplacing(entry);
    const std::vector<std::string>& strings = shared.strings;
    auto hand = [&sink, &strings](SheetRow&& row) { sink(std::move(row), strings); };
    SheetCells cells(strings, limits, hand, gather);
    if (leaveAddress) cells.leaveAddress();
    SheetScanner scanner(cells, streamChunk(limits));
    const std::uint64_t before = zip.inflated();
    const bool read = zip.stream(
        sheetMember,
        [&scanner](const char* data, std::size_t size, bool last, const std::vector<std::uint64_t>& marks) {
            return scanner.feed(data, size, last, &marks);
        },
        markBlocks);
    if (!read && scanner.foreign()) {
        // Another encoding than UTF-8 (declared at the very start, so nothing
        // was handed over): expat converts it.
        zip.setInflated(before);
        SheetCells again(strings, limits, hand, gather);
        if (leaveAddress) again.leaveAddress();
        SheetPass pass(again);
        if (!zip.parse(sheetMember, pass)) {
            error = zip.error();
            return false;
        }
        again.finish();
        usedRows = usedHeight(again.firstRow, again.lastRow);
        return true;
    }
    if (!read) {
        error = zip.error().empty() ? "bad XML in " + sheetMember + ": " + scanner.error() : zip.error();
        return false;
    }
    cells.finish();
    usedRows = usedHeight(cells.firstRow, cells.lastRow);
    return true;
}

// A kept cell as the table holds it (GBK; `shared` is converted already).
std::string expandCell(CellText& cell, const std::vector<std::string>& shared) {
    return cell.shared < 0 ? text::utf8ToGbkReplacing(cell.text)
                           : shared[static_cast<std::size_t>(cell.shared)];
}

WorkbookContent readXlsx(const std::filesystem::path& path, const WorkbookLimits& limits) {
    WorkbookContent content;
    const bool read = readXlsxRows(
        path, limits, true, false,
        [&content](SheetRow&& row, const std::vector<std::string>& shared) {
            content.rows.push_back(
                WorkbookRow{row.row, expandCell(row.cells[0], shared), expandCell(row.cells[1], shared),
                            expandCell(row.cells[2], shared), expandCell(row.cells[3], shared)});
        },
        content.usedRows, content.error);
    if (!read) {
        content.rows.clear();
        content.usedRows = 0;
        return content;
    }
    content.ok = true;
    return content;
}

void finishXls(WorkbookContent& content, std::vector<WorkbookRow> rows, int firstRow, int lastRow) {
    content.usedRows = usedHeight(firstRow, lastRow);
    for (WorkbookRow& row : rows) {
        if (row.row > content.usedRows) break;
        row.title = text::utf8ToGbkReplacing(row.title);
        row.start = text::utf8ToGbkReplacing(row.start);
        row.end = text::utf8ToGbkReplacing(row.end);
        row.url = text::utf8ToGbkReplacing(row.url);
        content.rows.push_back(std::move(row));
    }
    content.ok = true;
}

std::string xlsCellText(const void* handle, unsigned row, unsigned short column) {
    FreeXL_CellValue value;
    if (freexl_get_cell_value(handle, row, column, &value) != FREEXL_OK) return {};
    char buffer[64];
    switch (value.type) {
        case FREEXL_CELL_INT:
            std::snprintf(buffer, sizeof buffer, "%d", value.value.int_value);
            return buffer;
        case FREEXL_CELL_DOUBLE:
            std::snprintf(buffer, sizeof buffer, "%.15g", value.value.double_value);
            return buffer;
        case FREEXL_CELL_TEXT:
        case FREEXL_CELL_SST_TEXT:
        case FREEXL_CELL_DATE:
        case FREEXL_CELL_DATETIME:
        case FREEXL_CELL_TIME:
            return value.value.text_value ? value.value.text_value : "";
        default:
            return {};
    }
}

WorkbookContent readXlsHere(const std::filesystem::path& path) {
    WorkbookContent content;
    const std::u8string name = path.u8string();
    const void* handle = nullptr;
    // Some damaged files open "successfully" without a handle.
    if (freexl_open(reinterpret_cast<const char*>(name.c_str()), &handle) != FREEXL_OK || !handle) {
        if (handle) freexl_close(handle);
        content.error = "not a readable .xls workbook";
        return content;
    }
    unsigned rows = 0;
    unsigned short columns = 0;
    if (freexl_select_active_worksheet(handle, 0) != FREEXL_OK ||
        freexl_worksheet_dimensions(handle, &rows, &columns) != FREEXL_OK) {
        freexl_close(handle);
        content.error = "no worksheet in the workbook";
        return content;
    }
    if (rows > static_cast<unsigned>(kMaxRows)) rows = kMaxRows;
    std::vector<WorkbookRow> found;
    int firstRow = 0;
    int lastRow = 0;
    for (unsigned r = 0; r < rows; ++r) {
        bool any = false;
        for (unsigned short c = 0; c < columns && !any; ++c) {
            FreeXL_CellValue value;
            any = freexl_get_cell_value(handle, r, c, &value) == FREEXL_OK && value.type != FREEXL_CELL_NULL;
        }
        if (!any) continue;
        const int sheetRow = static_cast<int>(r) + 1;
        if (firstRow == 0) firstRow = sheetRow;
        lastRow = sheetRow;
        WorkbookRow row{sheetRow, xlsCellText(handle, r, 1), xlsCellText(handle, r, 4),
                        xlsCellText(handle, r, 5), xlsCellText(handle, r, 2)};
        if (!row.title.empty() || !row.start.empty() || !row.end.empty() || !row.url.empty())
            found.push_back(std::move(row));
    }
    freexl_close(handle);
    finishXls(content, std::move(found), firstRow, lastRow);
    return content;
}

// The rows as bytes through the pipe from the child: ok, used rows, error, then
// each row's number and texts, every text length-prefixed.
void putNumber(std::string& out, std::uint64_t value) {
    out.append(reinterpret_cast<const char*>(&value), 8);
}
void putText(std::string& out, const std::string& text) {
    putNumber(out, text.size());
    out += text;
}

class Reader {
  public:
    explicit Reader(std::string_view bytes) : m_bytes(bytes) {}
    bool number(std::uint64_t& value) {
        if (m_bytes.size() - m_at < 8) return false;
        std::memcpy(&value, m_bytes.data() + m_at, 8);
        m_at += 8;
        return true;
    }
    bool text(std::string& value) {
        std::uint64_t size = 0;
        if (!number(size) || size > m_bytes.size() - m_at) return false;
        value.assign(m_bytes.substr(m_at, size));
        m_at += size;
        return true;
    }
    bool done() const { return m_at == m_bytes.size(); }

  private:
    std::string_view m_bytes;
    std::size_t m_at = 0;
};

std::string encodeContent(const WorkbookContent& content) {
    std::string out;
    putNumber(out, content.ok ? 1 : 0);
    putNumber(out, static_cast<std::uint64_t>(content.usedRows));
    putText(out, content.error);
    putNumber(out, content.rows.size());
    for (const WorkbookRow& row : content.rows) {
        putNumber(out, static_cast<std::uint64_t>(row.row));
        putText(out, row.title);
        putText(out, row.start);
        putText(out, row.end);
        putText(out, row.url);
    }
    return out;
}

bool decodeContent(std::string_view bytes, WorkbookContent& content) {
    Reader in(bytes);
    std::uint64_t ok = 0, used = 0, rows = 0;
    if (!in.number(ok) || !in.number(used) || !in.text(content.error) || !in.number(rows)) return false;
    if (used > static_cast<std::uint64_t>(kMaxRows) || rows > used) return false;
    content.ok = ok == 1;
    content.usedRows = static_cast<int>(used);
    for (std::uint64_t k = 0; k < rows; ++k) {
        std::uint64_t number = 0;
        WorkbookRow row;
        if (!in.number(number) || number > used || !in.text(row.title) || !in.text(row.start) ||
            !in.text(row.end) || !in.text(row.url))
            return false;
        row.row = static_cast<int>(number);
        content.rows.push_back(std::move(row));
    }
    return in.done();
}

WorkbookContent failedXls(const char* why) {
    WorkbookContent content;
    content.error = why;
    return content;
}

// The isolated job: the request is the file's UTF-8 name, the answer the
// encoded content.
std::string readXlsJob(std::string_view utf8Path) {
    return encodeContent(readXlsHere(sys::pathFromUtf8(utf8Path)));
}

// libfreexl (1.0.6) reads far past its buffers on some damaged files (a fuzzer
// found one within seconds), so it runs in a child process: whatever a hostile
// file does to it stays there, and a child that crashes, hangs or answers too
// much is a file that could not be read.
WorkbookContent readXls(const std::filesystem::path& path, const WorkbookLimits& limits) {
    sys::IsolatedLimits isolation;
    isolation.timeout = std::chrono::seconds(120);
    // The answer holds at most the kept cell texts and a few bytes per row.
    isolation.maxAnswerBytes = limits.maxCellTextBytes + 64ull * kMaxRows;
    const sys::IsolatedAnswer answer = sys::runIsolated(xlsReaderJob(), sys::pathToUtf8(path), isolation);
    if (!answer.started) return failedXls("cannot start the .xls reader");
    WorkbookContent content;
    if (!answer.ok || !decodeContent(answer.bytes, content)) return failedXls("damaged .xls workbook");
    return content;
}

}  // namespace

sys::NamedJob xlsReaderJob() { return {"xls", &readXlsJob}; }

namespace {

constexpr unsigned char kZipSignature[] = {'P', 'K', 3, 4};
constexpr unsigned char kOleSignature[] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};

// The first eight bytes (zeros past the end of a shorter file).
bool readSignature(const std::filesystem::path& path, unsigned char (&magic)[8]) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    in.read(reinterpret_cast<char*>(magic), sizeof magic);
    return true;
}

}  // namespace

namespace {

enum class WorkbookKind { None, Xlsx, Xls };

// Only a regular file of bounded size is read: a folder, a device such as
// /dev/zero or a pipe would fail late or never end.
WorkbookKind workbookKind(const std::filesystem::path& path, const WorkbookLimits& limits,
                          std::string& error) {
    std::error_code ec;
    const std::filesystem::file_status status = std::filesystem::status(path, ec);
    if (ec || !std::filesystem::exists(status)) {
        error = "cannot open the file";
        return WorkbookKind::None;
    }
    if (std::filesystem::is_directory(status)) {
        error = "a folder, not a workbook";
        return WorkbookKind::None;
    }
    if (!std::filesystem::is_regular_file(status)) {
        error = "not a regular file";
        return WorkbookKind::None;
    }
    const std::uintmax_t size = std::filesystem::file_size(path, ec);
    if (ec || size > limits.maxFileBytes) {
        error = ec ? "cannot read the file size" : "workbook file beyond the size limit";
        return WorkbookKind::None;
    }
    unsigned char magic[8] = {};
    if (!readSignature(path, magic)) {
        error = "cannot open the file";
        return WorkbookKind::None;
    }
    if (std::memcmp(magic, kZipSignature, sizeof kZipSignature) == 0) return WorkbookKind::Xlsx;
    if (std::memcmp(magic, kOleSignature, sizeof kOleSignature) == 0) return WorkbookKind::Xls;
    error = "not a workbook";
    return WorkbookKind::None;
}

}  // namespace

WorkbookContent readWorkbook(const std::filesystem::path& path, const WorkbookLimits& limits) {
    WorkbookContent content;
    switch (workbookKind(path, limits, content.error)) {
        case WorkbookKind::Xlsx:
            return readXlsx(path, limits);
        case WorkbookKind::Xls:
            return readXls(path, limits);
        case WorkbookKind::None:
            break;
    }
    return content;
}

WorkbookRead readWorkbookRows(const std::filesystem::path& path, const WorkbookRowSink& sink,
                              const WorkbookLimits& limits, bool statisticsOnly) {
    WorkbookRead read;
    std::int64_t handed = 0;
    auto give = [&sink, &handed, statisticsOnly](WorkbookRow&& row) {
        if (statisticsOnly && row.title.size() > 1) row.title.resize(1);
        ++handed;
        sink(std::move(row));
    };
    switch (workbookKind(path, limits, read.error)) {
        case WorkbookKind::Xlsx: {
            // What the statistics read needs no conversion: the title only for
            // whether there is one, the date-time reading takes UTF-8 as well.
            auto cell = [statisticsOnly](CellText& text, const std::vector<std::string>& shared, bool keep) {
                if (!keep) return std::string();
                if (statisticsOnly && text.shared < 0) return std::move(text.text);
                return expandCell(text, shared);
            };
            read.ok = readXlsxRows(
                path, limits, false, statisticsOnly,
                [&](SheetRow&& row, const std::vector<std::string>& shared) {
                    give(WorkbookRow{row.row, cell(row.cells[0], shared, true),
                                     cell(row.cells[1], shared, true), cell(row.cells[2], shared, true),
                                     cell(row.cells[3], shared, !statisticsOnly)});
                },
                read.usedRows, read.error);
            break;
        }
        case WorkbookKind::Xls: {
            WorkbookContent content = readXls(path, limits);
            read.ok = content.ok;
            read.error = std::move(content.error);
            read.usedRows = content.usedRows;
            if (read.ok) {
                for (WorkbookRow& row : content.rows) give(std::move(row));
            }
            break;
        }
        case WorkbookKind::None:
            break;
    }
    read.rows = handed;
    return read;
}

bool hasWorkbookSignature(const std::filesystem::path& path) {
    unsigned char magic[8] = {};
    if (!readSignature(path, magic)) return false;
    return hasWorkbookSignature(std::string_view(reinterpret_cast<const char*>(magic), sizeof magic));
}

bool hasWorkbookSignature(std::string_view firstBytes) {
    auto startsWith = [firstBytes](const unsigned char* signature, std::size_t size) {
        return firstBytes.size() >= size && std::memcmp(firstBytes.data(), signature, size) == 0;
    };
    return startsWith(kZipSignature, sizeof kZipSignature) || startsWith(kOleSignature, sizeof kOleSignature);
}

ImportResult importWorkbookListings(const std::filesystem::path& path, ListingStats& stats) {
    ImportResult result;
    WorkbookContent content = readWorkbook(path);
    if (!content.ok) {
        result.message = text::gbk("打开excel文件失败！");
        return result;
    }
    if (!stats.isOpen() && !stats.open()) {
        result.message = text::gbk("内存数据库创建失败，无法获取统计");
        return result;
    }
    std::vector<ListingTexts> listings;
    listings.reserve(content.rows.size());
    for (WorkbookRow& row : content.rows) {
        if (row.title.empty()) continue;
        listings.push_back({std::move(row.title), std::move(row.start), std::move(row.end)});
    }
    stats.addListings(listings);
    result.ok = true;
    result.listings = static_cast<int>(listings.size());
    return result;
}

}  // namespace shelfwatch::report
