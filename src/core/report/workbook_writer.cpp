#include "report/workbook_writer.h"

#include "config/atomic_file.h"
#include "sys/interrupt_watch.h"
#include "text/gbk_text.h"

#include "sys/paths.h"
#include <xlsxwriter.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <system_error>
#include <vector>

namespace shelfwatch::report {

std::string workbookCellText(std::string_view gbk) {
    std::string utf8 = text::gbkToUtf8(gbk);
    std::size_t chars = 0;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        if ((static_cast<unsigned char>(utf8[i]) & 0xC0) != 0x80 && ++chars > kMaxCellChars) {
            utf8.resize(i);
            break;
        }
    }
    return utf8;
}

struct WorkbookWriter::State {
    std::filesystem::path target;
    // Removed on every way out but the rename, a request to end at once included.
    std::optional<sys::TemporaryFile> temporary;
    lxw_workbook* workbook = nullptr;
    std::vector<lxw_worksheet*> sheets;
};

WorkbookWriter::WorkbookWriter(const std::filesystem::path& target) : m_state(std::make_unique<State>()) {
    m_state->target = sys::absolutePath(target);
    m_state->temporary.emplace(config::temporaryBeside(m_state->target));
    // The library takes a UTF-8 name on every system.
    const std::string name = sys::pathToUtf8(m_state->temporary->path());
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    m_state->workbook = workbook_new_opt(name.c_str(), &options);
    if (m_state->workbook == nullptr) fail("cannot create the workbook");
}

WorkbookWriter::~WorkbookWriter() {
    // Closing writes the file; an unfinished writer's temporary goes with its guard.
    if (m_state->workbook != nullptr) workbook_close(m_state->workbook);
}

void WorkbookWriter::fail(const std::string& why) {
    if (m_error.empty()) m_error = why;
}

int WorkbookWriter::addSheet() {
    if (m_state->workbook == nullptr) return -1;
    lxw_worksheet* sheet = workbook_add_worksheet(m_state->workbook, nullptr);
    if (sheet == nullptr) {
        fail("cannot create the worksheet");
        return -1;
    }
    m_state->sheets.push_back(sheet);
    return static_cast<int>(m_state->sheets.size()) - 1;
}

namespace {

std::string cellFailure(lxw_error code, std::size_t row, int column) {
    return std::string("cell ") + std::to_string(row + 1) + ":" + std::to_string(column + 1) + ": " +
           lxw_strerror(code);
}

}  // namespace

void WorkbookWriter::text(int sheet, std::size_t row, int column, std::string_view gbk) {
    if (gbk.empty() || sheet < 0 || static_cast<std::size_t>(sheet) >= m_state->sheets.size()) return;
    const std::string utf8 = workbookCellText(gbk);
    const lxw_error code =
        worksheet_write_string(m_state->sheets[static_cast<std::size_t>(sheet)], static_cast<lxw_row_t>(row),
                               static_cast<lxw_col_t>(column), utf8.c_str(), nullptr);
    if (code != LXW_NO_ERROR) fail(cellFailure(code, row, column));
}

void WorkbookWriter::number(int sheet, std::size_t row, int column, double value) {
    if (sheet < 0 || static_cast<std::size_t>(sheet) >= m_state->sheets.size()) return;
    const lxw_error code =
        worksheet_write_number(m_state->sheets[static_cast<std::size_t>(sheet)], static_cast<lxw_row_t>(row),
                               static_cast<lxw_col_t>(column), value, nullptr);
    if (code != LXW_NO_ERROR) fail(cellFailure(code, row, column));
}

bool WorkbookWriter::finish() {
    if (m_state->workbook == nullptr) {
        fail("cannot create the workbook");
        return false;
    }
    errno = 0;
    const lxw_error closed = workbook_close(m_state->workbook);
    m_state->workbook = nullptr;
    if (closed != LXW_NO_ERROR) {
        std::string cause = lxw_strerror(closed);
        if (errno != 0) cause += std::string(" (") + std::strerror(errno) + ")";
        fail(cause);
    }
    if (!m_error.empty()) return false;
    std::error_code ec;
    std::filesystem::rename(m_state->temporary->path(), m_state->target, ec);
    if (ec) {
        fail(ec.message());
        return false;
    }
    m_state->temporary->keep();
    return true;
}

}  // namespace shelfwatch::report
