#include "table/cell_order.h"

#include <array>
#include <cstdint>

namespace shelfwatch::table {
namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The first number of a cell ("12.50", "-3", the lower end of "10-20" or the
// regular price of "12.50 -> 9.90"); false when the cell holds none.
bool leadingNumber(std::string_view text, double& value) {
    std::size_t i = 0;
    while (i < text.size() && !isDigit(text[i])) ++i;
    if (i == text.size()) return false;
    const bool negative = i > 0 && text[i - 1] == '-' && (i == 1 || !isDigit(text[i - 2]));
    double whole = 0;
    // A run of digits longer than any count the marketplace gives still orders
    // by magnitude; the value only grows towards infinity, it never wraps.
    for (; i < text.size() && isDigit(text[i]); ++i) whole = whole * 10 + (text[i] - '0');
    if (i + 1 < text.size() && text[i] == '.' && isDigit(text[i + 1])) {
        double scale = 0.1;
        for (++i; i < text.size() && isDigit(text[i]); ++i, scale /= 10) whole += (text[i] - '0') * scale;
    }
    value = negative ? -whole : whole;
    return true;
}

// Year, month, day, hour, minute, second of the table's date-time text: the
// numbers in order, the parts the form leaves out (trailing zeros) as 0.
// False when the cell starts with no number.
bool dateParts(std::string_view text, std::array<std::int64_t, 6>& parts) {
    parts.fill(0);
    std::size_t i = 0;
    std::size_t part = 0;
    bool any = false;
    while (i < text.size() && part < parts.size()) {
        if (!isDigit(text[i])) {
            if (!any) return false;
            ++i;
            continue;
        }
        std::int64_t n = 0;
        for (; i < text.size() && isDigit(text[i]); ++i) {
            if (n < 100000000) n = n * 10 + (text[i] - '0');
        }
        parts[part++] = n;
        any = true;
    }
    return any;
}

bool isNumberColumn(int column) {
    return column == kSeq || column == kMinutesLeft || column == kSales || column == kStock ||
           column == kPrice;
}

template <typename T>
int order(const T& a, const T& b) {
    return a < b ? -1 : (b < a ? 1 : 0);
}

}  // namespace

int compareCells(int column, std::string_view a, std::string_view b) {
    if (a.empty() || b.empty()) return order(!a.empty(), !b.empty());
    if (isNumberColumn(column)) {
        double x = 0;
        double y = 0;
        const bool hasX = leadingNumber(a, x);
        const bool hasY = leadingNumber(b, y);
        // A cell without a number sorts before the numbers, by its text.
        if (hasX != hasY) return hasX ? 1 : -1;
        if (hasX && x != y) return x < y ? -1 : 1;
    } else if (column == kStartTime || column == kEndTime) {
        std::array<std::int64_t, 6> x{};
        std::array<std::int64_t, 6> y{};
        const bool hasX = dateParts(a, x);
        const bool hasY = dateParts(b, y);
        if (hasX != hasY) return hasX ? 1 : -1;
        if (hasX && x != y) return order(x, y);
    }
    return a.compare(b) < 0 ? -1 : (a == b ? 0 : 1);
}

std::string tabSeparatedRows(const ResultTable& table, const std::vector<int>& rows) {
    std::string out;
    for (int row : rows) {
        for (int c = 0; c < table.columnCount(); ++c) {
            if (c > 0) out += '\t';
            const std::string cell = table.cell(row, c);
            for (std::size_t i = 0; i < cell.size(); ++i) {
                const char ch = cell[i];
                if (ch == '\r' && i + 1 < cell.size() && cell[i + 1] == '\n') continue;  // CR LF: one space
                out += (ch == '\t' || ch == '\r' || ch == '\n') ? ' ' : ch;
            }
        }
        out += '\n';
    }
    return out;
}

}  // namespace shelfwatch::table
