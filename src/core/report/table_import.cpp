#include "report/table_import.h"

#include <array>
#include <initializer_list>
#include <utility>
#include <vector>

namespace shelfwatch::report {
namespace {

constexpr std::size_t kBatchRows = 8192;
constexpr std::size_t kBatchBytes = std::size_t{8} << 20;

// Collects listings and hands them to the statistics in batches.
class Batcher {
  public:
    explicit Batcher(ListingStats& stats) : m_stats(stats) { m_batch.reserve(kBatchRows); }

    void add(ListingTexts&& listing) {
        if (listing.title.empty()) return;
        // No statistic reads a title beyond whether there is one: the batch
        // holds a mark instead of what may be a megabyte of text.
        listing.title = std::string(1, listing.title.front());
        m_bytes += listing.start.size() + listing.end.size();
        m_batch.push_back(std::move(listing));
        ++m_count;
        // Long date texts (up to a field's bound each) flush early: the batch
        // never holds more than about kBatchBytes.
        if (m_batch.size() >= kBatchRows || m_bytes >= kBatchBytes) flush();
    }
    void flush() {
        if (!m_batch.empty()) m_stats.addListings(m_batch);
        m_batch.clear();
        m_bytes = 0;
    }
    std::int64_t count() const { return m_count; }

  private:
    ListingStats& m_stats;
    std::vector<ListingTexts> m_batch;
    std::int64_t m_count = 0;
    std::size_t m_bytes = 0;
};

// Skips a byte-order mark and white space; the first byte after them, or EOF.
int firstMeaningfulByte(std::istream& in) {
    static constexpr unsigned char kBom[] = {0xEF, 0xBB, 0xBF};
    std::size_t bom = 0;
    for (;;) {
        const int c = in.peek();
        if (c == std::char_traits<char>::eof()) return c;
        if (bom < 3 && c == kBom[bom]) {
            ++bom;
            in.get();
            continue;
        }
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            bom = 3;
            in.get();
            continue;
        }
        return c;
    }
}

}  // namespace

namespace {

using ColumnModes = std::array<table::CsvField, table::kColumnCount>;

TableImport readListings(std::istream& in, const ListingSink& sink, const TableImportLimits& limits,
                         const ColumnModes& modes) {
    TableImport result;
    const int first = firstMeaningfulByte(in);
    if (!in) {
        result.error = "the input could not be read";
        return result;
    }
    auto count = [&result, &sink](ListingTexts&& listing) {
        ++result.listings;
        sink(std::move(listing));
    };
    if (first == '[' || first == '{') {
        result.ok = readJsonListings(in, count, result.error, limits.json);
        return result;
    }
    table::TableCsvReader reader(in, limits.csv);
    reader.keepColumns(modes);
    if (first != std::char_traits<char>::eof() && !reader.hasHeader() && reader.error().empty()) {
        result.error = "not a table: the first row names no title and end columns";
        return result;
    }
    table::ItemRecord row;
    while (reader.next(row)) {
        count(ListingTexts{std::move(row.title), std::move(row.startTime), std::move(row.endTime),
                           std::move(row.url)});
    }
    result.error = reader.error();
    result.ok = result.error.empty();
    return result;
}

ColumnModes modesFor(std::initializer_list<std::pair<int, table::CsvField>> kept) {
    ColumnModes modes{};
    modes.fill(table::CsvField::Skip);
    for (const auto& [column, mode] : kept) modes[static_cast<std::size_t>(column)] = mode;
    return modes;
}

}  // namespace

TableImport readTableListings(std::istream& in, const ListingSink& sink, const TableImportLimits& limits,
                              bool addressAndEndOnly) {
    using table::CsvField;
    static const ColumnModes kAddressAndEnd =
        modesFor({{table::kUrl, CsvField::Keep}, {table::kEndTime, CsvField::Keep}});
    static const ColumnModes kListing = modesFor({{table::kTitle, CsvField::Keep},
                                                  {table::kUrl, CsvField::Keep},
                                                  {table::kStartTime, CsvField::Keep},
                                                  {table::kEndTime, CsvField::Keep}});
    return readListings(in, sink, limits, addressAndEndOnly ? kAddressAndEnd : kListing);
}

TableImport importTableListings(std::istream& in, ListingStats& stats, const TableImportLimits& limits) {
    using table::CsvField;
    // Only what the statistics read: start and end whole, the title only for
    // whether it is empty (a row without one is skipped). A 1 MiB title is
    // then never held, let alone 8192 of them in a batch. The date-time reading
    // takes UTF-8 and GBK alike: no conversion.
    static const ColumnModes kStatistics = modesFor({{table::kTitle, CsvField::Presence},
                                                     {table::kStartTime, CsvField::KeepBytes},
                                                     {table::kEndTime, CsvField::KeepBytes}});
    Batcher batcher(stats);
    TableImport result = readListings(
        in, [&batcher](ListingTexts&& listing) { batcher.add(std::move(listing)); }, limits, kStatistics);
    batcher.flush();
    result.listings = batcher.count();
    return result;
}

}  // namespace shelfwatch::report
