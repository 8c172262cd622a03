#include "config/window_layout.h"

#include "config/ini_file.h"

#include <cstdint>

namespace shelfwatch::config {
namespace {

constexpr int kMaxCoordinate = 100000;

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// A whole decimal number with an optional minus sign, within ±kMaxCoordinate.
std::optional<int> readInt(std::string_view text) {
    text = trimmed(text);
    bool negative = false;
    if (!text.empty() && text.front() == '-') {
        negative = true;
        text.remove_prefix(1);
    }
    if (text.empty() || text.size() > 6) return std::nullopt;
    std::int32_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    if (value > kMaxCoordinate) return std::nullopt;
    return negative ? -value : value;
}

std::vector<std::string_view> splitCommas(std::string_view text) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        const std::size_t comma = text.find(',', start);
        parts.push_back(
            text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    return parts;
}

}  // namespace

std::optional<WindowGeometry> parseWindowGeometry(std::string_view text) {
    const std::vector<std::string_view> parts = splitCommas(text);
    if (parts.size() != 4) return std::nullopt;
    int values[4];
    for (std::size_t i = 0; i < 4; ++i) {
        const std::optional<int> value = readInt(parts[i]);
        if (!value) return std::nullopt;
        values[i] = *value;
    }
    if (values[2] < 1 || values[3] < 1) return std::nullopt;
    return WindowGeometry{values[0], values[1], values[2], values[3]};
}

std::string formatWindowGeometry(const WindowGeometry& geometry) {
    return std::to_string(geometry.x) + "," + std::to_string(geometry.y) + "," +
           std::to_string(geometry.width) + "," + std::to_string(geometry.height);
}

std::optional<std::vector<int>> parseColumnWidths(std::string_view text, std::size_t count) {
    if (trimmed(text).empty()) return std::nullopt;
    const std::vector<std::string_view> parts = splitCommas(text);
    if (parts.size() != count) return std::nullopt;
    std::vector<int> widths;
    widths.reserve(count);
    for (std::string_view part : parts) {
        const std::optional<int> width = readInt(part);
        if (!width || *width < kMinColumnWidth || *width > kMaxColumnWidth) return std::nullopt;
        widths.push_back(*width);
    }
    return widths;
}

std::string formatColumnWidths(const std::vector<int>& widths) {
    std::string text;
    for (std::size_t i = 0; i < widths.size(); ++i) {
        if (i) text += ',';
        text += std::to_string(widths[i]);
    }
    return text;
}

MainWindowLayout readMainWindowLayout(const std::filesystem::path& dataDir, std::size_t columnCount) {
    const std::filesystem::path file = dataDir / "configs.ini";
    MainWindowLayout layout;
    layout.geometry = parseWindowGeometry(iniRead(file, kWindowSection, kGeometryKey, ""));
    layout.maximized = iniRead(file, kWindowSection, kMaximizedKey, "0") == "1";
    layout.columnWidths = parseColumnWidths(iniRead(file, kWindowSection, kColumnWidthsKey, ""), columnCount);
    return layout;
}

bool writeMainWindowLayout(const std::filesystem::path& dataDir, const MainWindowLayout& layout) {
    const std::filesystem::path file = dataDir / "configs.ini";
    bool ok = iniWrite(file, kWindowSection, kMaximizedKey, layout.maximized ? "1" : "0");
    if (layout.geometry)
        ok = iniWrite(file, kWindowSection, kGeometryKey, formatWindowGeometry(*layout.geometry)) && ok;
    if (layout.columnWidths) {
        ok = iniWrite(file, kWindowSection, kColumnWidthsKey, formatColumnWidths(*layout.columnWidths)) && ok;
    }
    return ok;
}

}  // namespace shelfwatch::config
