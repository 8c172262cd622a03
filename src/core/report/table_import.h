// Reading a table in any form the program reads — a workbook (.xlsx, .xls), its
// CSV or its JSON — from a file, a FIFO, a pipe or standard input, into the
// statistics or row by row to a caller. The one reader `stats`, `plan` and the
// windows share: the form is told from the first bytes, which are kept (a pipe
// cannot be read twice), by the formats' real signatures. CSV, JSON and an
// .xlsx sheet stream through (the rows before a fault are handed over), so
// memory stays close to what the statistics keep; a workbook that comes
// through a pipe is first copied to a temporary file (within the workbook's
// size limit), as its reader needs a file. Every read is bounded.
// Runs on the caller's thread.
#pragma once

#include "report/listing_stats.h"
#include "report/table_json.h"
#include "report/workbook_reader.h"
#include "table/table_csv.h"

#include <cstdint>
#include <functional>
#include <istream>
#include <string>

namespace shelfwatch::report {

struct TableImportLimits {
    table::CsvLimits csv;
    JsonReadLimits json;
    WorkbookLimits workbook;
};

struct TableImport {
    bool ok = false;
    std::string error;          // UTF-8, why the input is not a table
    std::int64_t listings = 0;  // rows with a title handed to the statistics
};

// Every record of the input, handed to `sink` one at a time (title, address
// and date-time texts, GBK; records without a title too). `listings` counts
// the records handed over. `addressAndEndOnly` leaves the title and start of a
// CSV row empty, for readers that need no more (a million rows read faster).
using ListingSink = std::function<void(ListingTexts&&)>;
TableImport readTableListings(std::istream& in, const ListingSink& sink, const TableImportLimits& limits = {},
                              bool addressAndEndOnly = false);

// JSON when the input starts with "[" or "{" (after a byte-order mark and white
// space), CSV otherwise; a CSV must name the title and end columns in its header
// row, or it is not a table. `stats` must be open.
TableImport importTableListings(std::istream& in, ListingStats& stats, const TableImportLimits& limits = {});

// Which cells of a row a reader needs: the whole listing (title, address,
// start, end), only the address and end (a CSV row's title and start stay
// empty: a million rows read faster), or what the statistics read.
enum class TableColumns { Listing, AddressAndEnd, Statistics };

// Every row of the table `source` names — a file's name (UTF-8), or "-" for
// `standardInput` — handed to `sink`: a workbook's rows 1..R (its header row
// too), a CSV's or JSON's records. `error` (UTF-8) says why the input is no
// table, without naming it.
TableImport readTable(const std::string& source, std::istream& standardInput, const ListingSink& sink,
                      TableColumns columns = TableColumns::Listing, const TableImportLimits& limits = {});

// readTable into `stats` (which must be open): every row with a title, in
// batches; `listings` counts them.
TableImport importTable(const std::string& source, std::istream& standardInput, ListingStats& stats,
                        const TableImportLimits& limits = {});

}  // namespace shelfwatch::report
