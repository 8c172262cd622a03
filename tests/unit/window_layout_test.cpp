// The main window's remembered layout in configs.ini: the text of each value,
// what is refused (so the designed layout stays), and a round trip through the
// file next to the other settings.
#include "config/window_layout.h"

#include "config/ini_file.h"

#include "support/simulated_market.h"
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using namespace shelfwatch::config;

struct GeometryCase {
    const char* reason;
    const char* text;
    std::optional<WindowGeometry> expected;
};

const GeometryCase kGeometryCases[] = {
    {"as written", "50,50,774,605", WindowGeometry{50, 50, 774, 605}},
    {"blanks around numbers", " 10 , 20,\t300 , 400 ", WindowGeometry{10, 20, 300, 400}},
    {"left of the first screen", "-1200,-8,800,600", WindowGeometry{-1200, -8, 800, 600}},
    {"empty: never saved", "", std::nullopt},
    {"three numbers", "50,50,774", std::nullopt},
    {"five numbers", "50,50,774,605,1", std::nullopt},
    {"zero width", "50,50,0,605", std::nullopt},
    {"negative height", "50,50,774,-605", std::nullopt},
    {"not a number", "50,50,wide,605", std::nullopt},
    {"fraction", "50.5,50,774,605", std::nullopt},
    {"empty field", "50,,774,605", std::nullopt},
    {"huge", "50,50,99999999999999999999,605", std::nullopt},
    {"beyond any screen", "50,50,200000,605", std::nullopt},
};

TEST(WindowLayout, ParsesGeometry) {
    for (const GeometryCase& c : kGeometryCases) {
        SCOPED_TRACE(c.reason);
        EXPECT_EQ(parseWindowGeometry(c.text), c.expected);
    }
}

struct WidthsCase {
    const char* reason;
    const char* text;
    std::size_t count;
    std::optional<std::vector<int>> expected;
};

const WidthsCase kWidthsCases[] = {
    {"the designed widths", "40,150,100,100,135,135,80,80,80,50,70,70", 12,
     std::vector<int>{40, 150, 100, 100, 135, 135, 80, 80, 80, 50, 70, 70}},
    {"blanks", " 40 ,150", 2, std::vector<int>{40, 150}},
    {"one column fewer: another version's columns", "40,150,100", 4, std::nullopt},
    {"one column more", "40,150,100,100,7", 4, std::nullopt},
    {"a column dragged shut", "40,0,100", 3, std::nullopt},
    {"negative", "40,-5,100", 3, std::nullopt},
    {"too wide", "40,10001,100", 3, std::nullopt},
    {"trailing comma", "40,150,", 2, std::nullopt},
    {"empty", "", 12, std::nullopt},
    {"letters", "40,1e2", 2, std::nullopt},
};

TEST(WindowLayout, ParsesColumnWidths) {
    for (const WidthsCase& c : kWidthsCases) {
        SCOPED_TRACE(c.reason);
        EXPECT_EQ(parseColumnWidths(c.text, c.count), c.expected);
    }
}

TEST(WindowLayout, FormatsWhatItParses) {
    const WindowGeometry geometry{-30, 12, 1024, 700};
    EXPECT_EQ(formatWindowGeometry(geometry), "-30,12,1024,700");
    EXPECT_EQ(parseWindowGeometry(formatWindowGeometry(geometry)), geometry);
    const std::vector<int> widths{40, 220, 1, 10000};
    EXPECT_EQ(formatColumnWidths(widths), "40,220,1,10000");
    EXPECT_EQ(parseColumnWidths(formatColumnWidths(widths), widths.size()), widths);
}

TEST(WindowLayout, RoundTripThroughConfigsIni) {
    const auto dir = shelfwatch::testing::makeTempDir("shelfwatch-layout-");
    const auto file = dir / "configs.ini";
    ASSERT_TRUE(iniWrite(file, "search", "detailWorkers", "4"));

    // Nothing saved yet: every value absent, the window keeps its design.
    EXPECT_EQ(readMainWindowLayout(dir, 12), MainWindowLayout{});

    MainWindowLayout layout;
    layout.geometry = WindowGeometry{80, 60, 1000, 700};
    layout.maximized = true;
    layout.columnWidths = std::vector<int>{40, 300, 100, 100, 135, 135, 80, 80, 80, 50, 70, 90};
    ASSERT_TRUE(writeMainWindowLayout(dir, layout));
    EXPECT_EQ(readMainWindowLayout(dir, 12), layout);
    EXPECT_EQ(iniRead(file, "window", "geometry", ""), "80,60,1000,700");
    EXPECT_EQ(iniRead(file, "window", "columnWidths", ""), "40,300,100,100,135,135,80,80,80,50,70,90");
    EXPECT_EQ(iniRead(file, "search", "detailWorkers", ""), "4");

    // Read for a table of another shape, the widths are not applied.
    EXPECT_FALSE(readMainWindowLayout(dir, 11).columnWidths.has_value());
    std::filesystem::remove_all(dir);
}

}  // namespace
