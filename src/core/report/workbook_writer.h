// Writing an .xlsx workbook the one way the program writes every workbook (the
// export, the plan): streamed row by row (memory does not grow with the rows)
// into a temporary file beside the target, renamed over the target only when
// complete, so a failed write never leaves half a file nor destroys the file
// before it. Every cell's text is shortened to the 32 767 characters a cell
// holds (the spreadsheet application refuses a longer one), and every error the
// writing library reports is kept: the first one fails finish(). Rows must come
// in order within a sheet. One thread.
#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace shelfwatch::report {

// The most characters one cell holds.
inline constexpr std::size_t kMaxCellChars = 32767;

// `gbk` as the UTF-8 a cell takes, cut after kMaxCellChars characters.
std::string workbookCellText(std::string_view gbk);

class WorkbookWriter {
  public:
    // Opens the temporary beside `target` (made absolute); error() says why
    // when it cannot.
    explicit WorkbookWriter(const std::filesystem::path& target);
    ~WorkbookWriter();
    WorkbookWriter(const WorkbookWriter&) = delete;
    WorkbookWriter& operator=(const WorkbookWriter&) = delete;

    // A new worksheet, its index (0 the first); -1 after a failure.
    int addSheet();
    // A text cell (GBK; an empty text leaves the cell empty) and a number cell.
    void text(int sheet, std::size_t row, int column, std::string_view gbk);
    void number(int sheet, std::size_t row, int column, double value);

    // Saves the workbook and renames it over the target. False with error()
    // when any step, or any cell written before, failed; the target is then
    // as it was and the temporary gone.
    bool finish();
    // The first failure, in English (UTF-8); empty while none.
    const std::string& error() const { return m_error; }

  private:
    struct State;
    void fail(const std::string& why);
    std::unique_ptr<State> m_state;
    std::string m_error;
};

}  // namespace shelfwatch::report
