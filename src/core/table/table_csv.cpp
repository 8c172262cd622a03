#include "table/table_csv.h"

#include "text/gbk_text.h"

#include <cstring>
#include <sstream>

namespace shelfwatch::table {
namespace {

constexpr std::size_t kChunkBytes = 64 * 1024;

bool isGuardChar(char c) { return c == '=' || c == '+' || c == '-' || c == '@' || c == '\t' || c == '\r'; }

// "-5", "+3", "12.50": a spreadsheet reads these as numbers, never as formulas,
// and minutes left are negative once a listing has ended.
bool isPlainNumber(std::string_view text) {
    std::size_t i = 0;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
    const std::size_t digitsStart = i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
    if (i == digitsStart) return false;
    if (i < text.size() && text[i] == '.') {
        const std::size_t fractionStart = ++i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
        if (i == fractionStart) return false;
    }
    return i == text.size();
}

// The first character after any leading apostrophes, or 0.
char afterApostrophes(std::string_view text) {
    const std::size_t i = text.find_first_not_of('\'');
    return i == std::string_view::npos ? '\0' : text[i];
}

void appendField(std::string& out, std::string_view gbkText) {
    const std::string field = neutralizedCell(text::gbkToUtf8(gbkText));
    if (field.find_first_of(",\"\r\n") == std::string::npos) {
        out += field;
        return;
    }
    out += '"';
    for (char c : field) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
}

std::string utf8Text(std::string_view gbk) { return text::gbkToUtf8(gbk); }

}  // namespace

std::string neutralizedCell(std::string_view utf8) {
    // A leading apostrophe run is part of the test, so a cell that really starts
    // with "'=" gains one more apostrophe and still reads back unchanged.
    if (isGuardChar(afterApostrophes(utf8)) && !isPlainNumber(utf8)) return "'" + std::string(utf8);
    return std::string(utf8);
}

std::string restoredCell(std::string_view utf8) {
    if (!utf8.empty() && utf8.front() == '\'' && isGuardChar(afterApostrophes(utf8))) {
        return std::string(utf8.substr(1));
    }
    return std::string(utf8);
}

void writeCsv(const std::vector<ItemRecord>& rows, std::ostream& out) {
    std::string line(kUtf8Bom);
    const auto& titles = columnTitles();
    for (int column = 0; column < kColumnCount; ++column) {
        if (column > 0) line += ',';
        appendField(line, titles[static_cast<std::size_t>(column)]);
    }
    line += "\r\n";
    out << line;
    for (const ItemRecord& row : rows) {
        line.clear();
        for (int column = 0; column < kColumnCount; ++column) {
            if (column > 0) line += ',';
            appendField(line, row.field(column));
        }
        line += "\r\n";
        out << line;
    }
}

std::string tableCsv(const std::vector<ItemRecord>& rows) {
    std::ostringstream out;
    writeCsv(rows, out);
    return std::move(out).str();
}

CsvReader::CsvReader(std::istream& in, CsvLimits limits) : m_in(in), m_limits(limits) {}

bool CsvReader::fail(std::string message) {
    if (m_error.empty()) m_error = std::move(message);
    m_eof = true;
    m_pos = m_end = 0;
    return false;
}

bool CsvReader::fill() {
    if (m_eof) return false;
    if (m_buffer.empty()) m_buffer.resize(kChunkBytes);
    m_in.read(m_buffer.data(), static_cast<std::streamsize>(m_buffer.size()));
    const auto got = static_cast<std::size_t>(m_in.gcount());
    if (m_in.bad()) return fail("the input could not be read");
    m_pos = 0;
    m_end = got;
    if (got == 0) {
        m_eof = true;
        return false;
    }
    m_consumed += got;
    if (m_consumed > m_limits.maxInputBytes) {
        return fail("the input is longer than " + std::to_string(m_limits.maxInputBytes) + " bytes");
    }
    if (!m_started) {
        m_started = true;
        if (std::string_view(m_buffer.data(), m_end).substr(0, kUtf8Bom.size()) == kUtf8Bom) {
            m_pos = kUtf8Bom.size();
        }
    }
    return true;
}

namespace {

// The bytes that end an unquoted run: the separator, a quote, a line end.
struct SpecialBytes {
    bool table[256] = {};
    constexpr SpecialBytes() {
        table[static_cast<unsigned char>(',')] = true;
        table[static_cast<unsigned char>('"')] = true;
        table[static_cast<unsigned char>('\r')] = true;
        table[static_cast<unsigned char>('\n')] = true;
    }
};
constexpr SpecialBytes kSpecial;

CsvField modeAt(const std::vector<CsvField>* modes, std::size_t i) {
    if (modes == nullptr) return CsvField::Keep;
    return i < modes->size() ? (*modes)[i] : CsvField::Skip;
}

}  // namespace

bool CsvReader::next(std::vector<std::string>& record, const std::vector<CsvField>* modes) {
    std::size_t count = 0;  // fields finished
    auto openField = [&record, &count]() -> std::string* {
        if (count < record.size()) {
            record[count].clear();
            return &record[count];
        }
        return &record.emplace_back();
    };
    std::string* field = openField();
    CsvField mode = modeAt(modes, 0);
    std::size_t bytes = 0;  // of the current field, kept or not
    bool quoted = false;
    bool any = false;  // the record has begun (a comma or a quote counts)
    // Runs of bytes go in at once: the byte-at-a-time loop was most of a read.
    auto append = [&](const char* from, std::size_t n) {
        if (n == 0) return true;
        bytes += n;
        if (mode == CsvField::Keep || mode == CsvField::KeepBytes) {
            field->append(from, n);
            if (field->size() > m_limits.maxFieldBytes) {
                return fail("a field is longer than " + std::to_string(m_limits.maxFieldBytes) + " bytes");
            }
        } else if (mode == CsvField::Presence && field->empty()) {
            field->push_back(*from);
        }
        return true;
    };
    auto endField = [&]() {
        if (count >= m_limits.maxFieldsPerRecord) {
            return fail("a record has more than " + std::to_string(m_limits.maxFieldsPerRecord) + " fields");
        }
        ++count;
        return true;
    };
    auto endRecord = [&]() {
        if (!endField()) return false;
        record.resize(count);
        return true;
    };
    for (;;) {
        if (m_pos == m_end) {
            if (!fill()) {
                if (!m_error.empty()) return false;
                if (!any && bytes == 0) {
                    record.clear();
                    return false;
                }
                return endRecord();
            }
            // A chunk may hold nothing past a byte-order mark: look again.
            continue;
        }
        const char* data = m_buffer.data();
        if (quoted) {
            const void* quote = std::memchr(data + m_pos, '"', m_end - m_pos);
            if (quote == nullptr) {
                if (!append(data + m_pos, m_end - m_pos)) return false;
                m_pos = m_end;
                continue;
            }
            const auto at = static_cast<std::size_t>(static_cast<const char*>(quote) - data);
            if (!append(data + m_pos, at - m_pos)) return false;
            m_pos = at + 1;
            if (m_pos == m_end) fill();
            if (m_pos < m_end && m_buffer[m_pos] == '"') {
                if (!append("\"", 1)) return false;
                ++m_pos;
            } else {
                quoted = false;
            }
            continue;
        }
        std::size_t run = m_pos;
        while (run < m_end && !kSpecial.table[static_cast<unsigned char>(data[run])]) ++run;
        if (run > m_pos) {
            if (!append(data + m_pos, run - m_pos)) return false;
            any = true;
            m_pos = run;
            continue;
        }
        const char c = data[m_pos++];
        if (c == '"') {
            quoted = true;
            any = true;
        } else if (c == ',') {
            if (!endField()) return false;
            field = openField();
            mode = modeAt(modes, count);
            bytes = 0;
            any = true;
        } else {  // '\r' or '\n'
            if (c == '\r') {
                if (m_pos == m_end) fill();
                if (m_pos < m_end && m_buffer[m_pos] == '\n') ++m_pos;
            }
            if (!any && bytes == 0) continue;  // a blank line
            return endRecord();
        }
    }
}

TableCsvReader::TableCsvReader(std::istream& in, CsvLimits limits) : m_reader(in, limits) {}

void TableCsvReader::keepColumns(const std::array<CsvField, kColumnCount>& modes) { m_columnModes = modes; }

namespace {

// Whether the bytes are well-formed UTF-8 (ASCII included).
bool isUtf8(std::string_view bytes) {
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        if (b < 0x80) {
            ++i;
            continue;
        }
        std::size_t extra = 0;
        if (b >= 0xC2 && b <= 0xDF) {
            extra = 1;
        } else if (b >= 0xE0 && b <= 0xEF) {
            extra = 2;
        } else if (b >= 0xF0 && b <= 0xF4) {
            extra = 3;
        } else {
            return false;
        }
        if (i + extra >= bytes.size()) return false;
        for (std::size_t k = 1; k <= extra; ++k) {
            if ((static_cast<unsigned char>(bytes[i + k]) & 0xC0) != 0x80) return false;
        }
        i += extra + 1;
    }
    return true;
}

// A cell as the table holds it (GBK, ending at a NUL as every table text does):
// UTF-8 converted, a character without a GBK form becoming "?" rather than
// ending the text there; anything else taken as GBK already.
std::string gbkCell(const std::string& field) {
    const std::string restored = restoredCell(field);
    if (isUtf8(restored)) return text::utf8ToGbkReplacing(restored);
    return std::string(text::cutAtNul(restored));
}

}  // namespace

bool TableCsvReader::readHeader() {
    m_headerRead = true;
    if (!m_reader.next(m_record)) return false;
    m_columnOf.assign(m_record.size(), -1);
    bool title = false;
    bool end = false;
    for (std::size_t i = 0; i < m_record.size(); ++i) {
        for (int column = 0; column < kColumnCount; ++column) {
            const auto index = static_cast<std::size_t>(column);
            if (m_record[i] == utf8Text(columnTitles()[index]) || m_record[i] == columnTitles()[index] ||
                m_record[i] == fieldNames()[index]) {
                m_columnOf[i] = column;
                title |= column == kTitle;
                end |= column == kEndTime;
                break;
            }
        }
    }
    m_hasHeader = title && end;
    if (!m_hasHeader) {
        for (std::size_t i = 0; i < m_columnOf.size(); ++i) {
            m_columnOf[i] = i < static_cast<std::size_t>(kColumnCount) ? static_cast<int>(i) : -1;
        }
        m_pending = true;
    }
    if (m_columnModes) {
        m_fieldModes.assign(m_hasHeader ? m_columnOf.size() : static_cast<std::size_t>(kColumnCount),
                            CsvField::Skip);
        for (std::size_t i = 0; i < m_fieldModes.size(); ++i) {
            const int column = m_hasHeader ? m_columnOf[i] : static_cast<int>(i);
            if (column >= 0) m_fieldModes[i] = (*m_columnModes)[static_cast<std::size_t>(column)];
        }
    }
    return true;
}

bool TableCsvReader::hasHeader() {
    if (!m_headerRead) readHeader();
    return m_hasHeader;
}

bool TableCsvReader::next(ItemRecord& row) {
    if (!m_headerRead && !readHeader()) return false;
    if (m_pending) {
        m_pending = false;
    } else if (!m_reader.next(m_record, m_columnModes ? &m_fieldModes : nullptr)) {
        return false;
    }
    row = ItemRecord{};
    for (std::size_t i = 0; i < m_record.size(); ++i) {
        const int column = !m_hasHeader
                               ? (i < static_cast<std::size_t>(kColumnCount) ? static_cast<int>(i) : -1)
                               : (i < m_columnOf.size() ? m_columnOf[i] : -1);
        if (column < 0) continue;
        const CsvField mode =
            m_columnModes ? (*m_columnModes)[static_cast<std::size_t>(column)] : CsvField::Keep;
        if (mode == CsvField::Skip) continue;
        // A presence mark is its first byte, not a cell: nothing to convert.
        if (mode == CsvField::Presence) {
            row.field(column) = m_record[i].substr(0, 1);
        } else if (mode == CsvField::KeepBytes) {
            row.field(column) = m_record[i].empty() || m_record[i].front() != '\''
                                    ? std::move(m_record[i])
                                    : restoredCell(m_record[i]);
        } else {
            row.field(column) = gbkCell(m_record[i]);
        }
    }
    return true;
}

}  // namespace shelfwatch::table
