#include "report/table_import.h"

#include <utility>
#include <vector>

namespace shelfwatch::report {
namespace {

constexpr std::size_t kBatchRows = 8192;

// Collects listings and hands them to the statistics in batches.
class Batcher {
  public:
    explicit Batcher(ListingStats& stats) : m_stats(stats) { m_batch.reserve(kBatchRows); }

    void add(ListingTexts&& listing) {
        if (listing.title.empty()) return;
        m_batch.push_back(std::move(listing));
        ++m_count;
        if (m_batch.size() >= kBatchRows) flush();
    }
    void flush() {
        if (!m_batch.empty()) m_stats.addListings(m_batch);
        m_batch.clear();
    }
    std::int64_t count() const { return m_count; }

  private:
    ListingStats& m_stats;
    std::vector<ListingTexts> m_batch;
    std::int64_t m_count = 0;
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

TableImport readTableListings(std::istream& in, const ListingSink& sink, const TableImportLimits& limits,
                              bool addressAndEndOnly) {
    TableImport result;
    const int first = firstMeaningfulByte(in);
    if (in.bad()) {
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
    if (first != std::char_traits<char>::eof() && !reader.hasHeader() && reader.error().empty()) {
        result.error = "not a table: the first row names no title and end columns";
        return result;
    }
    if (addressAndEndOnly) reader.setColumns(1u << table::kUrl | 1u << table::kEndTime);
    table::ItemRecord row;
    while (reader.next(row)) {
        count(ListingTexts{std::move(row.title), std::move(row.startTime), std::move(row.endTime),
                           std::move(row.url)});
    }
    result.error = reader.error();
    result.ok = result.error.empty();
    return result;
}

TableImport importTableListings(std::istream& in, ListingStats& stats, const TableImportLimits& limits) {
    Batcher batcher(stats);
    TableImport result = readTableListings(
        in, [&batcher](ListingTexts&& listing) { batcher.add(std::move(listing)); }, limits);
    batcher.flush();
    result.listings = batcher.count();
    return result;
}

}  // namespace shelfwatch::report
