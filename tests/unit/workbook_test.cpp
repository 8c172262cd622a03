#include "panel/headless_panel.h"
#include "report/excel_export.h"
#include "report/listing_stats.h"
#include "report/table_import.h"
#include "report/workbook_reader.h"
#include "report/workbook_writer.h"
#include "table/result_table.h"
#include "text/gbk_text.h"

#include "sys/paths.h"
#include <gtest/gtest.h>
#include <zip.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <map>
#include <random>
#include <regex>
#include <sstream>

namespace shelfwatch::report {
namespace {

namespace fs = std::filesystem;
using item::fromCivil;

std::string g(const char* utf8) { return text::gbk(utf8); }

class TempDir {
  public:
    TempDir() {
        std::random_device random;
        m_path = fs::temp_directory_path() / ("shelfwatch-wb-" + std::to_string(random()));
        fs::create_directories(m_path);
    }
    ~TempDir() {
        std::error_code ec;
        fs::remove_all(m_path, ec);
    }
    const fs::path& path() const { return m_path; }

  private:
    fs::path m_path;
};

// One member of a zip archive read whole (for checking what the writer wrote).
std::string zipMember(const fs::path& archive, const char* member) {
    int error = 0;
    zip_t* zip = zip_open(shelfwatch::sys::pathToUtf8(archive).c_str(), ZIP_RDONLY, &error);
    if (!zip) return {};
    std::string out;
    if (zip_file_t* file = zip_fopen(zip, member, 0)) {
        char buffer[8192];
        zip_int64_t got;
        while ((got = zip_fread(file, buffer, sizeof buffer)) > 0)
            out.append(buffer, static_cast<size_t>(got));
        zip_fclose(file);
    }
    zip_discard(zip);
    return out;
}

// Cell reference -> text of the inline-string cells of a written worksheet (UTF-8).
std::map<std::string, std::string> inlineCells(const std::string& xml) {
    std::map<std::string, std::string> cells;
    static const std::regex cell(R"re(<c r="([A-Z]+[0-9]+)"[^>]*><is><t[^>]*>([^<]*)</t></is></c>)re");
    for (auto it = std::sregex_iterator(xml.begin(), xml.end(), cell); it != std::sregex_iterator(); ++it) {
        cells[(*it)[1]] = (*it)[2];
    }
    return cells;
}

// A zip archive built from members, for hand-made and hostile workbooks.
void writeZip(const fs::path& path, const std::vector<std::pair<std::string, std::string>>& members) {
    int error = 0;
    zip_t* zip = zip_open(shelfwatch::sys::pathToUtf8(path).c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(zip, nullptr);
    for (const auto& [name, data] : members) {
        zip_source_t* source = zip_source_buffer(zip, data.data(), data.size(), 0);
        ASSERT_GE(zip_file_add(zip, name.c_str(), source, ZIP_FL_OVERWRITE), 0);
    }
    ASSERT_EQ(zip_close(zip), 0);
}

std::string sheetXml(const std::string& sheetData, const std::string& dimension = "") {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><worksheet "
           "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">" +
           (dimension.empty() ? std::string() : "<dimension ref=\"" + dimension + "\"/>") + "<sheetData>" +
           sheetData + "</sheetData></worksheet>";
}

class WorkbookTest : public ::testing::Test {
  protected:
    TempDir dir;
    item::FixedClock clock{fromCivil(2014, 7, 25, 10, 0, 0)};
    panel::HeadlessPanel panel;

    static table::ItemRecord record(int i, item::DateTime end) {
        table::ItemRecord r;
        r.seq = std::to_string(i);
        r.title = text::gbk("宝贝") + std::to_string(i);
        r.url = "http://item.example/item.htm?id=" + std::to_string(1000 + i);
        r.seller = text::gbk("店主");
        r.startTime = item::dateTimeText(item::addDays(end, -7));
        r.endTime = item::dateTimeText(end);
        r.minutesLeft = "10";
        r.sales = "3";
        r.stock = "9";
        r.isMall = text::gbk("真");
        r.price = "12.50 -> 9.90";
        r.location = text::gbk("浙江杭州");
        return r;
    }
    SlotGrid gridOfTable(const table::ResultTable& table) {
        ListingStats stats;
        EXPECT_TRUE(stats.open());
        stats.loadFromResultTable(table);
        return computeSlotGrid(stats, clock);
    }
    SlotGrid gridOfWorkbook(const fs::path& path) {
        ListingStats stats;
        ImportResult imported = importWorkbookListings(path, stats);
        EXPECT_TRUE(imported.ok) << text::gbkToUtf8(imported.message);
        return computeSlotGrid(stats, clock);
    }
};

TEST_F(WorkbookTest, WritesTheTableUnderItsHeaderRow) {
    table::ResultTable table;
    for (int i = 0; i < 3; ++i) table.appendRecord(record(i, fromCivil(2014, 7, 25, 12 + i, 0, 0)));
    table.setCell(1, table::kTitle, "two\r\nlines");
    table.setCell(2, table::kSeller, "lone\nfeed");
    const fs::path path = dir.path() / "out.xls";
    ExportResult result = exportResultTable(table, false, path, clock, panel);
    ASSERT_TRUE(result.ok) << text::gbkToUtf8(result.error);
    EXPECT_TRUE(panel.messages().empty());
    EXPECT_EQ(panel.status(), "");
    EXPECT_GE(panel.processEventsCalls(), 3);

    auto cells = inlineCells(zipMember(path, "xl/worksheets/sheet1.xml"));
    const char* headers[] = {"序号a",     "标题a",     "地址a",     "店主a", "开始日期a", "结束日期a",
                             "剩余分钟a", "当前销量a", "剩余库存a", "商城a", "商品售价a", "所在地a"};
    for (int c = 0; c < 12; ++c) EXPECT_EQ(cells[std::string(1, char('A' + c)) + "1"], headers[c]) << c;
    EXPECT_EQ(cells["A2"], "0");
    EXPECT_EQ(cells["B2"], "宝贝0");
    EXPECT_EQ(cells["B3"], "two lines");
    EXPECT_EQ(cells["D4"], "lone\nfeed");
    EXPECT_EQ(cells["F4"], "2014年7月25日14时");
    EXPECT_EQ(cells["K2"], "12.50 -&gt; 9.90");
    EXPECT_EQ(cells["L4"], "浙江杭州");
    EXPECT_EQ(cells.count("A5"), 0u);

    auto stats = inlineCells(zipMember(path, "xl/worksheets/sheet2.xml"));
    EXPECT_EQ(stats.count("A1"), 0u);
    EXPECT_EQ(stats["B1"], "1");
    EXPECT_EQ(stats["Y1"], "24");
    EXPECT_EQ(stats["A2"], "2014年7月25日 星期五");
    EXPECT_EQ(stats["A8"], "2014年7月31日 星期四");
    EXPECT_EQ(stats["M2"], "0");
    EXPECT_EQ(stats["N2"], "1");  // 12:00 today: B holds hour 0, so hour 12 is N
    EXPECT_EQ(stats["P2"], "1");
    EXPECT_EQ(stats["B8"], "0");
    EXPECT_EQ(stats["Y8"], "0");

    // No temporary file stays behind.
    int files = 0;
    for (const auto& entry : fs::directory_iterator(dir.path())) files += entry.is_regular_file();
    EXPECT_EQ(files, 1);
}

TEST_F(WorkbookTest, EmptyTableGivesHeaderAndZeroStatistics) {
    table::ResultTable table;
    const fs::path path = dir.path() / "report.txt";  // the task run's name, used as given
    ASSERT_TRUE(exportResultTable(table, true, path, clock, panel).ok);
    auto cells = inlineCells(zipMember(path, "xl/worksheets/sheet1.xml"));
    EXPECT_EQ(cells.size(), 12u);
    auto stats = inlineCells(zipMember(path, "xl/worksheets/sheet2.xml"));
    EXPECT_EQ(stats.size(), 24u + 7u + 7u * 24u);
    for (const auto& [ref, value] : stats) {
        if (ref[0] != 'A' && ref.substr(1) != "1") {
            EXPECT_EQ(value, "0") << ref;
        }
    }
    WorkbookContent content = readWorkbook(path);
    ASSERT_TRUE(content.ok) << content.error;
    EXPECT_EQ(content.usedRows, 1);
}

TEST_F(WorkbookTest, FailureIsReportedWithPathAndCause) {
    table::ResultTable table;
    table.appendRecord(record(0, fromCivil(2014, 7, 26)));
    const fs::path missing = dir.path() / "no-such-folder" / "out.xlsx";
    panel.setStatus(g("正在导出数据，请稍后。"));
    ExportResult loud = exportResultTable(table, false, missing, clock, panel);
    EXPECT_FALSE(loud.ok);
    EXPECT_EQ(panel.status(), "");
    EXPECT_NE(loud.error.find(pathText(missing)), std::string::npos);
    EXPECT_NE(loud.error.find(g("文件夹不存在")), std::string::npos);
    ASSERT_EQ(panel.messages().size(), 1u);
    EXPECT_EQ(panel.messages()[0], loud.error);

    ExportResult quiet = exportResultTable(table, true, missing, clock, panel);
    EXPECT_FALSE(quiet.ok);
    EXPECT_EQ(panel.messages().size(), 1u);
    EXPECT_FALSE(fs::exists(missing));
}

TEST_F(WorkbookTest, FailedSaveKeepsThePreviousFile) {
    // A folder where nothing can be created (even as root) makes the save fail.
    const fs::path locked("/proc/self");
    if (!fs::is_directory(locked)) GTEST_SKIP() << "needs /proc";
    table::ResultTable table;
    table.appendRecord(record(0, fromCivil(2014, 7, 26)));
    ExportResult result = exportResultTable(table, true, locked / "out.xlsx", clock, panel);
    EXPECT_FALSE(result.ok);
    EXPECT_NE(result.error.find((locked / "out.xlsx").string()), std::string::npos) << result.error;

    // Replacing an existing workbook: the old content stays until the new one is whole.
    const fs::path path = dir.path() / "keep.xlsx";
    { std::ofstream(path) << "previous"; }
    ASSERT_TRUE(exportResultTable(table, true, path, clock, panel).ok);
    EXPECT_TRUE(readWorkbook(path).ok);
}

TEST_F(WorkbookTest, ReimportCountsWhatTheTableCounts) {
    table::ResultTable table;
    std::mt19937 random(3);
    std::uniform_int_distribution<std::int64_t> offset(-2 * 86400, 9 * 86400);
    for (int i = 0; i < 10000; ++i) {
        table.appendRecord(record(i, item::addSeconds(fromCivil(2014, 7, 25), offset(random))));
    }
    table.setCell(5, table::kEndTime, "");  // a failed fetch
    table.setCell(6, table::kTitle, "");    // skipped on import even with dates
    table.setCell(7, table::kTitle, "it's \"odd\"");
    const fs::path path = dir.path() / "round.xlsx";
    ASSERT_TRUE(exportResultTable(table, true, path, clock, panel).ok);

    WorkbookContent content = readWorkbook(path);
    ASSERT_TRUE(content.ok) << content.error;
    EXPECT_EQ(content.usedRows, 10001);
    ASSERT_EQ(content.rows.size(), 10001u);
    EXPECT_EQ(content.rows[0].title, g("标题a"));
    EXPECT_EQ(content.rows[8].title, "it's \"odd\"");
    EXPECT_EQ(content.rows[1].end, table.cell(0, table::kEndTime));

    ListingStats imported;
    ImportResult result = importWorkbookListings(path, imported);
    ASSERT_TRUE(result.ok);
    EXPECT_EQ(result.listings, 10000);  // header row in, empty-title row out
    SlotGrid fromWorkbook = computeSlotGrid(imported, clock);

    table.setCell(6, table::kEndTime, "");  // what the import skipped
    SlotGrid fromTable = gridOfTable(table);
    EXPECT_EQ(std::memcmp(fromWorkbook.counts, fromTable.counts, sizeof fromTable.counts), 0);
    int total = 0;
    for (int d = 0; d < kSlotDays; ++d) total += fromTable.dayTotal(d);
    EXPECT_GT(total, 5000);
}

TEST_F(WorkbookTest, TruncatedOrForeignFilesFailToOpen) {
    table::ResultTable table;
    for (int i = 0; i < 200; ++i) table.appendRecord(record(i, fromCivil(2014, 7, 26)));
    const fs::path whole = dir.path() / "whole.xlsx";
    ASSERT_TRUE(exportResultTable(table, true, whole, clock, panel).ok);
    std::string bytes;
    {
        std::ifstream in(whole, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    struct Case {
        const char* name;
        std::string content;
    };
    std::string flipped = bytes;
    for (size_t i = 200; i < flipped.size() / 2; i += 97) flipped[i] = static_cast<char>(flipped[i] ^ 0x5A);
    const Case cases[] = {
        {"half.xlsx", bytes.substr(0, bytes.size() / 2)},
        {"cut-tail.xlsx", bytes.substr(0, bytes.size() - 10)},
        {"flipped.xlsx", flipped},
        {"empty.xlsx", ""},
        {"text.xls", "just some text\r\n"},
        {"pk.xlsx", std::string("PK\3\4") + std::string(100, '\0')},
        {"ole.xls", std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + std::string(600, '\x01')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path path = dir.path() / c.name;
        {
            std::ofstream out(path, std::ios::binary);
            out << c.content;
        }
        EXPECT_FALSE(readWorkbook(path).ok);
        ListingStats stats;
        ImportResult result = importWorkbookListings(path, stats);
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(result.message, g("打开excel文件失败！"));
    }
    ListingStats stats;
    EXPECT_EQ(importWorkbookListings(dir.path() / "missing.xlsx", stats).message, g("打开excel文件失败！"));
}

TEST_F(WorkbookTest, HostileWorkbooksFailWithinTheirLimits) {
    const std::string laughs =
        "<?xml version=\"1.0\"?><!DOCTYPE lolz [<!ENTITY lol \"lol\">"
        "<!ENTITY lol2 \"&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;\">"
        "<!ENTITY lol3 \"&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;\">"
        "<!ENTITY lol4 \"&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;\">]>"
        "<worksheet><sheetData><row r=\"1\"><c r=\"B1\" t=\"inlineStr\"><is><t>&lol4;</t></is></c></row>"
        "</sheetData></worksheet>";
    std::string manyStrings = "<sst>";
    for (int i = 0; i < 20000; ++i) manyStrings += "<si><t>" + std::string(100, 'x') + "</t></si>";
    manyStrings += "</sst>";
    const std::string padding(8 << 20, ' ');  // inflates far beyond its compressed size
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> members;
    };
    const Case cases[] = {
        {"entities", {{"xl/worksheets/sheet1.xml", laughs}}},
        {"shared-table", {{"xl/sharedStrings.xml", manyStrings}, {"xl/worksheets/sheet1.xml", sheetXml("")}}},
        {"long-cell",
         {{"xl/worksheets/sheet1.xml", sheetXml("<row r=\"1\"><c r=\"B1\" t=\"inlineStr\"><is><t>" +
                                                std::string(300000, 'y') + "</t></is></c></row>")}}},
        {"bomb", {{"xl/worksheets/sheet1.xml", sheetXml(padding)}}},
        {"bad-index",
         {{"xl/sharedStrings.xml", "<sst><si><t>a</t></si></sst>"},
          {"xl/worksheets/sheet1.xml", sheetXml("<row r=\"1\"><c r=\"B1\" t=\"s\"><v>7</v></c></row>")}}},
        {"bad-ref",
         {{"xl/worksheets/sheet1.xml", sheetXml("<row r=\"1\"><c r=\"B99999999\"><v>1</v></c></row>")}}},
        {"bad-xml", {{"xl/worksheets/sheet1.xml", "<worksheet><sheetData><row>"}}},
        {"no-sheet", {{"xl/other.xml", "<x/>"}}},
    };
    WorkbookLimits limits;
    limits.maxInflatedBytes = 4 << 20;
    limits.maxSharedStringBytes = 1 << 20;
    limits.maxCellBytes = 100000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path path = dir.path() / (std::string(c.name) + ".xlsx");
        writeZip(path, c.members);
        WorkbookContent content = readWorkbook(path, limits);
        EXPECT_FALSE(content.ok);
        EXPECT_FALSE(content.error.empty());
    }
}

// Rows 1..n with B = the row number, E = "s" + the number, F a shared string.
std::string numberedRows(const std::vector<int>& order) {
    std::string rows;
    for (int r : order) {
        const std::string n = std::to_string(r);
        rows += "<row r=\"" + n + "\"><c r=\"B" + n + "\" t=\"inlineStr\"><is><t>" + n + "</t></is></c>" +
                "<c r=\"E" + n + "\" t=\"str\"><v>s" + n + "</v></c><c r=\"F" + n +
                "\" t=\"s\"><v>0</v></c></row>";
    }
    return rows;
}

TEST_F(WorkbookTest, RowsInAnyOrderReadAsInOrder) {
    const int n = 3000;
    std::vector<int> ascending;
    for (int r = 1; r <= n; ++r) ascending.push_back(r);
    std::vector<int> descending(ascending.rbegin(), ascending.rend());
    std::vector<int> shuffled = ascending;
    std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(5));
    const std::string strings = "<sst><si><t>end</t></si></sst>";
    struct Case {
        const char* name;
        std::string rows;
    };
    const Case cases[] = {
        {"ascending", numberedRows(ascending)},
        {"descending", numberedRows(descending)},
        {"shuffled", numberedRows(shuffled)},
        // One row's cells split over two row elements, the later one out of order.
        {"split row", numberedRows(ascending) + "<row r=\"7\"><c r=\"E7\" t=\"str\"><v>again</v></c></row>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path path = dir.path() / (std::string(c.name) + ".xlsx");
        writeZip(path, {{"xl/sharedStrings.xml", strings}, {"xl/worksheets/sheet1.xml", sheetXml(c.rows)}});
        const WorkbookContent content = readWorkbook(path);
        ASSERT_TRUE(content.ok) << content.error;
        EXPECT_EQ(content.usedRows, n);
        ASSERT_EQ(content.rows.size(), static_cast<size_t>(n));
        for (int r = 1; r <= n; ++r) {
            const WorkbookRow& row = content.rows[static_cast<size_t>(r - 1)];
            ASSERT_EQ(row.row, r);
            ASSERT_EQ(row.title, std::to_string(r));
            ASSERT_EQ(row.start, std::string(c.name) == std::string("split row") && r == 7
                                     ? "again"
                                     : "s" + std::to_string(r));
            ASSERT_EQ(row.end, "end");
        }
    }
}

TEST_F(WorkbookTest, SharedStringReferencesCountTowardsTheCellTextBound) {
    // One long shared string named by B, E and F of every row: a small file that
    // would expand to gigabytes.
    const std::string strings =
        "<sst><si><t>" + std::string(1 << 20, 'x') + "</t></si><si><t>a</t></si></sst>";
    auto sheetNaming = [](int rows, int index) {
        std::string xml;
        for (int r = 1; r <= rows; ++r) {
            const std::string n = std::to_string(r);
            for (const char* column : {"B", "E", "F"})
                xml += "<c r=\"" + std::string(column) + n + "\" t=\"s\"><v>" + std::to_string(index) +
                       "</v></c>";
        }
        return sheetXml(xml);
    };
    struct Case {
        const char* why;
        int rows;
        int index;
        std::uint64_t bound;
        bool ok;
    };
    const Case cases[] = {
        {"3 000 references of 1 MiB pass the default bound", 1000, 0, WorkbookLimits{}.maxCellTextBytes,
         false},
        {"exactly at the bound is read", 2, 0, 6ull << 20, true},
        {"one reference beyond it is refused", 3, 0, (8ull << 20) + 1, false},
        {"many references of a short string stay far below", 20000, 1, 1ull << 20, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const fs::path path = dir.path() / "amplified.xlsx";
        writeZip(path, {{"xl/sharedStrings.xml", strings},
                        {"xl/worksheets/sheet1.xml", sheetNaming(c.rows, c.index)}});
        WorkbookLimits limits;
        limits.maxCellTextBytes = c.bound;
        const WorkbookContent content = readWorkbook(path, limits);
        EXPECT_EQ(content.ok, c.ok) << content.error;
        if (c.ok) {
            ASSERT_EQ(content.rows.size(), static_cast<size_t>(c.rows));
            EXPECT_EQ(content.rows.back().end, c.index == 0 ? std::string(1 << 20, 'x') : "a");
        } else {
            EXPECT_NE(content.error.find("limit"), std::string::npos) << content.error;
        }
    }
}

TEST_F(WorkbookTest, OnlyRegularFilesOfBoundedSizeAreRead) {
    table::ResultTable table;
    table.appendRecord(record(0, fromCivil(2014, 7, 26)));
    const fs::path whole = dir.path() / "whole.xlsx";
    ASSERT_TRUE(exportResultTable(table, true, whole, clock, panel).ok);
    WorkbookLimits tiny;
    tiny.maxFileBytes = fs::file_size(whole) - 1;
    struct Case {
        const char* name;
        fs::path path;
        WorkbookLimits limits;
    };
    const Case cases[] = {
        {"a folder", dir.path(), {}},
        {"an endless device", "/dev/zero", {}},
        {"a file beyond the size bound", whole, tiny},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!fs::exists(c.path)) continue;
        const WorkbookContent content = readWorkbook(c.path, c.limits);
        EXPECT_FALSE(content.ok);
        EXPECT_FALSE(content.error.empty());
    }
    ListingStats stats;
    EXPECT_EQ(importWorkbookListings(dir.path(), stats).message, g("打开excel文件失败！"));
    EXPECT_TRUE(readWorkbook(whole).ok);
}

TEST_F(WorkbookTest, ReadsOtherWritersWorkbooks) {
    // Shared strings, rich text runs, a sheet found through the relationships,
    // numbers as dates and a used range that starts at row 3.
    const std::string workbook =
        "<workbook xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><sheets>"
        "<sheet name=\"数据\" sheetId=\"5\" r:id=\"rId9\"/><sheet name=\"b\" sheetId=\"1\" r:id=\"rId1\"/>"
        "</sheets></workbook>";
    const std::string rels =
        "<Relationships><Relationship Id=\"rId1\" Target=\"worksheets/sheet1.xml\" Type=\"x/worksheet\"/>"
        "<Relationship Id=\"rId9\" Target=\"/xl/worksheets/data.xml\" Type=\"x/worksheet\"/>"
        "<Relationship Id=\"rId3\" Target=\"strings.xml\" "
        "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings\"/>"
        "</Relationships>";
    const std::string strings =
        "<sst><si><t>标题</t></si><si><r><t>宝</t></r><r><t>贝_x000D_</t></r><rPh><t>bao</t></rPh></si>"
        "<si><t>2014年7月25日12时</t></si></sst>";
    std::string rows;
    for (int r = 3; r <= 10; ++r) {
        const std::string n = std::to_string(r);
        rows += "<row r=\"" + n + "\"><c r=\"A" + n + "\"><v>" + n + "</v></c>";
        if (r != 5) rows += "<c r=\"B" + n + "\" t=\"s\"><v>" + (r == 3 ? "0" : "1") + "</v></c>";
        rows += "<c r=\"E" + n + "\" t=\"s\"><v>2</v></c>";
        rows += "<c r=\"F" + n + "\" s=\"1\"><v>41845.5" + n + "</v></c></row>";
    }
    const fs::path path = dir.path() / "other.xlsx";
    writeZip(path, {{"xl/workbook.xml", workbook},
                    {"xl/_rels/workbook.xml.rels", rels},
                    {"xl/strings.xml", strings},
                    {"xl/worksheets/sheet1.xml", sheetXml("<row r=\"1\"><c r=\"B1\"><v>9</v></c></row>")},
                    {"xl/worksheets/data.xml", sheetXml(rows, "A3:F10")}});
    WorkbookContent content = readWorkbook(path);
    ASSERT_TRUE(content.ok) << content.error;
    EXPECT_EQ(content.usedRows, 8);
    ASSERT_EQ(content.rows.size(), 6u);  // rows 3..8
    EXPECT_EQ(content.rows.front().row, 3);
    EXPECT_EQ(content.rows.back().row, 8);
    EXPECT_EQ(content.rows[0].title, g("标题"));
    EXPECT_EQ(content.rows[1].title, g("宝贝\r"));
    EXPECT_EQ(content.rows[2].title, "");  // row 5 has no B
    EXPECT_EQ(content.rows[1].start, g("2014年7月25日12时"));
    EXPECT_EQ(content.rows[1].end, "41845.54");

    ListingStats stats;
    ImportResult result = importWorkbookListings(path, stats);
    ASSERT_TRUE(result.ok);
    EXPECT_EQ(result.listings, 5);
    SlotGrid grid = computeSlotGrid(stats, clock);
    EXPECT_EQ(grid.counts[0][12], 2);  // .53 = 12:43:12, .54 = 12:57:36
    EXPECT_EQ(grid.counts[0][13], 3);  // .56, .57, .58 (row 5 has no title)
}

// Characters without a GBK form become "?" in shared and inline strings alike:
// no cell is cut at them and no row loses its title.
TEST_F(WorkbookTest, CharactersWithoutAGbkFormBecomeQuestionMarks) {
    const std::string strings =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><sst xmlns=\"http://schemas.openxmlformats.org/"
        "spreadsheetml/2006/main\"><si><t>😀宝贝</t></si></sst>";
    const std::string rows =
        "<row r=\"1\"><c r=\"B1\" t=\"s\"><v>0</v></c><c r=\"C1\" t=\"inlineStr\"><is><t>id=2😀x</t></is></c>"
        "<c r=\"F1\" t=\"inlineStr\"><is><t>2014年7月25日12时</t></is></c></row>"
        "<row r=\"2\"><c r=\"B2\" t=\"inlineStr\"><is><t>한ไ</t></is></c>"
        "<c r=\"F2\" t=\"inlineStr\"><is><t>2014年7月25日13时</t></is></c></row>";
    const fs::path path = dir.path() / "emoji.xlsx";
    writeZip(path, {{"xl/sharedStrings.xml", strings}, {"xl/worksheets/sheet1.xml", sheetXml(rows)}});
    const WorkbookContent content = readWorkbook(path);
    ASSERT_TRUE(content.ok) << content.error;
    ASSERT_EQ(content.rows.size(), 2u);
    EXPECT_EQ(content.rows[0].title, "?" + g("宝贝"));
    EXPECT_EQ(content.rows[0].url, "id=2?x");
    EXPECT_EQ(content.rows[1].title, "??");
    const SlotGrid grid = gridOfWorkbook(path);
    EXPECT_EQ(grid.counts[0][12] + grid.counts[0][13], 2);
}

// The one table reader tells a workbook from the bytes it keeps: from a
// stream (a pipe, standard input) a workbook reads as from its file.
TEST_F(WorkbookTest, AWorkbookReadsFromAStreamAsFromItsFile) {
    table::ResultTable table;
    for (int i = 0; i < 5; ++i) table.appendRecord(record(i, fromCivil(2014, 7, 25, 12 + i, 0, 0)));
    const fs::path path = dir.path() / "stream.xlsx";
    ASSERT_TRUE(exportResultTable(table, true, path, clock, panel).ok);
    auto titlesOf = [](const std::string& source, std::istream& in) {
        std::vector<std::string> titles;
        const TableImport read =
            readTable(source, in, [&titles](ListingTexts&& row) { titles.push_back(row.title); });
        EXPECT_TRUE(read.ok) << read.error;
        EXPECT_EQ(read.listings, static_cast<std::int64_t>(titles.size()));
        return titles;
    };
    std::istringstream none;
    const std::vector<std::string> fromFile = titlesOf(sys::pathToUtf8(path), none);
    ASSERT_EQ(fromFile.size(), 6u);  // the header row and five rows
    std::ifstream file(path, std::ios::binary);
    std::stringstream bytes;
    bytes << file.rdbuf();
    EXPECT_EQ(titlesOf("-", bytes), fromFile);
    // A workbook larger than its limit is refused from a stream as from a file.
    std::istringstream again(bytes.str());
    TableImportLimits limits;
    limits.workbook.maxFileBytes = 100;
    const TableImport refused = readTable(
        "-", again, [](ListingTexts&&) {}, TableColumns::Listing, limits);
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.error, "workbook file beyond the size limit");
}

// Every workbook is written by one writer: a cell longer than a cell holds is
// shortened, and an error of the writing library fails the write (the file
// before it stays) instead of being ignored.
TEST_F(WorkbookTest, TheWriterShortensLongCellsAndReportsEveryError) {
    const fs::path path = dir.path() / "long.xlsx";
    {
        WorkbookWriter writer(path);
        const int sheet = writer.addSheet();
        writer.text(sheet, 0, 1, std::string(kMaxCellChars + 10, 'x'));
        writer.text(sheet, 1, 1,
                    std::string(2 * (kMaxCellChars + 10), '\xB1'));  // one double-byte character, repeated
        ASSERT_TRUE(writer.finish()) << writer.error();
    }
    const WorkbookContent content = readWorkbook(path);
    ASSERT_TRUE(content.ok) << content.error;
    ASSERT_EQ(content.rows.size(), 2u);
    EXPECT_EQ(content.rows[0].title, std::string(kMaxCellChars, 'x'));
    EXPECT_EQ(content.rows[1].title.size(), 2 * kMaxCellChars);

    const fs::path kept = dir.path() / "kept.xlsx";
    std::ofstream(kept) << "previous";
    {
        WorkbookWriter writer(kept);
        const int sheet = writer.addSheet();
        writer.text(sheet, 0, 0, "a");
        writer.text(sheet, 2000000, 0, "beyond the last row");
        EXPECT_FALSE(writer.finish());
        EXPECT_NE(writer.error().find("cell 2000001:1"), std::string::npos) << writer.error();
    }
    std::ifstream previous(kept, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(previous)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "previous");
    for (const auto& entry : fs::directory_iterator(dir.path())) {
        EXPECT_EQ(entry.path().filename().string().find(".part-"), std::string::npos) << entry.path();
    }
}

TEST_F(WorkbookTest, ReadsOldFormatWorkbooks) {
    const fs::path path = fs::path(SHELFWATCH_FIXTURES_DIR) / "listings_biff5.xls";
    WorkbookContent content = readWorkbook(path);
    ASSERT_TRUE(content.ok) << content.error;
    EXPECT_EQ(content.usedRows, 155);
    ASSERT_EQ(content.rows.size(), 155u);
    EXPECT_EQ(content.rows[0].title, "title a");
    EXPECT_EQ(content.rows[1].end, "2014/7/25 14:20");
    EXPECT_EQ(content.rows[2].title, "");
    EXPECT_EQ(item::toCivil(dateTimeFromText(content.rows[3].end)), (item::CivilTime{2014, 7, 25, 18, 0, 0}));
    EXPECT_EQ(item::toCivil(dateTimeFromText(content.rows[4].start)),
              (item::CivilTime{2014, 7, 25, 12, 0, 0}));

    ListingStats stats;
    ImportResult result = importWorkbookListings(path, stats);
    ASSERT_TRUE(result.ok);
    EXPECT_EQ(result.listings, 154);  // the empty title is skipped; worksheet 2 is not read
    SlotGrid grid = computeSlotGrid(stats, clock);
    EXPECT_EQ(grid.counts[0][14], 1);
    EXPECT_EQ(grid.counts[0][15], 0);
    EXPECT_EQ(grid.counts[0][16], 0);
    EXPECT_EQ(grid.counts[0][18], 1);
    EXPECT_EQ(grid.counts[1][3], 1);
    EXPECT_EQ(grid.dayTotal(0) + grid.dayTotal(1), 3);
}

TEST_F(WorkbookTest, DamagedOldFormatWorkbooksCannotHarmTheReader) {
    // Files on which libfreexl reads far past its buffers or reports success
    // without a handle (found by fuzzing): the library runs apart from the
    // program, so the read comes back, and whatever it gives is well formed.
    for (const char* name : {"damaged_overread.xls"}) {
        SCOPED_TRACE(name);
        const WorkbookContent content = readWorkbook(fs::path(SHELFWATCH_FIXTURES_DIR) / name);
        EXPECT_NE(content.ok, !content.error.empty());
        int previous = 0;
        for (const WorkbookRow& row : content.rows) {
            EXPECT_GT(row.row, previous);
            EXPECT_LE(row.row, content.usedRows);
            previous = row.row;
        }
    }
    EXPECT_FALSE(readWorkbook(fs::path(SHELFWATCH_FIXTURES_DIR) / "damaged_no_handle.xls").ok);
}

TEST_F(WorkbookTest, EmptyWorksheetAddsNothing) {
    const fs::path path = dir.path() / "blank.xlsx";
    writeZip(path, {{"xl/worksheets/sheet1.xml", sheetXml("", "A1")}});
    WorkbookContent content = readWorkbook(path);
    ASSERT_TRUE(content.ok) << content.error;
    EXPECT_EQ(content.usedRows, 0);
    ListingStats stats;
    ImportResult result = importWorkbookListings(path, stats);
    ASSERT_TRUE(result.ok);
    EXPECT_EQ(result.listings, 0);
    EXPECT_EQ(stats.rowCount(), 0);
}

// The rows readWorkbookRows hands over, one line each: number, title, start,
// end and address.
std::vector<std::string> streamedRows(const fs::path& path, bool statisticsOnly = false,
                                      WorkbookRead* outcome = nullptr) {
    std::vector<std::string> rows;
    const WorkbookRead read = readWorkbookRows(
        path,
        [&rows](WorkbookRow&& row) {
            rows.push_back(std::to_string(row.row) + "|" + row.title + "|" + row.start + "|" + row.end + "|" +
                           row.url);
        },
        {}, statisticsOnly);
    EXPECT_EQ(read.rows, static_cast<std::int64_t>(rows.size()));
    if (outcome != nullptr) *outcome = read;
    return rows;
}

std::vector<std::string> contentRows(const WorkbookContent& content) {
    std::vector<std::string> rows;
    for (const WorkbookRow& row : content.rows)
        rows.push_back(std::to_string(row.row) + "|" + row.title + "|" + row.start + "|" + row.end + "|" + row.url);
    return rows;
}

TEST_F(WorkbookTest, StreamedRowsAreTheRowsOfTheWholeRead) {
    std::vector<int> ascending;
    for (int r = 1; r <= 3000; ++r) ascending.push_back(r);
    std::vector<int> descending(ascending.rbegin(), ascending.rend());
    std::vector<int> fromRowThree;
    for (int r = 3; r <= 40; ++r) fromRowThree.push_back(r);
    const std::vector<int> gaps = {1, 2, 5, 90, 91, 4000};
    struct Case {
        const char* name;
        std::string rows;
    };
    const Case cases[] = {
        {"ascending", numberedRows(ascending)},
        {"descending", numberedRows(descending)},
        // The used range is 38 rows high: rows 39 and 40 are beyond it.
        {"from row three", numberedRows(fromRowThree)},
        {"gaps", numberedRows(gaps)},
        {"cells without references",
         "<row><c/><c t=\"inlineStr\"><is><t>b</t></is></c><c/><c/><c><v>5</v></c></row><row r=\"4\"><c "
         "r=\"F4\" t=\"b\"><v>1</v></c></row>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path path = dir.path() / (std::string(c.name) + ".xlsx");
        writeZip(path, {{"xl/sharedStrings.xml", "<sst><si><t>end</t></si></sst>"},
                        {"xl/worksheets/sheet1.xml", sheetXml(c.rows)}});
        const WorkbookContent content = readWorkbook(path);
        ASSERT_TRUE(content.ok) << content.error;
        WorkbookRead read;
        EXPECT_EQ(streamedRows(path, false, &read), contentRows(content));
        EXPECT_TRUE(read.ok) << read.error;
        EXPECT_EQ(read.usedRows, content.usedRows);
    }
}

TEST_F(WorkbookTest, AStreamedSheetOutOfOrderHandsItsLaterRowsOverAtItsEnd) {
    // Row 7 comes again after the rows that followed it were handed over (all
    // but row 10, the one read last): its late cell follows them as a row of
    // its own, in order with what was not handed over yet.
    std::vector<int> ascending;
    for (int r = 1; r <= 10; ++r) ascending.push_back(r);
    const fs::path path = dir.path() / "late.xlsx";
    writeZip(path, {{"xl/sharedStrings.xml", "<sst><si><t>end</t></si></sst>"},
                    {"xl/worksheets/sheet1.xml",
                     sheetXml(numberedRows(ascending) + "<row r=\"7\"><c r=\"E7\" t=\"str\"><v>again</v></c></row>")}});
    const std::vector<std::string> rows = streamedRows(path);
    auto whole = [](int r) {
        const std::string n = std::to_string(r);
        return n + "|" + n + "|s" + n + "|end|";
    };
    std::vector<std::string> expected;
    for (int r = 1; r <= 9; ++r) expected.push_back(whole(r));
    expected.push_back("7||again||");
    expected.push_back(whole(10));
    EXPECT_EQ(rows, expected);
}

TEST_F(WorkbookTest, ASheetLargerThanAReadChunkKeepsEveryText) {
    // Texts with references, line ends, CDATA and Chinese, far past the first
    // chunks of the inflated part, so some of them straddle a chunk's end;
    // every 97th much longer than the bytes joined to a token cut at a chunk's end.
    const std::string strange = "a&amp;b&#x4E2D;&#25991;\r\nc<![CDATA[<d>\r]]>中文&lt;";
    const std::string expected = g("a&b中文\nc<d>\n中文<");
    auto repeat = [](const std::string& text, int times) {
        std::string out;
        for (int i = 0; i < times; ++i) out += text;
        return out;
    };
    const int kLong = 400;
    std::string rows;
    const int count = 20000;
    for (int r = 1; r <= count; ++r) {
        const std::string n = std::to_string(r);
        rows += "<row r=\"" + n + "\"><c r=\"B" + n + "\" t=\"inlineStr\"><is><t>" +
                repeat(strange, r % 97 == 0 ? kLong : 1) + n +
                "</t></is></c><!-- " + n + " --><c r=\"C" + n + "\" t=\"inlineStr\"><is><t xml:space=\"preserve\">" +
                std::string(static_cast<std::size_t>(r % 37), ' ') + "</t></is></c></row>";
    }
    // Elements with long names nest and close as the short ones do.
    rows += "<x14:conditionalFormattings><x14:conditionalFormatting><extensionElement/>"
            "</x14:conditionalFormatting></x14:conditionalFormattings>";
    const fs::path path = dir.path() / "large.xlsx";
    writeZip(path, {{"xl/worksheets/sheet1.xml", sheetXml(rows)}});
    const WorkbookContent content = readWorkbook(path);
    ASSERT_TRUE(content.ok) << content.error;
    ASSERT_EQ(content.rows.size(), static_cast<std::size_t>(count));
    for (int r = 1; r <= count; ++r) {
        const WorkbookRow& row = content.rows[static_cast<std::size_t>(r - 1)];
        ASSERT_EQ(row.title, repeat(expected, r % 97 == 0 ? kLong : 1) + std::to_string(r));
        ASSERT_EQ(row.url, std::string(static_cast<std::size_t>(r % 37), ' '));
    }
    EXPECT_EQ(streamedRows(path), contentRows(content));
}

TEST_F(WorkbookTest, ASheetReadsAlikeInPiecesOfAnySize) {
    // Every kind of token the sheet reader knows, in rows of varying length,
    // so that among the piece sizes below some cut each token at every byte.
    std::string rows;
    for (int r = 1; r <= 12; ++r) {
        const std::string n = std::to_string(r);
        rows += "<row r=\"" + n + "\" spans='2:6'><c r=\"B" + n + "\" t=\"inlineStr\"><is><t>a&amp;b&#x4E2D;&#25991;" +
                std::string(static_cast<std::size_t>(r % 5), 'x') +
                "\r\nc<![CDATA[<d>\r]]>中文，（全角）&lt;</t></is></c><!-- note " + n +
                " --><?pi data?><c r = \"C" + n +
                "\" t=\"inlineStr\" s=\"1&#x9;\ttab\"><is><t xml:space=\"preserve\"> http://x?a=1&amp;b=" + n +
                " </t><rPh sb=\"0\"><t>ふりがな</t></rPh></is></c><c r=\"E" + n +
                "\" t=\"inlineStr\"><is><t>2014年7月1" + std::to_string(r % 10) + "日</t></is></c><c r=\"F" + n +
                "\"><v>41845.6" + n + "</v></c><x14:someLongExtensionName a=\"&quot;\"/></row>";
    }
    const std::string bad[] = {"", "\x01", "\xEF\xBF\xBF", "]]>", "\xC3", "&bogus;", "</c>"};
    for (const std::string& hazard : bad) {
        SCOPED_TRACE(testing::PrintToString(hazard));
        const std::string sheet = sheetXml(rows + "<row r=\"13\"><c r=\"B13\" t=\"inlineStr\"><is><t>end" + hazard +
                                           "</t></is></c></row>");
        const fs::path path = dir.path() / "pieces.xlsx";
        writeZip(path, {{"xl/worksheets/sheet1.xml", sheet}});
        const WorkbookContent whole = readWorkbook(path);
        EXPECT_EQ(whole.ok, hazard.empty()) << whole.error;
        std::vector<std::size_t> sizes;
        for (std::size_t size = 64; size < 64 + 160; ++size) sizes.push_back(size);
        for (const std::size_t size : {std::size_t{1}, std::size_t{500}, std::size_t{1000}, sheet.size() - 1}) {
            sizes.push_back(size);
        }
        for (const std::size_t size : sizes) {
            SCOPED_TRACE(size);
            WorkbookLimits limits;
            limits.sheetChunkBytes = size;
            const WorkbookContent pieces = readWorkbook(path, limits);
            ASSERT_EQ(pieces.ok, whole.ok);
            ASSERT_EQ(pieces.error, whole.error);
            ASSERT_EQ(pieces.usedRows, whole.usedRows);
            ASSERT_EQ(contentRows(pieces), contentRows(whole));
        }
    }
}

TEST_F(WorkbookTest, ASheetInAnotherEncodingIsConverted) {
    const fs::path path = dir.path() / "latin.xlsx";
    writeZip(path, {{"xl/worksheets/sheet1.xml",
                     "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><worksheet><sheetData><row r=\"1\"><c r=\"B1\" "
                     "t=\"inlineStr\"><is><t>caf\xE9</t></is></c></row></sheetData></worksheet>"}});
    const WorkbookContent content = readWorkbook(path);
    ASSERT_TRUE(content.ok) << content.error;
    ASSERT_EQ(content.rows.size(), 1u);
    EXPECT_EQ(content.rows[0].title, text::utf8ToGbkReplacing("caf\xC3\xA9"));
    EXPECT_EQ(streamedRows(path), contentRows(content));
}

TEST_F(WorkbookTest, MalformedSheetsFailAsAWholeRead) {
    const std::string row = "<row r=\"1\"><c r=\"B1\" t=\"inlineStr\"><is><t>a</t></is></c></row>";
    const char* const sheets[] = {
        "<worksheet><sheetData><row r=\"1\"></sheetData></worksheet>",
        "<worksheet><sheetData></sheetData></worksheet><junk/>",
        "<worksheet><sheetData>]]></sheetData></worksheet>",
        "<worksheet><sheetData><row r=\"1\" r=\"2\"/></sheetData></worksheet>",
        "<worksheet><sheetData><row r=\"1\"><c r=\"B1\" t=\"inlineStr\"><is><t>&bogus;</t></is></c></row>"
        "</sheetData></worksheet>",
        "<worksheet><sheetData><row r=\"1\"><c r=\"B1\" t=\"inlineStr\"><is><t>\x01</t></is></c></row>"
        "</sheetData></worksheet>",
        "<worksheet><sheetData><row r=\"1\"><c r=\"B1\" t=\"inlineStr\"><is><t>\xC3</t></is></c></row>"
        "</sheetData></worksheet>",
        "<worksheet><sheetData><row r=\"1\"><c r=\"B1\" t=\"inlineStr\"><is><t>&#0;</t></is></c></row>"
        "</sheetData></worksheet>",
        "<worksheet><sheetData><row r=\"1\"><c r=\"B1\" t=\"inlineStr\"><is><t>a\xEF\xBF\xBF</t></is></c></row>"
        "</sheetData></worksheet>",
        "<worksheet><sheetData><row r=\"1\"><c r=\"B1\" t=\"inlineStr\"><is><t>\xEF\xBF\xBE" "b</t></is></c></row>"
        "</sheetData></worksheet>",
        "<worksheet><sheetData><row r=\"1\"><c r=\"B1\" t=\"inlineStr\"><is><t>a]]>b</t></is></c></row>"
        "</sheetData></worksheet>",
        "<worksheet><sheetData><row r=\"1\"><c r=\"B1\" t=\"inlineStr\"><is><t>\xE4\xB8</t></is></c></row>"
        "</sheetData></worksheet>",
        "<worksheet><sheetData><conditionalFormatting></conditionalFormattinG></sheetData></worksheet>",
        "<!-- first --><?xml version=\"1.0\"?><worksheet/>",
        "<worksheet><sheetData>",
    };
    // Far into a large sheet too (past the first chunks read, at several
    // alignments), where plain text is taken without a second look.
    auto padded = [](std::string sheet, int rows) {
        const std::size_t at = sheet.find("<sheetData>");
        if (at == std::string::npos || sheet.find("<row", at) == std::string::npos) return std::string();
        std::string good;
        for (int r = 0; r < rows; ++r) {
            good += "<row><c t=\"inlineStr\"><is><t>" + std::string(static_cast<std::size_t>(r % 7), 'x') +
                    "ä¸­</t></is></c></row>";
        }
        return sheet.insert(at + 11, good);
    };
    for (const char* small : sheets) {
        SCOPED_TRACE(small);
        std::string smallError;
        for (const int rows : {0, 6000, 6003, 6010}) {
            const std::string sheet = rows == 0 ? std::string(small) : padded(small, rows);
            if (sheet.empty()) continue;
            SCOPED_TRACE(rows);
            const fs::path path = dir.path() / "malformed.xlsx";
            writeZip(path, {{"xl/worksheets/sheet1.xml", sheet}});
            const WorkbookContent content = readWorkbook(path);
            EXPECT_FALSE(content.ok);
            EXPECT_NE(content.error.find("bad XML"), std::string::npos) << content.error;
            if (rows == 0) smallError = content.error;
            EXPECT_EQ(content.error, smallError);
            WorkbookRead read;
            streamedRows(path, false, &read);
            EXPECT_FALSE(read.ok);
            EXPECT_EQ(read.error, content.error);
        }
    }
}

TEST_F(WorkbookTest, WhatTheStatisticsReadOfAWorkbookIsTheirCells) {
    table::ResultTable table;
    for (int i = 0; i < 3; ++i) table.appendRecord(record(i, fromCivil(2014, 7, 25, 12 + i, 30, 0)));
    const fs::path path = dir.path() / "stats.xlsx";
    ASSERT_TRUE(exportResultTable(table, true, path, clock, panel).ok);
    const WorkbookContent content = readWorkbook(path);
    ASSERT_TRUE(content.ok) << content.error;
    std::vector<WorkbookRow> rows;
    const WorkbookRead read =
        readWorkbookRows(path, [&rows](WorkbookRow&& row) { rows.push_back(std::move(row)); }, {}, true);
    ASSERT_TRUE(read.ok) << read.error;
    ASSERT_EQ(rows.size(), content.rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(rows[i].title.empty(), content.rows[i].title.empty());
        EXPECT_LE(rows[i].title.size(), 1u);
        EXPECT_EQ(rows[i].url, "");
        EXPECT_EQ(dateTimeFromText(rows[i].start), dateTimeFromText(content.rows[i].start));
        EXPECT_EQ(dateTimeFromText(rows[i].end), dateTimeFromText(content.rows[i].end));
    }
}

}  // namespace
}  // namespace shelfwatch::report
