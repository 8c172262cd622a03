// The names a collection gives its folder and pictures, and that each one can
// really be written on the file system of the system running the test (device
// names and trailing dots or blanks fail on Windows), so that a collection made
// on one system opens on another; and that a picture which cannot be written is
// named while the others are saved. No network: the pages come from a table.
#include "collect/item_collector.h"
#include "net/page_fetcher.h"
#include "panel/headless_panel.h"
#include "table/result_table.h"
#include "text/gbk_text.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace shelfwatch {
namespace {

namespace fs = std::filesystem;
using text::gbk;

fs::path pathOf(const std::string& utf8) { return fs::path(std::u8string(utf8.begin(), utf8.end())); }

class TempDir {
  public:
    TempDir()
        : m_path(fs::temp_directory_path() / ("shelfwatch-names-" + std::to_string(std::random_device{}()))) {
        fs::create_directories(m_path);
    }
    ~TempDir() {
        std::error_code ignored;
        fs::remove_all(m_path, ignored);
    }
    const fs::path& path() const { return m_path; }

  private:
    fs::path m_path;
};

std::set<std::string> namesIn(const fs::path& dir) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) {
        const std::u8string name = entry.path().filename().u8string();
        names.insert(std::string(name.begin(), name.end()));
    }
    return names;
}

struct NameCase {
    std::string in;   // GBK
    std::string out;  // UTF-8
};

const std::vector<NameCase>& nameCases() {
    static const std::vector<NameCase> cases = {
        {"CON", "_CON"},
        {"NUL", "_NUL"},
        {"AUX", "_AUX"},
        {"COM1", "_COM1"},
        {"LPT1", "_LPT1"},
        {"con.txt", "_con.txt"},
        {"prn", "_prn"},
        {"CONIN$", "_CONIN$"},
        {"NUL.tar.gz", "_NUL.tar.gz"},
        {"PRN.", "_PRN"},
        {"nul .txt", "_nul .txt"},
        {gbk("结尾是空格 ."), "结尾是空格"},
        {"a. . .", "a"},
        {"CONSOLE", "CONSOLE"},
        {"COM10", "COM10"},
        {"xcon", "xcon"},
        {gbk("连衣裙.con"), "连衣裙.con"},
    };
    return cases;
}

TEST(CollectNames, DeviceNamesGetAPrefixAndTrailingDotsAndBlanksGo) {
    for (const NameCase& c : nameCases()) {
        EXPECT_EQ(text::gbkToUtf8(collect::portableFileName(c.in)), c.out) << c.out;
        const std::u8string folder = collect::itemFolderName(c.in).u8string();
        EXPECT_EQ(std::string(folder.begin(), folder.end()), c.out);
    }
    EXPECT_EQ(collect::portableFileName(" . "), "");
    EXPECT_EQ(collect::itemFolderName("..."), fs::path()) << "nothing left: the collection root";
}

// Each cleaned name as a folder and as a file, side by side in a folder of
// their own (a case-insensitive file system takes "_prn" and "_PRN" as one):
// both are there afterwards under exactly that name, holding what was written.
TEST(CollectNames, EveryCleanedNameIsWrittenAsItIsNamed) {
    TempDir dir;
    int index = 0;
    for (const NameCase& c : nameCases()) {
        const fs::path place = dir.path() / std::to_string(index++);
        const fs::path folder = place / collect::itemFolderName(c.in);
        fs::create_directories(folder / "sub");
        const std::string file = text::gbkToUtf8(collect::portableFileName(c.in)) + ".jpg";
        std::ofstream(place / pathOf(file)) << "x";
        EXPECT_EQ(namesIn(place), (std::set<std::string>{c.out, file}));
        EXPECT_TRUE(fs::is_directory(place / pathOf(c.out) / "sub")) << c.out;
        EXPECT_EQ(fs::file_size(place / pathOf(file)), 1u) << file;
    }
}

// An item page, its description and its pictures, from a table.
class TableFetcher final : public net::Fetcher {
  public:
    std::map<std::string, std::string> pages;
    std::map<std::string, std::string> pictures;

    std::string fetchPage(std::string_view url, std::string_view) override {
        const auto found = pages.find(std::string(url));
        return found == pages.end() ? std::string() : found->second;
    }
    net::Download download(std::string_view url) override {
        const auto found = pictures.find(std::string(url));
        if (found == pictures.end()) return {true, 404, {}};
        return {true, 200, found->second};
    }
};

TEST(CollectNames, ACollectionSavesEveryPictureItCanAndNamesTheOthers) {
    TempDir dir;
    TableFetcher fetcher;
    fetcher.pages["http://h/item.htm?id=1"] = "x{\"descUrl\":\"http://h/desc\"}";
    std::string description = "<p>";
    for (const char* name : {"nul.jpg", "aux.png", "con", "ok.jpg", "blocked.jpg", "last.gif."}) {
        const std::string address = std::string("http://h/p/") + name;
        description += "<img src=\"" + address + "\">";
        fetcher.pictures[address] = std::string("bytes of ") + name;
    }
    fetcher.pages["http://h/desc"] = "var desc='" + description + "';\n";

    table::ResultTable rows;
    const int row = rows.appendRow();
    rows.setCell(row, table::kTitle, "CON");
    rows.setCell(row, table::kUrl, "http://h/item.htm?id=1");
    rows.setCell(row, table::kIsMall, gbk("真"));
    panel::HeadlessPanel panel;
    collect::CollectOptions options;
    options.root = dir.path() / "collect";
    options.finishPause = std::chrono::milliseconds(0);
    // Something in the way of one picture: a folder where its file goes.
    const fs::path img = options.root / "_CON" / "img";
    fs::create_directories(img / "blocked.jpg" / "inside");

    const collect::CollectResult result = collect::collectRow(rows, row, fetcher, panel, options);
    ASSERT_TRUE(result.saved);
    EXPECT_EQ(result.error, "");
    EXPECT_EQ(result.folder, options.root / "_CON");
    EXPECT_TRUE(fs::is_regular_file(result.folder / "index.html"));
    EXPECT_TRUE(fs::is_regular_file(result.folder / "info.txt"));
    EXPECT_EQ(result.pictures, 5);
    ASSERT_EQ(result.unwrittenPictures.size(), 1u);
    const std::u8string blocked = (img / "blocked.jpg").u8string();
    EXPECT_EQ(result.unwrittenPictures[0], std::string(blocked.begin(), blocked.end()));
    EXPECT_EQ(namesIn(img),
              (std::set<std::string>{"_nul.jpg", "_aux.png", "_con", "ok.jpg", "blocked.jpg", "last.gif"}));
    std::ifstream in(img / "_nul.jpg", std::ios::binary);
    const std::string saved((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(saved, "bytes of nul.jpg");
}

}  // namespace
}  // namespace shelfwatch
