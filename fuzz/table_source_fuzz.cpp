// Any bytes as a table on standard input, through the one reader every command
// and window shares: the format told from the kept first bytes (a workbook's
// signature, else JSON or CSV), a workbook copied from the stream to a
// temporary file and read there, CSV and JSON streamed. Whatever the bytes, the
// read ends, the rows it counts are the rows it hands over, and no temporary
// file is left behind.
#include "report/listing_stats.h"
#include "report/table_import.h"

#include "fuzz_support.h"

#include <cstdint>
#include <sstream>
#include <string>

namespace report = shelfwatch::report;
namespace fuzz = shelfwatch::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input(fuzz::bytes(data, size));
    report::TableImportLimits limits;
    limits.csv.maxFieldBytes = 4096;
    limits.csv.maxInputBytes = 1 << 20;
    limits.json.maxTokenBytes = 4096;
    limits.workbook.maxFileBytes = 1 << 20;
    limits.workbook.maxInflatedBytes = 8 << 20;
    limits.workbook.maxCellTextBytes = 1 << 20;
    // Small pieces: a worksheet of a few hundred bytes is read across several.
    limits.workbook.sheetChunkBytes = 128;
    {
        std::istringstream in(input);
        std::int64_t handed = 0;
        const report::TableImport read = report::readTable(
            "-", in, [&handed](report::ListingTexts&&) { ++handed; }, report::TableColumns::Listing, limits);
        fuzz::check(read.listings == handed);
        fuzz::check(read.ok || !read.error.empty());
    }
    report::ListingStats stats;
    if (stats.open()) {
        std::istringstream in(input);
        (void)report::importTable("-", in, stats, limits);
        stats.close();
    }
    return 0;
}
