// Reading listings back from a workbook: the title, start and end cells (columns
// B, E and F, and the address in C) of worksheet 1 of an .xlsx file (the sheet
// streamed from the zip through a plain XML reader of its own, the small parts
// through expat; shared and inline strings alike) or an old .xls file (libfreexl). Rows 1..R are
// read, R being the height of the used range, as the spreadsheet application
// reports it. Numbers and dates come back as their stored cell text (a date as
// its serial number). Corrupt or hostile files fail cleanly: sizes, string tables,
// the expanded cell text and entity expansion are capped, rows may come in any
// order at O(n log n), and only regular files are read, so no input can crash the
// reader, make it allocate without bound or run for long. Pure functions; thread-safe.
#pragma once

#include "report/listing_stats.h"

#include "sys/isolated_process.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace shelfwatch::report {

struct WorkbookRow {
    int row = 0;        // 1-based worksheet row
    std::string title;  // column B, GBK
    std::string start;  // column E
    std::string end;    // column F
    std::string url;    // column C, the item's address (the plan reads it)
};

struct WorkbookContent {
    bool ok = false;
    std::string error;              // why it could not be read (UTF-8, for logs and tests)
    int usedRows = 0;               // R
    std::vector<WorkbookRow> rows;  // rows 1..R holding any of B, C, E, F, in order
};

// Limits that keep hostile files in check; the defaults are far above what any
// real result table reaches.
struct WorkbookLimits {
    std::uint64_t maxFileBytes = 512ull << 20;      // the workbook file itself
    std::uint64_t maxInflatedBytes = 768ull << 20;  // all parts read, decompressed
    std::uint64_t maxSharedStringBytes = 256ull << 20;
    std::size_t maxCellBytes = 1u << 20;
    // The text of every kept cell together, shared strings counted once per cell
    // that refers to them: a small file whose cells all name one long string
    // would otherwise expand to gigabytes.
    std::uint64_t maxCellTextBytes = 256ull << 20;
    // The worksheet is inflated and read in pieces of this size (64 bytes at the
    // least), a few of them in memory at a time. Tests and fuzzers make it small,
    // so that tokens fall across pieces at every position.
    std::size_t sheetChunkBytes = std::size_t{256} << 10;
};

WorkbookContent readWorkbook(const std::filesystem::path& path, const WorkbookLimits& limits = {});

struct WorkbookRead {
    bool ok = false;
    std::string error;      // as WorkbookContent::error
    int usedRows = 0;       // R
    std::int64_t rows = 0;  // rows handed over
};
using WorkbookRowSink = std::function<void(WorkbookRow&&)>;

// The rows readWorkbook gives, handed to `sink` one at a time instead of held:
// an .xlsx sheet streams through (each row once it is whole), so memory stays
// flat however many rows it has. Rows come in order; only a sheet whose rows
// are written out of order (no spreadsheet program writes one) is held from
// the first such row on, and those rows follow, in order, at its end. On a
// failure the rows before it have been handed over. With `statisticsOnly` the
// texts are what the statistics read: the title only its first byte (whether
// there is one), start and end of an .xlsx as their UTF-8 bytes unless shared
// (the date-time reading takes both encodings), no address.
WorkbookRead readWorkbookRows(const std::filesystem::path& path, const WorkbookRowSink& sink,
                              const WorkbookLimits& limits = {}, bool statisticsOnly = false);

// The old-format reader as an isolated job (see sys/isolated_process.h): its
// request is a file's UTF-8 name. The Windows helper program serves it.
sys::NamedJob xlsReaderJob();

// Whether the file starts with a workbook's signature: a zip's "PK\3\4" (.xlsx)
// or the whole eight bytes of an OLE2 compound file, D0 CF 11 E0 A1 B1 1A E1
// (.xls). A text file (a GBK CSV may start with byte D0) never does.
bool hasWorkbookSignature(const std::filesystem::path& path);
// The same test on a file's first bytes (at least eight of them when there are).
bool hasWorkbookSignature(std::string_view firstBytes);

struct ImportResult {
    bool ok = false;
    std::string message;  // GBK message for the user when !ok
    int listings = 0;     // rows handed to the statistics
};

// Reads worksheet 1 of `path` and adds every row with a non-empty title to
// `stats` (opened here when it is not open yet). Failures: "打开excel文件失败！"
// when the file cannot be read as a workbook, "内存数据库创建失败，无法获取统计"
// when the statistics database cannot be opened.
ImportResult importWorkbookListings(const std::filesystem::path& path, ListingStats& stats);

}  // namespace shelfwatch::report
