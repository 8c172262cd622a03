// The main window's remembered layout in configs.ini, section [window]: the
// client area's position and size, whether it was maximised, and the result
// table's column widths. The keys and the text of each value live here; the
// window only applies what it is given. A missing or unreadable value reads as
// absent, so the designed layout is the first run's (and a broken file's)
// default. Plain functions over the INI layer; safe from any thread.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace shelfwatch::config {

inline constexpr const char* kWindowSection = "window";
inline constexpr const char* kGeometryKey = "geometry";          // "x,y,width,height"
inline constexpr const char* kMaximizedKey = "maximized";        // "1" or "0"
inline constexpr const char* kColumnWidthsKey = "columnWidths";  // "w1,w2,...", one per column

// Widths outside this range make the whole list unreadable.
inline constexpr int kMinColumnWidth = 1;
inline constexpr int kMaxColumnWidth = 10000;

struct WindowGeometry {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    friend bool operator==(const WindowGeometry&, const WindowGeometry&) = default;
};

// "x,y,width,height": whole decimal numbers, blanks around each allowed; the
// position within ±100000, the size 1..100000. nullopt otherwise.
std::optional<WindowGeometry> parseWindowGeometry(std::string_view text);
std::string formatWindowGeometry(const WindowGeometry& geometry);

// Exactly `count` widths, each kMinColumnWidth..kMaxColumnWidth; nullopt
// otherwise (a list written for another set of columns is not applied).
std::optional<std::vector<int>> parseColumnWidths(std::string_view text, std::size_t count);
std::string formatColumnWidths(const std::vector<int>& widths);

struct MainWindowLayout {
    std::optional<WindowGeometry> geometry;  // the normal (not maximised) client area
    bool maximized = false;
    std::optional<std::vector<int>> columnWidths;

    friend bool operator==(const MainWindowLayout&, const MainWindowLayout&) = default;
};

MainWindowLayout readMainWindowLayout(const std::filesystem::path& dataDir, std::size_t columnCount);
// Writes the values that are present; false when configs.ini cannot be written.
bool writeMainWindowLayout(const std::filesystem::path& dataDir, const MainWindowLayout& layout);

}  // namespace shelfwatch::config
