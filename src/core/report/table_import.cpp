#include "report/table_import.h"

#include "sys/interrupt_watch.h"
#include "sys/paths.h"
#include "sys/thread_priority.h"

#include <array>
#include <exception>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <random>
#include <streambuf>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace shelfwatch::report {
namespace {

constexpr std::size_t kBatchRows = 8192;
constexpr std::size_t kBatchBytes = std::size_t{8} << 20;

// Collects listings and hands them to the statistics in batches. A full batch
// is stored on a thread of its own while the reader goes on with the next (the
// statistics' inserts and date parsing are about a third of a large read); at
// most one batch is being stored at a time, so the rows keep their order and
// the statistics are touched by one thread at a time. The storing thread runs
// a step below the reader, which sets the pace. Not thread-safe itself:
// one reader thread calls add and finish.
class Batcher {
  public:
    explicit Batcher(ListingStats& stats) : m_stats(stats) { m_batch.reserve(kBatchRows); }
    Batcher(const Batcher&) = delete;
    Batcher& operator=(const Batcher&) = delete;
    ~Batcher() {
        if (m_writer.joinable()) m_writer.join();
    }

    void add(ListingTexts&& listing) {
        if (listing.title.empty()) return;
        // No statistic reads a title beyond whether there is one: the batch
        // holds a mark instead of what may be a megabyte of text.
        listing.title = std::string(1, listing.title.front());
        m_bytes += listing.start.size() + listing.end.size();
        m_batch.push_back(std::move(listing));
        ++m_count;
        // Long date texts (up to a field's bound each) flush early: a batch
        // never holds more than about kBatchBytes (two of them at a time).
        if (m_batch.size() >= kBatchRows || m_bytes >= kBatchBytes) flush();
    }
    // Stores what is left; every row is in the statistics when it returns.
    void finish() {
        flush();
        waitForWriter();
    }
    std::int64_t count() const { return m_count; }

  private:
    void flush() {
        if (m_batch.empty()) return;
        waitForWriter();
        m_stored.swap(m_batch);
        m_batch.clear();
        m_bytes = 0;
        try {
            m_writer = std::thread([this] {
                sys::lowerThisThreadPriority();  // the reading thread's work comes first
                try {
                    m_stats.addListings(m_stored);
                } catch (...) {
                    m_failure = std::current_exception();  // rethrown on the reader's thread
                }
            });
        } catch (const std::system_error&) {
            m_stats.addListings(m_stored);  // no thread to be had: store it here
        }
    }
    void waitForWriter() {
        if (m_writer.joinable()) m_writer.join();
        if (m_failure) std::rethrow_exception(std::exchange(m_failure, nullptr));
    }

    ListingStats& m_stats;
    std::vector<ListingTexts> m_batch;
    std::vector<ListingTexts> m_stored;  // the batch the writer stores
    std::thread m_writer;
    std::exception_ptr m_failure;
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
        // What the statistics read needs no conversion (as for a CSV).
        result.ok = readJsonListings(in, count, result.error, limits.json,
                                     modes[table::kTitle] == table::CsvField::Presence);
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

namespace {

namespace fs = std::filesystem;

const ColumnModes& modesFor(TableColumns columns) {
    using table::CsvField;
    static const ColumnModes kAddressAndEnd =
        modesFor({{table::kUrl, CsvField::Keep}, {table::kEndTime, CsvField::Keep}});
    static const ColumnModes kListing = modesFor({{table::kTitle, CsvField::Keep},
                                                  {table::kUrl, CsvField::Keep},
                                                  {table::kStartTime, CsvField::Keep},
                                                  {table::kEndTime, CsvField::Keep}});
    // Only what the statistics read: start and end whole, the title only for
    // whether it is empty (a row without one is skipped). A 1 MiB title is
    // then never held, let alone 8192 of them in a batch. The date-time reading
    // takes UTF-8 and GBK alike: no conversion.
    static const ColumnModes kStatistics = modesFor({{table::kTitle, CsvField::Presence},
                                                     {table::kStartTime, CsvField::KeepBytes},
                                                     {table::kEndTime, CsvField::KeepBytes}});
    switch (columns) {
        case TableColumns::AddressAndEnd:
            return kAddressAndEnd;
        case TableColumns::Statistics:
            return kStatistics;
        case TableColumns::Listing:
            break;
    }
    return kListing;
}

// The bytes a format is told by: a workbook's signature is the longest.
constexpr std::size_t kSignatureBytes = 8;

// Up to `count` bytes from the start of `in` (fewer only at its end).
std::string takeFirstBytes(std::streambuf& in, std::size_t count) {
    std::string bytes(count, '\0');
    std::size_t got = 0;
    while (got < count) {
        const std::streamsize read = in.sgetn(bytes.data() + got, static_cast<std::streamsize>(count - got));
        if (read <= 0) break;
        got += static_cast<std::size_t>(read);
    }
    bytes.resize(got);
    return bytes;
}

// The bytes already taken from a stream, then the rest of it: what was read
// to tell the format is read again by the format's reader, from a pipe too.
class KeptBytesBuffer final : public std::streambuf {
  public:
    KeptBytesBuffer(std::string kept, std::streambuf& rest) : m_kept(std::move(kept)), m_rest(rest) {
        setg(m_kept.data(), m_kept.data(), m_kept.data() + m_kept.size());
    }

  protected:
    int_type underflow() override {
        if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
        const std::streamsize got = m_rest.sgetn(m_chunk, sizeof m_chunk);
        if (got <= 0) return traits_type::eof();
        setg(m_chunk, m_chunk, m_chunk + got);
        return traits_type::to_int_type(*gptr());
    }

  private:
    std::string m_kept;
    std::streambuf& m_rest;
    char m_chunk[64 * 1024];
};

// A workbook that is no file (a pipe, a FIFO, standard input) copied whole to
// `file`, within the workbook size limit.
bool copyWorkbook(const std::string& kept, std::streambuf& rest, const fs::path& file, std::uint64_t maxBytes,
                  std::string& error) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    if (!out) {
        error = "cannot make a temporary copy of the workbook";
        return false;
    }
    out.write(kept.data(), static_cast<std::streamsize>(kept.size()));
    std::uint64_t total = kept.size();
    std::vector<char> chunk(std::size_t{1} << 16);
    for (;;) {
        const std::streamsize got = rest.sgetn(chunk.data(), static_cast<std::streamsize>(chunk.size()));
        if (got <= 0) break;
        total += static_cast<std::uint64_t>(got);
        if (total > maxBytes) {
            error = "workbook file beyond the size limit";
            return false;
        }
        out.write(chunk.data(), got);
    }
    out.close();
    if (!out) {
        error = "cannot make a temporary copy of the workbook";
        return false;
    }
    return true;
}

fs::path temporaryWorkbookName() {
    static std::mt19937_64 random{std::random_device{}()};
    std::error_code ec;
    fs::path folder = fs::temp_directory_path(ec);
    if (ec) folder = fs::current_path(ec);
    return folder / ("shelfwatch-workbook-" + std::to_string(random() % 1000000007u));
}

TableImport readWorkbookRows(const fs::path* file, const std::string& kept, std::streambuf& rest,
                             const ListingSink& sink, const TableImportLimits& limits, bool statisticsOnly) {
    TableImport result;
    // Rows stream through as the workbook is read; a failure later ends the
    // read with the rows before it handed over, as for a CSV or JSON.
    auto hand = [&result, &sink](WorkbookRow&& row) {
        ++result.listings;
        sink(
            ListingTexts{std::move(row.title), std::move(row.start), std::move(row.end), std::move(row.url)});
    };
    WorkbookRead read;
    if (file != nullptr) {
        read = readWorkbookRows(*file, hand, limits.workbook, statisticsOnly);
    } else {
        // Removed on every way out, a request to end at once included.
        sys::TemporaryFile copy(temporaryWorkbookName());
        if (!copyWorkbook(kept, rest, copy.path(), limits.workbook.maxFileBytes, result.error)) return result;
        read = readWorkbookRows(copy.path(), hand, limits.workbook, statisticsOnly);
    }
    if (!read.ok) {
        // The window's words for it, with the cause.
        result.error = "打开excel文件失败！ (" + read.error + ")";
        return result;
    }
    result.ok = true;
    return result;
}

}  // namespace

TableImport readTable(const std::string& source, std::istream& standardInput, const ListingSink& sink,
                      TableColumns columns, const TableImportLimits& limits) {
    TableImport result;
    std::ifstream file;
    std::streambuf* input = nullptr;
    fs::path path;
    bool regular = false;
    if (source == "-") {
        input = standardInput.rdbuf();
    } else {
        path = sys::pathFromUtf8(source);
        std::error_code ec;
        const fs::file_status status = fs::status(path, ec);
        if (ec || !fs::exists(status)) {
            result.error = "no such file";
            return result;
        }
        if (fs::is_directory(status)) {
            result.error = "is a folder, not a file";
            return result;
        }
        regular = fs::is_regular_file(status);
        file.open(path, std::ios::binary);
        if (!file) {
            result.error = "cannot be opened";
            return result;
        }
        input = file.rdbuf();
    }
    if (input == nullptr) {
        result.error = "the input could not be read";
        return result;
    }
    std::string kept = takeFirstBytes(*input, kSignatureBytes);
    // By the formats' real signatures: a GBK CSV may well start with byte D0.
    if (hasWorkbookSignature(std::string_view(kept))) {
        return readWorkbookRows(regular ? &path : nullptr, kept, *input, sink, limits,
                                columns == TableColumns::Statistics);
    }
    KeptBytesBuffer buffer(std::move(kept), *input);
    std::istream stream(&buffer);
    return readListings(stream, sink, limits, modesFor(columns));
}

TableImport importTable(const std::string& source, std::istream& standardInput, ListingStats& stats,
                        const TableImportLimits& limits) {
    Batcher batcher(stats);
    TableImport result = readTable(
        source, standardInput, [&batcher](ListingTexts&& listing) { batcher.add(std::move(listing)); },
        TableColumns::Statistics, limits);
    batcher.finish();
    result.listings = batcher.count();
    return result;
}

TableImport readTableListings(std::istream& in, const ListingSink& sink, const TableImportLimits& limits,
                              bool addressAndEndOnly) {
    return readListings(in, sink, limits,
                        modesFor(addressAndEndOnly ? TableColumns::AddressAndEnd : TableColumns::Listing));
}

TableImport importTableListings(std::istream& in, ListingStats& stats, const TableImportLimits& limits) {
    Batcher batcher(stats);
    TableImport result = readListings(
        in, [&batcher](ListingTexts&& listing) { batcher.add(std::move(listing)); }, limits,
        modesFor(TableColumns::Statistics));
    batcher.finish();
    result.listings = batcher.count();
    return result;
}

}  // namespace shelfwatch::report
